/*
 * Fills the hooks of StartupServices with functions that pass each start-up step on to the record
 * store, the trace catalogue or the cloud account. The store steps share one ErasureDatabase, kept
 * in appServices().db and made by the first step that calls storeOf. Installing does none of this
 * work itself; a step runs when its hook is called.
 */
#include "ui/SubsystemStartup.h"

#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "records/CloudService.h"
#include "records/ErasureDatabase.h"
#include "traces/TraceCatalogueService.h"
#include "ui/AppServices.h"

namespace {

// The log callback keeps a reference to app, so app must outlive the store. The folder of app
// matters only at the call that makes the store.
ErasureDatabase& storeOf(CVantrellFileEraserApp& app)
{
    // What goes wrong with the store goes into the program's log (safe from any thread).
    if (!appServices().db)
        appServices().db = ErasureDatabase::makeProgramStore(app.m_strAppFolder,
                                                     [&app](const QString& text) { app.WriteLogEntry(text); });
    return *appServices().db;
}

} // namespace

void InstallRecordStoreStartupServices(StartupServices& services)
{
    services.connectDatabase = [](CVantrellFileEraserApp& app, const QString& host,
                                  const QString& user, const QString& password, unsigned port) {
        return storeOf(app).connectAtStartup(host, user, password, port);
    };
    services.createDatabase = [](CVantrellFileEraserApp& app, const QString& name) {
        return storeOf(app).CreateDatabase(name);
    };
    services.databaseUnavailable = [](CVantrellFileEraserApp& app) {
        storeOf(app).tellUnavailableAtStartup(app.m_strDbName, app.m_strDbHost, app.m_nDbPort);
    };
    services.recoverRecords = [](CVantrellFileEraserApp& app) {
        // Takes the store as it stands instead of making one, so the pointer is null if no earlier
        // step has created it.
        ErasureDatabase::recoverAtStartup(
            appServices().db.get(), [&app](const QString& line) { app.WriteLogEntry(line); }, app.m_strComputerName,
            StringTable::instance().text(app.m_nLanguage, ids::kInterrupted));
    };
}

void InstallTraceStartupServices(StartupServices& services)
{
    services.buildTraceCatalogue = [](CVantrellFileEraserApp& app) { StartTraceCatalogueBuild(app, app); };
}

void InstallCloudStartupServices(StartupServices& services)
{
    services.cloudLogin = [](CVantrellFileEraserApp& app, const QString& apiUrl,
                             const QString& userId, const QString& scrambledPassword) {
        // Any reply other than exactly "Success" sets the flag to false, even if it was true
        // before.
        app.m_bCloudSession = CloudLogin(apiUrl, userId, scrambledPassword) == QLatin1String("Success");
    };
    services.cloudSignIn = CloudSignIn;
}
