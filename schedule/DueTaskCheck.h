#pragma once
// The due-task check that cron runs each minute ("vantrell --run-due-tasks"), and the log-on
// start of the autostart entry ("vantrell --run-logon-tasks").
//
// Each task whose next run time has come is started as "vantrell '$VTFST-<name>'"; the check
// waits for it and records its last run time and exit status in the task store. Only one check
// runs at a time (a lock next to the store): a check that finds another one still waiting for its
// tasks leaves at once, and what is due stays due for the next one.
//
// A start that was missed (the machine was off, or an earlier check ran long) is made at the
// next check: a once task within one day of its time (later it is dropped), a repeating task
// once, whatever number of its times passed; each is logged. When another copy of the program
// runs, the check waits for it up to kWaitLimitSeconds; past that the task stays due and the
// next check tries again.
//
// The outcome of every start goes to the task log (the store's folder name + ".log", next to it)
// and to stderr, in the language of the store's texts (m_texts).

#include "schedule/TaskScheduler.h"

#include <functional>

class DueTaskCheck
{
public:
    static constexpr int kWaitLimitSeconds = 600;
    static constexpr int kOnceGraceSeconds = 24 * 60 * 60;
    static constexpr int kLogonDelaySeconds = 30;

    // Starts a task and waits for its end; its exit status (negative when it could not be
    // started or crashed).
    using Launcher = std::function<int(const TaskRecord&)>;
    // Waits until no other copy of the program runs, up to the limit; false when it still runs.
    using CopyWaiter = std::function<bool(int limitSeconds)>;

    explicit DueTaskCheck(CVTask& store, Launcher launch = {}, CopyWaiter waitForCopy = {});

    // One check at the store's clock time; the number of tasks started, -1 when another check
    // holds the lock.
    int run();
    // The log-on start: every at-log-on task, after the delay (seconds).
    int runLogonTasks(int delaySeconds = kLogonDelaySeconds);

    // Default launcher: the task's program with its argument, without a shell.
    static int launchProgram(const TaskRecord& task);
    // Default waiter: the program's single-instance lock.
    static bool waitForRunningCopy(int limitSeconds);

    QString logPath() const;

private:
    int startTask(TaskRecord task, const QDateTime& checkTime);
    void log(const QString& name, const QString& text);

    CVTask& m_store;
    Launcher m_launch;
    CopyWaiter m_waitForCopy;
};
