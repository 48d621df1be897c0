#pragma once
// The record store: one MariaDB/MySQL client connection (MariaDB Connector/C), the seven tables of
// the erasure records, the writers of a run's rows and the readers the reports use.
//
// One object serves the GUI thread, the erasure worker and the upload worker. A mutex holds the
// connection for the whole of each operation (a statement and the reading of all its rows, or
// the whole sequence of a re-key), so statements of two threads never interleave. Readers hand
// their rows out by value; the lists they fill are copies kept for later readers.
//
// Every value reaches the server as a bound parameter of a prepared statement; the database
// name, which cannot be a parameter, is validated and quoted. The connection speaks utf8mb4, so
// any file name is stored and read back unchanged.
//
// A refused statement is written to the program's log and reported through a notice handler,
// by default the program-wide message box (ShowMessage). While a run is armed with beginRun(),
// only the run's first notice goes to the handler; the rest are only logged, so a dead server
// does not stop a run with one message box per item.

#include "engine/RunRecords.h"
#include "records/RecordRows.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

struct st_mysql;
struct StartupServices;

class ErasureDatabase
{
public:
    // One value of a statement: text, 32-bit or 64-bit integer.
    using Value = std::variant<QString, int32_t, int64_t>;

    // What the store has to tell the user about a refused statement.
    struct Notice
    {
        enum class Box
        {
            ShowMessage,      // the program-wide message box (icon, layout)
            StandardWarning,  // the framework's plain warning box with an OK button
        };
        Box box = Box::ShowMessage;
        QString caption;      // empty: the application title (m_strAppTitle)
        QString text;
        int icon = 692;
        int layout = 401;     // OK
        QString operation;    // the store operation that failed
        QString serverError;  // the server's text, also when the shown text is a fixed one
    };
    using NoticeHandler = std::function<void(const Notice&)>;
    using LogHandler = std::function<void(const QString&)>;

    // Whether a connection to a host must use verified TLS.
    enum class TlsPolicy
    {
        Automatic,  // TLS with a verified certificate for every host but the local machine
        Required,   // TLS with a verified certificate whatever the host
    };

    ErasureDatabase();
    ~ErasureDatabase();
    ErasureDatabase(const ErasureDatabase&) = delete;
    ErasureDatabase& operator=(const ErasureDatabase&) = delete;

    // ---- connection and schema ------------------------------------------------------------
    bool Connect(QString host, QString user, QString password, int port);
    bool CreateDatabase(QString databaseName);
    void CreateTables();
    int ExecuteQuery(QString statement);
    int ExecuteStatement(QString statement, std::vector<Value> values);
    QString GetErrorText() const;
    bool isConnected() const;
    // True when a run with this process ID is recorded; false also when the store cannot tell.
    bool isProcessIdUsed(QString processId);
    int lastQueryResult() const;
    void setTlsPolicy(TlsPolicy policy);

    // ---- writers (true when the server took the statement) ---------------------------------
    bool InsertProcessInfo(QString processId, int32_t totalFiles, int32_t erased, int32_t failed,
                           QString startTime, QString endTime, int32_t processType,
                           int32_t eraserType, QString status, int32_t sendData);
    bool InsertUserData(QString processId, int32_t wipingAlgorithm, int32_t verification,
                        int32_t productId, QString emailId, QString userId,
                        QString softwareVersion, QString macAddress, QString domainProfile,
                        QString osName, QString osVersion, QString computerName,
                        QString digitalSignature, QString erasurePerson, QString validatorPerson,
                        QString erasureProcess, QString departmentName,
                        QString departmentAddress, QString manufacturer, QString computerType,
                        QString digitalSignatureBase64);
    bool InsertUserInfo(QString userId, QString password);
    bool InsertFileData(QString processId, QString fileName, QString filePath, QString status,
                        QString startTime, QString endTime, int64_t fileSize, QString error);
    bool InsertDeletedData(QString processId, QString driveLetter, QString driveLabel,
                           int64_t totalUnusedSpace, int64_t erasedUnusedSpace, QString status,
                           QString startTime, QString endTime);
    bool InsertEraseVolume(QString processId, QString driveLetter, QString status,
                           QString startTime, QString endTime, QString driveLabel,
                           QString fileSystem, QString totalSectors, QString erasedSectors);
    bool UpdateProcessInfo(QString processId, int32_t totalFiles, int32_t erased, int32_t failed,
                           QString endTime, QString status, int32_t sendData);
    bool UpdateDigitalSignature(QString signature, QString processId, QString signatureBase64);
    bool RekeyFileRecords(QString localProcessId, QString cloudProcessId);
    bool RekeyDeletedDataRecords(QString localProcessId, QString cloudProcessId);
    bool RekeyVolumeRecords(QString localProcessId, QString cloudProcessId);

    // The same writers taking a run's records.
    bool InsertProcessInfo(const ProcessRecord& record);
    bool InsertUserData(const UserDataRecord& record);
    bool InsertFileData(const FileEraseRecord& record);
    bool InsertDeletedData(const DeletedDataRecord& record);
    bool InsertEraseVolume(const VolumeEraseRecord& record);
    bool UpdateProcessInfo(const ProcessRecord& record);

