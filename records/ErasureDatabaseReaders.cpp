// The readers of the record store: one run's process and user-data records as label rows, its
// file, free-space and volume records, and the runs of a date range.
#include "records/ErasureDatabase.h"

#include "app/StringIds.h"
#include "app/StringTable.h"

#include <QStringList>

namespace {

// One column a reader reads: its name and its field in the row. The label-row readers also
// carry a display label, which consumers use as the key to find the value.
template <typename Row>
struct Column
{
    const char* column;
    QString Row::*field;
    const char* label = nullptr;
};

const Column<ProcessInfoRow> kProcessColumns[] = {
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

const Column<UserDataRow> kUserDataColumns[] = {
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

const Column<FileDataRow> kFileColumns[] = {
    {"FileName", &FileDataRow::FileName},
    {"FilePath", &FileDataRow::FilePath},
    {"FileSize", &FileDataRow::FileSize},
    {"FileStatus", &FileDataRow::FileStatus},
};

const Column<DeletedDataRow> kDeletedColumns[] = {
    {"DriveLabel", &DeletedDataRow::DriveLabel},
    {"TotalUnusedSpace", &DeletedDataRow::TotalUnusedSpace},
    {"ErasedUnusedSpace", &DeletedDataRow::ErasedUnusedSpace},
    {"Status", &DeletedDataRow::Status},
};

const Column<VolumeDataRow> kVolumeColumns[] = {
    {"DriveLetter", &VolumeDataRow::DriveLetter},
    {"FileStartTime", &VolumeDataRow::FileStartTime},
    {"FileEndTime", &VolumeDataRow::FileEndTime},
    {"Status", &VolumeDataRow::Status},
    {"DriveLabel", &VolumeDataRow::DriveLabel},
    {"FileSystem", &VolumeDataRow::FileSystem},
    {"TotalSector", &VolumeDataRow::TotalSector},
    {"TotalErasedSector", &VolumeDataRow::TotalErasedSector},
};

QString quoted(const char* name)
{
    return ErasureDatabase::quoteIdentifier(QString::fromLatin1(name));
}

template <typename Row, size_t N>
QString columnList(const Column<Row> (&columns)[N])
{
    QStringList names;
    for (const Column<Row>& c : columns)
        names << quoted(c.column);
    return names.join(QStringLiteral(", "));
}

// "SELECT <columns> FROM <table> WHERE `ProcessID` = ?"
template <typename Row, size_t N>
QString selectStatement(const Column<Row> (&columns)[N], const char* table)
{
    return QStringLiteral("SELECT ") + columnList(columns) + QStringLiteral(" FROM ")
           + quoted(table) + QStringLiteral(" WHERE `ProcessID` = ?");
}

// One row per record; the record's fields from `first` on are the table's columns in order.
template <typename Row, size_t N>
Row mapRow(const Column<Row> (&columns)[N], const std::vector<QString>& record, size_t first = 0)
{
    Row row;
    for (size_t i = 0; i < N; ++i)
        row.*(columns[i].field) = record.at(first + i);
    return row;
}

template <typename Row, size_t N>
std::vector<Row> mapRows(const Column<Row> (&columns)[N],
                         const std::vector<std::vector<QString>>& records)
{
    std::vector<Row> rows;
    rows.reserve(records.size());
    for (const std::vector<QString>& record : records)
        rows.push_back(mapRow(columns, record));
    return rows;
}

// For every record, one row per column: the k-th row holds the first k columns and the k-th
// label. The working row carries on from one record to the next.
template <typename Row, size_t N>
std::vector<Row> labelRows(const Column<Row> (&columns)[N],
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
    const std::vector<FileDataRow> rows = mapRows(
        kFileColumns, readRows("SelectFileData", selectStatement(kFileColumns, "VantrellFileData"),
                               {processId}, readError));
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
        QStringLiteral("SELECT `RowNo`, ") + columnList(kFileColumns)
            + QStringLiteral(" FROM `VantrellFileData` WHERE `ProcessID` = ? AND `RowNo` > ? "
                             "ORDER BY `RowNo` LIMIT ?"),
        {processId, int64_t(afterRow), int32_t(limit)}, &error);
    if (!error.isEmpty()) {
        if (readError)
            *readError = error;
        return false;
    }
    rows->reserve(page.size());
    for (const std::vector<QString>& r : page) {
        *lastRow = r.at(0).toULongLong();
        rows->push_back(mapRow(kFileColumns, r, 1));
    }
    return true;
}

std::vector<DeletedDataRow> ErasureDatabase::SelectDeletedData(QString processId, QString* readError)
{
    const std::vector<DeletedDataRow> rows =
        mapRows(kDeletedColumns,
                readRows("SelectDeletedData", selectStatement(kDeletedColumns, "VantrellDeletedData"),
                         {processId}, readError));
    std::lock_guard lock(m_mutex);
    m_vDeletedDataRows = rows;
    return rows;
}

std::vector<VolumeDataRow> ErasureDatabase::SelectEraseVolume(QString processId, QString* readError)
{
    const std::vector<VolumeDataRow> rows =
        mapRows(kVolumeColumns,
                readRows("SelectEraseVolume", selectStatement(kVolumeColumns, "VantrellEraseVolume"),
                         {processId}, readError));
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
    QString statement =
        QStringLiteral("SELECT ") + columnList(kProcessColumns)
        + QStringLiteral(" FROM `ProcessInfo` WHERE STR_TO_DATE(`ProcessStartTime`, '%M %d,%Y') "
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
    const std::vector<ProcessInfoRow> rows =
        mapRows(kProcessColumns, readRows("SelectProcessesByDate", statement, values, readError));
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
