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
// Nothing here ever waits on a message box: what a window would say goes to the log.

#include <QString>
#include <QStringList>
#include <functional>

class CVantrellFileEraserApp;

class ScheduledLaunch
{
public:
    // Runs the unattended run dialog modally over the erase list of the application object.
    using DialogRunner = std::function<void(CVantrellFileEraserApp&)>;

    static constexpr const char* kScheduledPrefix = "$VTFST-";
    static constexpr const char* kTracesTaskName = "EraseTraces";
    // The helper mode of the file-manager actions: writes the list file from the paths that
    // follow and starts the program with "2".
    static constexpr const char* kWriteListOption = "--write-explorer-list";

    enum class ScheduledArgument
    {
        None,        // no argument of the scheduled form
        Filled,      // the erase list was filled (it may be empty)
        Refused,     // the task name is not a plain name: nothing may be erased
    };

    // Looks for the first "$VTFST-" argument and fills the erase list from it.
    static ScheduledArgument ParseScheduledCommandLine(CVantrellFileEraserApp& app,
                                                       const QStringList& args);
    // Appends the paths of the task file of name to the erase list; the number appended.
    static int ReadTaskFile(CVantrellFileEraserApp& app, const QString& name);
    // True when an argument begins with "2".
    static bool FindExplorerMenuArgument(const QStringList& args);
    // Appends the paths of the list file at path to the erase list; false when it cannot be
    // opened. Empty lines and relative paths are passed over.
    static bool ReadExplorerList(CVantrellFileEraserApp& app, const QString& path);
    // Appends one path read from a task or list file: a folder job when it is a folder or cannot
    // be read, else a file job (a symbolic link is a job for the link itself).
    static void AddListedPath(CVantrellFileEraserApp& app, const QString& path);

    // Start-up steps: false after an unattended run (start-up must end), true when the command
    // line holds no argument of their form.
    static bool RunScheduledErasure(CVantrellFileEraserApp& app, const QStringList& args,
                                    const DialogRunner& runDialog);
    static bool RunExplorerMenuErasure(CVantrellFileEraserApp& app, const QStringList& args,
                                       const DialogRunner& runDialog);

    // The helper mode: args are the arguments after the option. Relative paths are taken from
    // the current folder. Returns the process exit status; startProgram false writes the list
    // only (tests).
    static int WriteExplorerList(const QStringList& paths, bool startProgram = true);
};
