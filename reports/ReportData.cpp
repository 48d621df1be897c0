/*
 * Gathers one stored run into a ReportData value and turns its raw fields into the outcomes,
 * names, sizes and dates that reports show. The process rows are read first because their type
 * decides which detail rows follow, and a failed read stops the later ones. File rows are not
 * loaded: the value carries a source that pages through the database when forEachFile runs, so the
 * database must still exist then. Process and user rows each carry a label that decides which
 * member holds the value, and two tables keep that pairing.
 */
#include "reports/ReportData.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "records/ErasureDatabase.h"

#include <algorithm>
#include <climits>

namespace {

struct ProcessField
{
    const char* label;
    QString ProcessInfoRow::*field;
};

// Labels are compared exactly, with the stored rows as well as with the caller's text, so their
// spelling is part of the data: respelling "Succesfull Erased" here alone would make its lookup
// find nothing.
const ProcessField kProcessFields[] = {
    {"Process Mode", &ProcessInfoRow::EraserType},
    {"Total Files", &ProcessInfoRow::TotalFiles},
    {"Succesfull Erased", &ProcessInfoRow::SuccesfullErased},
    {"Failed To Erase", &ProcessInfoRow::FailedToErase},
    {"ProcessStart Time", &ProcessInfoRow::ProcessStartTime},
    {"ProcessEnd Time", &ProcessInfoRow::ProcessEndTime},
    {"ProcessID", &ProcessInfoRow::ProcessID},
    {"Process Type", &ProcessInfoRow::ProcessType},
    {"Status", &ProcessInfoRow::Status},
    {"Send Data", &ProcessInfoRow::SendData},
};

struct UserField
{
    const char* label;
    QString UserDataRow::*field;
};

// Label and member names do not always agree: "Validator Department" is read from
// DepartmentAddress.
const UserField kUserFields[] = {
    {"Digital Signature", &UserDataRow::DigitalSignature},
    {"Software Version", &UserDataRow::SoftwareVersion},
    {"OS Name", &UserDataRow::OSName},
    {"OS Version", &UserDataRow::OSVersion},
    {"Computer Name", &UserDataRow::ComputerName},
    {"MacAddress", &UserDataRow::MacAddress},
    {"Wiping Algorithm", &UserDataRow::WipingAlgorithm},
    {"Verification", &UserDataRow::Verification},
    {"Erasure Person", &UserDataRow::ErasurePerson},
    {"Department Name", &UserDataRow::DepartmentName},
    {"Validator Person", &UserDataRow::ValidatorPerson},
    {"Validator Department", &UserDataRow::DepartmentAddress},
    {"Manufacturer", &UserDataRow::Manufacturer},
    {"Computer Type", &UserDataRow::ComputerType},
    {"DigitalSignature Base64", &UserDataRow::DigitalSignatureBase64},
};

// Finds label in the table, then the first row that carries it, so the earliest of duplicate rows
// wins. A label missing from the table gives nothing even if a row has it. A row with an empty
// value gives an empty string, which is not the same as nothing.
template <typename Row, typename Field, size_t N>
std::optional<QString> lookUp(const std::vector<Row>& rows, const Field (&fields)[N],
                              const QString& label)
{
    for (const Field& f : fields) {
        if (label != QLatin1String(f.label))
            continue;
        for (const Row& row : rows)
            if (row.Label == label)
                return row.*(f.field);
    }
    return std::nullopt;
}

// The file rows of one stored run, read page by page after the key of the page before.
class StoredFileRows : public FileRowSource
{
public:
    static constexpr int kPageRows = 1000;

    StoredFileRows(ErasureDatabase& database, QString reportId, int language)
        : m_database(database), m_reportId(std::move(reportId)), m_language(language)
    {
    }

    bool forEach(const std::function<bool(const FileDataRow&)>& each, QString* error) const override
    {
        std::vector<FileDataRow> page;
        unsigned long long last = 0;
        for (;;) {
            QString why;
            // last goes in as the key to read after and comes back as the key for the next call.
            // page has to come back replaced, not extended, because each pass hands out all of it.
            if (!m_database.SelectFileDataPage(m_reportId, last, kPageRows, &page, &last, &why)) {
                if (error)
                    *error = StringTable::instance().text(m_language, ids::kReportDataNotRead).arg(why);
                return false;
            }
            // A stop by the receiver leaves error untouched, which tells it apart from a failed
            // read.
            for (const FileDataRow& row : page)
                if (!each(row))
                    return false;
            // A short page is the last one: 2500 rows are read as 1000, 1000 and 500, while
            // exactly 2000 need a third read that comes back empty.
            if (page.size() < size_t(kPageRows))
                return true;
        }
    }

private:
    ErasureDatabase& m_database;
    QString m_reportId;
    int m_language;
};

} // namespace

