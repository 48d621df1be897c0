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
