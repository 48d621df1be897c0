// The readers of the record store: one run's process and user-data records as label rows, its
// file, free-space and volume records, and the runs of a date range.
#include "records/ErasureDatabase.h"

#include "app/StringIds.h"
#include "app/StringTable.h"

#include <QStringList>

namespace {

// One column a label-row reader reads: its name, its field in the row, and its display label,
// which consumers use as the key to find the value.
template <typename Row>
struct LabelledColumn
{
    const char* column;
    QString Row::*field;
    const char* label;
};

const LabelledColumn<ProcessInfoRow> kProcessColumns[] = {
    {"EraserType", &ProcessInfoRow::EraserType, "Process Mode"},
    {"TotalFiles", &ProcessInfoRow::TotalFiles, "Total Files"},
    {"SuccesfullErased", &ProcessInfoRow::SuccesfullErased, "Succesfull Erased"},
    {"FailedToErase", &ProcessInfoRow::FailedToErase, "Failed To Erase"},
    {"ProcessStartTime", &ProcessInfoRow::ProcessStartTime, "ProcessStart Time"},
    {"ProcessEndTime", &ProcessInfoRow::ProcessEndTime, "ProcessEnd Time"},
    {"ProcessID", &ProcessInfoRow::ProcessID, "ProcessID"},
    {"ProcessType", &ProcessInfoRow::ProcessType, "Process Type"},
    {"Status", &ProcessInfoRow::Status, "Status"},
    {"SendData", &ProcessInfoRow::SendData, "Send Data"},
};

const LabelledColumn<UserDataRow> kUserDataColumns[] = {
    {"DigitalSignature", &UserDataRow::DigitalSignature, "Digital Signature"},
    {"SoftwareVersion", &UserDataRow::SoftwareVersion, "Software Version"},
    {"OSName", &UserDataRow::OSName, "OS Name"},
    {"OSVersion", &UserDataRow::OSVersion, "OS Version"},
    {"ComputerName", &UserDataRow::ComputerName, "Computer Name"},
    {"MacAddress", &UserDataRow::MacAddress, "MacAddress"},
    {"WipingAlgorithm", &UserDataRow::WipingAlgorithm, "Wiping Algorithm"},
    {"Verification", &UserDataRow::Verification, "Verification"},
    {"ErasurePerson", &UserDataRow::ErasurePerson, "Erasure Person"},
    {"DepartmentName", &UserDataRow::DepartmentName, "Department Name"},
    {"ValidatorPerson", &UserDataRow::ValidatorPerson, "Validator Person"},
    {"DepartmentAddress", &UserDataRow::DepartmentAddress, "Validator Department"},
    {"Manufacturer", &UserDataRow::Manufacturer, "Manufacturer"},
    {"ComputerType", &UserDataRow::ComputerType, "Computer Type"},
    {"DigitalSignatureBase64", &UserDataRow::DigitalSignatureBase64, "DigitalSignature Base64"},
};

template <typename Row, size_t N>
QString selectStatement(const LabelledColumn<Row> (&columns)[N], const char* table)
{
    QStringList names;
    for (const LabelledColumn<Row>& c : columns)
        names << ErasureDatabase::quoteIdentifier(QString::fromLatin1(c.column));
    return QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
           + ErasureDatabase::quoteIdentifier(QString::fromLatin1(table))
           + QStringLiteral(" WHERE `ProcessID` = ?");
}

// For every record, one row per column: the k-th row holds the first k columns and the k-th
// label. The working row carries on from one record to the next.
template <typename Row, size_t N>
std::vector<Row> labelRows(const LabelledColumn<Row> (&columns)[N],
                           const std::vector<std::vector<QString>>& records)
{
    std::vector<Row> rows;
    Row working;
    for (const std::vector<QString>& record : records) {
        for (size_t i = 0; i < N && i < record.size(); ++i) {
            working.*(columns[i].field) = record[i];
            working.Label = QString::fromLatin1(columns[i].label);
            rows.push_back(working);
        }
    }
    return rows;
}

} // namespace

ErasureDatabase::Rows ErasureDatabase::readRows(const char* operation, const QString& statement,
                                                const std::vector<Value>& values,
                                                QString* readError)
{
    Rows rows;
    Outcome outcome;
    {
        std::lock_guard lock(m_mutex);
        outcome = statementLocked(statement, values, &rows);
        // A server that froze or restarted since the last statement: once more on a new
        // connection (the time-outs bound both tries).
        if (!outcome.ok() && isConnectionError(outcome.rc) && reconnectLocked(true)) {
            rows.clear();
            outcome = statementLocked(statement, values, &rows);
        }
    }
    if (!outcome.ok()) {
        rows.clear();
        if (readError)
            *readError = outcome.error;
        if (isConnectionError(outcome.rc)) {
            Notice notice = serverNotice(operation, outcome.error);
            notice.text = outcome.error + QLatin1Char('\n') + noticeText(ids::kDatabaseAway);
            report(std::move(notice));
        } else {
            reportFailure(operation, outcome.error, FailureNotice::ServerError);
        }
    }
    return rows;
}

