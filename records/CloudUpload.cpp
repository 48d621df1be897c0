/*
 * Sends a stored run to the cloud in two steps and converts its stored texts into the codes the
 * documents need. UploadInitialData posts the run summary and user facts; the caller takes the
 * cloud's ID from the reply with CloudIdFromReply and passes it to UploadLiveData, which posts the
 * detail rows and then moves the local records to that ID. The steps share the process rows kept
 * in the record store, and the second reads them again if they belong to another run. Both report
 * problems through *failure when it is given, so a worker thread shows no message box.
 */
#include "records/CloudUpload.h"

#include "app/EraseMode.h"
#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/AppSettings.h"
#include "app/SystemFacts.h"
#include "app/TextScrambler.h"
#include "records/CloudDocuments.h"
#include "records/CloudService.h"
#include "records/ErasureDatabase.h"

#include <algorithm>
#include <climits>

namespace {

using D = CloudDocuments;

// True when text is the string `id` in one of the languages of the string table.
bool isStringInAnyLanguage(const QString& text, int id)
{
    const StringTable& table = StringTable::instance();
    for (int lang = 0; lang < StringTable::kLanguageCount; ++lang)
        if (text == table.text(lang, id))
            return true;
    return false;
}

// Each labelled row holds its value in a member of its own, so a lookup names both, such as "Total
// Files" with &ProcessInfoRow::TotalFiles. The first match wins. A missing label gives an empty
// text, which the number converters below turn into 0.
template <typename Row>
QString fieldOf(const std::vector<Row>& rows, const char* label, QString Row::*field)
{
    for (const Row& r : rows)
        if (r.Label == QLatin1String(label))
            return r.*field;
    return QString();
}

// A run's rows of the list apply to it: every label row carries the run's ID.
bool rowsBelongTo(const std::vector<ProcessInfoRow>& rows, const QString& id)
{
    const auto mine = [&](const ProcessInfoRow& r) { return r.ProcessID == id; };
    // The any_of test makes an empty list fail, since all_of alone is true for no rows. Rows
    // without an ID are tolerated beside one that names this run; a single row with another ID
    // rejects the list.
    return std::any_of(rows.begin(), rows.end(), mine)
           && std::all_of(rows.begin(), rows.end(), [&](const ProcessInfoRow& r) {
                  return mine(r) || r.ProcessID.isEmpty();
              });
}

// A context-menu run (run mode "0") is uploaded as a files-and-folders run.
void sendContextMenuRunsAsFiles(std::vector<ProcessInfoRow>& rows)
{
    // The ProcessType set here later selects the detail table in UploadLiveData. EraserType stays
    // as it is, so a second pass over the same rows changes nothing more.
    for (ProcessInfoRow& r : rows)
        if (r.Label == QLatin1String("Process Type") && r.EraserType == QLatin1String("0"))
            r.ProcessType = QString::number(modeNumber(EraseMode::FilesFolders));
}

} // namespace

// ---- shared rules ------------------------------------------------------------------------------

QString CloudUpload::StatusCode(const QString& status)
{
    if (status == QLatin1String("Successful") || isStringInAnyLanguage(status, ids::kCompleted))
        return QStringLiteral("0");
    if (isStringInAnyLanguage(status, ids::kFailed))
        return QStringLiteral("2");
    // Unrecognised texts end up here, so an unknown status is not sent as completed.
    return QStringLiteral("1");
}

QString CloudUpload::RunStatusCode(const QString& status)
{
    // Unlike in StatusCode, an unrecognised text gives "0" here, because only the aborted text is
    // looked for.
    return isStringInAnyLanguage(status, ids::kAborted) ? QStringLiteral("1") : QStringLiteral("0");
}

