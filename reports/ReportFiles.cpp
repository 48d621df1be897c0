#include "reports/ReportFiles.h"

#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A report of the run names its id inside: the CSV in its values row, the XML in the Report
// ID leaf, the PDF in its text. An earlier report of the same run holds it, so it may be
// replaced; any other file with this name is the user's, and they are asked first.
bool isReportOf(const QString& path, const QString& reportId)
{
    if (reportId.isEmpty())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(1 << 20);
    return head.contains(reportId.toUtf8());
}

QString writeAtomically(const QString& path, const QByteArray& bytes, bool privateFile)
{
    QString error;
    platform::writePrivateFile(path, bytes, &error,
                               privateFile ? platform::PrivateFile::Access::Private
                                           : platform::PrivateFile::Access::Shared);
    return error;
}

} // namespace

QString ReportExtension(ReportFormat format)
{
    switch (format) {
    case ReportFormat::Pdf: return QStringLiteral("pdf");
    case ReportFormat::Xml: return QStringLiteral("xml");
    case ReportFormat::Csv: return QStringLiteral("csv");
    }
    return QString();
}

ReportSaveResult ReportSaveTarget(const QString& folder, const ReportData& data,
                                  ReportFormat format, const ConfirmReplace& confirm)
{
    ReportSaveResult result;
    result.path = QDir(folder).filePath(ReportFileName(data, ReportExtension(format)));
    const QFileInfo existing(result.path);
    if (existing.isSymLink() || (existing.exists() && !existing.isFile())) {
        result.error = QStringLiteral("%1 exists and is not a regular file.").arg(result.path);
        return result;
    }
    if (existing.exists() && !isReportOf(result.path, data.reportId)
        && !(confirm && confirm(result.path)))
        return result;
    result.ok = true;
    return result;
}

ReportSaveResult WriteReportFile(const QString& path, const ReportWriter& write)
{
    ReportSaveResult result;
    result.path = path;
    // A temporary file beside the target, renamed over it only when the report is whole; the
    // destructor removes it on every other way out.
    platform::PrivateFile file(path, platform::PrivateFile::Access::Shared);
    if (!file.open()) {
        result.error = file.errorString();
        return result;
    }
    QString error;
    if (!write(file, &error)) {
        file.cancel();
        result.error = error.isEmpty() ? file.errorString() : error;
        return result;
    }
    if (!file.commit()) {
        result.error = file.errorString();
        return result;
    }
    result.ok = true;
    return result;
}

ReportSaveResult SaveReportFile(const QString& folder, const ReportData& data,
                                ReportFormat format, const QByteArray& bytes,
                                const ConfirmReplace& confirm)
{
    ReportSaveResult result = ReportSaveTarget(folder, data, format, confirm);
    if (!result.ok)
        return result;
    result.error = writeAtomically(result.path, bytes, false);
    result.ok = result.error.isEmpty();
    return result;
}

QString WritePreviewFile(const QByteArray& page, QString* error)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString folder = QDir(base).filePath(QStringLiteral("Vantrell"));
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner)) {
        if (error)
            *error = QStringLiteral("Cannot create %1").arg(folder);
        return QString();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("ReportPreview.html"));
    const QString failure = writeAtomically(path, page, true);
    if (!failure.isEmpty()) {
        if (error)
            *error = failure;
        return QString();
    }
    return path;
}
