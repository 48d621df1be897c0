#pragma once
// The erasure worker: one run over a job list on a worker thread. It opens the run (log header,
// process ID, first rows), hands every job to the eraser of its kind, counts and records the
// counted jobs, and closes the run (final rows and documents, end of log, WM_ERASURE_FINISHED).
//
// The worker takes everything it needs by value when it is made (the jobs and the settings of
// the run); during the run it shares with the windows only the stop flag its run controller
// owns and its queued signals. The windows never wait for it
// except when they close, and then only after asking it to stop.

#include "engine/EraseContext.h"
#include "app/AppSettings.h"
#include "app/EraseItemNode.h"
#include "app/SystemFacts.h"
#include "engine/EraseReporter.h"
#include "engine/FileEraser.h"
#include "engine/RunRecorder.h"
#include "engine/RunRecords.h"
#include "engine/WorkerMessages.h"
#include "platform/InstallationView.h"
#include "platform/RawIo.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class EraseJobList;
class ProtectedPaths;
class QThread;

class ErasureWorker : public ErasureNotifier, public IEraseReporter
{
    Q_OBJECT
public:
    // One job of the run: a copy of a job of the erase list, whose pNext the copy clears (it
    // belongs to no list).
    using Job = EraseItemNode;

    // Free-space, volume and disk erasure, and the end-of-run recycle-bin emptying. The volume
    // subsystem plugs its implementation in; the default one erases nothing and says why.
    class DeviceOperations
    {
    public:
        virtual ~DeviceOperations() = default;
        // Each returns true on success; on failure `reason` says why (for the log).
        virtual bool EraseFreeSpace(ErasureWorker& worker, const Job& job, RunState& run,
                                    int64_t& erasedBytes, QString& reason);
        virtual bool EraseVolume(ErasureWorker& worker, const Job& job, RunState& run,
                                 QString& totalSectors, QString& erasedSectors,
                                 QString& fileSystem, QString& reason);
        // True when the disk holds the running system (such a disk is refused).
        virtual bool IsSystemDisk(int diskNumber);
        virtual bool EraseDisk(ErasureWorker& worker, const Job& job, RunState& run,
                               QString& totalSectors, QString& erasedSectors, QString& reason);
        virtual QString DriveLabel(const QString& root);
        // What a disk job's record names the disk by: its model and device ("Model (/dev/sdb)"),
        // its serial number and its size in 512-byte sectors. False when the disk is unknown.
        virtual bool DiskIdentity(int diskNumber, QString* name, QString* serial,
                                  int64_t* sectors);
        // The letter (alone, "F") and the label a volume job is recorded with, read before the
        // volume is overwritten (its label and UUID go with it). By default the letter of the
        // path and DriveLabel.
        virtual void VolumeLetterAndLabel(const QString& path, QString* letter, QString* label);
        virtual void EmptyRecycleBin(ErasureWorker& worker);
    };

    // What a run leaves behind for the program once it has ended.
    struct RunOutcome
    {
        int erased = 0;
        int failed = 0;
        int total = 0;
        bool cloudSession = false;
        unsigned nextCloudDummyId = 1;
        bool diskCaptionPending = false;   // a disk run: the summary names its line by the disk
        bool stopped = false;              // a stop was asked for before the run ended
    };

    // What the run takes from the settings, copied when the run is made.
    struct Settings
    {
        // How every job of the run is overwritten and verified. The log, the sums and the run's
        // records name these (the user data below takes them when the run is made).
        int nAlgorithm = 0;
        int nVerification = 0;
        EraseMode nMode = EraseMode::Traces;   // CurrentMode of the page the run came from
        int nProcessMode = 1;     // launch kind
        int nEraseSource = 6;     // where the job list came from (decides the protection rules)
        int nLanguage = 0;
        bool bCloudSession = false;
        // The run is sent to the cloud account after it has ended (an unattended run erases
        // first): whoever sends it says whether it went, the run itself says nothing of it.
        bool bCloudAfterRun = false;
        QString strCloudUserId;
        QString strScrambledPassword;
        QStringList ignoreList;
        // The Windows installation whose hives the registry jobs name; null: this desktop's
        // emulated registry.
        std::shared_ptr<platform::InstallationView> registryInstallation;
        QString strItemPattern = QStringLiteral("*.*");   // files of folder jobs erased
        // Computer, software and persons at run start. Its algorithm and verification are set
        // from nAlgorithm and nVerification when the run is made.
        UserDataRecord userData;
        // Unattended run (scheduled task, file-manager action): a folder job is erased even
        // when its path touches the ignore list (the files on it are still passed over one by
        // one), every file of a folder job leaves a file record of its own, and the run's
        // files are counted before it starts (the unattended window shows the count).
        bool bUnattended = false;
        // First number of a local process ID (the run takes the next one not yet used).
        unsigned nCloudDummyId = 1;
        // The program's log: every text the run logs goes here, on the worker thread (null: no
        // log).
        std::function<void(const QString&)> log;
        // Hands what `log` collected to the file: with true only when it has waited long enough
        // (called as the run goes), with false all of it (when the run ends or is stopped).
        // Null: `log` writes each entry at once.
        std::function<void(bool dueOnly)> logFlush;
        // Called by the run's controller on the user-interface thread once the worker's thread
        // has ended, with what the run leaves for the program (null: nobody keeps it).
        std::function<void(const RunOutcome&)> keepOutcome;
    };

