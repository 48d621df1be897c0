// Connection, schema, statement execution and reporting of the record store. The writers are in
// ErasureDatabaseWriters.cpp, the readers in ErasureDatabaseReaders.cpp.
#include "records/ErasureDatabase.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"

#include <QStringList>

#include <QSysInfo>
#include <mysql.h>

namespace {

// Each table as the server is told it: columns in their persisted order, keys, and for the
// detail tables the named foreign key last. No engine, character set or extra index is named,
// so the server's defaults apply, as they did for databases created by earlier versions.
constexpr char kCharset[] = "utf8mb4";
constexpr char kCollation[] = "utf8mb4_unicode_ci";

struct TableDefinition
{
    const char* name;
    const char* statement;
};

constexpr TableDefinition kTables[] = {
    {"ProcessInfo",
     "CREATE TABLE IF NOT EXISTS `ProcessInfo` ("
     "`ProcessID` VARCHAR(500) PRIMARY KEY, "
     "`TotalFiles` VARCHAR(15), "
     "`SuccesfullErased` VARCHAR(15), "
     "`FailedToErase` VARCHAR(15), "
     "`ProcessStartTime` VARCHAR(40) NOT NULL, "
     "`ProcessEndTime` VARCHAR(40), "
     "`ProcessType` INT, "
     "`EraserType` INT, "
     "`Status` VARCHAR(80), "
     "`SendData` INT)"},
    {"VantrellUserData",
     "CREATE TABLE IF NOT EXISTS `VantrellUserData` ("
     "`ProcessID` VARCHAR(500) PRIMARY KEY, "
     "`WipingAlgorithm` INT, "
     "`Verification` INT, "
     "`ProductID` INT, "
     "`EmailId` VARCHAR(255), "
     "`UserID` VARCHAR(255), "
     "`SoftwareVersion` VARCHAR(255), "
     "`MacAddress` VARCHAR(255), "
     "`DomainProfile` VARCHAR(255), "
     "`OSName` VARCHAR(255), "
     "`OSVersion` VARCHAR(255), "
     "`ComputerName` VARCHAR(255), "
     "`DigitalSignature` VARCHAR(255), "
     "`ErasurePerson` VARCHAR(255), "
     "`ValidatorPerson` VARCHAR(255), "
     "`ErasureProcess` VARCHAR(255), "
     "`DepartmentName` VARCHAR(255), "
     "`DepartmentAddress` VARCHAR(255), "
     "`Manufacturer` VARCHAR(255), "
     "`ComputerType` VARCHAR(255), "
     "`DigitalSignatureBase64` VARCHAR(1000))"},
    {"UserInfoData",
     "CREATE TABLE IF NOT EXISTS `UserInfoData` ("
     "`UserID` VARCHAR(255), "
     "`Password` VARCHAR(255))"},
    {"VantrellFileData",
     "CREATE TABLE IF NOT EXISTS `VantrellFileData` ("
     "`FileName` VARCHAR(255), "
     "`FilePath` TEXT(65535), "
     "`FileStatus` VARCHAR(200), "
     "`FileStartTime` VARCHAR(266), "
     "`FileEndTime` VARCHAR(50), "
     "`FileSize` VARCHAR(200), "
     "`Error` VARCHAR(500), "
     "`ProcessID` VARCHAR(500), "
     "CONSTRAINT `fk_File_ProcessInfo` FOREIGN KEY (`ProcessID`) "
     "REFERENCES `ProcessInfo` (`ProcessID`))"},
    {"VantrellDeletedData",
     "CREATE TABLE IF NOT EXISTS `VantrellDeletedData` ("
     "`DriveLetter` VARCHAR(5), "
     "`DriveLabel` VARCHAR(100), "
     "`TotalUnusedSpace` VARCHAR(50), "
     "`ErasedUnusedSpace` VARCHAR(40), "
     "`Status` VARCHAR(80), "
     "`FileStartTime` VARCHAR(50), "
     "`FileEndTime` VARCHAR(50), "
     "`ProcessID` VARCHAR(500), "
     "CONSTRAINT `fk_DeletedData_ProcessInfo` FOREIGN KEY (`ProcessID`) "
     "REFERENCES `ProcessInfo` (`ProcessID`))"},
    {"VantrellEraseVolume",
     "CREATE TABLE IF NOT EXISTS `VantrellEraseVolume` ("
     "`DriveLetter` VARCHAR(5), "
     "`Status` VARCHAR(80), "
     "`FileStartTime` VARCHAR(50), "
     "`FileEndTime` VARCHAR(50), "
     "`ProcessID` VARCHAR(500), "
     "`DriveLabel` VARCHAR(100), "
     "`FileSystem` VARCHAR(50), "
     "`TotalSector` VARCHAR(255), "
     "`TotalErasedSector` VARCHAR(255), "
     "CONSTRAINT `fk_EraseVolume_ProcessInfo` FOREIGN KEY (`ProcessID`) "
     "REFERENCES `ProcessInfo` (`ProcessID`))"},
    {"CustomFields",
     "CREATE TABLE IF NOT EXISTS `CustomFields` ("
     "`ProcessID` INT, "
     "`CustomFieldName1` VARCHAR(260))"},
};

QString clientError(MYSQL* mysql)
{
    return QString::fromUtf8(mysql_error(mysql));
}

// A prepared statement, closed on every path.
class StatementHandle
{
public:
    explicit StatementHandle(MYSQL* mysql) : m_stmt(mysql_stmt_init(mysql)) {}
    ~StatementHandle()
    {
        if (m_stmt)
            mysql_stmt_close(m_stmt);
    }
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    MYSQL_STMT* get() const { return m_stmt; }

private:
    MYSQL_STMT* m_stmt;
};

// The parameters of one execution: the bind array points into the owned buffers, which are
// filled once and never resized afterwards.
struct ParameterSet
{
    explicit ParameterSet(const std::vector<ErasureDatabase::Value>& values)
        : binds(values.size()), texts(values.size()), integers(values.size()),
          lengths(values.size())
    {
        for (size_t i = 0; i < values.size(); ++i) {
            MYSQL_BIND& b = binds[i];
            b = MYSQL_BIND{};
            if (const QString* text = std::get_if<QString>(&values[i])) {
                texts[i] = text->toUtf8();
                lengths[i] = static_cast<unsigned long>(texts[i].size());
                b.buffer_type = MYSQL_TYPE_STRING;
                b.buffer = const_cast<char*>(texts[i].constData());
                b.buffer_length = lengths[i];
                b.length = &lengths[i];
            } else if (const int32_t* n = std::get_if<int32_t>(&values[i])) {
                integers[i] = *n;
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &integers[i];
            } else {
                integers[i] = std::get<int64_t>(values[i]);
                b.buffer_type = MYSQL_TYPE_LONGLONG;
                b.buffer = &integers[i];
            }
        }
    }

