// The journal of the record store: rows that could not be written because the server was gone,
// kept in a file of the user's own (mode 0600) until the next start writes them. One line per
// row: a compact JSON object with the database, the operation, the statement and its values.
// The statements are the store's own (never built from a value), the values stay bound
// parameters when the row is written later.
#include "records/ErasureDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QJsonObject valueToJson(const ErasureDatabase::Value& value)
{
    QJsonObject o;
    if (const QString* text = std::get_if<QString>(&value)) {
        o.insert(QStringLiteral("s"), *text);
    } else if (const int32_t* n = std::get_if<int32_t>(&value)) {
        o.insert(QStringLiteral("i"), QString::number(*n));
    } else {
        o.insert(QStringLiteral("l"), QString::number(static_cast<qlonglong>(std::get<int64_t>(value))));
    }
    return o;
}

bool valueFromJson(const QJsonValue& json, ErasureDatabase::Value* value)
{
    const QJsonObject o = json.toObject();
    bool ok = false;
    if (o.contains(QStringLiteral("s"))) {
        *value = o.value(QStringLiteral("s")).toString();
        return true;
    }
    if (o.contains(QStringLiteral("i"))) {
        *value = static_cast<int32_t>(o.value(QStringLiteral("i")).toString().toInt(&ok));
        return ok;
    }
    if (o.contains(QStringLiteral("l"))) {
        *value = static_cast<int64_t>(o.value(QStringLiteral("l")).toString().toLongLong(&ok));
        return ok;
    }
    return false;
}

