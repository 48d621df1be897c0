// How start-up reaches the record store: the application object holds the one store, made on
// the first connection attempt (every start path makes one before the main window opens).
#include "records/ErasureDatabase.h"

#include "app/MessageBox.h"
#include "app/StartupServices.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "records/PrivateDatabaseServer.h"

#include <climits>

namespace {

// How long start-up waits for the private server it started.
constexpr int kPrivateServerStartMs = 30000;

// The store's journal: rows that waited for a server that was gone.
QString journalFile(const CVantrellFileEraserApp& app)
{
    return app.m_strAppFolder + QStringLiteral("RecordJournal");
}

ErasureDatabase& storeOf(CVantrellFileEraserApp& app)
{
    if (!app.m_db) {
        app.m_db = std::make_shared<ErasureDatabase>();
        app.m_db->setJournalPath(journalFile(app));
        // What goes wrong with the store goes into the program's log (safe from any thread).
        app.m_db->setLogHandler([&app](const QString& text) { app.WriteLogEntry(text); });
    }
    return *app.m_db;
}

// Why the store could not be used at start-up; logged once the log is open.
QString& startupProblem()
{
    static QString text;
    return text;
}

} // namespace

void ErasureDatabase::setDatabaseName(const QString& name)
{
    std::lock_guard lock(m_mutex);
    if (isValidDatabaseName(name))
        m_strDatabase = name;
}

void ErasureDatabase::installStartupServices(StartupServices& services)
{
    services.connectDatabase = [](CVantrellFileEraserApp& app, const QString& host,
                                  const QString& user, const QString& password, unsigned port) {
        ErasureDatabase& store = storeOf(app);
        const int p = port > unsigned(INT_MAX) ? -1 : static_cast<int>(port);
        if (store.Connect(host, user, password, p))
            return true;
        // The private server of scripts/run does not start with the machine: start it.
        const int code = store.lastQueryResult();
        const QString dir = PrivateDatabaseServer::folder();
        if ((code == 2002 || code == 2003) && PrivateDatabaseServer::isPrivateServer(host, port, dir)) {
            QString why;
            if (!PrivateDatabaseServer::start(dir, port, &why)) {
                startupProblem() = QStringLiteral("Record store: the private database server in %1 "
                                                  "could not be started: %2").arg(dir, why);
                return false;
            }
            PrivateDatabaseServer::waitUntilListening(port, kPrivateServerStartMs);
            return store.Connect(host, user, password, p);
        }
        return false;
    };
    services.createDatabase = [](CVantrellFileEraserApp& app, const QString& name) {
        return storeOf(app).CreateDatabase(name);
    };
    services.databaseUnavailable = [](CVantrellFileEraserApp& app) {
        ErasureDatabase& store = storeOf(app);
        // The journal keeps this session's rows for the database the settings name.
        store.setDatabaseName(app.m_strDbName);
        const QString reason = store.GetErrorText();
        QString line = QStringLiteral("Record store: the database \"%1\" on %2:%3 could not be "
                                      "used at start-up: %4")
                           .arg(app.m_strDbName, app.m_strDbHost)
                           .arg(app.m_nDbPort)
                           .arg(reason);
        if (!startupProblem().isEmpty())
            line = startupProblem() + QLatin1Char('\n') + line;
        startupProblem() = line;
        ShowMessage(QStringLiteral("Invalid Database Configuration"), reason,
                    QStringLiteral("Database configuration is not valid. Erasure details will not "
                                   "be saved in the database.\nErasure report will not be "
                                   "generated."),
                    MB_ICON_INFORMATION, MB_LAYOUT_OK);
    };
    services.recoverRecords = [](CVantrellFileEraserApp& app) {
        if (!startupProblem().isEmpty()) {
            for (const QString& line : startupProblem().split(QLatin1Char('\n')))
                app.WriteLogEntry(line);
            startupProblem().clear();
        }
        if (!app.m_db || !app.m_db->isConnected())
            return;
        // Rows kept from runs whose server was gone first: they may end a run that would
        // otherwise look interrupted.
        app.m_db->replayJournal();
        app.m_db->markInterruptedRuns(app.m_strComputerName,
                                      StringTable::instance().text(app.m_nLanguage, ids::kInterrupted));
    };
}