// Both sources go through the same visit, so counting, progress and stopping work alike for them.
// fileRows wins when files is filled too.
bool ReportData::forEachFile(const std::function<void(const FileDataRow&)>& each, QString* error,
                             bool* stopped) const
{
    long long count = 0;
    bool wasStopped = false;
    const auto visit = [&](const FileDataRow& row) {
        // True at 0, 1024, 2048 and so on: stop is looked at before the first row and then once
        // per 1024 rows, so up to 1024 more rows may be given after it is set.
        if ((count & 1023) == 0) {
            if (stop && stop->load(std::memory_order_relaxed)) {
                wasStopped = true;
                return false;
            }
            if (rowsRead && count > 0)
                rowsRead(count);
        }
        each(row);
        ++count;
        return true;
    };
    bool ok = true;
    if (fileRows) {
        ok = fileRows->forEach(visit, error);
    } else {
        for (const FileDataRow& row : files)
            if (!visit(row)) {
                ok = false;
                break;
            }
    }
    // Gives the final total after a full pass: 2500 rows report 1024, 2048 and 2500, and a run
    // without rows reports 0. A failed or stopped pass gets no total.
    if (ok && rowsRead)
        rowsRead(count);
    if (stopped)
        *stopped = wasStopped;
    if (wasStopped && error)
        *error = QStringLiteral("stopped");
    return ok && !wasStopped;
}

std::optional<QString> ReportData::processValue(const QString& label) const
{
    return lookUp(process, kProcessFields, label);
}

std::optional<QString> ReportData::userValue(const QString& label) const
{
    return lookUp(user, kUserFields, label);
}

// The stored text comes back unchecked, so other values pass through too; LoadReportData relies on
// this for type "6".
QString ReportData::processType() const
{
    return processValue(QStringLiteral("Process Type")).value_or(QString());
}

ReportData::Outcome ReportData::outcome() const
{
    const std::optional<QString> status = processValue(QStringLiteral("Status"));
    return status ? outcomeOf(*status) : Outcome::None;
}

ReportData::Outcome ReportData::outcomeOf(const QString& status)
{
    // Without this an empty status would equal any empty text in the string table and could pass
    // for a completed run.
    if (status.isEmpty())
        return Outcome::None;
    struct Word
    {
        int id;
        const char* english;   // also when the string tables are not loaded
        Outcome outcome;
    };
    static const Word kWords[] = {{ids::kCompleted, "Completed", Outcome::Completed},
                                  {ids::kAborted, "Aborted", Outcome::Aborted},
                                  {ids::kFailed, "Failed", Outcome::Failed}};
    const StringTable& table = StringTable::instance();
    for (const Word& w : kWords) {
        if (status == QLatin1String(w.english))
            return w.outcome;
        // The language of the run is not known here, so all are tried. The match is exact, and a
        // word shared by two outcomes would go to the earlier entry of kWords.
        for (int lang = 0; lang < StringTable::kLanguageCount; ++lang)
            if (status == table.text(lang, w.id))
                return w.outcome;
    }
    return Outcome::Other;
}

DiskRowText DiskOfRow(const VolumeDataRow& row)
{
    // Capping the sector count first keeps the multiplication within long long. 131072 sectors
    // give 67108864 bytes.
    const long long bytes = std::min(LeadingNumber(row.TotalSector), LLONG_MAX / 512) * 512;
    return {row.DriveLabel, row.FileSystem,
            FormatSize(bytes) + QStringLiteral(" (") + QString::number(bytes) + QStringLiteral(" bytes)")};
}

