#include "ui/AppStartup.h"

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/AppServices.h"
#include "ui/InterfaceLanguage.h"
#include "ui/SubsystemStartup.h"
#include "ui/settings/CVFESubDlg.h"
#include "ui/settings/DatabasePage.h"
#include "ui/settings/SettingsPages.h"
#include "ui/settings/TraceSettingsRules.h"
#include "ui/MessageBox.h"
#include "ui/VantrellFileEraserDlg.h"
#include "schedule/ScheduledLaunch.h"
#include "traces/TraceCatalogueService.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>

namespace {

void printLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

} // namespace

bool IsHeadlessPlatform()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void InstallUiStartupServices(StartupServices& s)
{
    InstallTraceStartupServices(s);
    // A scheduled traces start may name what it scans on its command line; the settings choose
    // otherwise. The catalogue built at start-up is of that installation.
    s.buildTraceCatalogue = [](CVantrellFileEraserApp& app) {
        const std::optional<QString> option =
            app.m_bUnattended ? TraceInstallationOption(QCoreApplication::arguments().mid(1)) : std::nullopt;
        StartTraceCatalogueBuild(app, app, option ? *option : app.m_strTraceInstallation);
    };
    ScheduledLaunch::SetTraceSelectionQueuer([](const ScheduledLaunch::Context& launch) {
        bool malformed = false;
        const std::optional<QString> option = TraceInstallationOption(QCoreApplication::arguments().mid(1), &malformed);
        if (malformed) {
            ScheduledLaunch::AddNote(LoadStringCurrent(ids::kScanOptionWithoutFolder).arg(QLatin1String(kScanWindowsOption)));
            return -1;
        }
        const QString root = option ? *option : launch.settings.m_strTraceInstallation;
        // An installation that cannot be scanned runs nothing, and says what is missing: a run
        // that found nothing would pass for one that erased everything.
        if (!root.isEmpty()) {
            const QString refusal = tracesettings::InstallationRefusal(root);
            if (!refusal.isEmpty()) {
                ScheduledLaunch::AddNote(refusal);
                return -1;
            }
        }
        StartTraceCatalogueBuild(launch.settings, launch.facts, root);
        QString refusal;
        const int queued = QueueSavedTraceSelection(launch.jobs(), InterfaceTexts(), &refusal);
        if (queued < 0)
            ScheduledLaunch::AddNote(refusal);
        else if (!root.isEmpty() && !WaitForTraceCatalogue()) {
            ScheduledLaunch::AddNote(LoadStringCurrent(ids::kScanCatalogueFailed).arg(root, TraceCatalogueBuildError()));
            return -1;
        }
        return queued;
    });
    CMessageBox::install();
    // Without a screen nobody can answer a box: write it out and take the answer that changes
    // nothing instead of waiting for ever.
    if (IsHeadlessPlatform())
        SetMessageBoxNonInteractive(true);

    s.screenDpi = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? int(screen->logicalDotsPerInchX() + 0.5) : -1;
    };
    s.readScreenMetrics = [](CVantrellFileEraserApp& app) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect r = screen->availableGeometry();
            app.m_llFullScreenWidth = r.width();
            app.m_llFullScreenHeight = r.height();
        }
    };

    s.runDatabasePage = [](CVantrellFileEraserApp& app) {
        if (IsHeadlessPlatform()) {
            // Nobody can answer a window here: take the database that scripts/run started, if any.
            if (DatabasePage::acceptEnvironmentDefaults(app))
                return DatabasePage::kResultStored;
            printLine(app.m_strAppTitle
                      + QStringLiteral(": no screen to ask for the database settings, and no usable "
                                       "default database."));
            app.m_nExitCode = 2;
            return DatabasePage::kResultClosed;
        }
        InstallSettingsPages();
        return CVFESubDlg::runPage(CVFESubDlg::PageDatabase);
    };

    s.showSystemMessage = [](const QString& caption, const QString& text) {
        printLine(caption + QStringLiteral(": ") + text);
        if (IsHeadlessPlatform())
            return;
        QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok);
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.raise();
        box.activateWindow();
        box.exec();
    };

    // The main window is the program's main loop.
    s.runMainWindow = [](CVantrellFileEraserApp&) { RunMainWindow(); };
}

int RunVantrellApplication()
{
    CVantrellFileEraserApp& app = theApp();
    app.CompleteConstruction();
    app.InitInstance();
    // Every thread the program started ends before exit destroys what it uses.
    FinishTraceCatalogueBuild();
    app.ReleaseResources();
    appServices().updater.reset();
    return app.m_nExitCode;
}
