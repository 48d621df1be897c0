#pragma once
// The two unattended launch forms of the command line and how they fill the erase list:
//  - "$VTFST-" + task name: a scheduled task. "$VTFST-EraseTraces" runs the saved trace
//    selection; any other name runs the files-and-folders task of that name from its task file;
//  - an argument whose first character is "2": the file-manager action, whose chosen paths wait
//    in the list file "Vantrell_Ext.txt".
// Every argument is examined, the program's own path included; a scheduled argument wins.
// Either form runs the unattended run dialog (which the user interface hands in) and then
// start-up ends: no main window is shown.
//
// Nothing chosen is dropped silently. The list file is taken over at once (PendingList), so a
// later file-manager action cannot overwrite it; it stays until its run has ended, and a run
// that was killed leaves it for the next start, which erases what is left of it. What could not
// be used (a list that cannot be read, a line that is no path, a path that now names something
// else than what was chosen) is logged, written to stderr and shown at the end, and the exit
// status of the process says how the run ended (ExitCode).
//
// The log never receives the content of a list or task file that is not a usable path: refused
// lines are named by their number.
//
// A list or task file of more lines than PendingList::StreamedFrom() is never held: it is queued
// as one list job (app/ListJobSource.h) with the numbers of a counting read, and its run reads
// it as it goes, with the same checks for each line. What that run meets (refused lines, paths
// still there afterwards) decides the exit status and the notes as it does for a list held whole.

#include "app/EraseJobTarget.h"
#include "app/EraseMode.h"
#include "app/StringTable.h"
#include "schedule/TaskFiles.h"

#include <QString>
#include <QStringList>
#include <functional>

struct AppSettings;
class PendingList;
struct SystemFacts;

class ScheduledLaunch
{
public:
    // How the run of the dialog ended, as its run controller tells it.
    struct RunEnd
    {
        bool stopped = false;   // a stop was asked for before the run ended
        int failed = 0;         // items the run counted as not erased
    };
    // Runs the unattended run dialog modally over the erase list and returns how its run ended.
    using DialogRunner = std::function<RunEnd()>;

    // What a launch works on: the erase list with the run state that goes with it (which the run
    // dialog reads), the settings, the facts of this system and the log. The user interface
    // hands in those of the application object, which owns them.
    struct Context
    {
        // The erase list with the rules its jobs take now: the source and mode below, the
        // settings' algorithm and verification (read anew at each call).
        std::function<EraseJobTarget()> jobs;
        int& eraseSource;              // where the list comes from (EraseSource)
        EraseMode& mode;               // what the run erases
        bool& unattended;              // set: no modal box waits on anybody
        int& exitCode;                 // the exit status of the process (ExitCode)
        const AppSettings& settings;   // the logging switch, the trace installation
        const SystemFacts& facts;      // the program's title and data folder
        // Writes one entry to the log (when it is open and logging is on).
        std::function<void(const QString&)> log;
        // Makes the log sink of a run, called on this thread as the run starts: the sink takes
        // the log's settings then and is written from the run's thread (unset: nothing logged
        // from there).
        std::function<std::function<void(const QString&)>()> runLog;
        // Reads the settings anew (into settings).
        std::function<void()> reloadSettings;
        // Opens the log with its start entry, unless it is open already.
        std::function<void()> startLog;
    };

    static constexpr const char* kScheduledPrefix = "$VTFST-";
    static constexpr const char* kTracesTaskName = TaskFiles::kTracesTaskName;
    // The helper mode of the file-manager actions: writes the list file from the paths that
    // follow and starts the program with "2".
    static constexpr const char* kWriteListOption = "--write-explorer-list";

    // Exit status of an unattended start.
    enum ExitCode : int {
        ExitAllErased = 0,     // every chosen item was erased (a traces task that finds none of
                               // its checked traces there: "Nothing was found to erase")
        ExitSomeFailed = 1,    // the run ended, and at least one item was not erased
        ExitStopped = 2,       // the run was stopped before its end
        ExitNotStarted = 3,    // nothing was run: no list, an unreadable or empty list, a refused
                               // task name, missing settings, a wait that was cancelled
    };

    enum class ScheduledArgument
    {
        None,        // no argument of the scheduled form
        Filled,      // the erase list was filled (it may be empty)
        Refused,     // the task name is not a plain name: nothing may be erased
    };

    // Looks for the first "$VTFST-" argument and fills the erase list from it.
    static ScheduledArgument ParseScheduledCommandLine(const Context& ctx, const QStringList& args);
    // Appends the paths of the task file of name (in the program's data folder appFolder) to
    // jobs; the number appended, -1 when the task file cannot be read.
    static int ReadTaskFile(const EraseJobTarget& jobs, const QString& appFolder, const QString& name);
    // True when an argument begins with "2".
    static bool FindExplorerMenuArgument(const QStringList& args);
    // Appends one path read from a task or list file: a folder job when it is a folder, else a
    // file job (a symbolic link is a job for the link itself; a path that names nothing is a file
    // job, which fails and is counted as such).
    static void AddListedPath(const EraseJobTarget& jobs, const QString& path);

    // Takes over the list file of a file-manager start before anything else (the wait for
    // another copy included); the number of paths it holds. Without a list file, the lists of
    // runs that were killed (below the program's data folder appFolder) are taken instead.
    // Called again, it returns what it took first.
    static int PrepareExplorerLaunch(const QString& appFolder, const QStringList& args);
    // Queues the checked traces of the saved trace selection into ctx.jobs() (the trace
    // catalogue sets it at start-up); without one the traces task runs an empty list.
    using TraceSelectionQueuer = std::function<int(const Context& ctx)>;
    static void SetTraceSelectionQueuer(TraceSelectionQueuer queuer);
    // The language of what the launch logs, prints and shows (the system's until start-up sets
    // it).
    static void SetTexts(const LanguageTexts& texts);
    // True when a window can show a message to the user (a desktop start, not offscreen).
    static void SetCanShowMessages(bool can);
    // Something to tell in the log and at the end of the run (text of the user's language).
    static void AddNote(const QString& text);

    // Start-up steps: false after an unattended run (start-up must end), true when the command
    // line holds no argument of their form. ctx.exitCode is set to an ExitCode.
    static bool RunScheduledErasure(const Context& ctx, const QStringList& args,
                                    const DialogRunner& runDialog);
    static bool RunExplorerMenuErasure(const Context& ctx, const QStringList& args,
                                       const DialogRunner& runDialog);
    // Interactive start: lists of runs that were killed are offered (erase the rest now, forget
    // them, or ask again at the next start). True: start-up goes on to the main window.
    static bool OfferInterruptedLists(const Context& ctx, const DialogRunner& runDialog);

    // The helper mode: args are the arguments after the option. Relative paths are taken from
    // the current folder. Returns the process exit status; startProgram false writes the list
    // only (tests).
    static int WriteExplorerList(const QStringList& paths, bool startProgram = true);

    // The question asked once before the helper mode writes its list, with the paths it would
    // write; false: nothing is written and nothing runs. Without one the list is written at once.
    using ListConfirmer = std::function<bool(const QStringList& paths)>;
    static void SetListConfirmer(ListConfirmer confirmer);

    // Forgets what PrepareExplorerLaunch took and the notes (tests run several launches in one
    // process).
    static void ResetForTests();
};
