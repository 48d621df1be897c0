#include "ui/ScheduleWipingWizard.h"
#include "app/StringIds.h"
#include "ui/WipingWizard.h"

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseJobList.h"
#include "app/EraseJobTarget.h"
#include "engine/RunRecorder.h"
#include "engine/VolumeOperations.h"
#include "platform/StopSignals.h"
#include "schedule/ScheduledLaunch.h"
#include "ui/AppStartup.h"
#include "ui/InterfaceLanguage.h"
#include "ui/RunFromApp.h"
#include "ui/UiResourceSet.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace {

// Window size and controls in logical pixels; the toolkit scales them for the screen.
constexpr int kWidth = 650 - 90;
constexpr int kHeight = 250 + 40;

// Paths longer than this are shortened on the path line; file names are cut to this many
// characters less their extension.
constexpr int kPathLineMax = 150;
constexpr int kNameMax = 133;

// The recorder of unattended runs; start-up installs the program's one (records nothing until then).
RunRecorder*& unattendedRecorder()
{
    static NullRunRecorder nothing;
    static RunRecorder* recorder = &nothing;
    return recorder;
}

// How long the upload after an unattended run may take in all.
int& cloudUploadBound()
{
    static int milliseconds = 60000;
    return milliseconds;
}

QStringList launchArguments()
{
    // Every argument counts, the program's own path included.
    return QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
}

} // namespace

CScheduleWipingWizard::CScheduleWipingWizard(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("scheduleWipingWizard"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    buildControls();
    connect(&m_run, &RunController::progress, this, &CScheduleWipingWizard::OnProgress);
    connect(&m_run, &RunController::resultLine, this, &CScheduleWipingWizard::onResultLine);
    connect(&m_run, &RunController::runProgress, this, &CScheduleWipingWizard::onRunProgress);
    // Nobody is there to read a message: the worker has logged it already.
    connect(&m_run, &RunController::finished, this, [this](int) { onWorkerDone(); });
}

CScheduleWipingWizard::~CScheduleWipingWizard()
{
    // Never leave a worker running over a window that is gone (the window waits for the run's
    // end before it closes, so this only guards against being deleted during a run).
    m_run.stopAndWait();
    m_cloudUploadStop.store(1);
    if (m_cloudUpload)
        m_cloudUpload->wait();
}

void CScheduleWipingWizard::setCloudUploadBound(int milliseconds)
{
    cloudUploadBound() = milliseconds;
}

void CScheduleWipingWizard::setRunRecorder(RunRecorder* recorder)
{
    static NullRunRecorder nothing;
    unattendedRecorder() = recorder ? recorder : &nothing;
}

void CScheduleWipingWizard::buildControls()
{
    const UiResourceSet& res = UiResourceSet::get();
    auto label = [this](const char* name, int x, int y, int w, int h) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(x, y, w, h);
        return l;
    };
    setStyleSheet(QStringLiteral("#scheduleWipingWizard { border: 1px solid black; }"));
    auto* separator = new QLabel(this);
    separator->setObjectName(QStringLiteral("separator"));
    separator->setGeometry(0, 30, kWidth, 1);
    separator->setStyleSheet(QStringLiteral("background: black;"));

    m_closeGlyph = label("closeGlyph", kWidth - 25, 10, 16, 16);
    m_closeGlyph->setText(QStringLiteral(" X "));
    m_closeGlyph->setCursor(Qt::PointingHandCursor);
    m_closeGlyph->installEventFilter(this);

    m_titleStatic = label("title", kWidth / 2, 7, 70, 20);
    m_titleStatic->setFont(res.font(8));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("programIcon"));
    icon->setGeometry(255, 5, 24, 24);
    icon->setPixmap(QIcon(QStringLiteral(":/images/app_icon.svg")).pixmap(18, 18));

    m_pictureStatic = label("picture", 10, 50, 65, 65);
    m_headingStatic = label("heading", 82, 60, 250, 40);
    m_headingStatic->setFont(res.font(2));
    m_statusStatic = label("status", 82, 100, kWidth - 20, 30);
    m_statusStatic->setFont(res.font(8));
    m_percentStatic = label("percent", kWidth / 2, 160, 50, 20);
    m_percentStatic->setFont(res.font(4));

    m_progressBar = new QProgressBar(this);
    m_progressBar->setObjectName(QStringLiteral("progress"));
    m_progressBar->setGeometry(10, 180, kWidth - 20, 10);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);

    m_pathStatic = label("path", 10, 195, kWidth - 20, 40);
    m_pathStatic->setFont(res.font(8));

    m_stopButton = new QPushButton(this);
    m_stopButton->setObjectName(QStringLiteral("stop"));
    m_stopButton->setGeometry(kWidth - 110, kHeight - 50, 100, 30);
    m_stopButton->setFont(res.font(8));
    m_stopButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: rgb(214, 31, 38); border: none; }"
        "QPushButton:hover { color: white; }"));
    connect(m_stopButton, &QPushButton::clicked, this, &CScheduleWipingWizard::OnStop);
}