QString FormatReportDateTime(const QDateTime& when)
{
    static const char* const kMonths[] = {"January", "February", "March", "April",
                                          "May", "June", "July", "August",
                                          "September", "October", "November", "December"};
    const QDate d = when.date();
    const QTime t = when.time();
    // The month comes from the table above, so the system's locale has no say. The date must be
    // valid, since month() is 0 for an invalid one. 5 March 2024, 9:07:03 gives "March 05, 2024
    // 09:07:03".
    return QString::asprintf("%s %02d, %04d  %02d:%02d:%02d", kMonths[d.month() - 1], d.day(),
                             d.year(), t.hour(), t.minute(), t.second());
}

long long LeadingNumber(const QString& text)
{
    long long n = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        // The largest n let through is 922337203685477579, and ten times that plus 9 still fits.
        // Past it the remaining digits are dropped: a text of 22 nines gives 18 nines.
        if (n > (LLONG_MAX - 9) / 10)
            break;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

QString ReportSuffix(const QString& processType)
{
    if (processType == u"0")
        return QStringLiteral("_Erase_Traces");
    if (processType == u"1")
        return QStringLiteral("_Erase_Free_Space");
    if (processType == u"2")
        return QStringLiteral("_Erase_File_And_Folder");
    if (processType == u"3")
        return QStringLiteral("_Erase_Volume");
    return QString();
}

QString ReportFileName(const ReportData& data, const QString& extension)
{
    // The name follows the stored ProcessID row, not data.reportId; without that row it begins
    // with the suffix, or with the dot when there is none.
    QString id = data.processValue(QStringLiteral("ProcessID")).value_or(QString());
    // "../a" becomes ".._a", a single name inside the folder.
    for (QChar& c : id)
        if (c == u'/' || c == QChar(0))
            c = u'_';
    // "." and ".." alone would name the folder itself or its parent.
    if (id == u"." || id == u"..")
        id.replace(u'.', u'_');
    return id + ReportSuffix(data.processType()) + u'.' + extension;
}

ReportData LoadReportData(ErasureDatabase& database, const QString& reportId,
                          const ReportOptions& options)
{
    ReportData data;
    data.reportId = reportId;
    data.language = options.language;
    data.header = options.header;
    data.topLogoPath = options.topLogoPath;
    data.rightLogoPath = options.rightLogoPath;
    data.watermarkPath = options.watermarkPath;
    data.technicianSignaturePath = options.technicianSignaturePath;
    data.validatorSignaturePath = options.validatorSignaturePath;
    data.uiFontSize = options.uiFontSize;
    // By default now is the moment the options were constructed, not the moment of this call.
    data.reportDate = FormatReportDateTime(options.now);
    QString error;
    data.process = database.SelectProcessInfo(reportId, &error);
    if (error.isEmpty())
        data.user = database.SelectUserData(reportId, &error);
    const QString type = data.processType();
    // A type not named below leaves the detail members empty and is not an error.
    if (error.isEmpty()) {
        if (type == u"0" || type == u"2")
            data.fileRows = std::make_shared<StoredFileRows>(database, reportId, options.language);
        else if (type == u"1")
            data.freeSpace = database.SelectDeletedData(reportId, &error);
        else if (type == u"3" || type == u"6")
            data.volumes = database.SelectEraseVolume(reportId, &error);
    }
    // The read error is tested first because process can be empty after a failed read too, and the
    // run would then be reported as missing.
    if (!error.isEmpty())
        data.readError = StringTable::instance().text(options.language, ids::kReportDataNotRead).arg(error);
    else if (data.process.empty())
        data.readError = StringTable::instance().text(options.language, ids::kReportRunMissing).arg(reportId);
    // The OS name is stored with the line end the system information gives it; no report
    // shows that line end (a CSV cell or a PDF line would carry it).
    for (UserDataRow& row : data.user)
        while (row.OSName.endsWith(u'\n') || row.OSName.endsWith(u'\r'))
            row.OSName.chop(1);
    // The cap comes before the cast to int: a stored 4294967297 would otherwise narrow to 1 and
    // name an algorithm the run did not use.
    if (std::optional<QString> a = data.userValue(QStringLiteral("Wiping Algorithm")))
        data.algorithmName = GetAlgorithmName(int(std::min(LeadingNumber(*a), 1000LL)), options.language);
    if (std::optional<QString> v = data.userValue(QStringLiteral("Verification")))
        data.verificationName = GetVerificationName(int(std::min(LeadingNumber(*v), 1000LL)), options.language);
    return data;
}
