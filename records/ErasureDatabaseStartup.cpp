// How start-up reaches the record store: the application object holds the one store, made on
// the first connection attempt (every start path makes one before the main window opens).
#include "records/ErasureDatabase.h"

#include "app/StartupServices.h"
#include "app/VantrellFileEraserApp.h"

#include <climits>

namespace {

ErasureDatabase& storeOf(CVantrellFileEraserApp& app)
{
    if (!app.m_db)
        app.m_db = std::make_shared<ErasureDatabase>();
    return *app.m_db;
}

} // namespace

void ErasureDatabase::installStartupServices(StartupServices& services)
{
    services.connectDatabase = [](CVantrellFileEraserApp& app, const QString& host,
                                  const QString& user, const QString& password, unsigned port) {
        return storeOf(app).Connect(host, user, password,
                                    port > unsigned(INT_MAX) ? -1 : static_cast<int>(port));
    };
    services.createDatabase = [](CVantrellFileEraserApp& app, const QString& name) {
        return storeOf(app).CreateDatabase(name);
    };
}
