#pragma once
// Everything a report of one stored run shows, read once from the record store. The writers
// (CSV, XML, HTML preview, PDF) are pure functions of it, so they can be checked on a fixed
// value without a server.

#include "records/RecordRows.h"

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ErasureDatabase;

// The file rows of a run, handed out one at a time in the order they were stored, so that a
// report of a million files never holds more than a page of them.
class FileRowSource
{
public:
    virtual ~FileRowSource() = default;
    // Calls each for every row in order; each returns false to stop. False when not every row
    // was given: error says why (a read that failed mid-way: nothing made of the rows given so
    // far may be kept), or stays empty when each stopped.
    virtual bool forEach(const std::function<bool(const FileDataRow&)>& each,
                         QString* error) const = 0;
};

struct ReportData
{
    QString reportId;                       // the ProcessID asked for
    std::vector<ProcessInfoRow> process;    // label rows, as SelectProcessInfo gives them
    std::vector<UserDataRow> user;          // label rows, as SelectUserData gives them
    std::vector<FileDataRow> files;         // process types "0" and "2", when fileRows is
                                            // not set
    std::shared_ptr<const FileRowSource> fileRows;   // else where they are read from
    std::vector<DeletedDataRow> freeSpace;  // process type "1"
    std::vector<VolumeDataRow> volumes;     // process types "3" and "6" (see DiskOfRow)
    QString reportDate;                     // FormatReportDateTime when the data was read
    int language = 0;                       // 0 English, 1 German, 2 French, 3 Japanese,
                                            // 4 Spanish, 5 Italian, 6 Dutch
    QString header;                         // the "Report Header" setting; may be empty
    QString algorithmName;                  // GetAlgorithmName of the stored index
    QString verificationName;               // GetVerificationName of the stored index
    QString topLogoPath;                    // local image files; may be empty
    QString rightLogoPath;
    QString watermarkPath;
    QString technicianSignaturePath;
    QString validatorSignaturePath;
    int uiFontSize = 8;                     // 8, or 10 for Japanese
    QString readError;                      // why the run could not be read; empty when it was:
                                            // a report is made from the data or not at all

    // Told the number of file rows given so far, now and then while a writer reads them; may
    // be empty. stop, when set, ends the reading (forEachFile returns false, "stopped").
    std::function<void(long long rows)> rowsRead;
    const std::atomic<bool>* stop = nullptr;

    // Every file row in order, from fileRows or else files. False when not all were given:
    // error says why, or stopped is set.
    bool forEachFile(const std::function<void(const FileDataRow&)>& each, QString* error,
                     bool* stopped = nullptr) const;

    // The value of the process (or user-data) row whose label is exactly label; nothing when
    // no row carries it.
    std::optional<QString> processValue(const QString& label) const;
    std::optional<QString> userValue(const QString& label) const;

    // Process type "0".."3" when the run has one, else empty.
    QString processType() const;

    // What the run's stored status says. The worker stores the status word in the language of
    // the run ("Abgebrochen" for a stopped German run), and a run can also have failed or lost
    // records: only a status that is the completed word of some language is a completed run.
    enum class Outcome { None, Completed, Aborted, Failed, Other };
    Outcome outcome() const;
    // The same for one stored status word (a run's or an item's).
    static Outcome outcomeOf(const QString& status);
};

// A disk run ("6") keeps its disk's row in the volume table: DriveLabel names the disk by model
// and device ("Model (/dev/sdb)"), FileSystem holds its serial number, TotalSector its size in
// 512-byte sectors.
struct DiskRowText
{
    QString name;     // "Model (/dev/sdb)"
    QString serial;
    QString size;     // "64.00 MB (67108864 bytes)"
};
DiskRowText DiskOfRow(const VolumeDataRow& row);

// "<English month> DD, YYYY  HH:MM:SS" of the given local time: the form in which runs are
// stamped and reports are dated, the same in every language.
QString FormatReportDateTime(const QDateTime& when = QDateTime::currentDateTime());

// The leading decimal digits of text as a number; 0 when it starts with no digit.
long long LeadingNumber(const QString& text);

// Suffix of the report file name for a process type: "_Erase_Traces" ... ; empty for others.
QString ReportSuffix(const QString& processType);

// "<ProcessID><suffix>.<extension>". A report id is data from the store or the cloud: any
// character that would make it leave the folder or a single name ("/", NUL) becomes "_".
QString ReportFileName(const ReportData& data, const QString& extension);

struct ReportOptions
{
    int language = 0;
    QString header;
    QString topLogoPath;
    QString rightLogoPath;
    QString watermarkPath;
    QString technicianSignaturePath;
    QString validatorSignaturePath;
    int uiFontSize = 8;
    QDateTime now = QDateTime::currentDateTime();
};

// Reads the run reportId through the record readers: process and user data, then the detail
// rows its process type names. A failed read, or a run that is not recorded, leaves readError
// saying why (the reader has shown the server's message already); no report is made of it.
// File rows are not read here: fileRows reads them from the store in pages while a writer
// goes through them, and a page that cannot be read fails that writer with its reason.
ReportData LoadReportData(ErasureDatabase& database, const QString& reportId,
                          const ReportOptions& options);