    // Inserts many file rows in one transaction (one commit instead of one per row). When the
    // server refuses one of them, the batch is rolled back and every row is tried on its own,
    // so one bad row never costs the others. True when every row was stored.
    bool InsertFileDataBatch(const std::vector<FileEraseRecord>& records);

    // ---- readers (each also keeps its rows in its list) ------------------------------------
    std::vector<ProcessInfoRow> SelectProcessInfo(QString processId);
    std::vector<UserDataRow> SelectUserData(QString processId);
    std::vector<FileDataRow> SelectFileData(QString processId);
    std::vector<DeletedDataRow> SelectDeletedData(QString processId);
    std::vector<VolumeDataRow> SelectEraseVolume(QString processId);
    std::vector<ProcessInfoRow> SelectProcessesByDate(QString fromDate, QString toDate,
                                                      int selector);

    // Copies of the lists the last readers filled.
    std::vector<ProcessInfoRow> processInfoRows() const;
    std::vector<UserDataRow> userDataRows() const;
    std::vector<FileDataRow> fileDataRows() const;
    std::vector<DeletedDataRow> deletedDataRows() const;
    std::vector<VolumeDataRow> volumeDataRows() const;
    void clearSpareProcessInfoRows();

    // ---- upload of a stored run to the cloud (records/CloudUpload.cpp) ---------------------
    // Sends the stored run's initial document; returns the cloud's reply unchanged.
    QString UploadInitialData(QString processId);
    // Sends the stored run's detail document under the cloud ID and, when the cloud took it,
    // moves the run's rows to that ID. Returns the reply, empty when nothing was sent.
    QString UploadLiveData(QString localProcessId, QString cloudProcessId);

    // ---- reporting ------------------------------------------------------------------------
    // The handler may block (a modal box); it is never called with the connection held.
    // Without one, notices go to ShowMessage and log lines to the program's log.
    void setNoticeHandler(NoticeHandler handler);
    void setLogHandler(LogHandler handler);
    // Arms the once-per-run rule: the next notice is shown, later ones only logged.
    void beginRun();
    void endRun();

    // Registers the store's connection and database creation with start-up; the application
    // object's m_db is made on the first connection attempt.
    static void installStartupServices(StartupServices& services);

    // ---- helpers --------------------------------------------------------------------------
    // A database name the server accepts as an identifier: 1 to 64 characters, no control
    // characters, no characters outside the Basic Multilingual Plane, no trailing blank.
    static bool isValidDatabaseName(const QString& name);
    // The name as a backquoted identifier, each backquote inside doubled.
    static QString quoteIdentifier(const QString& name);
    // True when the host names this machine (empty, "localhost", loopback addresses, own name).
    static bool isLocalHost(const QString& host);
    // The text after its leading blanks, tabs and line breaks.
    static QString trimLeadingWhiteSpace(const QString& text);

private:
    struct Outcome
    {
        int rc = 0;
        QString error;
        bool ok() const { return rc == 0; }
    };
    using Rows = std::vector<std::vector<QString>>;

    Outcome queryLocked(const QString& statement);
    Outcome statementLocked(const QString& statement, const std::vector<Value>& values,
                            Rows* rows);
    bool rekey(const char* operation, const char* detailTable, const QString& oldId,
               const QString& newId);
    Outcome insertFileRowsLocked(const std::vector<FileEraseRecord>& records, size_t first,
                                 size_t count);
    std::vector<Notice> createTablesLocked();
    Rows readRows(const char* operation, const QString& statement,
                  const std::vector<Value>& values);
    // How a writer tells of its failure.
    enum class FailureNotice
    {
        ServerError,           // the server's text in the program's message box
        InvalidConfiguration,  // the fixed "Invalid Database Configuration" message
        PlainWarning,          // the server's text in the plain warning box
        LogOnly,               // nothing shown, only logged
    };
    bool write(const char* operation, const QString& statement, const std::vector<Value>& values,
               FailureNotice style);
    void reportFailure(const char* operation, const QString& error, FailureNotice style);
    void report(Notice notice);
    void log(const QString& text);
    Notice serverNotice(const char* operation, const QString& error) const;

    mutable std::mutex m_mutex;
    std::vector<ProcessInfoRow> m_vProcessInfoRows;
    std::vector<UserDataRow> m_vUserDataRows;
    std::vector<ProcessInfoRow> m_vSpareProcessInfoRows;
    std::vector<FileDataRow> m_vFileDataRows;
    std::vector<DeletedDataRow> m_vDeletedDataRows;
    std::vector<VolumeDataRow> m_vVolumeDataRows;
    st_mysql* m_pMysql = nullptr;
    st_mysql* m_pConnection = nullptr;
    bool m_bConnectTried = false;
    int m_nLastQueryResult = 0;
    QString m_strLastError;
    TlsPolicy m_tlsPolicy = TlsPolicy::Automatic;

    std::mutex m_handlerMutex;
    NoticeHandler m_noticeHandler;
    LogHandler m_logHandler;
    std::atomic<bool> m_bRunArmed{false};
    std::atomic<bool> m_bRunNoticeShown{false};
};