    std::vector<MYSQL_BIND> binds;
    std::vector<QByteArray> texts;
    std::vector<long long> integers;
    std::vector<unsigned long> lengths;
};

} // namespace

ErasureDatabase::ErasureDatabase()
{
    m_pMysql = mysql_init(nullptr);
}

ErasureDatabase::~ErasureDatabase()
{
    if (m_pMysql)
        mysql_close(m_pMysql);
}

bool ErasureDatabase::Connect(QString host, QString user, QString password, int port)
{
    std::lock_guard lock(m_mutex);
    m_strHost = host;
    m_strUser = user;
    m_strPassword = password;
    m_nPort = port;
    m_strDatabase.clear();
    m_bServerLost = false;
    return connectLocked();
}

bool ErasureDatabase::connectLocked()
{
    // A handle that is connected, or whose last attempt failed half-way, is not reused: the
    // settings dialog connects again with new settings, and the client library refuses a
    // second connect on a connected handle.
    if (m_bConnectTried || !m_pMysql) {
        if (m_pMysql)
            mysql_close(m_pMysql);
        m_pMysql = mysql_init(nullptr);
        m_pConnection = nullptr;
        m_bConnected = false;
    }
    m_bConnectTried = true;
    if (!m_pMysql) {
        m_nLastQueryResult = -1;
        m_strLastError = QStringLiteral("The database client could not be initialised.");
        return false;
    }
    if (m_nPort < 0 || m_nPort > 65535) {
        m_nLastQueryResult = -1;
        m_strLastError = QStringLiteral("The database port %1 is not valid.").arg(m_nPort);
        return false;
    }

    // Texts travel as UTF-8 both ways, whatever the server's default character set.
    mysql_options(m_pMysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // A server that stops answering must not hold start-up, a run or a stop for ever.
    const unsigned connectTimeout = static_cast<unsigned>(std::max(1, m_timeouts.connect));
    const unsigned readTimeout = static_cast<unsigned>(std::max(1, m_timeouts.read));
    const unsigned writeTimeout = static_cast<unsigned>(std::max(1, m_timeouts.write));
    mysql_options(m_pMysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(m_pMysql, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_options(m_pMysql, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    if (m_tlsPolicy == TlsPolicy::Required || !isLocalHost(m_strHost)) {
        // The password and the records must not cross a network in the clear, nor go to a
        // server that cannot prove it is the one configured.
        my_bool on = 1;
        mysql_options(m_pMysql, MYSQL_OPT_SSL_ENFORCE, &on);
        mysql_options(m_pMysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    }

    const QByteArray h = m_strHost.toUtf8();
    const QByteArray u = m_strUser.toUtf8();
    const QByteArray p = m_strPassword.toUtf8();
    m_pConnection = mysql_real_connect(m_pMysql, h.isEmpty() ? nullptr : h.constData(),
                                       u.constData(), p.constData(), nullptr,
                                       static_cast<unsigned>(m_nPort), nullptr, 0);
    if (!m_pConnection) {
        m_nLastQueryResult = static_cast<int>(mysql_errno(m_pMysql));
        m_strLastError = clientError(m_pMysql);
        m_bConnected = false;
        return false;
    }
    m_nLastQueryResult = 0;
    m_strLastError.clear();
    m_bConnected = true;
    return true;
}

bool ErasureDatabase::isConnectionError(int code)
{
    switch (code) {
    case 1053:  // ER_SERVER_SHUTDOWN
    case 1927:  // ER_CONNECTION_KILLED
    case 2002:  // CR_CONNECTION_ERROR
    case 2003:  // CR_CONN_HOST_ERROR
    case 2006:  // CR_SERVER_GONE_ERROR
    case 2013:  // CR_SERVER_LOST
    case 2055:  // CR_SERVER_LOST_EXTENDED
        return true;
    default:
        return false;
    }
}

// How long the store leaves a server alone after it could not reconnect: the rows of that time
// go to the journal at once instead of each waiting for the time-outs.
constexpr std::chrono::seconds kReconnectPause{30};

bool ErasureDatabase::serverPausedLocked() const
{
    return m_bServerLost && std::chrono::steady_clock::now() - m_serverLostAt < kReconnectPause;
}

bool ErasureDatabase::reconnectLocked(bool evenIfPaused)
{
    if (!m_bConnectTried || (serverPausedLocked() && !evenIfPaused))
        return false;
    const QString error = m_strLastError;
    const int rc = m_nLastQueryResult;
    bool ok = connectLocked();
    if (ok && !m_strDatabase.isEmpty()) {
        const QByteArray name = m_strDatabase.toUtf8();
        ok = mysql_select_db(m_pMysql, name.constData()) == 0;
    }
    if (!ok) {
        m_bServerLost = true;
        m_serverLostAt = std::chrono::steady_clock::now();
        // The caller reports the statement's failure, not the reconnection's.
        m_nLastQueryResult = rc;
        m_strLastError = error;
        return false;
    }
    m_bServerLost = false;
    return true;
}

bool ErasureDatabase::CreateDatabase(QString databaseName)
{
    std::vector<Notice> notices;
    QString conversionLog;
    QString refusal;
    bool ok = false;
    {
        std::lock_guard lock(m_mutex);
        if (!isValidDatabaseName(databaseName)) {
            m_nLastQueryResult = -1;
            m_strLastError =
                QStringLiteral("The database name \"%1\" is not a valid name.").arg(databaseName);
        } else {
            // utf8mb4 whatever the server's default: a latin1 database refuses every name
            // outside Western European scripts ("Incorrect string value").
            const Outcome created = queryLocked(
                QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + quoteIdentifier(databaseName)
                + QStringLiteral(" CHARACTER SET ") + QLatin1String(kCharset)
                + QStringLiteral(" COLLATE ") + QLatin1String(kCollation));
            if (created.ok()) {
                // Selected through the protocol, not a USE statement: the name travels as data.
                const QByteArray name = databaseName.toUtf8();
                const int rc = m_pConnection ? mysql_select_db(m_pMysql, name.constData()) : -1;
                m_nLastQueryResult = rc;
                m_strLastError = rc == 0 ? QString() : clientError(m_pMysql);
                if (rc == 0) {
                    m_strDatabase = databaseName;
                    m_bCharsetCheckFailed = false;
                    conversionLog = ensureUtf8mb4Locked(databaseName);
                    if (m_bCharsetCheckFailed) {
                        // Once more: a busy server has been seen to fail such a look-up.
                        m_bCharsetCheckFailed = false;
                        conversionLog = ensureUtf8mb4Locked(databaseName);
                    }
                    if (m_nLastQueryResult == 0) {
                        notices = createTablesLocked();
                        ok = true;
                    } else {
                        // Rows in tables that cannot hold every name would be refused one by
                        // one during runs: the store refuses the database instead.
                        const QString error = m_strLastError;
                        refusal = error;
                        mysql_close(m_pMysql);
                        m_pMysql = mysql_init(nullptr);
                        m_pConnection = nullptr;
                        m_bConnected = false;
                        m_strDatabase.clear();
                        m_nLastQueryResult = -1;
                        m_strLastError = error;
                    }
                }
            }
        }
    }
    if (!conversionLog.isEmpty())
        for (const QString& line : conversionLog.split(QLatin1Char('\n')))
            log(line);
    if (!refusal.isEmpty())
        log(QStringLiteral("Record store: CreateDatabase failed: %1").arg(refusal));
    for (Notice& notice : notices)
        report(std::move(notice));
    return ok;
}

QString ErasureDatabase::checkFailedLocked(const QString& databaseName, const Outcome& outcome)
{
    // Only a conversion that failed refuses the database; a check that could not be made
    // leaves it as earlier versions used it, and says so in the log.
    m_bCharsetCheckFailed = true;
    m_nLastQueryResult = 0;
    m_strLastError.clear();
    return QStringLiteral("Record store: the character set of the database \"%1\" could not be "
                          "checked (%2): %3")
        .arg(databaseName)
        .arg(outcome.rc)
        .arg(outcome.error);
}

QString ErasureDatabase::ensureUtf8mb4Locked(const QString& databaseName)
{
    QStringList logLines;
    // The database's default decides the character set of tables created later.
    Rows rows;
    Outcome outcome = statementLocked(
        QStringLiteral("SELECT `DEFAULT_CHARACTER_SET_NAME` FROM `information_schema`.`SCHEMATA` "
                       "WHERE `SCHEMA_NAME` = ?"),
        {databaseName}, &rows);
    if (!outcome.ok())
        return checkFailedLocked(databaseName, outcome);
    const QString dbCharset = rows.empty() || rows.front().empty() ? QString() : rows.front().front();
    if (dbCharset != QLatin1String(kCharset)) {
        outcome = queryLocked(QStringLiteral("ALTER DATABASE ") + quoteIdentifier(databaseName)
                              + QStringLiteral(" CHARACTER SET ") + QLatin1String(kCharset)
                              + QStringLiteral(" COLLATE ") + QLatin1String(kCollation));
        if (!outcome.ok()) {
            m_strLastError = QStringLiteral("The database \"%1\" uses the character set %2 and "
                                            "could not be changed to %3: %4")
                                 .arg(databaseName, dbCharset, QLatin1String(kCharset), outcome.error);
            m_nLastQueryResult = -1;
            return logLines.join(QLatin1Char('\n'));
        }
        logLines << QStringLiteral("Record store: the database \"%1\" was changed from the "
                                   "character set %2 to %3")
                        .arg(databaseName, dbCharset, QLatin1String(kCharset));
    }

    // Tables of the store with text columns (or a table default) in another character set.
    QStringList names;
    for (const TableDefinition& table : kTables)
        names << QString::fromLatin1(table.name);
    rows.clear();
    outcome = statementLocked(
        QStringLiteral("SELECT t.`TABLE_NAME`, "
                       "GROUP_CONCAT(DISTINCT c.`CHARACTER_SET_NAME`) FROM "
                       "`information_schema`.`TABLES` t LEFT JOIN `information_schema`.`COLUMNS` c "
                       "ON c.`TABLE_SCHEMA` = t.`TABLE_SCHEMA` AND c.`TABLE_NAME` = t.`TABLE_NAME` "
                       "AND c.`CHARACTER_SET_NAME` IS NOT NULL AND c.`CHARACTER_SET_NAME` <> ? "
                       "WHERE t.`TABLE_SCHEMA` = ? AND FIND_IN_SET(t.`TABLE_NAME`, ?) > 0 "
                       "AND (c.`COLUMN_NAME` IS NOT NULL OR t.`TABLE_COLLATION` NOT LIKE ?) "
                       "GROUP BY t.`TABLE_NAME`"),
        {QString::fromLatin1(kCharset), databaseName, names.join(QLatin1Char(',')),
         QString::fromLatin1(kCharset) + QStringLiteral("\\_%")},
        &rows);
    if (!outcome.ok()) {
        logLines << checkFailedLocked(databaseName, outcome);
        return logLines.join(QLatin1Char('\n'));
    }
    if (rows.empty()) {
        m_nLastQueryResult = 0;
        m_strLastError.clear();
        return logLines.join(QLatin1Char('\n'));
    }
    // The detail tables' foreign keys refer to ProcessInfo's key, whose type changes with the
    // character set, and the server refuses to change a column a foreign key uses: the keys
    // that refer to ProcessInfo are dropped, the tables converted one by one, and the keys put
    // back under their own names (checks off, so rows the re-keying left stay as they are).
    Rows keys;
    Outcome failure = statementLocked(
        QStringLiteral("SELECT `TABLE_NAME`, `CONSTRAINT_NAME` FROM "
                       "`information_schema`.`REFERENTIAL_CONSTRAINTS` WHERE "
                       "`CONSTRAINT_SCHEMA` = ? AND `REFERENCED_TABLE_NAME` = 'ProcessInfo'"),
        {databaseName}, &keys);
    if (failure.ok())
        failure = queryLocked(QStringLiteral("SET foreign_key_checks = 0"));
    QString failedTable;
    for (size_t i = 0; failure.ok() && i < keys.size(); ++i) {
        if (keys[i].size() < 2)
            continue;
        failure = queryLocked(QStringLiteral("ALTER TABLE ") + quoteIdentifier(keys[i][0])
                              + QStringLiteral(" DROP FOREIGN KEY ") + quoteIdentifier(keys[i][1]));
        if (!failure.ok())
            failedTable = keys[i][0];
    }
    for (size_t i = 0; failure.ok() && i < rows.size(); ++i) {
        const QString table = rows[i].size() > 0 ? rows[i][0] : QString();
        const QString from = rows[i].size() > 1 ? rows[i][1] : QString();
        failure = queryLocked(QStringLiteral("ALTER TABLE ") + quoteIdentifier(table)
                              + QStringLiteral(" CONVERT TO CHARACTER SET ")
                              + QLatin1String(kCharset) + QStringLiteral(" COLLATE ")
                              + QLatin1String(kCollation));
        if (failure.ok())
            logLines << QStringLiteral("Record store: table %1 of database \"%2\" converted from "
                                       "the character set %3 to %4")
                            .arg(table, databaseName, from.isEmpty() ? QStringLiteral("(table default)") : from,
                                 QLatin1String(kCharset));
        else
            failedTable = table;
    }
    // The keys go back whatever happened above: a half-done conversion must not leave the
    // detail tables without them.
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].size() < 2)
            continue;
        const Outcome added = queryLocked(
            QStringLiteral("ALTER TABLE ") + quoteIdentifier(keys[i][0])
            + QStringLiteral(" ADD CONSTRAINT ") + quoteIdentifier(keys[i][1])
            + QStringLiteral(" FOREIGN KEY (`ProcessID`) REFERENCES `ProcessInfo` (`ProcessID`)"));
        if (!added.ok() && failure.ok()) {
            failure = added;
            failedTable = keys[i][0];
        }
    }
    const Outcome on = queryLocked(QStringLiteral("SET foreign_key_checks = 1"));
    if (!failure.ok() || !on.ok()) {
        m_strLastError =
            QStringLiteral("The table %1 of the database \"%2\" does not use the character set %3 "
                           "and could not be converted: %4. Names outside its character set "
                           "could not be recorded; convert the table or choose another database.")
                .arg(failedTable.isEmpty() ? QStringLiteral("?") : failedTable, databaseName,
                     QLatin1String(kCharset), !failure.ok() ? failure.error : on.error);
        m_nLastQueryResult = -1;
        return logLines.join(QLatin1Char('\n'));
    }
    m_nLastQueryResult = 0;
    m_strLastError.clear();
    return logLines.join(QLatin1Char('\n'));
}

void ErasureDatabase::CreateTables()
{
    std::vector<Notice> notices;
    {
        std::lock_guard lock(m_mutex);
        notices = createTablesLocked();
    }
    for (Notice& notice : notices)
        report(std::move(notice));
}

std::vector<ErasureDatabase::Notice> ErasureDatabase::createTablesLocked()
{
    std::vector<Notice> notices;
    for (const TableDefinition& table : kTables) {
        const Outcome outcome = queryLocked(QString::fromLatin1(table.statement));
        if (outcome.ok())
            continue;
        Notice notice;
        notice.box = Notice::Box::StandardWarning;
        notice.text = QString::fromLatin1(table.name) + QStringLiteral(" Table Not Created, ")
                      + outcome.error;
        notice.operation = QStringLiteral("CreateTables");
        notice.serverError = outcome.error;
        notices.push_back(std::move(notice));
    }
    // The file rows of one run are read in pages, each after the last row of the one before:
    // that needs a key in the order the rows were stored. It is invisible, so statements that
    // name no columns see the table as it always was; a store made by an earlier version
    // gains it here once.
    const Outcome keyed = queryLocked(QStringLiteral(
        "ALTER TABLE `VantrellFileData` ADD COLUMN IF NOT EXISTS `RowNo` BIGINT UNSIGNED "
        "NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY"));
    if (!keyed.ok())
        log(QStringLiteral("Record store: the file rows have no row key: %1").arg(keyed.error));
    return notices;
}

int ErasureDatabase::ExecuteQuery(QString statement)
{
    std::lock_guard lock(m_mutex);
    return queryLocked(statement).rc;
}

int ErasureDatabase::ExecuteStatement(QString statement, std::vector<Value> values)
{
    std::lock_guard lock(m_mutex);
    return statementLocked(statement, values, nullptr).rc;
}

QString ErasureDatabase::GetErrorText() const
{
    std::lock_guard lock(m_mutex);
    return m_strLastError;
}

bool ErasureDatabase::isConnected() const
{
    // Without the connection's lock: a window may ask while a worker waits on the server.
    return m_bConnected.load();
}

int ErasureDatabase::lastQueryResult() const
{
    std::lock_guard lock(m_mutex);
    return m_nLastQueryResult;
}

void ErasureDatabase::setTlsPolicy(TlsPolicy policy)
{
    std::lock_guard lock(m_mutex);
    m_tlsPolicy = policy;
}

ErasureDatabase::Outcome ErasureDatabase::queryLocked(const QString& statement)
{
    Outcome outcome;
    const QByteArray sql = statement.toUtf8();
    outcome.rc = mysql_real_query(m_pMysql, sql.constData(), static_cast<unsigned long>(sql.size()));
    if (outcome.rc != 0) {
        outcome.error = clientError(m_pMysql);
    } else {
        // A statement that returns rows must be read to its end before the next one.
        if (MYSQL_RES* result = mysql_use_result(m_pMysql)) {
            while (mysql_fetch_row(result)) {
            }
            mysql_free_result(result);
        }
    }
    m_nLastQueryResult = outcome.rc;
    m_strLastError = outcome.error;
    return outcome;
}

ErasureDatabase::Outcome ErasureDatabase::statementLocked(const QString& statement,
                                                          const std::vector<Value>& values,
                                                          Rows* rows)
{
    Outcome outcome;
    auto fail = [&](MYSQL_STMT* stmt) {
        const unsigned code = stmt ? mysql_stmt_errno(stmt) : mysql_errno(m_pMysql);
        outcome.rc = code ? static_cast<int>(code) : -1;
        outcome.error = QString::fromUtf8(stmt ? mysql_stmt_error(stmt) : mysql_error(m_pMysql));
        if (outcome.error.isEmpty())
            outcome.error = QStringLiteral("The statement failed.");
        m_nLastQueryResult = outcome.rc;
        m_strLastError = outcome.error;
        return outcome;
    };

    StatementHandle handle(m_pMysql);
    MYSQL_STMT* stmt = handle.get();
    if (!stmt)
        return fail(nullptr);
    const QByteArray sql = statement.toUtf8();
    if (mysql_stmt_prepare(stmt, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
        return fail(stmt);
    if (mysql_stmt_param_count(stmt) != values.size()) {
        outcome.rc = -1;
        outcome.error = QStringLiteral("The statement takes %1 values, %2 were given.")
                            .arg(mysql_stmt_param_count(stmt))
                            .arg(values.size());
        m_nLastQueryResult = outcome.rc;
        m_strLastError = outcome.error;
        return outcome;
    }
    ParameterSet params(values);
    if (!values.empty() && mysql_stmt_bind_param(stmt, params.binds.data()) != 0)
        return fail(stmt);
    if (mysql_stmt_execute(stmt) != 0)
        return fail(stmt);

    const unsigned fieldCount = mysql_stmt_field_count(stmt);
    if (fieldCount > 0) {
        // Each column is fetched as text: first its length, then into a buffer of that size,
        // so no value is ever cut to a guessed buffer size.
        std::vector<MYSQL_BIND> binds(fieldCount, MYSQL_BIND{});
        std::vector<unsigned long> lengths(fieldCount, 0);
        std::vector<my_bool> nulls(fieldCount, 0);
        std::vector<my_bool> errors(fieldCount, 0);
        for (unsigned i = 0; i < fieldCount; ++i) {
            binds[i].buffer_type = MYSQL_TYPE_STRING;
            binds[i].buffer = nullptr;
            binds[i].buffer_length = 0;
            binds[i].length = &lengths[i];
            binds[i].is_null = &nulls[i];
            binds[i].error = &errors[i];
        }
        if (mysql_stmt_bind_result(stmt, binds.data()) != 0)
            return fail(stmt);
        for (;;) {
            const int fetched = mysql_stmt_fetch(stmt);
            if (fetched == MYSQL_NO_DATA)
                break;
            if (fetched == 1)
                return fail(stmt);
            std::vector<QString> row(fieldCount);
            for (unsigned i = 0; i < fieldCount; ++i) {
                if (nulls[i] || lengths[i] == 0)
                    continue;
                QByteArray buffer(static_cast<qsizetype>(lengths[i]), Qt::Uninitialized);
                unsigned long got = 0;
                MYSQL_BIND column{};
                column.buffer_type = MYSQL_TYPE_STRING;
                column.buffer = buffer.data();
                column.buffer_length = lengths[i];
                column.length = &got;
                if (mysql_stmt_fetch_column(stmt, &column, i, 0) != 0)
                    return fail(stmt);
                row[i] = QString::fromUtf8(buffer.constData(),
                                           static_cast<qsizetype>(std::min(got, lengths[i])));
            }
            if (rows)
                rows->push_back(std::move(row));
        }
    }
    m_nLastQueryResult = 0;
    m_strLastError.clear();
    return outcome;
}

// ---- reporting ---------------------------------------------------------------------------

QString ErasureDatabase::noticeText(int id) const
{
    const int language = m_nTextLanguage.load();
    return StringTable::instance().text(language >= 0 ? language : StringTable::systemLanguageIndex(), id);
}

void ErasureDatabase::setNoticeHandler(NoticeHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_noticeHandler = std::move(handler);
}

void ErasureDatabase::setLogHandler(LogHandler handler)
{
    std::lock_guard lock(m_handlerMutex);
    m_logHandler = std::move(handler);
}

void ErasureDatabase::beginRun()
{
    m_bRunNoticeShown = false;
    m_nRunRefused = 0;
    m_nRunJournaled = 0;
    {
        std::lock_guard lock(m_mutex);
        m_bRunJournaling = false;
    }
    m_bRunArmed = true;
}

ErasureDatabase::RunLoss ErasureDatabase::runLoss() const
{
    RunLoss loss;
    loss.refused = m_nRunRefused.load();
    loss.journaled = m_nRunJournaled.load();
    return loss;
}

void ErasureDatabase::endRun()
{
    m_bRunArmed = false;
    m_bRunNoticeShown = false;
}

ErasureDatabase::Notice ErasureDatabase::serverNotice(const char* operation,
                                                      const QString& error) const
{
    Notice notice;
    notice.box = Notice::Box::ShowMessage;
    notice.text = error;
    notice.operation = QString::fromLatin1(operation);
    notice.serverError = error;
    return notice;
}

void ErasureDatabase::log(const QString& text)
{
    LogHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_logHandler;
    }
    if (handler)
        handler(text);
}

void ErasureDatabase::report(Notice notice)
{
    log(QStringLiteral("Record store: %1 failed: %2")
            .arg(notice.operation, notice.serverError.isEmpty() ? notice.text
                                                                : notice.serverError));
    // During a run only the first failure is shown; the log keeps the others.
    if (m_bRunArmed && m_bRunNoticeShown.exchange(true))
        return;
    NoticeHandler handler;
    {
        std::lock_guard lock(m_handlerMutex);
        handler = m_noticeHandler;
    }
    if (handler) {
        handler(notice);
        return;
    }
    // Without a handler of its own the store uses the program-wide message box, which is safe
    // from worker threads and answers by itself in an unattended run.
    const QString caption = notice.caption.isEmpty() ? LoadStringDefault(ids::kAppTitle) : notice.caption;
    const int icon = notice.box == Notice::Box::StandardWarning ? int(MB_ICON_WARNING) : notice.icon;
    ShowMessage(caption, QString(), notice.text, icon, notice.layout);
}

// ---- helpers -------------------------------------------------------------------------------

bool ErasureDatabase::isValidDatabaseName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64 || name.endsWith(QLatin1Char(' ')))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        // The server stores names in a three-byte character set: no supplementary characters.
        if (u < 0x20 || u == 0x7F || c.isSurrogate() || (u >= 0x80 && u < 0xA0))
            return false;
    }
    return true;
}

QString ErasureDatabase::quoteIdentifier(const QString& name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + quoted + QLatin1Char('`');
}

bool ErasureDatabase::isLocalHost(const QString& hostText)
{
    const QString host = hostText.trimmed().toLower();
    if (host.isEmpty() || host == QLatin1String("localhost") || host == QLatin1String("::1")
        || host == QLatin1String("[::1]") || host.endsWith(QLatin1String(".localhost")))
        return true;
    // 127.0.0.0/8 written as a dotted quad.
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() == 4) {
        bool numeric = true;
        for (const QString& part : parts) {
            bool ok = false;
            const int n = part.toInt(&ok);
            numeric = numeric && ok && n >= 0 && n <= 255 && !part.startsWith(QLatin1Char('+'));
        }
        if (numeric)
            return parts.front().toInt() == 127;
    }
    const QString own = QSysInfo::machineHostName().toLower();
    return !own.isEmpty() && host == own;
}

QString ErasureDatabase::trimLeadingWhiteSpace(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size()
           && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')
               || text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')))
        ++i;
    return text.mid(i);
}
