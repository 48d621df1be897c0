// How start-up reaches the record store: the program holds the one store, made on the first
// connection attempt (every start path makes one before the main window opens).
#include "records/ErasureDatabase.h"

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "records/PrivateDatabaseServer.h"

#include <climits>

namespace {

// How long start-up waits for the private server it started.
constexpr int kPrivateServerStartMs = 30000;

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

std::shared_ptr<ErasureDatabase> ErasureDatabase::makeProgramStore(const QString& appFolder, LogHandler log)
{
    auto store = std::make_shared<ErasureDatabase>();
    // The store's journal: rows that waited for a server that was gone.
    store->setJournalPath(appFolder + QStringLiteral("RecordJournal"));
    store->setLogHandler(std::move(log));
    return store;
}

bool ErasureDatabase::connectAtStartup(const QString& host, const QString& user, const QString& password,
                                       unsigned port)
{
    const int p = port > unsigned(INT_MAX) ? -1 : static_cast<int>(port);
    if (Connect(host, user, password, p))
        return true;
    // The private server of scripts/run does not start with the machine: start it.
    const int code = lastQueryResult();
    const QString dir = PrivateDatabaseServer::folder();
    if ((code == 2002 || code == 2003) && PrivateDatabaseServer::isPrivateServer(host, port, dir)) {
        QString why;
        if (!PrivateDatabaseServer::start(dir, port, &why)) {
            startupProblem() = QStringLiteral("Record store: the private database server in %1 "
                                              "could not be started: %2").arg(dir, why);
            return false;
        }
        PrivateDatabaseServer::waitUntilListening(port, kPrivateServerStartMs);
        return Connect(host, user, password, p);
    }
    return false;
}

void ErasureDatabase::tellUnavailableAtStartup(const QString& dbName, const QString& dbHost, unsigned dbPort)
{
    // The journal keeps this session's rows for the database the settings name.
    setDatabaseName(dbName);
    const QString reason = GetErrorText();
    QString line = QStringLiteral("Record store: the database \"%1\" on %2:%3 could not be "
                                  "used at start-up: %4")
                       .arg(dbName, dbHost)
                       .arg(dbPort)
                       .arg(reason);
    if (!startupProblem().isEmpty())
        line = startupProblem() + QLatin1Char('\n') + line;
    startupProblem() = line;
    ShowMessage(QStringLiteral("Invalid Database Configuration"), reason,
                QStringLiteral("Database configuration is not valid. Erasure details will not "
                               "be saved in the database.\nErasure report will not be "
                               "generated."),
                MB_ICON_INFORMATION, MB_LAYOUT_OK);
}

void ErasureDatabase::recoverAtStartup(ErasureDatabase* store, const LogHandler& log,
                                       const QString& computerName, const QString& interruptedText)
{
    if (!startupProblem().isEmpty()) {
        for (const QString& line : startupProblem().split(QLatin1Char('\n')))
            if (log)
                log(line);
        startupProblem().clear();
    }
    if (!store || !store->isConnected())
        return;
    // Rows kept from runs whose server was gone first: they may end a run that would
    // otherwise look interrupted.
    store->replayJournal();
    store->markInterruptedRuns(computerName, interruptedText);
}
