#pragma once
// What start-up needs from the subsystems above app/: each one registers its part here before
// the application object runs its construction steps and InitInstance. A service that nobody has
// registered is skipped (or, where start-up needs an answer, gives the answer that lets start-up
// go on), so the order of start-up stays in one place while the subsystems arrive one by one.

#include <QString>
#include <atomic>
#include <functional>

class CVantrellFileEraserApp;

// How the wait of an unattended start for another running copy ended.
enum class CopyWait
{
    Acquired,   // the other copy ended: this one holds the single-instance lock
    GaveUp,     // the user gave up waiting
    Stopped,    // a stop signal ended the wait as it ends a run
};

struct StartupServices
{
    using Step = std::function<void(CVantrellFileEraserApp&)>;

    // ---- construction -------------------------------------------------------------------------
    Step collectSystemInfo;        // computer, OS and adapter facts
    Step enumerateDrives;          // m_drives
    Step createUiResources;        // shared brushes and fonts (needs the GUI application)
    Step enumeratePhysicalDisks;   // m_disks

    // ---- start-up -----------------------------------------------------------------------------
    // An unattended start takes over what it is to erase before anything that may take time
    // (the database), so that a later start cannot overwrite it meanwhile.
    Step prepareUnattendedLaunch;
    // SIGTERM, SIGINT and SIGHUP stop a running erasure (with its clean-up), then end the program.
    Step installStopSignals;
    Step createUpdater;            // the updater of the windows (ui/AppServices.h)
    // Full-screen client size into m_llFullScreenWidth/Height.
    Step readScreenMetrics;
    // Horizontal dots per inch of the screen; -1 when there is no screen.
    std::function<int()> screenDpi;
    // The database settings page of the first run, run modally: 1 or 103 when the user confirmed
    // it, 2 when the user closed it (start-up then ends the program).
    std::function<int(CVantrellFileEraserApp&)> runDatabasePage;
    // Connects the record store; false when the server refused.
    std::function<bool(CVantrellFileEraserApp&, const QString& host, const QString& user,
                       const QString& password, unsigned port)> connectDatabase;
    // Creates (if needed) and selects the database with its tables; false on failure.
    std::function<bool(CVantrellFileEraserApp&, const QString& name)> createDatabase;
    // The record store could not be reached or opened at start-up: tells the user (and the log).
    Step databaseUnavailable;
    // After the single-instance lock and the log: writes the rows kept from earlier runs and
    // marks the runs that never ended.
    Step recoverRecords;
    // Signs in to the cloud account; the password arrives in its transmission form.
    std::function<void(CVantrellFileEraserApp&, const QString& apiUrl, const QString& userId,
                       const QString& scrambledPassword)> cloudLogin;
    // The same sign-in for a worker thread: touches nothing of the application, returns whether
    // the cloud took the account, and gives up soon after *stop becomes non-zero.
    std::function<bool(const QString& apiUrl, const QString& userId,
                       const QString& scrambledPassword, const std::atomic<int>* stop)> cloudSignIn;
    // A message of the system's own kind (no program window exists yet): the second copy.
    std::function<void(const QString& caption, const QString& text)> showSystemMessage;
    // An unattended start finds another copy of the program running (holder: who holds the
    // lock, see SingleInstance::holderDescription): waits until tryAcquire takes the
    // single-instance lock, or until the user gives up waiting or a stop signal ends the wait.
    std::function<CopyWait(CVantrellFileEraserApp&, const std::function<bool()>& tryAcquire,
                           const QString& holder)>
        waitForRunningCopy;
    Step buildTreeImageList;
    Step buildTraceCatalogue;
    Step logStartMessage;          // opens the log and writes the start entry
    // Removes the filler folders that interrupted free-space erasures left behind and restores
    // what they opened; runs after the single-instance check, so a running copy's fill is never
    // taken for a stale one.
    Step removeStaleFillers;
    // Launch modes: each returns false when it ran an erasure and the program must end.
    std::function<bool(CVantrellFileEraserApp&)> runScheduledErasure;
    std::function<bool(CVantrellFileEraserApp&)> runExplorerMenuErasure;
    // The main window, run modally; returns when the user closes it.
    Step runMainWindow;

    // ---- shutdown -----------------------------------------------------------------------------
    Step shutdown;                 // frees what the subsystems hung on the application object
};

// The one set of services of the process.
StartupServices& startupServices();
