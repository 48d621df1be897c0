// The journal of the record store: rows that could not be written because the server was gone,
// kept in a file of the user's own (mode 0600) until the next start writes them. One line per
// row: a compact JSON object with the database, the operation, the statement and its values.
// The statements are the store's own (never built from a value), the values stay bound
// parameters when the row is written later.
#include "records/ErasureDatabase.h"

#include "records/DigitalSignature.h"
#include "platform/PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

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

// The position of the process ID among a journal statement's values: first in an insert, last
// (its WHERE) in an update; -1 for the one row that names no run.
int processIdIndex(const QString& statement, size_t valueCount)
{
    if (valueCount == 0 || statement.startsWith(QLatin1String("INSERT INTO `UserInfoData` ")))
        return -1;
    return statement.startsWith(QLatin1String("UPDATE ")) ? int(valueCount) - 1 : 0;
}

const QLatin1String kInsertProcessInfo("INSERT INTO `ProcessInfo` ");
const QLatin1String kSignatureUpdate("UPDATE `VantrellUserData` SET `DigitalSignature` = ?");

QByteArray journalLine(const QString& database, const QString& operation,
                       const QString& statement, const std::vector<ErasureDatabase::Value>& values)
{
    QJsonArray array;
    for (const ErasureDatabase::Value& v : values)
        array.append(valueToJson(v));
    QJsonObject entry;
    entry.insert(QStringLiteral("database"), database);
    entry.insert(QStringLiteral("operation"), operation);
    entry.insert(QStringLiteral("statement"), statement);
    entry.insert(QStringLiteral("values"), array);
    return QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n';
}

