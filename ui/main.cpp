#include "app/StartupServices.h"
#include "app/SystemInfo.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/ByteNames.h"
#include "records/CloudService.h"
#include "records/DatabaseRunRecorder.h"
#include "ui/AppRunRecorder.h"
#include "ui/SubsystemStartup.h"
#include "records/ErasureDatabase.h"
#include "ui/AppStartup.h"
#include "ui/ExplorerListConfirmation.h"
#include "ui/LinkOpener.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/ScheduleWipingWizard.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "ui/settings/ProcessCompletedPage.h"
#include "ui/settings/SettingsPages.h"
#include "schedule/DueTaskCheck.h"
#include "schedule/ScheduledLaunch.h"
#include "update/AutoUpdater.h"

#include <cstring>

#include <QApplication>

int main(int argc, char** argv)
{
    // The file-manager actions' helper mode: write the chosen paths, start the unattended run.
    if (argc > 1 && std::strcmp(argv[1], ScheduledLaunch::kWriteListOption) == 0) {
        const ExplorerListHelper helper(argc, argv);   // asks before the list is written
        // The paths exactly as the file manager gave them: a name is bytes, not always UTF-8.
        QStringList paths;
        for (int i = 2; i < argc; ++i)
            paths << platform::names::fromBytes(argv[i]);
        return ScheduledLaunch::WriteExplorerList(paths);
    }
    // An update's waiter: starts the installer, then removes the package's folder after it.
    if (argc > 1 && std::strcmp(argv[1], CAutoUpdater::kHandOverOption) == 0) {
        QCoreApplication core(argc, argv);
        return CAutoUpdater::RunInstallerAndRemoveFolder(QCoreApplication::arguments().mid(2));
    }
    // "crontab -e" runs the program as its editor to read the table exactly.
    if (argc == 3 && std::strcmp(argv[1], CVTask::kCrontabCopyOption) == 0)
        return CVTask::CopyCrontabForEditor(QString::fromLocal8Bit(argv[2]));
    // cron's due-task check and the log-on start: no window, they start the tasks.
    if (argc > 1 && (std::strcmp(argv[1], CVTask::kDueCheckOption) == 0
                     || std::strcmp(argv[1], CVTask::kLogonOption) == 0)) {
        QCoreApplication core(argc, argv);
        CVTask store;
        DueTaskCheck check(store);
        if (std::strcmp(argv[1], CVTask::kLogonOption) == 0)
            check.runLogonTasks();
        else
            check.run();
        return 0;
    }
    // A scheduled start (cron, autostart) may have no display: it runs on the offscreen platform
    // instead of failing to open one.
    bool scheduled = false;
    for (int i = 1; i < argc; ++i)
        scheduled = scheduled || std::strncmp(argv[i], ScheduledLaunch::kScheduledPrefix,
                                              std::strlen(ScheduledLaunch::kScheduledPrefix)) == 0;
    if (scheduled && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    // The program itself waits for an update's installer and removes its package afterwards.
    CAutoUpdater::setWaiterProgram(QCoreApplication::applicationFilePath());
    StartupServices& services = startupServices();
    InstallUiStartupServices(services);
    // Subsystems register their start-up services here, after the windowed defaults.
    InstallRecordStoreStartupServices(services);
    InstallCloudStartupServices(services);
    // Runs record into the record store and the cloud account.
    static DatabaseRunRecorder runRecorder(AppRecorderLinks(theApp()));
    CVantrellFileEraserDlg::setRunRecorder(&runRecorder);
    CScheduleWipingWizard::setRunRecorder(&runRecorder);
    InstallCoreStartupServices(services);
    CScheduleWipingWizard::installStartupServices(services);
    LinkOpener::install();
    GeneralSettingsPage::install();
    InstallSettingsPages();
    // A traces run ends with the offer to schedule it while no traces task exists.
    ProcessCompletedPage::setOfferEnabled(true);
    return RunVantrellApplication();
}