std::vector<ProcessInfoRow> ErasureDatabase::SelectProcessInfo(QString processId, QString* readError)
{
    const std::vector<ProcessInfoRow> rows = labelRows(
        kProcessColumns, readRows("SelectProcessInfo", selectStatement(kProcessColumns, "ProcessInfo"),
                                  {processId}, readError));
    std::lock_guard lock(m_mutex);
    m_vProcessInfoRows = rows;
    return rows;
}

std::vector<UserDataRow> ErasureDatabase::SelectUserData(QString processId, QString* readError)
{
    const std::vector<UserDataRow> rows = labelRows(
        kUserDataColumns,
        readRows("SelectUserData", selectStatement(kUserDataColumns, "VantrellUserData"),
                 {processId}, readError));
    std::lock_guard lock(m_mutex);
    m_vUserDataRows = rows;
    return rows;
}

std::vector<FileDataRow> ErasureDatabase::SelectFileData(QString processId, QString* readError)
{
    std::vector<FileDataRow> rows;
    for (const std::vector<QString>& r :
         readRows("SelectFileData",
                  QStringLiteral("SELECT `FileName`, `FilePath`, `FileSize`, `FileStatus` "
                                 "FROM `VantrellFileData` WHERE `ProcessID` = ?"),
                  {processId}, readError)) {
        FileDataRow row;
        row.FileName = r.at(0);
        row.FilePath = r.at(1);
        row.FileSize = r.at(2);
        row.FileStatus = r.at(3);
        rows.push_back(std::move(row));
    }
    std::lock_guard lock(m_mutex);
    m_vFileDataRows = rows;
    return rows;
}

bool ErasureDatabase::SelectFileDataPage(const QString& processId, unsigned long long afterRow,
                                         int limit, std::vector<FileDataRow>* rows,
                                         unsigned long long* lastRow, QString* readError)
{
    rows->clear();
    QString error;
    // Keyset paging: each page starts after the key of the last row of the one before, so a
    // page costs the same at the end of a million rows as at the start.
    const Rows page = readRows(
        "SelectFileData",
        QStringLiteral("SELECT `RowNo`, `FileName`, `FilePath`, `FileSize`, `FileStatus` "
                       "FROM `VantrellFileData` WHERE `ProcessID` = ? AND `RowNo` > ? "
                       "ORDER BY `RowNo` LIMIT ?"),
        {processId, int64_t(afterRow), int32_t(limit)}, &error);
    if (!error.isEmpty()) {
        if (readError)
            *readError = error;
        return false;
    }
    rows->reserve(page.size());
    for (const std::vector<QString>& r : page) {
        FileDataRow row;
        *lastRow = r.at(0).toULongLong();
        row.FileName = r.at(1);
        row.FilePath = r.at(2);
        row.FileSize = r.at(3);
        row.FileStatus = r.at(4);
        rows->push_back(std::move(row));
    }
    return true;
}

std::vector<DeletedDataRow> ErasureDatabase::SelectDeletedData(QString processId, QString* readError)
{
    std::vector<DeletedDataRow> rows;
    for (const std::vector<QString>& r :
         readRows("SelectDeletedData",
                  QStringLiteral("SELECT `DriveLabel`, `TotalUnusedSpace`, `ErasedUnusedSpace`, "
                                 "`Status` FROM `VantrellDeletedData` WHERE `ProcessID` = ?"),
                  {processId}, readError)) {
        DeletedDataRow row;
        row.DriveLabel = r.at(0);
        row.TotalUnusedSpace = r.at(1);
        row.ErasedUnusedSpace = r.at(2);
        row.Status = r.at(3);
        rows.push_back(std::move(row));
    }
    std::lock_guard lock(m_mutex);
    m_vDeletedDataRows = rows;
    return rows;
}

