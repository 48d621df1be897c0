// The writers of the record store: a run's rows at its start, one row per item, the run's end,
// its digital signature, and the move of a run from its local ID to the cloud's ID.
#include "records/ErasureDatabase.h"

#include "app/EraseMode.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "platform/ByteNames.h"

namespace {

// Counts are stored as text with one trailing blank; sizes as plain decimal text.
QString countText(int32_t n)
{
    return QString::number(n) + QLatin1Char(' ');
}

QString sizeText(int64_t n)
{
    return QString::number(static_cast<qlonglong>(n));
}

QString backslashesToBlanks(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1Char(' '));
}

const QString kInsertFileData = QStringLiteral(
    "INSERT INTO `VantrellFileData` (`ProcessID`, `FileName`, `FilePath`, `FileStatus`, "
    "`FileStartTime`, `FileEndTime`, `FileSize`, `Error`) VALUES ");
const QString kFileRowPlaceholders = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)");

// "The record is kept and will be written to the database at the next start."

// Rows per multi-row insert of a batch: few round trips, far below the parameter limit.
constexpr size_t kBatchRows = 256;

} // namespace

ErasureDatabase::Outcome ErasureDatabase::writeLocked(const char* operation,
                                                      const QString& statement,
                                                      const std::vector<Value>& values,
                                                      bool* journaled)
{
    *journaled = false;
    Outcome outcome;
    // Once a row of the run waits in the journal, the rest of the run follows it there: its rows
    // are written in their order at the next start, and never under an ID that the server could
    // not confirm as the run's own (the run's first row may be among those waiting).
    if (runJournalingLocked()) {
        outcome = Outcome{2006, QStringLiteral("An earlier row of this run is waiting in the journal.")};
        *journaled = appendToJournalLocked(operation, statement, values);
        m_nLastQueryResult = outcome.rc;
        m_strLastError = outcome.error;
        return outcome;
    }
    // While the server is known to be gone, nothing waits for its time-outs again.
    if (!serverPausedLocked() && m_bConnectTried)
        outcome = statementLocked(statement, values, nullptr);
    else
        outcome = Outcome{2006, QStringLiteral("The database server is not reachable.")};
    if (outcome.ok() || !isConnectionError(outcome.rc))
        return outcome;
    // The connection is gone (server restarted, network down, time-out): once more on a new one.
    if (reconnectLocked()) {
        outcome = statementLocked(statement, values, nullptr);
        if (outcome.ok() || !isConnectionError(outcome.rc))
            return outcome;
        m_bServerLost = true;
        m_serverLostAt = std::chrono::steady_clock::now();
    }
    *journaled = appendToJournalLocked(operation, statement, values);
    if (*journaled && m_bRunArmed)
        m_bRunJournaling = true;
    m_nLastQueryResult = outcome.rc;
    m_strLastError = outcome.error;
    return outcome;
}

bool ErasureDatabase::runJournalingLocked() const
{
    return m_bRunArmed && m_bRunJournaling;
}

bool ErasureDatabase::write(const char* operation, const QString& statement,
                            const std::vector<Value>& values, FailureNotice style)
{
    Outcome outcome;
    bool journaled = false;
    {
        std::lock_guard lock(m_mutex);
        outcome = writeLocked(operation, statement, values, &journaled);
    }
    if (outcome.ok())
        return true;
    if (journaled) {
        ++m_nRunJournaled;
        Notice notice = serverNotice(operation, outcome.error);
        notice.text = outcome.error + QLatin1Char('\n')
                      + noticeText(ids::kRecordKept);
        report(std::move(notice));
        return false;
    }
    ++m_nRunRefused;
    reportFailure(operation, outcome.error, style);
    return false;
}

void ErasureDatabase::reportFailure(const char* operation, const QString& error,
                                    FailureNotice style)
{
    Notice notice = serverNotice(operation, error);
    switch (style) {
    case FailureNotice::ServerError:
        break;
    case FailureNotice::InvalidConfiguration:
        notice.caption = QStringLiteral("Invalid Database Configuration");
        notice.text = QStringLiteral(
            "Database configuration is not valid. Erasure details will not be saved in the "
            "database.\nErasure report will not be generated.");
        break;
    case FailureNotice::PlainWarning:
        notice.box = Notice::Box::StandardWarning;
        break;
    case FailureNotice::LogOnly:
        log(QStringLiteral("Record store: %1 failed: %2")
                .arg(QString::fromLatin1(operation), error));
        return;
    }
    report(std::move(notice));
}

