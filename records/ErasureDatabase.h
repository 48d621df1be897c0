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
// name, which cannot be a parameter, is validated and quoted. The connection speaks utf8mb4 and
// the database and its tables are utf8mb4 (older latin1 tables are converted when the database
// is opened), so any file name is stored and read back unchanged.
//
// A server that stops answering never holds a thread for long: connect, read and write time-outs
// are set on every connection. A row that cannot be written because the connection is gone is
// retried once on a new connection; when that fails too, it is appended to the journal file
// (mode 0600) and written by replayJournal() at the next start. After a failed reconnection the
// store does not try again for a while, so the rest of a run goes to the journal at once.
//
// A refused statement is written to the program's log and reported through a notice handler,
// by default the program-wide message box (ShowMessage). While a run is armed with beginRun(),
// only the run's first notice goes to the handler; the rest are only logged, so a dead server
// does not stop a run with one message box per item.

#include "engine/RunRecords.h"
#include "records/CloudUpload.h"
#include "records/RecordRows.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <variant>
#include <vector>

struct st_mysql;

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

    // Time-outs of the connection, in seconds.
    struct Timeouts
    {
        int connect = 5;
        int read = 10;
        int write = 10;
    };

    // What became of the rows of the current run (since beginRun()).
    struct RunLoss
    {
        int refused = 0;    // rows the server refused: they are not stored anywhere
        int journaled = 0;  // rows kept in the journal, written at the next start
        bool any() const { return refused > 0 || journaled > 0; }
    };

    // What replayJournal() did.
    struct ReplayResult
    {
        int written = 0;   // rows stored
        int refused = 0;   // rows the server refused (logged, dropped)
        int kept = 0;      // rows still waiting (server unreachable, or another database)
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
    // The file that keeps rows which could not be written; empty: no journal.
    void setJournalPath(const QString& path);
    // Writes the journal's rows of the current database, in their order; a row that still
    // cannot be written stays in the journal with every row after it.
    ReplayResult replayJournal();
    // Marks the runs of this computer that never ended (empty status: the program was killed or
    // the machine went down during the run) with the given status. Returns the number of runs
    // marked, -1 on failure.
    int markInterruptedRuns(const QString& computerName, const QString& status);
    // The database that reconnection selects and the journal names, for a store whose
    // CreateDatabase could not run (the server was not reachable at start-up).
    void setDatabaseName(const QString& name);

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
    // Few callers yet: the report list and browser are built on these readers and their row
    // lists, so they stay although the program does not call all of them today.
    // A reader whose statement failed returns no rows and, when readError is given, says why
    // there (an empty list alone cannot tell a run without rows from a server that is away). A
    // lost connection is made again once, also while the writers wait for the server.
    std::vector<ProcessInfoRow> SelectProcessInfo(QString processId, QString* readError = nullptr);
    std::vector<UserDataRow> SelectUserData(QString processId, QString* readError = nullptr);
    std::vector<FileDataRow> SelectFileData(QString processId, QString* readError = nullptr);
    // One page of a run's file rows, in the order they were stored: at most limit rows after
    // the row key afterRow (0 before the first). lastRow is set to the key of the last row
    // given. False, with readError, when the page could not be read; it keeps no copy.
    bool SelectFileDataPage(const QString& processId, unsigned long long afterRow, int limit,
                            std::vector<FileDataRow>* rows, unsigned long long* lastRow,
                            QString* readError = nullptr);
    std::vector<DeletedDataRow> SelectDeletedData(QString processId, QString* readError = nullptr);
    std::vector<VolumeDataRow> SelectEraseVolume(QString processId, QString* readError = nullptr);
    std::vector<ProcessInfoRow> SelectProcessesByDate(QString fromDate, QString toDate,
                                                      int selector, QString* readError = nullptr);

    // Copies of the lists the last readers filled.
    std::vector<ProcessInfoRow> processInfoRows() const;
    std::vector<UserDataRow> userDataRows() const;
    std::vector<FileDataRow> fileDataRows() const;
    std::vector<DeletedDataRow> deletedDataRows() const;
    std::vector<VolumeDataRow> volumeDataRows() const;
    void clearSpareProcessInfoRows();

    // ---- upload of a stored run to the cloud (records/CloudUpload.cpp) ---------------------
    // Both steps send nothing of a run whose rows could not be read, or that is not recorded.
    // Why a step sent nothing, or why the cloud did not take it, is shown in a message box, or,
    // when failure is given, put there instead (nothing is shown then).
    // Sends the stored run's initial document; returns the cloud's reply unchanged. *dataRead
    // (when given) is false when the run could not be read or is not recorded: nothing was sent,
    // and the detail step must not follow.
    QString UploadInitialData(QString processId, const CloudUpload::Session& session,
                              QString* failure = nullptr, bool* dataRead = nullptr);
    // Sends the stored run's detail document under the cloud ID and, when the cloud took it,
    // moves the run's rows to that ID. Returns the reply, empty when nothing was sent.
    QString UploadLiveData(QString localProcessId, QString cloudProcessId,
                           const CloudUpload::Session& session, QString* failure = nullptr);

    // ---- reporting ------------------------------------------------------------------------
    // The handler may block (a modal box); it is never called with the connection held.
    // Without one, notices go to ShowMessage and log lines nowhere (the program's own store
    // logs into the program's log).
    void setNoticeHandler(NoticeHandler handler);
    void setLogHandler(LogHandler handler);
    // The language of the texts the store adds to a notice (0 English ... 6 Dutch): the windows
    // set theirs, a run the one it started with; the system's until then. Safe from any thread.
    void setTextLanguage(int language) { m_nTextLanguage.store(language); }
    // Arms the once-per-run rule: the next notice is shown, later ones only logged. Also starts
    // the count of the run's lost rows.
    void beginRun();
    void endRun();
    RunLoss runLoss() const;

    // ---- start-up (records/ErasureDatabaseStartup.cpp) ---------------------------------------
    // The program's store: its journal ("RecordJournal") in appFolder, its log lines to log.
    static std::shared_ptr<ErasureDatabase> makeProgramStore(const QString& appFolder, LogHandler log);
    // Connects at start-up; the private server of scripts/run is started first when it is the
    // server named and does not run. False when the server refused.
    bool connectAtStartup(const QString& host, const QString& user, const QString& password,
                          unsigned port);
    // The store could not be used at start-up: keeps why for the log and tells the user.
    void tellUnavailableAtStartup(const QString& dbName, const QString& dbHost, unsigned dbPort);
    // After the single-instance lock and the log: logs what start-up found wrong with the store,
    // then, when store is connected, writes the rows kept from earlier runs and marks the runs
    // of computerName that never ended with interruptedText.
    static void recoverAtStartup(ErasureDatabase* store, const LogHandler& log,
                                 const QString& computerName, const QString& interruptedText);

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
    bool connectLocked();
    // evenIfPaused: a reader the user asked for tries once, also while the writers wait.
    bool reconnectLocked(bool evenIfPaused = false);
    bool serverPausedLocked() const;
    // Runs a writing statement; on a lost connection reconnects and retries once. *journaled is
    // set when the row went to the journal instead.
    Outcome writeLocked(const char* operation, const QString& statement,
                        const std::vector<Value>& values, bool* journaled);
    bool appendToJournalLocked(const char* operation, const QString& statement,
                               const std::vector<Value>& values);
    // True while the armed run has rows waiting in the journal.
    bool runJournalingLocked() const;
    // For a journaled run whose ID another recorded run has: the next local ID that neither
    // a recorded run nor a journaled one uses; empty when the server could not tell.
    QString nextFreeLocalIdLocked(const QString& taken, const QSet<QString>& journalIds,
                                  bool* connectionLost);
    QString ensureUtf8mb4Locked(const QString& databaseName);
    QString checkFailedLocked(const QString& databaseName, const Outcome& outcome);
    static bool isConnectionError(int code);
    Outcome statementLocked(const QString& statement, const std::vector<Value>& values,
                            Rows* rows);
    bool rekey(const char* operation, const char* detailTable, const QString& oldId,
               const QString& newId);
    bool insertFilesOneByOne(const std::vector<FileEraseRecord>& records);
    Outcome insertFileRowsLocked(const std::vector<FileEraseRecord>& records, size_t first,
                                 size_t count);
    std::vector<Notice> createTablesLocked();
    Rows readRows(const char* operation, const QString& statement,
                  const std::vector<Value>& values, QString* readError);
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
    std::atomic<bool> m_bConnected{false};
    std::atomic<int> m_nTextLanguage{-1};   // -1: the system's choice
    // A text of the store's notices in the language of setTextLanguage.
    QString noticeText(int id) const;
    bool m_bConnectTried = false;
    QString m_strHost, m_strUser, m_strPassword, m_strDatabase;
    int m_nPort = 0;
    Timeouts m_timeouts;
    QString m_strJournalPath;
    bool m_bCharsetCheckFailed = false;
    // Since when the server could not be reached again; reconnection waits a while after that.
    std::chrono::steady_clock::time_point m_serverLostAt{};
    bool m_bServerLost = false;
    int m_nLastQueryResult = 0;
    QString m_strLastError;
    TlsPolicy m_tlsPolicy = TlsPolicy::Automatic;

    std::mutex m_handlerMutex;
    NoticeHandler m_noticeHandler;
    LogHandler m_logHandler;
    std::atomic<bool> m_bRunArmed{false};
    bool m_bRunJournaling = false;   // guarded by m_mutex
    std::atomic<bool> m_bRunNoticeShown{false};
    std::atomic<int> m_nRunRefused{0};
    std::atomic<int> m_nRunJournaled{0};
};