QString CloudUpload::Caption(int language)
{
    // The entries are indexed by the same language number as the string table, so their order must
    // follow it. A language added without an entry here gets an empty caption.
    static const char* const kCaptions[] = {
        "Upload Report",
        "Berichts-Upload",
        "T\u00e9l\u00e9chargement du rapport",
        "\u30ec\u30dd\u30fc\u30c8\u306e\u30a2\u30c3\u30d7\u30ed\u30fc\u30c9",
        "Carga de informe",
        "Caricamento rapporto",
        "Rapport uploaden",
    };
    if (language < 0 || language >= int(std::size(kCaptions)))
        return QString();
    return QString::fromUtf8(kCaptions[language]);
}

int CloudUpload::ProcessTypeOf(const QString& text)
{
    if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('3'))
        return text.at(0).unicode() - '0';
    return 0;
}

int CloudUpload::ErasureTypeOf(const QString& text)
{
    if (text == QLatin1String("1"))
        return 1;
    if (text == QLatin1String("0") || text == QLatin1String("2"))
        return 2;
    return 0;
}

int64_t CloudUpload::Integer64Of(const QString& text)
{
    // Works like atoi: for " -42 MB" it skips the space, takes the sign, reads 42 and stops at the
    // next space, giving -42. A text without leading digits gives 0.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    int64_t value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        // Tested before multiplying, because signed overflow is undefined. For digit 8 the limit
        // is 922337203685477579, so 922337203685477580 followed by 8 saturates; followed by 7 it
        // still fits, as exactly INT64_MAX.
        if (value > (INT64_MAX - digit) / 10) {
            value = INT64_MAX;   // saturate instead of overflowing
            break;
        }
        value = value * 10 + digit;
    }
    // The lowest result is -INT64_MAX, so the negation cannot overflow.
    return negative ? -value : value;
}

int CloudUpload::IntegerOf(const QString& text)
{
    // Clamped because a plain cast would change the number: 3000000000 becomes 2147483647.
    return static_cast<int>(std::clamp<int64_t>(Integer64Of(text), INT_MIN, INT_MAX));
}

bool CloudUpload::IsOfferedForUpload(const QString& sendData)
{
    return sendData == QLatin1String("0");
}

QString CloudUpload::CloudIdFromReply(const QString& reply)
{
    return CloudService::ProcessIdFromReply(reply);
}

// ---- the two steps of an upload ----------------------------------------------------------------

CloudUpload::Session CloudUpload::SessionOf(const AppSettings& settings, const SystemFacts& facts,
                                            bool signedIn)
{
    Session session;
    session.strApiUrl = facts.m_strCloudApiUrl;
    session.strUserId = settings.m_strCloudUserId;
    // Scrambled once here, so the session carries no plain password. The stop pointer stays null;
    // a caller that wants a cancellable upload sets it afterwards.
    session.strScrambledPassword = ScrambleText(settings.m_strCloudPassword, facts.m_byScrambleKey);
    session.bSignedIn = signedIn;
    session.nLanguage = settings.m_nLanguage;
    return session;
}