QString CScheduleWipingWizard::titleText(int language)
{
    switch (language) {
    case 1: return QStringLiteral("L\u00f6schen");
    case 2: return QStringLiteral("Effacement");
    case 3: return QStringLiteral("\u6d88\u53bb");
    case 4: return QStringLiteral("Borrado");
    case 5: return QStringLiteral("Cancellazione");
    case 6: return QStringLiteral("Wissen");
    default: return QStringLiteral("Erasing");
    }
}

QString CScheduleWipingWizard::statusLineText(int language, int64_t counted, int64_t handled)
{
    static const char16_t* const kFirst[] = {
        u"Total Files ", u"Gesamtdateien", u"Nombre total de fichiers",
        u"\u7dcf\u30d5\u30a1\u30a4\u30eb\u6570", u"Archivos totales", u"File totali",
        u"Totaal aantal bestanden"};
    static const char16_t* const kSecond[] = {
        u"/ Deleted file", u"/ Gel\u00f6schte Datei", u"/ Fichier supprim\u00e9",
        u"/ \u524a\u9664\u3055\u308c\u305f\u30d5\u30a1\u30a4\u30eb", u"/ Archivo eliminado",
        u"/ File eliminato", u"/ Verwijderd bestand"};
    const int i = (language >= 0 && language <= 6) ? language : 0;
    // Both counts in their low 32 bits, as the line always showed them.
    QString line = QString::fromUtf16(kFirst[i]) + QLatin1Char(' ')
                   + QString::number(int32_t(counted)) + QLatin1Char(' ');
    line += QString::fromUtf16(kSecond[i]);
    return line + QLatin1Char(' ') + QString::number(int32_t(handled)) + QLatin1Char(' ');
}

QString CScheduleWipingWizard::pathLineText(const QString& path)
{
    // The same shortening as the progress dialog's, with the longer line of this window.
    return WipingWizard::ShortenPath(path, kPathLineMax, kNameMax);
}

