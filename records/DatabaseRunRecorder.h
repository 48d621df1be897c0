#pragma once
// Where the erasure worker's records go in the program: rows of the record store and documents
// of the cloud account. One recorder serves every run; a run begins with the first call after
// the previous run was signed, and then takes the store and the cloud account as they are.
//
// Cloud rules of a run:
// - The initial document gives the run its process ID only when the reply passes
//   CloudService::ProcessIdFromReply and no recorded run has that ID yet; otherwise the reply is
//   not handed to the worker, which then takes a local ID.
// - Entries and the live and final documents are sent only while that holds (signed in).
// - "SendData" is 1 only when the cloud took the initial document and, where the run has one,
//   answered the live document with "Success".
//
// File rows wait for Commit() and go to the store in one multi-row transaction; every other row
// is written at once (after the waiting file rows, so the store sees them in run order).

#include "engine/RunRecorder.h"
#include "records/DigitalSignature.h"
#include "records/ErasureDatabase.h"

#include <QString>
#include <functional>
#include <json/json.h>
#include <memory>
#include <vector>

class ErasureDatabase;

class DatabaseRunRecorder : public RunRecorder
{
public:
    struct CloudAccount
    {
        QString strApiUrl;              // base URL of the upload API
        QString strUserId;
        QString strScrambledPassword;   // the password as it is sent (ScrambleText)
    };

    // What the program's recorder takes before every run: the record store and the cloud account
    // as the settings are then, and the language of the run's texts (-1: the system's).
    struct RunSources
    {
        std::shared_ptr<ErasureDatabase> db;
        CloudAccount account;
        int language = -1;
    };
    // The program's recorder: before every run (prepareRun) it takes its sources from
    // takeSources, and after a signed run (runEnded) it hands the signature to keepSignature.
    // Both on the thread that starts runs; the run's own thread calls neither.
    struct ProgramLinks
    {
        std::function<RunSources()> takeSources;
        std::function<void(const DigitalSignature::Signature&)> keepSignature;
    };
    explicit DatabaseRunRecorder(ProgramLinks links);
    // A fixed store (may be null: no rows) and account.
    DatabaseRunRecorder(std::shared_ptr<ErasureDatabase> db, CloudAccount account);
    ~DatabaseRunRecorder() override;

    void InsertProcessInfo(const ProcessRecord& rec) override;
    void InsertUserData(const UserDataRecord& rec) override;
    void InsertUserInfo(const QString& userId, const QString& scrambledPassword) override;
    void InsertFileData(const FileEraseRecord& rec) override;
    void InsertDeletedData(const DeletedDataRecord& rec) override;
    void InsertEraseVolume(const VolumeEraseRecord& rec) override;
    void UpdateProcessInfo(const ProcessRecord& rec) override;
    bool Commit() override;
    bool IsProcessIdUsed(const QString& processId) override;

    QString CloudSendInitialRun(const ProcessRecord& process, const UserDataRecord& user) override;
    void CloudAddFileEntry(const FileEraseRecord& rec) override;
    void CloudAddDeletedDataEntry(const DeletedDataRecord& rec) override;
    void CloudAddVolumeEntry(const VolumeEraseRecord& rec) override;
    QString CloudSendLiveDocument(EraseMode mode) override;
    void CloudSendFinal(const UserDataRecord& update, const ProcessRecord& final) override;

    void SignRun(const QString& statusText) override;
    RecordReport recordReport() const override;
    QString cloudFailure() const override { return m_strCloudFailure; }
    void prepareRun() override;
    void runEnded() override;
    bool UploadRecordedRun(const QString& processId, int language, const std::atomic<int>* stop,
                           QString* reason) override;

    // The signature of the last signed run.
    DigitalSignature::Signature lastSignature() const { return m_signature; }
    // True while the current (or last) run is signed in to the cloud.
    bool cloudAccepted() const { return m_bCloudAccepted; }

private:
    void startRunIfNeeded();
    void flushFiles();
    QString send(const char* apiName, const Json::Value& document);
    // Remembers why a call of the run was not taken: the transport's reason for no reply,
    // else that the reply was not the one the call expects.
    void noteCloudFailure(const QString& reply);
    Json::Value userInfoArray() const;

    // The program's recorder: where its sources come from and its signatures go (empty for a
    // fixed store and account).
    std::function<RunSources()> m_takeSources;
    std::function<void(const DigitalSignature::Signature&)> m_keepSignature;
    int m_nLanguage = -1;   // of the texts the run leaves (cloud failure); -1: the system's
    bool m_bSignedThisRun = false;
    std::shared_ptr<ErasureDatabase> m_db;
    CloudAccount m_account;

    bool m_bInRun = false;
    bool m_bHadStore = false;   // the run had a record store (connected or keeping a journal)
    ErasureDatabase::RunLoss m_lastLoss;
    bool m_bCloudAccepted = false;
    bool m_bLiveAccepted = true;
    QString m_strCloudFailure;
    QString m_strLastSendError;
    std::vector<FileEraseRecord> m_pendingFiles;
    Json::Value m_fileEntries{Json::arrayValue};
    Json::Value m_deletedEntries{Json::arrayValue};
    Json::Value m_volumeEntries{Json::arrayValue};
    ProcessRecord m_lastProcess;
    UserDataRecord m_user;
    DigitalSignature::Signature m_signature;
};
