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
#include "ui/AppServices.h"
#include "ui/InterfaceLanguage.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <thread>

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

namespace {

// The progress of a report being written: a bar over the run's file rows and Cancel. Closing
// the window is Cancel too; it goes away when the writing thread has ended.
class ReportProgressDialog : public QDialog
{
public:
    // Without a parent: a window that goes away while the report is written takes no part of
    // this one with it. It is modal to the whole program instead.
    explicit ReportProgressDialog(std::atomic<bool>& stop) : m_stop(stop)
    {
        setObjectName(QStringLiteral("reportProgress"));
        setWindowTitle(LoadStringCurrent(ids::kSaveReport));
        setWindowModality(Qt::ApplicationModal);
        setMinimumWidth(380);
        m_label = new QLabel(LoadStringCurrent(ids::kReportWriting), this);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("reportProgressBar"));
        m_bar->setRange(0, 0);
        m_cancel = new QPushButton(LoadStringCurrent(ids::kCancel), this);
        m_cancel->setObjectName(QStringLiteral("reportProgressCancel"));
        connect(m_cancel, &QPushButton::clicked, this, &ReportProgressDialog::reject);
        auto* bottom = new QHBoxLayout;
        bottom->addStretch();
        bottom->addWidget(m_cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        layout->addLayout(bottom);
    }

    void setRows(long long rows, long long total)
    {
        // The stored total can be below the rows a run kept; the bar never runs past its end.
        total = std::max(total, rows);
        if (total <= 0)
            return;
        // A bar counts in int: large runs are shown in thousands.
        const int scale = total > 1000000000LL ? 1000 : 1;
        m_bar->setRange(0, int(total / scale));
        m_bar->setValue(int(rows / scale));
        m_label->setText(LoadStringCurrent(ids::kReportWriting) + u' '
                         + LoadStringCurrent(ids::kReportRowsWritten)
                               .arg(QLocale().toString(rows), QLocale().toString(total)));
    }

    void reject() override
    {
        // The writing stops at its next page of rows; the thread's end closes the window.
        m_stop = true;
        m_cancel->setEnabled(false);
    }

private:
    std::atomic<bool>& m_stop;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace

ReportSaveResult SaveReportPage::SaveReport(const QString& reportId, const QString& folder,
                                            ReportFormat format, QWidget* parent)
{
    CVantrellFileEraserApp& app = theApp();
    ReportSaveResult result;
    const std::shared_ptr<ErasureDatabase> db = appServices().db;
    if (!db) {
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
    QString certificateError;
    std::shared_ptr<const ReportSigningIdentity> identity;
    if (format == ReportFormat::Pdf)
        identity = std::make_shared<const ReportSigningIdentity>(
            ReportSigningIdentityFor(
                app.m_strAppFolder,
                [&app](const QString& value, const QString& password) {
                    return app.StoreProtectedPassword(value, password);
                },
                &certificateError));

    // The rows are read and the file written on a thread of its own: the window goes on
    // answering, shows how far the writing is and can stop it. Cancel leaves no file.
    std::atomic<bool> stop{false};
    ReportProgressDialog progress(stop);
    if (parent)
        progress.move(parent->window()->frameGeometry().center() - progress.rect().center());
    QPointer<ReportProgressDialog> progressPtr(&progress);
    QEventLoop waiting;
    bool loadFailed = false;
    QString readError;
    QStringList notes;
    QString unsignedReason;
    const auto confirm = [&progress](const QString& path) {
        bool yes = false;
        // Asked on the window's thread; the writing thread waits for the answer.
        QMetaObject::invokeMethod(
            &progress,
            [&yes, &path] {
                yes = ShowMessage(LoadStringCurrent(ids::kSaveReport), QString(),
                                  LoadStringCurrent(ids::kReplaceForeignFile).arg(path),
                                  MB_ICON_QUESTION, MB_LAYOUT_YES_NO)
                      == IDYES;
            },
            Qt::BlockingQueuedConnection);
        return yes;
    };
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        struct Done
        {
            std::atomic<bool>& flag;
            ~Done() { flag = true; }
        } done{finished};
        ReportData data = LoadReportData(*db, reportId, options);
        // Nothing is written of a run that could not be read: an empty report would still
        // carry the signed declaration.
        if (!data.readError.isEmpty()) {
            loadFailed = true;
            readError = data.readError;
            return;
        }
        const long long total = LeadingNumber(data.processValue(QStringLiteral("Total Files")).value_or(QString()));
        data.stop = &stop;
        data.rowsRead = [progressPtr, total](long long rows) {
            QMetaObject::invokeMethod(progressPtr.data(), [progressPtr, rows, total] {
                if (progressPtr)
                    progressPtr->setRows(rows, total);
            }, Qt::QueuedConnection);
        };
        const ReportSaveResult target = ReportSaveTarget(folder, data, format, confirm);
        if (!target.ok || stop) {
            result = target;
            result.ok = false;
            return;
        }
        result = WriteReportFile(target.path, [&](QIODevice& out, QString* error) {
            bool written = false;
            if (format == ReportFormat::Csv) {
                written = WriteCsvReport(data, out, error);
            } else if (format == ReportFormat::Xml) {
                written = WriteXmlReport(data, out, error);
            } else if (format == ReportFormat::Pdf) {
                PdfReportResult pdf = WritePdfReport(data, *identity, out);
                notes = pdf.notes;
                if (pdf.size == 0) {
                    *error = pdf.error;
                    return false;
                }
                if (!pdf.isSigned)
                    unsignedReason = certificateError.isEmpty() ? pdf.error : certificateError;
                written = true;
            }
            // Stopped before the file is stored: it is not stored.
            return written && !stop;
        });
    });
    // The window's event loop runs until the thread has ended.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &waiting, [&] {
        if (finished)
            waiting.quit();
    });
    poll.start();
    progress.show();
    if (!finished)
        waiting.exec();
    // The loop also ends when the program quits: the writing stops then, and leaves nothing.
    if (!finished)
        stop = true;
    writer.join();
    progress.hide();

    if (loadFailed) {
        result = ReportSaveResult();
        result.error = readError;
        app.WriteLogEntry(LoadStringCurrent(ids::kReportNotSaved).arg(readError));
        return result;
    }
    for (const QString& note : notes)
        app.WriteLogEntry(note);
    if (stop && !result.ok) {
        // The user stopped it: nothing was written and there is nothing to tell.
        result.error.clear();
        return result;
    }
    if (!result.ok && !result.error.isEmpty())
        app.WriteLogEntry(LoadStringCurrent(ids::kReportNotSaved).arg(result.error));
    if (result.ok && !unsignedReason.isEmpty()) {
        // Never silently: the log keeps why, and the user is told (SaveReportSettings).
        result.unsignedReason = unsignedReason;
        app.WriteLogEntry(QString(LoadStringCurrent(ids::kReportSavedUnsigned))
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