void CScheduleWipingWizard::OnInitDialog(RunRecorder& recorder)
{
    CVantrellFileEraserApp& app = theApp();
    app.LoadIgnoreFileList();
    // The erasure starts at once; the run is sent to the cloud account after it (see
    // onWorkerDone), so a cloud that does not answer never holds it up.
    app.m_bCloudSession = false;
    m_recorder = &recorder;

    m_llTotalBytes = m_llItemCount = m_llFilesHandled = 0;
    app.m_nProcessMode = app.m_nEraseSource != 0 ? 2 : 0;

    QList<ErasureWorker::Job> jobs = ErasureWorker::JobsFrom(app.EraseList());
    ErasureWorker::Settings settings = RunSettingsFromApp(app);
    settings.bUnattended = true;
    m_bCloudAfterRun = !app.m_strCloudUserId.isEmpty();
    settings.bCloudAfterRun = m_bCloudAfterRun;
    m_nLanguage = settings.nLanguage;
    m_strIgnoredText = StringTable::instance().text(m_nLanguage, ids::kIgnored);
    // The worker has its own copy of the list; it is emptied here, on the thread that owns it.
    app.FreeEraseItemList();

    m_titleStatic->setText(titleText(m_nLanguage));
    m_headingStatic->setText(StringTable::instance().text(m_nLanguage, ids::kErasing));
    m_stopButton->setText(StringTable::instance().text(m_nLanguage, ids::kStopButton));
    m_statusStatic->clear();
    m_percentStatic->clear();
    m_pathStatic->clear();
    m_progressBar->setValue(0);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        Q_UNUSED(screen);
        const int sw = int(app.m_llFullScreenWidth);
        const int sh = int(app.m_llFullScreenHeight);
        if (sw > 0 && sh > 0)
            move(sw / 2 - 650 / 2 + 30, sh / 2 - 250 / 2);
    }

    m_bWorkerDone = false;
    // Free-space items of an unattended run go to the volume erasers like interactive ones.
    m_run.start(std::move(jobs), std::move(settings), recorder, VolumeOperations::fromApp(theApp()));
    // The run's sums; its files follow with its first progress once the worker has counted them.
    const RunController::Totals& totals = m_run.totals();
    m_llTotalBytes = totals.bytes;
    m_nRunAlgorithm = totals.algorithm;
    m_nRunVerification = totals.verification;
}

void CScheduleWipingWizard::onRunProgress(const RunController::Progress& progress)
{
    if (progress.itemsTotal == m_llItemCount)
        return;
    m_llItemCount = progress.itemsTotal;
    if (m_llFilesHandled > 0)
        m_statusStatic->setText(statusLineText(m_nLanguage, m_llItemCount, m_llFilesHandled));
}

void CScheduleWipingWizard::OnProgress(ProgressRecordPtr record)
{
    if (!record)
        return;
    if (record->llBytesTotal != 0) {
        const int64_t p = record->llBytesDone * 100 / record->llBytesTotal;
        if (p >= 0 && p <= 100) {
            m_progressBar->setValue(int(p));
            m_percentStatic->setText(QString::number(p) + QLatin1Char('%'));
        }
    }
    m_pathStatic->setText(pathLineText(record->strCurrentPath));
}

void CScheduleWipingWizard::onResultLine(ResultRecordPtr record)
{
    // One line per file that the file eraser worked on; an ignored file changes nothing.
    if (!record || record->strStatus == m_strIgnoredText)
        return;
    ++m_llFilesHandled;
    m_statusStatic->setText(statusLineText(m_nLanguage, m_llItemCount, m_llFilesHandled));
}

void CScheduleWipingWizard::onWorkerDone()
{
    // The worker's thread has ended. The launch tells a stopped run (Stop, the close glyph or a
    // stop signal) by the run's outcome.
    m_bWorkerDone = true;
    // Told with the run's outcome: in the log already, on stderr or in a box by the launch.
    const ErasureWorker* worker = m_run.worker();
    if (worker && !worker->cloudNote().isEmpty())
        ScheduledLaunch::AddNote(worker->cloudNote());
    const bool stopped = m_run.stopRequested();
    if (m_bCloudAfterRun) {
        // A stopped run is not held up by an upload: it stays for the report list.
        if (worker && !worker->processId().isEmpty() && m_recorder && !stopped) {
            startCloudUpload(worker->processId());
            return;
        }
        onCloudUploadDone(false, QString());
        return;
    }
    done(109);
}

void CScheduleWipingWizard::startCloudUpload(const QString& processId)
{
    m_headingStatic->setText(StringTable::instance().text(m_nLanguage, ids::kCloudSendingRun));
    m_cloudUploadStop.store(0);
    struct Result
    {
        bool sent = false;
        QString reason;
    };
    auto result = std::make_shared<Result>();
    m_cloudUpload.reset(QThread::create(
        [recorder = m_recorder, processId, language = m_nLanguage, stop = &m_cloudUploadStop,
         result] {
            result->sent = recorder->UploadRecordedRun(processId, language, stop, &result->reason);
        }));
    connect(m_cloudUpload.get(), &QThread::finished, this, [this, result] {
        if (!m_cloudUpload)
            return;
        m_cloudUpload->wait();
        m_cloudUpload.reset();
        onCloudUploadDone(result->sent, result->reason);
    }, Qt::QueuedConnection);
    // The upload's own bound: past it the requests give up and the run stays unsent.
    QTimer::singleShot(cloudUploadBound(), this, [this] { m_cloudUploadStop.store(1); });
    m_cloudUpload->start();
}