bool ErasureDatabase::InsertProcessInfo(QString processId, int32_t totalFiles, int32_t erased,
                                        int32_t failed, QString startTime, QString endTime,
                                        int32_t processType, int32_t eraserType, QString status,
                                        int32_t sendData)
{
    // A run from the file manager's menu is always recorded as a files-and-folders run.
    const int32_t storedType = eraserType == 0 ? modeNumber(EraseMode::FilesFolders) : processType;
    return write("InsertProcessInfo",
                 QStringLiteral("INSERT INTO `ProcessInfo` (`ProcessID`, `TotalFiles`, "
                                "`SuccesfullErased`, `FailedToErase`, `ProcessStartTime`, "
                                "`ProcessEndTime`, `ProcessType`, `EraserType`, `Status`, "
                                "`SendData`) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {processId, countText(totalFiles), countText(erased), countText(failed),
                  startTime, endTime, storedType, eraserType, status, sendData},
                 FailureNotice::InvalidConfiguration);
}

bool ErasureDatabase::InsertUserData(QString processId, int32_t wipingAlgorithm,
                                     int32_t verification, int32_t productId, QString emailId,
                                     QString userId, QString softwareVersion, QString macAddress,
                                     QString domainProfile, QString osName, QString osVersion,
                                     QString computerName, QString digitalSignature,
                                     QString erasurePerson, QString validatorPerson,
                                     QString erasureProcess, QString departmentName,
                                     QString departmentAddress, QString manufacturer,
                                     QString computerType, QString digitalSignatureBase64)
{
    return write("InsertUserData",
                 QStringLiteral("INSERT INTO `VantrellUserData` (`ProcessID`, `WipingAlgorithm`, "
                                "`Verification`, `ProductID`, `EmailId`, `UserID`, "
                                "`SoftwareVersion`, `MacAddress`, `DomainProfile`, `OSName`, "
                                "`OSVersion`, `ComputerName`, `DigitalSignature`, "
                                "`ErasurePerson`, `ValidatorPerson`, `ErasureProcess`, "
                                "`DepartmentName`, `DepartmentAddress`, `Manufacturer`, "
                                "`ComputerType`, `DigitalSignatureBase64`) VALUES (?, ?, ?, ?, "
                                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {processId, wipingAlgorithm, verification, productId, emailId, userId,
                  softwareVersion, macAddress, domainProfile, osName, osVersion, computerName,
                  digitalSignature, erasurePerson, validatorPerson, erasureProcess,
                  departmentName, departmentAddress, manufacturer, computerType,
                  digitalSignatureBase64},
                 FailureNotice::LogOnly);
}

bool ErasureDatabase::InsertUserInfo(QString userId, QString password)
{
    // The cloud password is never kept in the record store, scrambled or not: the table is
    // written for compatibility and never read back, so its password column stays empty.
    Q_UNUSED(password);
    return write("InsertUserInfo",
                 QStringLiteral("INSERT INTO `UserInfoData` (`UserID`, `Password`) VALUES (?, ?)"),
                 {userId, QString()}, FailureNotice::PlainWarning);
}

bool ErasureDatabase::InsertFileData(QString processId, QString fileName, QString filePath,
                                     QString status, QString startTime, QString endTime,
                                     int64_t fileSize, QString error)
{
    // A name that is not UTF-8 would reach the server's utf8mb4 column as U+FFFD.
    using platform::names::toRecordText;
    return write("InsertFileData", kInsertFileData + kFileRowPlaceholders,
                 {processId, toRecordText(fileName), toRecordText(filePath), status, startTime,
                  endTime, sizeText(fileSize), toRecordText(error)},
                 FailureNotice::ServerError);
}

bool ErasureDatabase::InsertDeletedData(QString processId, QString driveLetter,
                                        QString driveLabel, int64_t totalUnusedSpace,
                                        int64_t erasedUnusedSpace, QString status,
                                        QString startTime, QString endTime)
{
    return write("InsertDeletedData",
                 QStringLiteral("INSERT INTO `VantrellDeletedData` (`ProcessID`, `DriveLetter`, "
                                "`DriveLabel`, `TotalUnusedSpace`, `ErasedUnusedSpace`, "
                                "`Status`, `FileStartTime`, `FileEndTime`) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                 {processId, backslashesToBlanks(driveLetter),
                  platform::names::toRecordText(backslashesToBlanks(driveLabel)),
                  sizeText(totalUnusedSpace), sizeText(erasedUnusedSpace), status, startTime,
                  endTime},
                 FailureNotice::ServerError);
}

bool ErasureDatabase::InsertEraseVolume(QString processId, QString driveLetter, QString status,
                                        QString startTime, QString endTime, QString driveLabel,
                                        QString fileSystem, QString totalSectors,
                                        QString erasedSectors)
{
    return write("InsertEraseVolume",
                 QStringLiteral("INSERT INTO `VantrellEraseVolume` (`ProcessID`, `DriveLetter`, "
                                "`Status`, `FileStartTime`, `FileEndTime`, `DriveLabel`, "
                                "`FileSystem`, `TotalSector`, `TotalErasedSector`) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                 {processId, backslashesToBlanks(driveLetter), status, startTime, endTime,
                  platform::names::toRecordText(driveLabel), platform::names::toRecordText(fileSystem),
                  totalSectors, erasedSectors},
                 FailureNotice::ServerError);
}

bool ErasureDatabase::UpdateProcessInfo(QString processId, int32_t totalFiles, int32_t erased,
                                        int32_t failed, QString endTime, QString status,
                                        int32_t sendData)
{
    return write("UpdateProcessInfo",
                 QStringLiteral("UPDATE `ProcessInfo` SET `TotalFiles` = ?, "
                                "`SuccesfullErased` = ?, `FailedToErase` = ?, "
                                "`ProcessEndTime` = ?, `Status` = ?, `SendData` = ? "
                                "WHERE `ProcessID` = ?"),
                 {countText(totalFiles), countText(erased), countText(failed), endTime, status,
                  sendData, processId},
                 FailureNotice::ServerError);
}

bool ErasureDatabase::UpdateDigitalSignature(QString signature, QString processId,
                                             QString signatureBase64)
{
    const QString id = trimLeadingWhiteSpace(processId);
    const QString update = QStringLiteral("UPDATE `VantrellUserData` SET `DigitalSignature` = ?, "
                                          "`DigitalSignatureBase64` = ? WHERE `ProcessID` = ?");
    Outcome failure;
    bool journaled = false;
    {
        std::lock_guard lock(m_mutex);
        // The switch of foreign key checks applies to the whole connection: the three
        // statements run with the connection held, and the checks are always turned back on.
        Outcome off = serverPausedLocked() || runJournalingLocked()
                          ? Outcome{2006, QStringLiteral("The database server is not reachable.")}
                          : queryLocked(QStringLiteral("SET foreign_key_checks = 0"));
        Outcome result;
        if (off.ok()) {
            result = statementLocked(update, {signature, signatureBase64, id}, nullptr);
            Outcome on = queryLocked(QStringLiteral("SET foreign_key_checks = 1"));
            failure = !result.ok() ? result : on;
        } else {
            failure = off;
        }
        // The update changes no key: on a new connection it runs on its own, or waits in the
        // journal with the run's other rows.
        if (!failure.ok() && isConnectionError(failure.rc))
            failure = writeLocked("UpdateDigitalSignature", update, {signature, signatureBase64, id},
                                  &journaled);
    }
    if (failure.ok())
        return true;
    if (journaled) {
        ++m_nRunJournaled;
        log(QStringLiteral("Record store: UpdateDigitalSignature kept in the journal: %1").arg(failure.error));
        return false;
    }
    ++m_nRunRefused;
    reportFailure("UpdateDigitalSignature", failure.error, FailureNotice::ServerError);
    return false;
}

bool ErasureDatabase::RekeyFileRecords(QString localProcessId, QString cloudProcessId)
{
    return rekey("RekeyFileRecords", "VantrellFileData", localProcessId, cloudProcessId);
}

bool ErasureDatabase::RekeyDeletedDataRecords(QString localProcessId, QString cloudProcessId)
{
    return rekey("RekeyDeletedDataRecords", "VantrellDeletedData", localProcessId,
                 cloudProcessId);
}

bool ErasureDatabase::RekeyVolumeRecords(QString localProcessId, QString cloudProcessId)
{
    return rekey("RekeyVolumeRecords", "VantrellEraseVolume", localProcessId, cloudProcessId);
}

bool ErasureDatabase::rekey(const char* operation, const char* detailTable, const QString& oldId,
                            const QString& cloudId)
{
    const QString newId = trimLeadingWhiteSpace(cloudId);
    Outcome failure;
    {
        std::lock_guard lock(m_mutex);
        // The run's rows move together or not at all: one transaction, every statement
        // checked, and foreign key checks off only for its length (the ProcessInfo key changes
        // while detail rows still carry the old one).
        const QString table = QString::fromLatin1(detailTable);
        const std::vector<std::pair<QString, std::vector<Value>>> steps = {
            {QStringLiteral("UPDATE `ProcessInfo` SET `ProcessID` = ?, `SendData` = 1 "
                            "WHERE `ProcessID` = ?"),
             {newId, oldId}},
            {QStringLiteral("UPDATE ") + quoteIdentifier(table)
                 + QStringLiteral(" SET `ProcessID` = ? WHERE `ProcessID` = ?"),
             {newId, oldId}},
            {QStringLiteral("UPDATE `VantrellUserData` SET `ProcessID` = ? WHERE `ProcessID` = ?"),
             {newId, oldId}},
        };
        Outcome outcome = queryLocked(QStringLiteral("SET foreign_key_checks = 0"));
        bool begun = false;
        if (outcome.ok()) {
            outcome = queryLocked(QStringLiteral("START TRANSACTION"));
            begun = outcome.ok();
        }
        if (outcome.ok()) {
            // A run that is not there cannot be re-keyed: saying so beats reporting a sync
            // that moved nothing.
            Rows found;
            outcome = statementLocked(
                QStringLiteral("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = ?"),
                {oldId}, &found);
            if (outcome.ok() && (found.empty() || found.front().empty()
                                 || found.front().front().toLongLong() == 0)) {
                outcome.rc = -1;
                outcome.error = QStringLiteral("No run is recorded under the process ID \"%1\".")
                                    .arg(oldId);
            }
        }
        for (size_t i = 0; outcome.ok() && i < steps.size(); ++i)
            outcome = statementLocked(steps[i].first, steps[i].second, nullptr);
        if (outcome.ok() && begun)
            outcome = queryLocked(QStringLiteral("COMMIT"));
        if (!outcome.ok() && begun)
            queryLocked(QStringLiteral("ROLLBACK"));
        const Outcome on = queryLocked(QStringLiteral("SET foreign_key_checks = 1"));
        failure = !outcome.ok() ? outcome : on;
        // The caller reads the failing statement's text, not that of the clean-up.
        m_nLastQueryResult = failure.rc;
        m_strLastError = failure.error;
    }
    if (!failure.ok())
        reportFailure(operation, failure.error, FailureNotice::ServerError);
    return failure.ok();
}

// ---- the same writers taking a run's records ------------------------------------------------

bool ErasureDatabase::InsertProcessInfo(const ProcessRecord& r)
{
    return InsertProcessInfo(r.strProcessId, r.nTotalFiles, r.nSuccesfullyErased,
                             r.nFailedToErase, r.strProcessStartTime, r.strProcessEndTime,
                             r.nProcessType, r.nErasureType, r.strStatus, r.nSendData);
}

bool ErasureDatabase::InsertUserData(const UserDataRecord& r)
{
    return InsertUserData(r.strProcessId, r.nWipingAlgorithm, r.nVerification, r.nProductId,
                          r.strEmailId, r.strUserId, r.strSoftwareVersion, r.strMacAddress,
                          r.strDomainProfile, r.strOsName, r.strOsVersion, r.strComputerName,
                          r.strDigitalSignature, r.strErasurePerson, r.strValidatorPerson,
                          r.strErasureProcess, r.strDepartmentName, r.strDepartmentAddress,
                          r.strManufacturer, r.strComputerType, r.strDigitalSignatureBase64);
}

bool ErasureDatabase::InsertFileData(const FileEraseRecord& r)
{
    return InsertFileData(r.strProcessId, r.strFileName, r.strFilePath, r.strStatus,
                          r.strFileStartTime, r.strFileEndTime, r.llFileSize, r.strError);
}

bool ErasureDatabase::InsertDeletedData(const DeletedDataRecord& r)
{
    return InsertDeletedData(r.strProcessId, r.strDriveLetter, r.strDriveLabel,
                             r.llTotalUnusedSpace, r.llErasedUnusedSpace, r.strStatus,
                             r.strFileStartTime, r.strFileEndTime);
}

bool ErasureDatabase::InsertEraseVolume(const VolumeEraseRecord& r)
{
    return InsertEraseVolume(r.strProcessId, r.strDriveLetter, r.strStatus, r.strFileStartTime,
                             r.strFileEndTime, r.strDriveLabel, r.strFileSystem,
                             r.strTotalSector, r.strTotalErasedSector);
}

bool ErasureDatabase::UpdateProcessInfo(const ProcessRecord& r)
{
    return UpdateProcessInfo(r.strProcessId, r.nTotalFiles, r.nSuccesfullyErased,
                             r.nFailedToErase, r.strProcessEndTime, r.strStatus, r.nSendData);
}

// ---- batches ---------------------------------------------------------------------------------

ErasureDatabase::Outcome ErasureDatabase::insertFileRowsLocked(
    const std::vector<FileEraseRecord>& records, size_t first, size_t count)
{
    QString statement = kInsertFileData;
    std::vector<Value> values;
    values.reserve(count * 8);
    for (size_t i = first; i < first + count; ++i) {
        const FileEraseRecord& r = records[i];
        if (i != first)
            statement += QStringLiteral(", ");
        statement += kFileRowPlaceholders;
        values.insert(values.end(), {r.strProcessId, platform::names::toRecordText(r.strFileName),
                                     platform::names::toRecordText(r.strFilePath), r.strStatus,
                                     r.strFileStartTime, r.strFileEndTime,
                                     sizeText(r.llFileSize),
                                     platform::names::toRecordText(r.strError)});
    }
    return statementLocked(statement, values, nullptr);
}

bool ErasureDatabase::InsertFileDataBatch(const std::vector<FileEraseRecord>& records)
{
    if (records.empty())
        return true;
    bool stored = false;
    {
        std::lock_guard lock(m_mutex);
        // A server that is known to be gone gets no batch: the rows go their single way, which
        // keeps them in the journal.
        Outcome outcome = serverPausedLocked() || !m_bConnectTried || runJournalingLocked()
                              ? Outcome{2006, QStringLiteral("The database server is not reachable.")}
                              : queryLocked(QStringLiteral("START TRANSACTION"));
        const bool begun = outcome.ok();
        for (size_t first = 0; outcome.ok() && first < records.size(); first += kBatchRows)
            outcome = insertFileRowsLocked(records, first,
                                           std::min(kBatchRows, records.size() - first));
        if (outcome.ok())
            outcome = queryLocked(QStringLiteral("COMMIT"));
        if (!outcome.ok() && begun)
            queryLocked(QStringLiteral("ROLLBACK"));
        stored = outcome.ok();
    }
    if (stored)
        return true;
    // Something in the batch was refused: store what can be stored, one row at a time, and
    // report each refusal like a single insert would.
    return insertFilesOneByOne(records);
}

bool ErasureDatabase::insertFilesOneByOne(const std::vector<FileEraseRecord>& records)
{
    bool all = true;
    for (const FileEraseRecord& r : records)
        all = InsertFileData(r) && all;
    return all;
}