// Returns the cloud's raw reply, or an empty text when the run could not be read. *dataRead lets
// the caller tell that local failure from a failed request. With failure null, a read problem is
// shown in a message box, but a failed request shows only in the reply.
QString ErasureDatabase::UploadInitialData(QString processId, const CloudUpload::Session& session,
                                          QString* failure, bool* dataRead)
{
    const StringTable& texts = StringTable::instance();
    QString readError;
    std::vector<ProcessInfoRow> rows = SelectProcessInfo(processId, &readError);
    std::vector<UserDataRow> user;
    if (readError.isEmpty())
        user = SelectUserData(processId, &readError);
    // A run that could not be read, or is not there, is not sent as an empty or partial one.
    if (dataRead)
        *dataRead = readError.isEmpty() && !rows.empty();
    // Missing user rows do not stop the upload; their fields go out empty or as 0.
    if (!readError.isEmpty() || rows.empty()) {
        const QString why =
            !readError.isEmpty()
                ? texts.text(session.nLanguage, ids::kUploadDataNotRead).arg(readError)
                : texts.text(session.nLanguage, ids::kReportRunMissing).arg(processId);
        if (failure)
            *failure = why;
        else
            ShowMessage(CloudUpload::Caption(session.nLanguage), QString(),
                        texts.text(session.nLanguage, ids::kCloudNotSent).arg(why),
                        MB_ICON_WARNING, MB_LAYOUT_OK);
        return QString();
    }
    sendContextMenuRunsAsFiles(rows);
    {
        // The detail step takes the rows kept here when they are still this run's.
        std::lock_guard lock(m_mutex);
        // Storing the adjusted copy lets the detail step see a context-menu run already as files
        // and folders. If another run's rows have been loaded meanwhile, they are left alone.
        if (rowsBelongTo(m_vProcessInfoRows, processId))
            m_vProcessInfoRows = rows;
    }

    const QString typeText = fieldOf(rows, "Process Type", &ProcessInfoRow::ProcessType);
    const int processType = CloudUpload::ProcessTypeOf(typeText);
    // ProcessTypeOf gives 0 for unknown texts as well as for "0", so the text itself is checked
    // again: "5" goes out as type 0 with a total of 0, while "0" keeps its stored count.
    const bool knownType = typeText.size() == 1 && typeText.at(0) >= QLatin1Char('0')
                           && typeText.at(0) <= QLatin1Char('3');
    const int total =
        knownType ? CloudUpload::IntegerOf(fieldOf(rows, "Total Files", &ProcessInfoRow::TotalFiles)) : 0;
    // The process ID is 0 because the cloud assigns one in its reply. The labels must match the
    // stored spelling, "Succesfull Erased" included; changing one only here would make the lookup
    // come back empty and send 0.
    const Json::Value process = D::ProcessInfoToJson(
        0, total,
        CloudUpload::IntegerOf(fieldOf(rows, "Succesfull Erased", &ProcessInfoRow::SuccesfullErased)),
        CloudUpload::IntegerOf(fieldOf(rows, "Failed To Erase", &ProcessInfoRow::FailedToErase)),
        fieldOf(rows, "ProcessStart Time", &ProcessInfoRow::ProcessStartTime),
        fieldOf(rows, "ProcessEnd Time", &ProcessInfoRow::ProcessEndTime), processType,
        CloudUpload::ErasureTypeOf(fieldOf(rows, "Process Mode", &ProcessInfoRow::EraserType)),
        CloudUpload::RunStatusCode(fieldOf(rows, "Status", &ProcessInfoRow::Status)));

    // Arguments go by position and nearly all are texts, so a swapped pair would still compile.
    // The empty ones are the e-mail, domain profile and erasure process, in that order.
    const Json::Value userData = D::UserDataToJson(
        0, CloudUpload::IntegerOf(fieldOf(user, "Wiping Algorithm", &UserDataRow::WipingAlgorithm)),
        CloudUpload::IntegerOf(fieldOf(user, "Verification", &UserDataRow::Verification)), 0,
        QString(), session.strUserId, QLatin1String(kSoftwareVersion),
        fieldOf(user, "MacAddress", &UserDataRow::MacAddress), QString(),
        fieldOf(user, "OS Name", &UserDataRow::OSName),
        fieldOf(user, "OS Version", &UserDataRow::OSVersion),
        fieldOf(user, "Computer Name", &UserDataRow::ComputerName),
        fieldOf(user, "Digital Signature", &UserDataRow::DigitalSignature),
        fieldOf(user, "Erasure Person", &UserDataRow::ErasurePerson),
        fieldOf(user, "Validator Person", &UserDataRow::ValidatorPerson), QString(),
        fieldOf(user, "Department Name", &UserDataRow::DepartmentName),
        fieldOf(user, "Validator Department", &UserDataRow::DepartmentAddress),
        fieldOf(user, "Manufacturer", &UserDataRow::Manufacturer),
        fieldOf(user, "Computer Type", &UserDataRow::ComputerType),
        fieldOf(user, "DigitalSignature Base64", &UserDataRow::DigitalSignatureBase64));

    Json::Value doc(Json::objectValue);
    doc[D::kProcessInfo] = D::ArrayOf(process);
    doc[D::kUserData] = D::ArrayOf(userData);
    doc[D::kUserInfo] =
        D::ArrayOf(D::UserInfoToJson(session.strUserId, session.strScrambledPassword));
    QString sendError;
    const QString reply = CloudSendData(session.strApiUrl, QLatin1String(D::kInitialData),
                                        CloudPreparePayload(D::WriteText(doc)), session.stop,
                                        &sendError);
    // A reply without a usable ID is a failure even when the request itself succeeded. The
    // transport's reason comes first; a refusal, or an empty reply without a reason, gets the
    // general text.
    if (failure && CloudUpload::CloudIdFromReply(reply).isEmpty())
        *failure = reply.isEmpty() && !sendError.isEmpty()
                       ? sendError
                       : texts.text(session.nLanguage, ids::kCloudReplyNotUnderstood);
    return reply;
}