void CScheduleWipingWizard::onCloudUploadDone(bool sent, const QString& reason)
{
    if (!sent) {
        // In the log and, through the launch, on stderr: the run stays under its local ID.
        const StringTable& texts = StringTable::instance();
        const QString note = texts.text(m_nLanguage, ids::kCloudNotSent)
                                 .arg(reason.isEmpty() ? texts.text(m_nLanguage, ids::kCloudNotSignedIn)
                                                       : reason);
        theApp().WriteLogEntry(note);
        ScheduledLaunch::AddNote(note);
    }
    done(109);
}

void CScheduleWipingWizard::OnStop()
{
    // Once the erasure has ended, Stop only gives up the upload: the run itself is complete.
    if (!m_bWorkerDone)
        m_run.requestStop();
    m_cloudUploadStop.store(1);
}

bool CScheduleWipingWizard::isRunning() const
{
    return !m_bWorkerDone || m_cloudUpload != nullptr;
}

void CScheduleWipingWizard::closeEvent(QCloseEvent* event)
{
    if (isRunning()) {
        OnStop();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void CScheduleWipingWizard::reject()
{
    // Escape asks for a stop like the close glyph; the window closes when the worker has ended.
    if (isRunning()) {
        OnStop();
        return;
    }
    QDialog::reject();
}

bool CScheduleWipingWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_closeGlyph && event->type() == QEvent::MouseButtonRelease) {
        OnStop();
        if (!isRunning())
            done(109);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

ScheduledLaunch::RunEnd CScheduleWipingWizard::RunModal(CVantrellFileEraserApp&)
{
    CScheduleWipingWizard dialog;
    dialog.OnInitDialog(*unattendedRecorder());
    // The worker may already have ended (an empty list): exec still returns at once.
    if (dialog.isRunning())
        dialog.exec();
    return dialog.runEnd();
}

ScheduledLaunch::RunEnd CScheduleWipingWizard::runEnd() const
{
    const ErasureWorker::RunOutcome outcome = m_run.outcome();
    ScheduledLaunch::RunEnd end;
    end.stopped = outcome.stopped;
    end.failed = outcome.failed;
    return end;
}

CopyWait CScheduleWipingWizard::WaitForRunningCopy(CVantrellFileEraserApp& app,
                                               const std::function<bool()>& tryAcquire,
                                               const QString& holder)
{
    const QStringList args = launchArguments();
    bool scheduled = false;
    for (const QString& a : args)
        scheduled = scheduled || a.startsWith(QLatin1String(ScheduledLaunch::kScheduledPrefix));
    // The list is taken over first, so a later file-manager action cannot overwrite it meanwhile.
    ScheduledLaunch::SetTexts(InterfaceTexts());
    const int paths = scheduled ? 0 : ScheduledLaunch::PrepareExplorerLaunch(app.m_strAppFolder, args);
    QString text = scheduled ? LoadStringCurrent(ids::kWaitScheduled)
                             : LoadStringCurrent(ids::kWaitExplorer).arg(paths);
    // Whose run it waits for.
    if (!holder.isEmpty())
        text += QLatin1Char(' ') + LoadStringCurrent(ids::kWaitHolder).arg(holder);
    // The log is opened after this step: the run writes the note there.
    ScheduledLaunch::AddNote(text);
    std::fprintf(stderr, "%s\n", qUtf8Printable(app.m_strAppTitle + QStringLiteral(": ") + text));
    std::fflush(stderr);
    // A log-out, a shut-down or Ctrl-C ends the wait as it would end a run: the list taken over
    // stays for the next start.
    std::atomic<int> stop{0};
    const bool registered = platform::StopSignals::addRunStopFlag(&stop);
    const auto unregister = qScopeGuard([&] {
        if (registered)
            platform::StopSignals::removeRunStopFlag(&stop);
    });
    bool acquired = false;
    if (scheduled || IsHeadlessPlatform()) {
        while (!(acquired = tryAcquire()) && stop.load() == 0)
            QThread::msleep(100);
    } else {
        // The user started this by hand: the wait shows, and can be given up.
        QMessageBox box(QMessageBox::Information, app.m_strAppTitle, text, QMessageBox::Cancel);
        box.button(QMessageBox::Cancel)->setText(LoadStringCurrent(ids::kCancel));
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &box, [&] {
            if (stop.load() != 0) {
                box.done(QMessageBox::Cancel);
            } else if (tryAcquire()) {
                acquired = true;
                box.done(QMessageBox::Ok);
            }
        });
        poll.start(250);
        box.exec();
        poll.stop();
    }
    if (acquired)
        return CopyWait::Acquired;
    const bool signalled = stop.load() != 0;
    const QString cancelled = LoadStringCurrent(ids::kWaitCancelled);
    std::fprintf(stderr, "%s\n", qUtf8Printable(app.m_strAppTitle + QStringLiteral(": ") + cancelled));
    // Start-up ends here, before its log step: the log is opened for these two entries.
    if (app.m_bLoggingEnabled == 1) {
        app.LogStartMessage();
        app.WriteLogEntry(text);
        app.WriteLogEntry(cancelled);
    }
    if (!signalled && !IsHeadlessPlatform() && !scheduled)
        ShowMessage(app.m_strAppTitle, QString(), cancelled, MB_ICON_INFORMATION, MB_LAYOUT_OK);
    return signalled ? CopyWait::Stopped : CopyWait::GaveUp;
}

ScheduledLaunch::Context CScheduleWipingWizard::LaunchContext(CVantrellFileEraserApp& app)
{
    return ScheduledLaunch::Context{
        .jobs = [&app] { return app.JobTarget(); },
        .eraseSource = app.m_nEraseSource,
        .mode = app.CurrentMode,
        .unattended = app.m_bUnattended,
        .exitCode = app.m_nExitCode,
        .settings = app,
        .facts = app,
        .log = [&app](const QString& text) { app.WriteLogEntry(text); },
        .runLog = [&app] { return app.RunLogSink(); },
        .reloadSettings = [&app] { app.LoadSettings(); },
        .startLog = [&app] {
            if (!app.m_logFile.isOpen())
                app.LogStartMessage();
        },
    };
}

void CScheduleWipingWizard::installStartupServices(StartupServices& services)
{
    ScheduledLaunch::SetCanShowMessages(!IsHeadlessPlatform());
    services.prepareUnattendedLaunch = [](CVantrellFileEraserApp& app) {
        ScheduledLaunch::SetTexts(InterfaceTexts());
        ScheduledLaunch::PrepareExplorerLaunch(app.m_strAppFolder, launchArguments());
    };
    services.waitForRunningCopy = &CScheduleWipingWizard::WaitForRunningCopy;
    services.runScheduledErasure = [](CVantrellFileEraserApp& app) {
        ScheduledLaunch::SetTexts(InterfaceTexts());
        return ScheduledLaunch::RunScheduledErasure(LaunchContext(app), launchArguments(),
                                                    [&app] { return RunModal(app); });
    };
    services.runExplorerMenuErasure = [](CVantrellFileEraserApp& app) {
        ScheduledLaunch::SetTexts(InterfaceTexts());
        const QStringList args = launchArguments();
        const auto runDialog = [&app] { return RunModal(app); };
        if (ScheduledLaunch::FindExplorerMenuArgument(args))
            return ScheduledLaunch::RunExplorerMenuErasure(LaunchContext(app), args, runDialog);
        // A desktop start offers what a killed run has left of its list.
        if (!app.m_bUnattended)
            return ScheduledLaunch::OfferInterruptedLists(LaunchContext(app), runDialog);
        return true;
    };
}