// The signature of a run signs its ID too: a run that moves to another ID is signed again,
// from its signed text with the new ID in place of the old one.
void resignForNewId(std::vector<ErasureDatabase::Value>& values, const QString& oldId,
                    const QString& newId)
{
    const QString* base64 = values.size() == 3 ? std::get_if<QString>(&values[1]) : nullptr;
    if (!base64)
        return;
    QString text = QString::fromUtf8(QByteArray::fromBase64(base64->toLatin1()));
    const QString from = QStringLiteral("ReportID") + oldId + QStringLiteral("SoftwareVersion");
    const qsizetype at = text.indexOf(from);
    if (at < 0)
        return;
    text.replace(at, from.size(), QStringLiteral("ReportID") + newId + QStringLiteral("SoftwareVersion"));
    const DigitalSignature::Signature signature = DigitalSignature::Compute(text);
    values[0] = signature.strHex;
    values[1] = signature.strBase64;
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
    const QByteArray line =
        journalLine(m_strDatabase, QString::fromLatin1(operation), statement, values);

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
            struct Entry
            {
                QByteArray line;
                QString database, statement, operation;
                std::vector<Value> values;
                int idIndex = -1;
            };
            std::vector<Entry> entries;
            QSet<QString> journalIds;   // every run that waits in the journal, by its ID
            for (const QByteArray& line : lines) {
                if (line.trimmed().isEmpty())
                    continue;
                const QJsonObject object = QJsonDocument::fromJson(line).object();
                Entry entry;
                entry.line = line + '\n';
                entry.database = object.value(QStringLiteral("database")).toString();
                entry.statement = object.value(QStringLiteral("statement")).toString();
                entry.operation = object.value(QStringLiteral("operation")).toString();
                bool valid = !object.isEmpty() && isJournalStatement(entry.statement);
                for (const QJsonValue& v : object.value(QStringLiteral("values")).toArray()) {
                    Value value;
                    valid = valid && valueFromJson(v, &value);
                    entry.values.push_back(std::move(value));
                }
                entry.idIndex = processIdIndex(entry.statement, entry.values.size());
                if (valid && entry.idIndex >= 0
                    && !std::holds_alternative<QString>(entry.values[size_t(entry.idIndex)]))
                    valid = false;
                if (!valid) {
                    ++result.refused;
                    logLines << QStringLiteral("Record store: a journal line that is not a record "
                                               "was dropped");
                    continue;
                }
                if (entry.idIndex >= 0 && entry.database == m_strDatabase)
                    journalIds.insert(std::get<QString>(entry.values[size_t(entry.idIndex)]));
                entries.push_back(std::move(entry));
            }

            // A run kept here while the server was away took its ID without asking the server,
            // so another run (another person's or computer's) may have recorded under it since.
            // Such a run moves to the next free ID with all of its rows: a recorded run is never
            // rewritten by another.
            QHash<QString, QString> moved;
            QByteArray keep;
            bool stalled = false;   // once a row waits, every later row waits too (run order)
            for (Entry& entry : entries) {
                const bool ours = entry.database == m_strDatabase;
                QString oldId;
                if (ours && entry.idIndex >= 0) {
                    Value& id = entry.values[size_t(entry.idIndex)];
                    const auto to = moved.constFind(std::get<QString>(id));
                    if (to != moved.constEnd()) {
                        oldId = std::get<QString>(id);
                        id = *to;
                        if (entry.statement.startsWith(kSignatureUpdate))
                            resignForNewId(entry.values, oldId, *to);
                        entry.line = journalLine(entry.database, entry.operation,
                                                 entry.statement, entry.values);
                    }
                }
                if (stalled || !ours || !m_bConnected) {
                    ++result.kept;
                    keep += entry.line;
                    continue;
                }
                bool ownRowThere = false;
                if (entry.statement.startsWith(kInsertProcessInfo) && oldId.isEmpty()
                    && entry.values.size() == 10) {
                    // The row that is there is this run's own when it has the run's start;
                    // a statement that timed out may have reached the server after all.
                    const QString id = std::get<QString>(entry.values[0]);
                    Rows found;
                    Outcome asked = statementLocked(
                        QStringLiteral("SELECT `ProcessStartTime`, `ProcessType`, `EraserType` "
                                       "FROM `ProcessInfo` WHERE `ProcessID` = ?"),
                        {id}, &found);
                    const auto asText = [](const Value& v) {
                        if (const QString* t = std::get_if<QString>(&v))
                            return *t;
                        if (const int32_t* n = std::get_if<int32_t>(&v))
                            return QString::number(*n);
                        return QString::number(static_cast<qlonglong>(std::get<int64_t>(v)));
                    };
                    bool lost = !asked.ok();   // not known whose the ID is: the run waits
                    const bool there = asked.ok() && !found.empty() && found.front().size() == 3;
                    ownRowThere = there && found.front()[0] == asText(entry.values[4])
                                  && found.front()[1] == asText(entry.values[6])
                                  && found.front()[2] == asText(entry.values[7]);
                    if (there && !ownRowThere) {
                        const QString freeId = nextFreeLocalIdLocked(id, journalIds, &lost);
                        lost = lost || freeId.isEmpty();
                        if (!freeId.isEmpty()) {
                            moved.insert(id, freeId);
                            journalIds.insert(freeId);
                            entry.values[0] = freeId;
                            entry.line = journalLine(entry.database, entry.operation,
                                                     entry.statement, entry.values);
                            logLines << QStringLiteral("Record store: the run kept in the journal "
                                                       "as %1 is recorded as %2: another run "
                                                       "was recorded as %1 meanwhile")
                                            .arg(id, freeId);
                        }
                    }
                    if (lost) {
                        stalled = true;
                        ++result.kept;
                        keep += entry.line;
                        continue;
                    }
                }
                const QString sameRow = sameRowQuery(entry.statement, entry.values.size());
                if (!sameRow.isEmpty()) {
                    Rows found;
                    if (statementLocked(sameRow, entry.values, &found).ok() && !found.empty()
                        && !found.front().empty() && found.front().front().toLongLong() > 0) {
                        ++result.written;
                        continue;
                    }
                }
                Outcome outcome = statementLocked(entry.statement, entry.values, nullptr);
                // The same: a run's first row that is already there (checked above to be the
                // run's own).
                if (outcome.rc == 1062 && ownRowThere)
                    outcome = Outcome{};
                if (outcome.ok()) {
                    ++result.written;
                } else if (isConnectionError(outcome.rc)) {
                    stalled = true;
                    ++result.kept;
                    keep += entry.line;
                } else {
                    ++result.refused;
                    logLines << QStringLiteral("Record store: %1 from the journal refused: %2")
                                    .arg(entry.operation, outcome.error);
                }
            }
            // Rewritten whole (temporary file, then rename), never emptied first.
            if (keep.isEmpty()) {
                QFile::remove(m_strJournalPath);
            } else {
                QString error;
                if (!platform::writePrivateFile(m_strJournalPath, keep, &error))
                    logLines << QStringLiteral("Record store: the journal %1 could not be "
                                               "rewritten: %2")
                                    .arg(m_strJournalPath, error);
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

QString ErasureDatabase::nextFreeLocalIdLocked(const QString& taken,
                                               const QSet<QString>& journalIds,
                                               bool* connectionLost)
{
    // "Local12": the prefix and the number after it.
    qsizetype digits = taken.size();
    while (digits > 0 && taken.at(digits - 1).isDigit())
        --digits;
    const QString prefix = taken.left(digits);
    bool ok = false;
    qlonglong number = taken.mid(digits).toLongLong(&ok);
    if (!ok)
        number = 0;
    for (int tries = 0; tries < 100000; ++tries) {
        const QString candidate = prefix + QString::number(++number);
        if (journalIds.contains(candidate))
            continue;
        Rows rows;
        const Outcome outcome = statementLocked(
            QStringLiteral("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = ?"),
            {candidate}, &rows);
        if (!outcome.ok()) {
            *connectionLost = isConnectionError(outcome.rc);
            return {};
        }
        if (!rows.empty() && !rows.front().empty() && rows.front().front().toLongLong() == 0)
            return candidate;
    }
    return {};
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