// The return value is the cloud's answer, or empty if nothing was sent. It stays "Success" even
// when moving the local records fails afterwards, so that outcome shows only in the message or in
// *failure. On full success *failure is left untouched, so the caller should pass in an empty
// string.
QString ErasureDatabase::UploadLiveData(QString localProcessId, QString cloudProcessId,
                                       const CloudUpload::Session& session, QString* failure)
{
    const StringTable& texts = StringTable::instance();
    const QString caption = CloudUpload::Caption(session.nLanguage);
    // What the user is told; with failure given, why it was not sent goes there instead.
    auto tell = [&](int id, const QString& why = QString()) {
        if (failure) {
            if (id != ids::kCloudSynced)
                *failure = why.isEmpty() ? texts.text(session.nLanguage, id) : why;
            return;
        }
        ShowMessage(caption, QString(), why.isEmpty() ? texts.text(session.nLanguage, id) : why,
                    why.isEmpty() ? MB_ICON_INFORMATION : MB_ICON_WARNING, MB_LAYOUT_OK);
    };
    auto notRead = [&](const QString& readError) {
        const QString why = texts.text(session.nLanguage, ids::kUploadDataNotRead).arg(readError);
        tell(ids::kCloudNotSynced,
             failure ? why : texts.text(session.nLanguage, ids::kCloudNotSent).arg(why));
        return QString();
    };

    // The rows the initial step left, unless another reader has replaced them since.
    QString readError;
    std::vector<ProcessInfoRow> rows = processInfoRows();
    if (!rowsBelongTo(rows, localProcessId)) {
        rows = SelectProcessInfo(localProcessId, &readError);
        if (!readError.isEmpty())
            return notRead(readError);
        // Freshly read rows need this change again; the kept ones received it in
        // UploadInitialData.
        sendContextMenuRunsAsFiles(rows);
    }
    const QString typeText = fieldOf(rows, "Process Type", &ProcessInfoRow::ProcessType);
    // Compared as text because ProcessTypeOf would turn an unsupported kind into 0 and send it as
    // a file run.
    if (rows.empty() || !(typeText == QLatin1String("0") || typeText == QLatin1String("1")
                          || typeText == QLatin1String("2") || typeText == QLatin1String("3"))) {
        if (failure)
            *failure = texts.text(session.nLanguage, ids::kCloudNotSynced);
        return QString();   // no such run, or a kind the cloud keeps no details of (disks)
    }

    // The cloud ID becomes the run's key and later names report files: only a safe ID that no
    // other run has is taken.
    if (!CloudService::IsValidProcessId(cloudProcessId) || isProcessIdUsed(cloudProcessId)) {
        tell(ids::kCloudNotSynced,
             failure ? texts.text(session.nLanguage, ids::kCloudReplyNotUnderstood) : QString());
        return QString();
    }
    // The detail rows carry the ID as a number taken from its leading digits: "482" gives 482, an
    // ID starting with a letter gives 0. The local records are moved to the full text.
    const int pid = CloudUpload::IntegerOf(cloudProcessId);

    Json::Value details(Json::arrayValue);
    const char* api = nullptr;
    const char* member = nullptr;
    // Chosen together with the API name and the array member, so that the upload and the later
    // move concern the same kind of record. A new process type has to set all three.
    bool (ErasureDatabase::*rekeyRun)(QString, QString) = nullptr;
    if (typeText == QLatin1String("0") || typeText == QLatin1String("2")) {
        const std::vector<FileDataRow> files = SelectFileData(localProcessId, &readError);
        for (const FileDataRow& r : files)
            details.append(D::FileDataToJson(r.FileName, r.FilePath, CloudUpload::StatusCode(r.FileStatus),
                                             QString(), QString(), CloudUpload::Integer64Of(r.FileSize),
                                             QString(), pid));
        api = D::kFileLiveData;
        member = D::kFileData;
        rekeyRun = &ErasureDatabase::RekeyFileRecords;
    } else if (typeText == QLatin1String("1")) {
        const std::vector<DeletedDataRow> spaces = SelectDeletedData(localProcessId, &readError);
        for (const DeletedDataRow& r : spaces)
            details.append(D::DeletedDataToJson(QString(), r.DriveLabel,
                                                CloudUpload::Integer64Of(r.TotalUnusedSpace),
                                                CloudUpload::Integer64Of(r.ErasedUnusedSpace),
                                                CloudUpload::StatusCode(r.Status), QString(),
                                                QString(), pid));
        api = D::kDeletedData;
        member = D::kDeletedDataMember;
        rekeyRun = &ErasureDatabase::RekeyDeletedDataRecords;
    } else {
        const std::vector<VolumeDataRow> volumes = SelectEraseVolume(localProcessId, &readError);
        for (const VolumeDataRow& r : volumes)
            details.append(D::EraseVolumeToJson(r.DriveLetter, CloudUpload::StatusCode(r.Status),
                                                QString(), QString(), pid, r.DriveLabel,
                                                r.FileSystem, r.TotalSector, r.TotalErasedSector));
        api = D::kVolumeData;
        member = D::kVolumeDataMember;
        rekeyRun = &ErasureDatabase::RekeyVolumeRecords;
    }

    // Rows that could not be read are not sent as a run without details.
    if (!readError.isEmpty())
        return notRead(readError);

    Json::Value doc(Json::objectValue);
    // A run without detail rows is still sent; the array is then left out and only the sign-in
    // member remains.
    if (!details.empty())
        doc[member] = details;
    doc[D::kUserInfo] =
        D::ArrayOf(D::UserInfoToJson(session.strUserId, session.strScrambledPassword));

    // Checked after the reads, so a read error is reported ahead of a missing sign-in. Nothing has
    // been sent or moved by this point.
    if (!session.bSignedIn) {
        tell(ids::kCloudNotSynced,
             failure ? texts.text(session.nLanguage, ids::kCloudNotSignedIn) : QString());
        return QString();
    }
    QString sendError;
    const QString reply = CloudSendData(session.strApiUrl, QLatin1String(api),
                                        CloudPreparePayload(D::WriteText(doc)), session.stop,
                                        &sendError);
    // Only a confirmed upload moves the rows; a failed move is not reported as a sync.
    if (reply != QLatin1String("Success"))
        tell(ids::kCloudNotSynced,
             !failure ? QString()
             : reply.isEmpty() && !sendError.isEmpty()
                 ? sendError
                 : texts.text(session.nLanguage, ids::kCloudReplyNotUnderstood));
    else if (!(this->*rekeyRun)(localProcessId, cloudProcessId))
        tell(ids::kCloudNotSynced, failure ? GetErrorText() : QString());
    else
        tell(ids::kCloudSynced);
    return reply;
}