std::vector<VolumeDataRow> ErasureDatabase::SelectEraseVolume(QString processId, QString* readError)
{
    std::vector<VolumeDataRow> rows;
    for (const std::vector<QString>& r :
         readRows("SelectEraseVolume",
                  QStringLiteral("SELECT `DriveLetter`, `FileStartTime`, `FileEndTime`, "
                                 "`Status`, `DriveLabel`, `FileSystem`, `TotalSector`, "
                                 "`TotalErasedSector` FROM `VantrellEraseVolume` "
                                 "WHERE `ProcessID` = ?"),
                  {processId}, readError)) {
        VolumeDataRow row;
        row.DriveLetter = r.at(0);
        row.FileStartTime = r.at(1);
        row.FileEndTime = r.at(2);
        row.Status = r.at(3);
        row.DriveLabel = r.at(4);
        row.FileSystem = r.at(5);
        row.TotalSector = r.at(6);
        row.TotalErasedSector = r.at(7);
        rows.push_back(std::move(row));
    }
    std::lock_guard lock(m_mutex);
    m_vVolumeDataRows = rows;
    return rows;
}

std::vector<ProcessInfoRow> ErasureDatabase::SelectProcessesByDate(QString fromDate,
                                                                   QString toDate, int selector,
                                                                   QString* readError)
{
    // The stored start times begin "December 17, 2026": the dates are compared as dates, the
    // time after them is ignored.
    QString statement = QStringLiteral(
        "SELECT `EraserType`, `TotalFiles`, `SuccesfullErased`, `FailedToErase`, "
        "`ProcessStartTime`, `ProcessEndTime`, `ProcessID`, `ProcessType`, `SendData`, `Status` "
        "FROM `ProcessInfo` WHERE STR_TO_DATE(`ProcessStartTime`, '%M %d,%Y') "
        "BETWEEN STR_TO_DATE(?, '%M %d,%Y') AND STR_TO_DATE(?, '%M %d,%Y')");
    std::vector<Value> values = {fromDate, toDate};
    // Selector 1 to 4 picks one process type, 0 to 3, and 5 the disk runs (type 6); 0 (and
    // anything else) picks all.
    if (selector >= 1 && selector <= 4) {
        statement += QStringLiteral(" AND `ProcessType` = ?");
        values.emplace_back(int32_t(selector - 1));
    } else if (selector == 5) {
        // Disk runs are recorded with process type 6.
        statement += QStringLiteral(" AND `ProcessType` = ?");
        values.emplace_back(int32_t(6));
    }
    std::vector<ProcessInfoRow> rows;
    for (const std::vector<QString>& r : readRows("SelectProcessesByDate", statement, values, readError)) {
        ProcessInfoRow row;
        row.EraserType = r.at(0);
        row.TotalFiles = r.at(1);
        row.SuccesfullErased = r.at(2);
        row.FailedToErase = r.at(3);
        row.ProcessStartTime = r.at(4);
        row.ProcessEndTime = r.at(5);
        row.ProcessID = r.at(6);
        row.ProcessType = r.at(7);
        row.SendData = r.at(8);
        row.Status = r.at(9);
        rows.push_back(std::move(row));
    }
    std::lock_guard lock(m_mutex);
    m_vProcessInfoRows = rows;
    return rows;
}

bool ErasureDatabase::isProcessIdUsed(QString processId)
{
    Rows rows;
    Outcome outcome;
    {
        std::lock_guard lock(m_mutex);
        // A question, not a record: while the server is gone the answer is "not known" at once,
        // and the run's first row tells the user about the server.
        if (serverPausedLocked() || !m_bConnected)
            return false;
        outcome = statementLocked(
            QStringLiteral("SELECT COUNT(*) FROM `ProcessInfo` WHERE `ProcessID` = ?"), {processId},
            &rows);
    }
    if (!outcome.ok()) {
        if (isConnectionError(outcome.rc))
            log(QStringLiteral("Record store: isProcessIdUsed failed: %1").arg(outcome.error));
        else
            reportFailure("isProcessIdUsed", outcome.error, FailureNotice::ServerError);
        return false;
    }
    return !rows.empty() && !rows.front().empty() && rows.front().front().toLongLong() > 0;
}

std::vector<ProcessInfoRow> ErasureDatabase::processInfoRows() const
{
    std::lock_guard lock(m_mutex);
    return m_vProcessInfoRows;
}

std::vector<UserDataRow> ErasureDatabase::userDataRows() const
{
    std::lock_guard lock(m_mutex);
    return m_vUserDataRows;
}

std::vector<FileDataRow> ErasureDatabase::fileDataRows() const
{
    std::lock_guard lock(m_mutex);
    return m_vFileDataRows;
}

std::vector<DeletedDataRow> ErasureDatabase::deletedDataRows() const
{
    std::lock_guard lock(m_mutex);
    return m_vDeletedDataRows;
}

std::vector<VolumeDataRow> ErasureDatabase::volumeDataRows() const
{
    std::lock_guard lock(m_mutex);
    return m_vVolumeDataRows;
}

void ErasureDatabase::clearSpareProcessInfoRows()
{
    std::lock_guard lock(m_mutex);
    m_vSpareProcessInfoRows.clear();
}