    // What a run takes from the user's settings and the facts about this system: the algorithm
    // and verification, the language, the cloud account and the run's user data. The fields
    // that describe the list being erased (mode, source, ignore list, item pattern, registry
    // installation) and the log are the caller's to fill.
    static Settings SettingsFrom(const AppSettings& settings, const SystemFacts& facts);
    // A copy of every job of list, in list order.
    static QList<Job> JobsFrom(const EraseJobList& list);

    ErasureWorker(QList<Job> jobs, Settings settings, RunRecorder& recorder,
                  std::atomic<int>& stopFlag, QObject* parent = nullptr);
    ~ErasureWorker() override;

    // What every eraser of this run is given: the run's stop flag and its settings' ignore
    // list, job-list source, device mode and item pattern.
    EraseContext eraseContext() const;

    // Replaces the device operations (the default fails those jobs with a reason).
    void setDeviceOperations(std::shared_ptr<DeviceOperations> ops);
    // Smaller file chunks, for tests that stop a run inside a file.
    void setFileChunkSectors(int32_t sectors) { m_fileChunkSectors = sectors; }
    // Least time between two progress records (milliseconds); 0 sends every record, for tests
    // that act on each one as the run goes.
    void setProgressInterval(int ms) { m_progressIntervalMs = ms < 0 ? 0 : ms; }
    // Number of file rows committed together (1 commits every row at once).
    void setCommitBatch(int files) { m_commitBatch = files < 1 ? 1 : files; }

    // Every text the run hands to the log also goes to sink, on the worker thread. The run keeps
    // no copy of its log entries: a run of a million files would hold hundreds of megabytes.
    void setLogSink(std::function<void(const QString&)> sink) { m_logSink = std::move(sink); }

    // The run; returns 0. Runs on the calling thread (Start runs it on a thread of its own).
    int EraseThreadProc();
    // Starts the run on a new thread, which deletes itself when the run has ended. The worker
    // must outlive the thread; the returned pointer is valid until the thread finishes.
    QThread* Start();

    // Results of the run, for the windows once WM_ERASURE_FINISHED arrived.
    QString processId() const { return m_strProcessId; }
    int erasedCount() const { return m_nErasedCount; }
    int failedCount() const { return m_nFailedCount; }
    int totalCount() const { return m_nTotalCount; }
    QString runStatusText() const { return m_strRunStatus; }
    // Whether the run's rows all reached the record store, and the sentence for the summary
    // (empty when they did).
    RunRecorder::RecordReport recordReport() const { return m_recordReport; }
    QString recordNote() const { return m_strRecordNote; }
    // Why a run of a cloud account was not sent to the cloud ("The run was not sent to the
    // cloud: ..."); empty when it was sent or no account is set.
    QString cloudNote() const { return m_strCloudNote; }
    const Settings& settings() const { return m_settings; }
    RunOutcome outcome() const;
    // A disk eraser notes that the summary names this run's line by the disk's model.
    void noteDiskCaption() { m_bDiskCaptionPending = true; }
    static QString recordNoteText(const RunRecorder::RecordReport& report, int language);

    // Verification interval of a run of totalBytes with verification mode `mode`.
    static int VerificationInterval(int64_t totalBytes, int mode);
    // The run's process ID from the cloud's reply to the initial document; empty when the reply
    // carries no usable ID ("Success", a bar, one character, then the ID).
    static QString ProcessIdFromReply(const QString& reply);
    // Leading decimal number of a text (blanks and a sign allowed), 0 when there is none.
    static int LeadingNumber(const QString& text);
    // "December 17, 2026  01:02:03" in English.
    static QString FormatReportDateTime();

