#include "app/StartupServices.h"
#include "app/SystemInfo.h"
#include "records/CloudService.h"
#include "records/DatabaseRunRecorder.h"
#include "records/ErasureDatabase.h"
#include "ui/AppStartup.h"
#include "ui/LinkOpener.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/ScheduleWipingWizard.h"
#include "ui/settings/GeneralSettingsPage.h"
#include "schedule/ScheduledLaunch.h"

#include <cstring>

#include <QApplication>

int main(int argc, char** argv)
{
    // The file-manager actions' helper mode: write the chosen paths, start the unattended run.
    if (argc > 1 && std::strcmp(argv[1], ScheduledLaunch::kWriteListOption) == 0) {
        QCoreApplication core(argc, argv);
        return ScheduledLaunch::WriteExplorerList(QCoreApplication::arguments().mid(2));
    }
    QApplication qapp(argc, argv);
    StartupServices& services = startupServices();
    InstallUiStartupServices(services);
    // Subsystems register their start-up services here, after the windowed defaults.
    ErasureDatabase::installStartupServices(services);
    CloudService::installStartupServices(services);
    // Runs record into the record store and the cloud account.
    static DatabaseRunRecorder runRecorder;
    CVantrellFileEraserDlg::setRunRecorder(&runRecorder);
    CScheduleWipingWizard::setRunRecorder(&runRecorder);
    InstallCoreStartupServices(services);
    CScheduleWipingWizard::installStartupServices(services);
    LinkOpener::install();
    GeneralSettingsPage::install();
    return RunVantrellApplication();
}
