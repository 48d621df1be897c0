/*
 * Turns the calls of an erasure run into rows for the record store and JSON documents for the
 * cloud account, and holds the state that ties the two together. Whether the cloud took the
 * initial document decides if entries are collected, if later documents go out and what the
 * process row says about sending. File rows gather in a queue that is written out before a row of
 * another kind, so detail rows keep their order. The latest process and user records are kept in
 * memory because SignRun builds the signed text from them. SignRun closes the run but leaves its
 * results readable until a call that opens the next one.
 */
#include "records/DatabaseRunRecorder.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "records/CloudDocuments.h"
#include "records/CloudService.h"
#include "records/ErasureDatabase.h"

namespace {
using D = CloudDocuments;
}

// No store or account is known yet: m_db stays null until prepareRun() fetches the sources, and a
// run started before that records no rows.
DatabaseRunRecorder::DatabaseRunRecorder(ProgramLinks links)
    : m_takeSources(std::move(links.takeSources)), m_keepSignature(std::move(links.keepSignature))
{
}

// Both callbacks stay empty here, so prepareRun() only resets the signed flag and runEnded() does
// nothing.
DatabaseRunRecorder::DatabaseRunRecorder(std::shared_ptr<ErasureDatabase> db, CloudAccount account)
    : m_db(std::move(db)), m_account(std::move(account))
{
}

void DatabaseRunRecorder::prepareRun()
{
    // Reset before the early return: otherwise a run that stops without being signed would make
    // runEnded() hand over the signature of an earlier one.
    m_bSignedThisRun = false;
    if (!m_takeSources)
        return;
    // A store that lost its server still takes the run: it tries to reconnect and keeps what it
    // cannot write in its journal for the next start.
    RunSources sources = m_takeSources();
    // The store must be in place before the first recording call, because startRunIfNeeded() notes
    // then whether the run has one and calls beginRun() on it.
    m_db = std::move(sources.db);
    m_account = std::move(sources.account);
    m_nLanguage = sources.language;
    if (m_db && m_nLanguage >= 0)
        m_db->setTextLanguage(m_nLanguage);
}

void DatabaseRunRecorder::runEnded()
{
    // The callback is tested first because calling an empty std::function throws.
    if (!m_keepSignature || !m_bSignedThisRun)
        return;
    m_keepSignature(m_signature);
}