    // ---- IEraseReporter ---------------------------------------------------------------------
    void sendProgress(int64_t itemsDone, int64_t bytesDone, int64_t bytesTotal, int startClock,
                      int currentClock, const QString& speedText, const QString& currentPath,
                      int longAlgorithm, int milestone) override;
    void sendResultLine(const QString& path, int64_t firstValue, int64_t secondValue,
                        const QString& status) override;
    void setStatusText(const QString& text) override;
    // A result line that carries the reason of a failed or refused item to the summary.
    void sendItemLine(const QString& path, int64_t firstValue, int64_t secondValue,
                      const QString& status, const QString& reason);
    void writeLog(const QString& text) override;
    // The folders whose entries the run's recycle-bin jobs erased.
    QStringList recycleBinFolders() const;
    void logErasureError(uint32_t code, const QString& path, const QString& label) override;
    QString text(int id, bool defaultLookup = false) override;
    bool canErasePath(const QString& path, int kind) override;

signals:
    // The status line of the progress dialog.
    void statusText(const QString& text);
    // A message for the user (the worker never opens a window itself).
    void workerMessage(const QString& text);

private:
    void openRun();
    // Counts the files of an unattended run before it starts (RunState::llItemsTotal).
    void countItems();
    void walk();
    class ListFeed;
    void closeRun();
    void takeProcessId();
    void eraseFileJob(const Job& job);
    // Small file jobs in a row are overwritten one after the other and made durable together:
    // this syncs the waiting ones, then finishes, reports and records each.
    void flushFileBatch();
    // Rows and cloud entry of one erased file (ok: the eraser's result; fileBytes: the bytes of
    // the file counted in the run).
    void recordFile(const QString& path, bool ok, int64_t fileBytes);
    // Removes the name of a link job (or of a FIFO, socket or device node); never opened.
    int removeLinkJob(const Job& job);
    // Reports a file or folder job that is not erased at all: "Failed" with reason in its line,
    // its log entry and its record; counted as failed.
    void failJob(const Job& job, const QString& reason);
    // The reason text of an errno in the run's language.
    QString reasonOfErrno(int error);
    // Remembers why path failed, for its result line and its record, and completes a line of it
    // that was sent before its reason was known.
    void noteReason(const QString& path, const QString& reason);
    void releaseHeldLines();
    void eraseFreeSpaceJob(const Job& job);
    void eraseVolumeJob(const Job& job);
    void eraseDiskJob(const Job& job);
    // A volume's (or a disk's) row in the volume table with the item's times and status, and
    // its cloud entry where cloudCode is given; committed and logged.
    void recordVolumeRow(const Job& job, VolumeEraseRecord& rec, const QString& status,
                         const QString* cloudCode);
    // True when path names nothing now and lies in a folder this run already walked.
    bool goneWithFolderDone(const QString& path) const;
    // Status text and JSON code of a counted job; counts it.
    void countJob(bool ok, QString& statusText, QString& code);
    void commitRows(bool force);
    QString itemTime() const;
    static QString letterOf(const QString& path);

    QList<Job> m_jobs;
    Settings m_settings;
    RunRecorder& m_recorder;
    RunRecorder::RecordReport m_recordReport;
    QString m_strRecordNote;
    QString m_strCloudNote;
    std::atomic<int>& m_stop;
    std::shared_ptr<DeviceOperations> m_ops;
    std::unique_ptr<ProtectedPaths> m_protect;   // the worker's own copy, used on its thread only
    int32_t m_fileChunkSectors = 0;
    int m_commitBatch = 256;

    RunState m_run;
    std::unique_ptr<FileEraser> m_fileEraser;
    bool m_bEmptyRecycleBin = false;
    bool m_bCloudSession = false;
    unsigned m_nCloudDummyId = 1;
    bool m_bDiskCaptionPending = false;
    QString m_strProcessId;
    int m_nProcessId = 0;
    int m_nErasedCount = 0;
    int m_nFailedCount = 0;
    int m_nTotalCount = 0;
    QString m_strRunStartTime;
    QString m_strRunEndTime;
    QString m_strRunStatus;
    QString m_strItemStartTime;
    QString m_strItemEndTime;

    platform::AlignedBuffer m_wipeBuffer;
    std::function<void(const QString&)> m_logSink;
    QElapsedTimer m_commitTimer;

    // Progress goes to the windows a few times a second: a run over many small files would send
    // a record per file, and each costs the interface a layout of its labels. The record held
    // back is the latest; it is sent when its time comes or when the run ends.
    static constexpr int kProgressIntervalMs = 200;
    int m_progressIntervalMs = kProgressIntervalMs;
    void emitProgress(ProgressRecord record);
    void flushProgress();
    QElapsedTimer m_progressTimer;
    ProgressRecord m_heldProgress;
    bool m_progressHeld = false;

    // File jobs written but not yet synced, with their start times.
    struct WaitingFile
    {
        std::unique_ptr<FileEraser::WrittenFile> file;
        QString started;
    };
    std::vector<WaitingFile> m_fileBatch;
    int64_t m_fileBatchBytes = 0;
    QElapsedTimer m_fileBatchTimer;

    // Result lines of erased files wait here until their rows are committed.
    std::vector<ResultRecordPtr> m_heldLines;
    // Why each path failed last (until its record takes it), and failed lines still waiting for
    // their reason (the erasers log some reasons just after the line).
    QHash<QString, QString> m_reasons;
    std::vector<std::pair<QString, std::shared_ptr<ResultRecord>>> m_linesAwaitingReason;
    // Folders that a folder job of this run already worked through: a later job for the same
    // folder (a folder chosen twice) finds it gone and is passed over.
    QSet<QString> m_foldersDone;
    int m_uncommittedRows = 0;
    bool m_bHoldLines = false;
    QString m_strResultCaption;   // caption of the next result line (volume jobs)
    // What the progress records add: the pass being written and the items failed so far.
    int m_nPass = 0;
    int m_nPassCount = 0;
    QString m_strPassName;
    int64_t m_llFailedLines = 0;
};
