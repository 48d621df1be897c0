#include "app/StartupServices.h"
#include "app/SystemInfo.h"
#include "records/ErasureDatabase.h"
#include "ui/AppStartup.h"
#include "ui/LinkOpener.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    StartupServices& services = startupServices();
    InstallUiStartupServices(services);
    // Subsystems register their start-up services here, after the windowed defaults.
    ErasureDatabase::installStartupServices(services);
    InstallCoreStartupServices(services);
    LinkOpener::install();
    return RunVantrellApplication();
}
