#include "ui/reports/SaveReportPage.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/KnownFolders.h"
#include "records/ErasureDatabase.h"
#include "reports/CsvReport.h"
#include "reports/PdfReport.h"
#include "reports/ReportCertificate.h"
#include "reports/XmlReport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The folder of the last report saved in this session.
QString g_lastFolder;
} // namespace

QString SaveReportPage::defaultFolder()
{
    if (!g_lastFolder.isEmpty() && QFileInfo(g_lastFolder).isDir())
        return g_lastFolder;
    // The desktop that xdg-user-dirs names, when the account has one; a fresh account may
    // have none, and a folder that is not there is no place to offer.
    const QString desktop = platform::knownfolders::desktopFolder();
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return platform::knownfolders::homeFolder();
}

SaveReportPage::SaveReportPage(const QString& reportId, QWidget* parent)
    : QDialog(parent), m_reportId(reportId)
{
    setObjectName(QStringLiteral("saveReportPage"));
    setWindowTitle(LoadStringCurrent(ids::kSaveReport));
    setMinimumSize(470, 220);

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("reportFormat"));
    // The data says which writer runs.
    m_format->addItem(QStringLiteral("PDF"), int(ReportFormat::Pdf));
    m_format->addItem(QStringLiteral("XML"), int(ReportFormat::Xml));
    m_format->addItem(QStringLiteral("CSV"), int(ReportFormat::Csv));
    m_format->setCurrentIndex(0);

    m_folder = new QLineEdit(defaultFolder(), this);
    m_folder->setObjectName(QStringLiteral("reportFolder"));
    auto* browse = new QPushButton(LoadStringCurrent(ids::kReportBrowse), this);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, LoadStringCurrent(ids::kSelectFolderPrompt), m_folder->text());
        if (!folder.isEmpty())
            m_folder->setText(folder);
    });
    auto* save = new QPushButton(LoadStringCurrent(ids::kReportSave), this);
    save->setObjectName(QStringLiteral("saveReportButton"));
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &SaveReportPage::SaveReportSettings);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(LoadStringCurrent(ids::kSelectFileFormat), this), 0, 0, 1, 3);
    grid->addWidget(new QLabel(LoadStringCurrent(ids::kFileFormat) + QStringLiteral(" :"), this), 1, 0);
    grid->addWidget(m_format, 1, 1, 1, 2);
    grid->addWidget(new QLabel(LoadStringCurrent(ids::kReportLocation) + u':', this), 2, 0);
    grid->addWidget(m_folder, 2, 1);
    grid->addWidget(browse, 2, 2);
    grid->setColumnStretch(1, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(save);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(bottom);
}

ReportSaveResult SaveReportPage::SaveReport(const QString& reportId, const QString& folder,
                                            ReportFormat format, QWidget* parent)
{
    Q_UNUSED(parent);
    const CVantrellFileEraserApp& app = theApp();
    ReportSaveResult result;
    if (!app.m_db) {
        result.error = LoadStringCurrent(ids::kDbConnectionFailed);
        return result;
    }
    ReportOptions options;
    options.language = app.m_nLanguage;
    options.header = app.m_strReportHeader;
    options.topLogoPath = app.m_strReportTopLogoPath;
    options.rightLogoPath = app.m_strReportRightLogoPath;
    options.watermarkPath = app.m_strReportWatermarkPath;
    options.technicianSignaturePath = app.m_strTechnicianSignaturePath;
    options.validatorSignaturePath = app.m_strValidatorSignaturePath;
    options.uiFontSize = app.m_nUiFontSize;
    const ReportData data = LoadReportData(*app.m_db, reportId, options);
    // Nothing is written of a run that could not be read: an empty report would still carry
    // the signed declaration.
    if (!data.readError.isEmpty()) {
        result.error = data.readError;
        theApp().WriteLogEntry(LoadStringCurrent(ids::kReportNotSaved).arg(data.readError));
        return result;
    }
    QByteArray bytes;
    QString unsignedReason;
    if (format == ReportFormat::Csv) {
        bytes = WriteCsvReport(data);
    } else if (format == ReportFormat::Xml) {
        bytes = WriteXmlReport(data);
    } else if (format == ReportFormat::Pdf) {
        if (data.language < 0 || data.language > 6)
            return result;
        QString certificateError;
        const ReportSigningIdentity identity =
            ReportSigningIdentityFor(theApp(), &certificateError);
        PdfReportResult pdf = WritePdfReport(data, identity);
        for (const QString& note : pdf.notes)
            theApp().WriteLogEntry(note);
        if (pdf.bytes.isEmpty()) {
            result.error = pdf.error;
            return result;
        }
        if (!pdf.isSigned)
            unsignedReason = certificateError.isEmpty() ? pdf.error : certificateError;
        bytes = std::move(pdf.bytes);
    }
    if (bytes.isEmpty())
        return result;
    const ConfirmReplace confirm = [](const QString& path) {
        return ShowMessage(LoadStringCurrent(ids::kSaveReport), QString(),
                           LoadStringCurrent(ids::kReplaceForeignFile).arg(path),
                           MB_ICON_QUESTION, MB_LAYOUT_YES_NO)
               == IDYES;
    };
    result = SaveReportFile(folder, data, format, bytes, confirm);
    if (result.ok && !unsignedReason.isEmpty()) {
        // Never silently: the log keeps why, and the user is told (SaveReportSettings).
        result.unsignedReason = unsignedReason;
        theApp().WriteLogEntry(QString(LoadStringCurrent(ids::kReportSavedUnsigned))
                              .arg(result.path, unsignedReason));
    }
    return result;
}

void SaveReportPage::SaveReportSettings()
{
    const QString folder = m_folder->text();
    // A report goes into a folder: a file of that name is no place to put it.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        ShowMessage(LoadStringCurrent(ids::kInvalidLocation), QString(),
                    LoadStringCurrent(ids::kSelectValidLocation), MB_ICON_WARNING, MB_LAYOUT_OK);
        return;
    }
    if (m_format->currentIndex() < 0) {
        accept();
        return;
    }
    const ReportFormat format = ReportFormat(m_format->currentData().toInt());
    accept();
    g_lastFolder = folder;
    const ReportSaveResult result = SaveReport(m_reportId, folder, format, parentWidget());
    if (result.ok && !result.unsignedReason.isEmpty())
        ShowMessage(LoadStringCurrent(ids::kSaveReport), result.path,
                    QString(LoadStringCurrent(ids::kReportSavedUnsigned))
                        .arg(result.path, result.unsignedReason),
                    MB_ICON_WARNING, MB_LAYOUT_OK);
    else if (result.ok)
        ShowMessage(LoadStringCurrent(ids::kSaveComplete), QString(),
                    LoadStringCurrent(ids::kReportSaved), MB_ICON_INFORMATION, MB_LAYOUT_OK);
    else if (!result.error.isEmpty())
        ShowMessage(LoadStringCurrent(ids::kSaveReport), result.path,
                    LoadStringCurrent(ids::kReportNotSaved).arg(result.error), MB_ICON_WARNING,
                    MB_LAYOUT_OK);
}
