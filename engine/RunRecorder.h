#pragma once
// Where an erasure run leaves its records: the rows of the record store and the documents of
// the cloud account. The worker talks only to this interface (the record store and the cloud
// client live above the engine); NullRunRecorder records nothing and is what a run uses when
// neither is wired in.
//
// Rows are handed over as they happen but become durable only at Commit(): the worker calls it
// before it reports an item as erased, so a batch of small files costs one round trip, not one
// per file. An implementation that writes at once may treat Commit() as a no-op.

#include "engine/RunRecords.h"

#include <QString>
#include <atomic>

class RunRecorder
{
public:
    virtual ~RunRecorder() = default;

    // ---- record store -----------------------------------------------------------------------
    virtual void InsertProcessInfo(const ProcessRecord& rec) = 0;
    virtual void InsertUserData(const UserDataRecord& rec) = 0;
    virtual void InsertUserInfo(const QString& userId, const QString& scrambledPassword) = 0;
    virtual void InsertFileData(const FileEraseRecord& rec) = 0;
    virtual void InsertDeletedData(const DeletedDataRecord& rec) = 0;
    virtual void InsertEraseVolume(const VolumeEraseRecord& rec) = 0;
    // Total, erased and failed counts, end time, status text and the send-data flag of the run.
    virtual void UpdateProcessInfo(const ProcessRecord& rec) = 0;
    // Makes every row handed over so far durable. Returns false when that failed.
    virtual bool Commit() = 0;
    // True when a run with this process ID is already recorded (local IDs must never repeat).
    virtual bool IsProcessIdUsed(const QString& processId) = 0;

    // ---- cloud --------------------------------------------------------------------------------
    // Sends the run's initial document; returns the service's reply (empty when nothing was sent).
    virtual QString CloudSendInitialRun(const ProcessRecord& process, const UserDataRecord& user) = 0;
    // Appends one job to the run's live document (only while the cloud session holds).
    virtual void CloudAddFileEntry(const FileEraseRecord& rec) = 0;
    virtual void CloudAddDeletedDataEntry(const DeletedDataRecord& rec) = 0;
    virtual void CloudAddVolumeEntry(const VolumeEraseRecord& rec) = 0;
    // Sends the live document for the run's mode; returns the reply.
    virtual QString CloudSendLiveDocument(EraseMode mode) = 0;
    // Sends the signature update of the user data and the final process record.
    virtual void CloudSendFinal(const UserDataRecord& update, const ProcessRecord& final) = 0;

    // ---- around a run (user-interface thread) ---------------------------------------------------
    // Called by the run's controller before the run's thread starts and after it has ended, on
    // the thread that started the run: the place to take settings and to hand results back.
    virtual void prepareRun() {}
    virtual void runEnded() {}

    // ---- end of run -----------------------------------------------------------------------------
    // Signs the run from its status text (the digital signature of the run's records).
    virtual void SignRun(const QString& statusText) = 0;

    // What became of the rows of the current run so far: the run's status, its log and its
    // summary say so when they are not all stored.
    struct RecordReport
    {
        enum class State { Complete, Incomplete, NotRecorded };
        State state = State::Complete;
        int refused = 0;    // rows the record store refused: lost
        int journaled = 0;  // rows kept to be written at the next start
    };
    virtual RecordReport recordReport() const { return {}; }
    // Why the current run's records did not all reach the cloud (for the log and the summary);
    // empty when they did or when the run was not sent.
    virtual QString cloudFailure() const { return {}; }

    // ---- after a run ----------------------------------------------------------------------------
    // Sends a run that was recorded under a local ID to the cloud account, the way the report
    // list sends it: signs in, sends its documents and moves its rows to the cloud's ID. Runs on
    // a thread of its own once the run has ended, and gives up soon after *stop becomes
    // non-zero. Returns false with the reason (texts in the given language) when the run was
    // not sent; a recorder without a store or cloud leaves the reason empty.
    virtual bool UploadRecordedRun(const QString& processId, int language,
                                   const std::atomic<int>* stop, QString* reason)
    {
        (void)processId, (void)language, (void)stop, (void)reason;
        return false;
    }
};

class NullRunRecorder : public RunRecorder
{
public:
    void InsertProcessInfo(const ProcessRecord&) override {}
    void InsertUserData(const UserDataRecord&) override {}
    void InsertUserInfo(const QString&, const QString&) override {}
    void InsertFileData(const FileEraseRecord&) override {}
    void InsertDeletedData(const DeletedDataRecord&) override {}
    void InsertEraseVolume(const VolumeEraseRecord&) override {}
    void UpdateProcessInfo(const ProcessRecord&) override {}
    bool Commit() override { return true; }
    bool IsProcessIdUsed(const QString&) override { return false; }
    QString CloudSendInitialRun(const ProcessRecord&, const UserDataRecord&) override { return {}; }
    void CloudAddFileEntry(const FileEraseRecord&) override {}
    void CloudAddDeletedDataEntry(const DeletedDataRecord&) override {}
    void CloudAddVolumeEntry(const VolumeEraseRecord&) override {}
    QString CloudSendLiveDocument(EraseMode) override { return {}; }
    void CloudSendFinal(const UserDataRecord&, const ProcessRecord&) override {}
    void SignRun(const QString&) override {}
};
