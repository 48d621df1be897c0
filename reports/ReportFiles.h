#pragma once
// Writing report files: a saved report in the folder the user chose, and the preview page in
// the user's own runtime (or cache) folder.

#include "reports/ReportData.h"

#include <QByteArray>
#include <QString>
#include <functional>

enum class ReportFormat { Pdf, Xml, Csv };

QString ReportExtension(ReportFormat format);

struct ReportSaveResult
{
    bool ok = false;
    QString path;     // the file that was (or would have been) written
    QString error;    // why not, for the user; empty when ok or when the user declined
    QString unsignedReason;   // a PDF written without its signature: why, for the user and log
};

// Asked before a file is replaced that is not a report of the same run (a file of another
// kind, or a report of another id that happens to carry the name). True replaces it.
using ConfirmReplace = std::function<bool(const QString& path)>;

// Writes a report into out; false, with error, when it could not be made whole.
class QIODevice;
using ReportWriter = std::function<bool(QIODevice& out, QString* error)>;

// The file a report of data in format takes in folder, and whether it may be written: ok
// when it may; else error says why not (a link, not a regular file), or is empty when the
// user declined to replace a file that is not a report of the same id (confirm as below).
ReportSaveResult ReportSaveTarget(const QString& folder, const ReportData& data,
                                  ReportFormat format, const ConfirmReplace& confirm);

// Writes the report at path through write, atomically: nothing is left at path (and an
// earlier file there stays as it was) unless write made the whole report and it was stored.
ReportSaveResult WriteReportFile(const QString& path, const ReportWriter& write);

// Writes bytes as folder/ReportFileName(data, extension) atomically (temporary file, then
// rename), so a failed write never leaves a half report in place of an earlier one. A report
// of the same id is replaced without asking; anything else only when confirm says so (no
// confirm: never). A name that is a link or not a regular file is never replaced.
ReportSaveResult SaveReportFile(const QString& folder, const ReportData& data,
                                ReportFormat format, const QByteArray& bytes,
                                const ConfirmReplace& confirm);

// Writes the preview page to "ReportPreview.html" in the user's runtime folder (else cache
// folder), created 0700, the file 0600, and returns its path; empty with error on failure.
QString WritePreviewFile(const QByteArray& page, QString* error);