// Sends a run that is already in the store: signs in, sends the initial data, takes the cloud's ID
// from the reply and sends the live data under that ID. It works on its own session and leaves the
// flags and entries of the current run alone. A missing store, a failed sign-in or a missing cloud
// ID ends it early.
bool DatabaseRunRecorder::UploadRecordedRun(const QString& processId, int language,
                                            const std::atomic<int>* stop, QString* reason)
{
    const StringTable& texts = StringTable::instance();
    QString why;
    // Every exit goes through here, so a caller that passed a reason gets it emptied on success
    // and filled from why on failure; a null reason is allowed.
    const auto finish = [&](bool sent) {
        if (reason)
            *reason = sent ? QString() : why;
        return sent;
    };
    if (!m_db) {
        why = texts.text(language, ids::kReportRunMissing).arg(processId);
        return finish(false);
    }
    CloudUpload::Session session;
    session.strApiUrl = m_account.strApiUrl;
    session.strUserId = m_account.strUserId;
    session.strScrambledPassword = m_account.strScrambledPassword;
    session.nLanguage = language;
    session.stop = stop;

    CloudService login;
    login.setStopFlag(stop);
    // Without a user ID no sign-in is attempted; the empty answer then fails the "Success" test
    // below like a refusal.
    const QString answer = m_account.strUserId.isEmpty()
                               ? QString()
                               : login.Login(m_account.strApiUrl, m_account.strUserId,
                                             m_account.strScrambledPassword);
    if (answer != QLatin1String("Success")) {
        // The service's own error is used only when there was no answer at all. A non-empty answer
        // other than "Success" gives the general not-signed-in text.
        why = answer.isEmpty() && !login.lastError().isEmpty()
                  ? login.lastError()
                  : texts.text(language, ids::kCloudNotSignedIn);
        if (!why.endsWith(QLatin1Char('.')))
            why += QLatin1Char('.');
        return finish(false);
    }
    session.bSignedIn = true;
    bool dataRead = false;
    const QString cloudId =
        CloudUpload::CloudIdFromReply(m_db->UploadInitialData(processId, session, &why, &dataRead));
    // Both are needed: the run must have been read from the store, and the reply must hold an ID
    // for the live data to refer to.
    if (!dataRead || cloudId.isEmpty())
        return finish(false);
    // A "Success" that comes with a reason in why still counts as not sent.
    const bool sent =
        m_db->UploadLiveData(processId, cloudId, session, &why) == QLatin1String("Success")
        && why.isEmpty();
    if (!why.isEmpty() && !why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    return finish(sent);
}

DatabaseRunRecorder::~DatabaseRunRecorder()
{
    // A run that was not signed is still open in the store, which others may share. Without
    // endRun() the store would stay armed and go on showing no more than one failure notice.
    if (m_bInRun && m_db)
        m_db->endRun();
}

// Opens a run on the first call after SignRun() and does nothing while one is open. A recording
// call made after SignRun() therefore starts a new run and wipes the signature, the entries and
// the cloud state.
void DatabaseRunRecorder::startRunIfNeeded()
{
    if (m_bInRun)
        return;
    m_bInRun = true;
    // Remembered for recordReport(), which must tell a run without a store from one whose rows
    // were all written.
    m_bHadStore = m_db != nullptr;
    m_lastLoss = {};
    m_bCloudAccepted = false;
    // Starts true so that a run without a live document, such as a disk run, can still be marked
    // as sent; only a live document that is answered otherwise clears it.
    m_bLiveAccepted = true;
    m_strCloudFailure.clear();
    m_pendingFiles.clear();
    m_fileEntries = Json::Value(Json::arrayValue);
    m_deletedEntries = Json::Value(Json::arrayValue);
    m_volumeEntries = Json::Value(Json::arrayValue);
    m_lastProcess = ProcessRecord{};
    m_user = UserDataRecord{};
    m_signature = DigitalSignature::Signature{};
    // A dead server shows its message once per run, not once per file.
    if (m_db)
        m_db->beginRun();
}

// ---- record store ------------------------------------------------------------------------------

void DatabaseRunRecorder::flushFiles()
{
    // The queue is swapped out before the insert, so a batch is handed over once and not offered
    // again if the store fails. The insert's result is not passed on here; Commit() is the call
    // that returns it.
    if (m_pendingFiles.empty())
        return;
    std::vector<FileEraseRecord> files;
    files.swap(m_pendingFiles);
    if (m_db)
        m_db->InsertFileDataBatch(files);
}

void DatabaseRunRecorder::InsertProcessInfo(const ProcessRecord& rec)
{
    startRunIfNeeded();
    flushFiles();
    // The record is kept as the caller gave it; only the copy written as a row gets the adjusted
    // nSendData.
    m_lastProcess = rec;
    ProcessRecord row = rec;
    // Reads as (wanted and accepted) ? 1 : 0. With nSendData 1 and no accepted initial document
    // the row gets 0.
    row.nSendData = rec.nSendData != 0 && m_bCloudAccepted ? 1 : 0;
    if (m_db)
        m_db->InsertProcessInfo(row);
}

void DatabaseRunRecorder::InsertUserData(const UserDataRecord& rec)
{
    startRunIfNeeded();
    flushFiles();
    // SignRun() takes the computer name, the wiping algorithm and the verification from this copy.
    m_user = rec;
    if (m_db)
        m_db->InsertUserData(rec);
}

void DatabaseRunRecorder::InsertUserInfo(const QString& userId, const QString& scrambledPassword)
{
    startRunIfNeeded();
    flushFiles();
    if (m_db)
        m_db->InsertUserInfo(userId, scrambledPassword);
}

void DatabaseRunRecorder::InsertFileData(const FileEraseRecord& rec)
{
    startRunIfNeeded();
    // Only queued: the row reaches the store with Commit() or ahead of the next row of another
    // kind.
    m_pendingFiles.push_back(rec);
}

void DatabaseRunRecorder::InsertDeletedData(const DeletedDataRecord& rec)
{
    startRunIfNeeded();
    flushFiles();
    if (m_db)
        m_db->InsertDeletedData(rec);
}

void DatabaseRunRecorder::InsertEraseVolume(const VolumeEraseRecord& rec)
{
    startRunIfNeeded();
    flushFiles();
    if (m_db)
        m_db->InsertEraseVolume(rec);
}

void DatabaseRunRecorder::UpdateProcessInfo(const ProcessRecord& rec)
{
    startRunIfNeeded();
    flushFiles();
    // SignRun() signs the totals and times of the latest record, so the final figures must arrive
    // here before it is called.
    m_lastProcess = rec;
    ProcessRecord row = rec;
    // The live document must have been sent before this call for its answer to count. If the
    // initial document was taken but the live one answered with an error, a wanted 1 becomes 0.
    row.nSendData = rec.nSendData != 0 && m_bCloudAccepted && m_bLiveAccepted ? 1 : 0;
    if (m_db)
        m_db->UpdateProcessInfo(row);
}

bool DatabaseRunRecorder::Commit()
{
    startRunIfNeeded();
    // Nothing waiting counts as success. Without a store the queue is emptied and the result is
    // true as well, so the worker does not see a missing store as a failed write.
    if (m_pendingFiles.empty())
        return true;
    std::vector<FileEraseRecord> files;
    files.swap(m_pendingFiles);
    return !m_db || m_db->InsertFileDataBatch(files);
}

bool DatabaseRunRecorder::IsProcessIdUsed(const QString& processId)
{
    startRunIfNeeded();
    // Without a store no ID counts as used.
    return m_db && m_db->isProcessIdUsed(processId);
}

// ---- cloud -------------------------------------------------------------------------------------

Json::Value DatabaseRunRecorder::userInfoArray() const
{
    return D::ArrayOf(D::UserInfoToJson(m_account.strUserId, m_account.strScrambledPassword));
}

QString DatabaseRunRecorder::send(const char* apiName, const Json::Value& document)
{
    // Cleared first, so that noteCloudFailure() cannot blame this call for the error of an earlier
    // one. A refused base URL returns with both the reply and the error empty, which leads to the
    // general failure text.
    m_strLastSendError.clear();
    if (!CloudService::IsAcceptedBaseUrl(m_account.strApiUrl))
        return QString();
    CloudService service;
    const QString reply = service.Send(m_account.strApiUrl, service.Prepare(D::WriteText(document)),
                                       QLatin1String(apiName));
    m_strLastSendError = service.lastError();
    return reply;
}

void DatabaseRunRecorder::noteCloudFailure(const QString& reply)
{
    if (!m_strCloudFailure.isEmpty())
        return;   // the first failure says why
    QString reason = reply.isEmpty() && !m_strLastSendError.isEmpty()
                         ? m_strLastSendError
                         : StringTable::instance().text(m_nLanguage >= 0 ? m_nLanguage
                                                                        : StringTable::systemLanguageIndex(),
                                                        ids::kCloudReplyNotUnderstood);
    if (!reason.endsWith(QLatin1Char('.')))
        reason += QLatin1Char('.');
    m_strCloudFailure = reason;
}

QString DatabaseRunRecorder::CloudSendInitialRun(const ProcessRecord& process,
                                                 const UserDataRecord& user)
{
    startRunIfNeeded();
    // Withdrawn before sending: if the call fails, the run counts as outside the cloud even if an
    // earlier call had succeeded.
    m_bCloudAccepted = false;
    Json::Value doc(Json::objectValue);
    // The cloud assigns the ID in its reply: both objects carry 0.
    doc[D::kProcessInfo] = D::ArrayOf(D::ProcessInfoToJson(
        0, 0, 0, 0, process.strProcessStartTime, process.strProcessEndTime, process.nProcessType,
        process.nErasureType, QString()));
    doc[D::kUserData] = D::ArrayOf(D::UserDataToJson(
        0, user.nWipingAlgorithm, user.nVerification, user.nProductId, user.strEmailId,
        user.strUserId, user.strSoftwareVersion, user.strMacAddress, user.strDomainProfile,
        user.strOsName, user.strOsVersion, user.strComputerName, user.strDigitalSignature,
        user.strErasurePerson, user.strValidatorPerson, user.strErasureProcess,
        user.strDepartmentName, user.strDepartmentAddress, user.strManufacturer,
        user.strComputerType, user.strDigitalSignatureBase64));
    doc[D::kUserInfo] = userInfoArray();
    const QString reply = send(D::kInitialData, doc);
    const QString id = CloudService::ProcessIdFromReply(reply);
    // An ID that is not safe to use, or that another recorded run has, is no ID: the run
    // takes a local one and stays out of the cloud until it is uploaded.
    if (id.isEmpty() || (m_db && m_db->isProcessIdUsed(id))) {
        // A reply whose ID is already used is not empty, so the reason noted is the general reply
        // text and not a transport error.
        noteCloudFailure(reply);
        return QString();
    }
    m_bCloudAccepted = true;
    return reply;
}

void DatabaseRunRecorder::CloudAddFileEntry(const FileEraseRecord& r)
{
    // Entries offered before the cloud has accepted the run are dropped, not kept for later.
    if (!m_bCloudAccepted)
        return;
    m_fileEntries.append(D::FileDataToJson(r.strFileName, r.strFilePath, r.strStatus,
                                           r.strFileStartTime, r.strFileEndTime, r.llFileSize,
                                           r.strError, r.nProcessId));
}

void DatabaseRunRecorder::CloudAddDeletedDataEntry(const DeletedDataRecord& r)
{
    if (!m_bCloudAccepted)
        return;
    m_deletedEntries.append(D::DeletedDataToJson(r.strDriveLetter, r.strDriveLabel,
                                                 r.llTotalUnusedSpace, r.llErasedUnusedSpace,
                                                 r.strStatus, r.strFileStartTime,
                                                 r.strFileEndTime, r.nProcessId));
}

void DatabaseRunRecorder::CloudAddVolumeEntry(const VolumeEraseRecord& r)
{
    if (!m_bCloudAccepted)
        return;
    m_volumeEntries.append(D::EraseVolumeToJson(r.strDriveLetter, r.strStatus, r.strFileStartTime,
                                                r.strFileEndTime, r.nProcessId, r.strDriveLabel,
                                                r.strFileSystem, r.strTotalSector,
                                                r.strTotalErasedSector));
}

QString DatabaseRunRecorder::CloudSendLiveDocument(EraseMode mode)
{
    startRunIfNeeded();
    const char* api = nullptr;
    const char* member = nullptr;
    const Json::Value* entries = nullptr;
    // API name, member name and entry array belong together and are chosen in one place; traces
    // share those of files and folders.
    switch (mode) {
    case EraseMode::Traces:
    case EraseMode::FilesFolders:
        api = D::kFileLiveData;
        member = D::kFileData;
        entries = &m_fileEntries;
        break;
    case EraseMode::FreeSpace:
        api = D::kDeletedData;
        member = D::kDeletedDataMember;
        entries = &m_deletedEntries;
        break;
    case EraseMode::Volume:
        api = D::kVolumeData;
        member = D::kVolumeDataMember;
        entries = &m_volumeEntries;
        break;
    default:
        return QString();   // disk runs have no live document
    }
    // Only while signed in: a run that is not in the cloud is uploaded later, whole.
    if (!m_bCloudAccepted)
        return QString();
    Json::Value doc(Json::objectValue);
    // With no entries the member is left out altogether, and the document still goes out with the
    // account alone.
    if (!entries->empty())
        doc[member] = *entries;
    doc[D::kUserInfo] = userInfoArray();
    const QString reply = send(api, doc);
    // Anything but exactly "Success", an empty reply included, marks the live document as not
    // taken. The entries stay in their array, so a second call would send them again.
    m_bLiveAccepted = reply == QLatin1String("Success");
    if (!m_bLiveAccepted)
        noteCloudFailure(reply);
    return reply;
}

void DatabaseRunRecorder::CloudSendFinal(const UserDataRecord& update, const ProcessRecord& final)
{
    // startRunIfNeeded() is deliberately not called: after SignRun() it would open a new run and
    // clear the signature and the acceptance this method relies on.
    if (!m_bCloudAccepted)
        return;
    // The caller's signature wins; if it is empty, the one computed by SignRun() is used. The
    // base64 text follows the same rule on its own.
    const QString signature =
        update.strDigitalSignature.isEmpty() ? m_signature.strHex : update.strDigitalSignature;
    const QString signature64 = update.strDigitalSignatureBase64.isEmpty()
                                    ? m_signature.strBase64
                                    : update.strDigitalSignatureBase64;
    Json::Value userDoc(Json::objectValue);
    // The arguments are positional: apart from the process ID only the 13th and the 21st, the two
    // signature texts, carry values.
    userDoc[D::kUserData] = D::ArrayOf(D::UserDataToJson(
        update.nProcessId, 0, 0, 0, QString(), QString(), QString(), QString(), QString(),
        QString(), QString(), QString(), signature, QString(), QString(), QString(), QString(),
        QString(), QString(), QString(), signature64));
    userDoc[D::kUserInfo] = userInfoArray();
    // The replies of this call and of the final one are not read, so they change neither
    // cloudFailure() nor the acceptance flags.
    send(D::kUserDataUpdate, userDoc);

    Json::Value finalDoc(Json::objectValue);
    finalDoc[D::kProcessInfo] = D::ArrayOf(D::ProcessInfoToJson(
        final.nProcessId, final.nTotalFiles, final.nSuccesfullyErased, final.nFailedToErase,
        final.strProcessStartTime, final.strProcessEndTime, final.nProcessType,
        final.nErasureType, final.strStatus));
    finalDoc[D::kUserInfo] = userInfoArray();
    send(D::kFinalData, finalDoc);
}

// ---- end of run --------------------------------------------------------------------------------

void DatabaseRunRecorder::SignRun(const QString& statusText)
{
    startRunIfNeeded();
    flushFiles();
    const ProcessRecord& p = m_lastProcess;
    // The row is looked up by the trimmed ID while the signed text keeps the ID as recorded: " 12"
    // is signed as " 12" and updated as "12".
    const QString processId = ErasureDatabase::trimLeadingWhiteSpace(p.strProcessId);
    const QString text = BuildProcessStatusText(
        statusText, p.nErasureType, p.strProcessId, QLatin1String(kSoftwareVersion), p.nProcessType,
        p.nTotalFiles, p.nSuccesfullyErased, p.nFailedToErase, m_user.strComputerName,
        p.strProcessStartTime, p.strProcessEndTime, m_user.nWipingAlgorithm,
        m_user.nVerification);
    m_signature = DigitalSignature::Compute(text);
    m_bSignedThisRun = true;
    if (m_db) {
        m_db->UpdateDigitalSignature(m_signature.strHex, processId, m_signature.strBase64);
        // Copied after the last write, so that the signature update can still count, and kept
        // because the next beginRun() sets the store's counters back to zero.
        m_lastLoss = m_db->runLoss();
        m_db->endRun();
    }
    m_bInRun = false;
}

RunRecorder::RecordReport DatabaseRunRecorder::recordReport() const
{
    RecordReport report;
    if (!m_bHadStore) {
        report.state = RecordReport::State::NotRecorded;
        return report;
    }
    // An open run is read live from the store; a signed one answers from the copy, even if
    // prepareRun() has since replaced the store.
    const ErasureDatabase::RunLoss loss = m_bInRun && m_db ? m_db->runLoss() : m_lastLoss;
    report.refused = loss.refused;
    report.journaled = loss.journaled;
    if (loss.any())
        report.state = RecordReport::State::Incomplete;
    return report;
}