// Only the store's own writing statements are ever taken from the journal: a line that was
// changed to carry another statement is refused.
bool isJournalStatement(const QString& statement)
{
    static const char* const kPrefixes[] = {
        "INSERT INTO `ProcessInfo` ",      "INSERT INTO `VantrellUserData` ",
        "INSERT INTO `UserInfoData` ",     "INSERT INTO `VantrellFileData` ",
        "INSERT INTO `VantrellDeletedData` ", "INSERT INTO `VantrellEraseVolume` ",
        "UPDATE `ProcessInfo` SET `TotalFiles` = ?", "UPDATE `VantrellUserData` SET `DigitalSignature` = ?",
    };
    if (statement.contains(QLatin1Char(';')))
        return false;
    for (const char* prefix : kPrefixes)
        if (statement.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// For a one-row INSERT of the journal: the statement that counts rows equal to it. A row whose
// statement timed out may still have reached the server (a frozen server runs what it had
// received once it wakes up), so a kept row that is already there is not written twice.
QString sameRowQuery(const QString& insert, size_t valueCount)
{
    static const QRegularExpression kInsert(
        QStringLiteral("^INSERT INTO (`[A-Za-z]+`) \\(([^)]*)\\) VALUES \\(([?, ]*)\\)$"));
    const QRegularExpressionMatch m = kInsert.match(insert);
    if (!m.hasMatch())
        return {};
    const QStringList columns = m.captured(2).split(QStringLiteral(", "));
    if (size_t(columns.size()) != valueCount)
        return {};
    QStringList conditions;
    for (const QString& column : columns)
        conditions << column + QStringLiteral(" <=> ?");
    return QStringLiteral("SELECT COUNT(*) FROM ") + m.captured(1) + QStringLiteral(" WHERE ")
           + conditions.join(QStringLiteral(" AND "));
}

} // namespace

void ErasureDatabase::setJournalPath(const QString& path)
{
    std::lock_guard lock(m_mutex);
    m_strJournalPath = path;
}

bool ErasureDatabase::appendToJournalLocked(const char* operation, const QString& statement,
                                            const std::vector<Value>& values)
{
    if (m_strJournalPath.isEmpty() || m_strDatabase.isEmpty())
        return false;
    QJsonArray array;
    for (const Value& v : values)
        array.append(valueToJson(v));
    QJsonObject entry;
    entry.insert(QStringLiteral("database"), m_strDatabase);
    entry.insert(QStringLiteral("operation"), QString::fromLatin1(operation));
    entry.insert(QStringLiteral("statement"), statement);
    entry.insert(QStringLiteral("values"), array);
    const QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';

    QDir().mkpath(QFileInfo(m_strJournalPath).absolutePath());
    QFile file(m_strJournalPath);
    // Made owner-only when it is created: the rows name the user's files.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerOnly))
        return false;
    file.setPermissions(kOwnerOnly);
    const bool ok = file.write(line) == line.size() && file.flush();
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

ErasureDatabase::ReplayResult ErasureDatabase::replayJournal()
{
    ReplayResult result;
    QStringList logLines;
    {
        std::lock_guard lock(m_mutex);
        if (m_strJournalPath.isEmpty() || !QFile::exists(m_strJournalPath))
            return result;
        QFile in(m_strJournalPath);
        if (!in.open(QIODevice::ReadOnly)) {
            logLines << QStringLiteral("Record store: the journal %1 could not be read: %2")
                            .arg(m_strJournalPath, in.errorString());
        } else {
            const QList<QByteArray> lines = in.readAll().split('\n');
            in.close();
            QByteArray keep;
            bool stalled = false;   // once a row waits, every later row waits too (run order)
            for (const QByteArray& line : lines) {
                if (line.trimmed().isEmpty())
                    continue;
                const QJsonObject entry = QJsonDocument::fromJson(line).object();
                const QString database = entry.value(QStringLiteral("database")).toString();
                const QString statement = entry.value(QStringLiteral("statement")).toString();
                const QString operation = entry.value(QStringLiteral("operation")).toString();
                std::vector<Value> values;
                bool valid = !entry.isEmpty() && isJournalStatement(statement);
                for (const QJsonValue& v : entry.value(QStringLiteral("values")).toArray()) {
                    Value value;
                    valid = valid && valueFromJson(v, &value);
                    values.push_back(std::move(value));
                }
                if (!valid) {
                    ++result.refused;
                    logLines << QStringLiteral("Record store: a journal line that is not a record "
                                               "was dropped");
                    continue;
                }
                if (stalled || database != m_strDatabase || !m_bConnected) {
                    ++result.kept;
                    keep += line + '\n';
                    continue;
                }
                const QString sameRow = sameRowQuery(statement, values.size());
                if (!sameRow.isEmpty()) {
                    Rows found;
                    if (statementLocked(sameRow, values, &found).ok() && !found.empty()
                        && !found.front().empty() && found.front().front().toLongLong() > 0) {
                        ++result.written;
                        continue;
                    }
                }
                Outcome outcome = statementLocked(statement, values, nullptr);
                // The same: a run's first row that is already there.
                if (outcome.rc == 1062 && statement.startsWith(QLatin1String("INSERT INTO `ProcessInfo`")))
                    outcome = Outcome{};
                if (outcome.ok()) {
                    ++result.written;
                } else if (isConnectionError(outcome.rc)) {
                    stalled = true;
                    ++result.kept;
                    keep += line + '\n';
                } else {
                    ++result.refused;
                    logLines << QStringLiteral("Record store: %1 from the journal refused: %2")
                                    .arg(operation, outcome.error);
                }
            }
            // Rewritten whole (temporary file, then rename), never emptied first.
            if (keep.isEmpty()) {
                QFile::remove(m_strJournalPath);
            } else {
                QSaveFile out(m_strJournalPath);
                if (out.open(QIODevice::WriteOnly)) {
                    out.setPermissions(kOwnerOnly);
                    out.write(keep);
                    if (!out.commit())
                        logLines << QStringLiteral("Record store: the journal %1 could not be "
                                                   "rewritten: %2")
                                        .arg(m_strJournalPath, out.errorString());
                }
            }
        }
    }
    if (result.written > 0 || result.refused > 0 || result.kept > 0)
        logLines << QStringLiteral("Record store: journal: %1 rows written, %2 refused, %3 still "
                                   "waiting")
                        .arg(result.written).arg(result.refused).arg(result.kept);
    for (const QString& line : logLines)
        log(line);
    return result;
}

int ErasureDatabase::markInterruptedRuns(const QString& computerName, const QString& status)
{
    // Only the runs of this computer: another computer may record into the same database and
    // be in the middle of a run right now.
    Outcome outcome;
    int marked = -1;
    {
        std::lock_guard lock(m_mutex);
        if (!m_bConnected)
            return -1;
        outcome = statementLocked(
            QStringLiteral("UPDATE `ProcessInfo` p JOIN `VantrellUserData` u "
                           "ON u.`ProcessID` = p.`ProcessID` SET p.`Status` = ? "
                           "WHERE (p.`Status` IS NULL OR p.`Status` = '') AND u.`ComputerName` = ?"),
            {status, computerName}, nullptr);
        if (outcome.ok()) {
            Rows rows;
            if (statementLocked(QStringLiteral("SELECT ROW_COUNT()"), {}, &rows).ok() && !rows.empty()
                && !rows.front().empty())
                marked = rows.front().front().toInt();
            else
                marked = 0;
        }
    }
    if (!outcome.ok())
        log(QStringLiteral("Record store: marking interrupted runs failed: %1").arg(outcome.error));
    else if (marked > 0)
        log(QStringLiteral("Record store: %1 interrupted run(s) marked \"%2\"").arg(marked).arg(status));
    return marked;
}
