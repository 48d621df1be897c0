/*
 * Starts the tasks of a store one after another and records how each ended. run() selects by next
 * run time under a lock file, runLogonTasks() selects by frequency alone, and both hand each task
 * to startTask(), which waits for other copies, launches and writes the result back. The launcher
 * and the waiter are replaceable functions, and check times come from the store's clock. The store
 * is held by reference and must outlive the object.
 */
#include "schedule/DueTaskCheck.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "platform/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <cstdio>

DueTaskCheck::DueTaskCheck(CVTask& store, Launcher launch, CopyWaiter waitForCopy)
    : m_store(store),
      m_launch(launch ? std::move(launch) : Launcher(&DueTaskCheck::launchProgram)),
      m_waitForCopy(waitForCopy ? std::move(waitForCopy) : CopyWaiter(&DueTaskCheck::waitForRunningCopy))
{
}

QString DueTaskCheck::logPath() const
{
    // Next to the store, not in it: every file in the store is a task's name.
    return m_store.places().storeFolder + QStringLiteral(".log");
}

void DueTaskCheck::log(const QString& name, const QString& text)
{
    const QString line = FormatTaskDateTime(m_store.now()) + QLatin1Char(' ') + name
                         + QStringLiteral(": ") + text;
    std::fprintf(stderr, "%s\n", qUtf8Printable(line));
    std::fflush(stderr);
    QFile file(logPath());
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        file.write(line.toUtf8() + '\n');
    }
}

int DueTaskCheck::launchProgram(const TaskRecord& task)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    // The arguments string is passed as one argument and is not split at spaces. The result is -1
    // when there is no start within 30 seconds, -2 after a crash, else the exit code.
    p.start(task.program, QStringList{task.arguments});
    if (!p.waitForStarted(30000))
        return -1;
    // A run takes as long as its data: no limit.
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

bool DueTaskCheck::waitForRunningCopy(int limitSeconds)
{
    platform::SingleInstance copy;
    // Tries before it looks at the limit, so a limit of 0 still makes one attempt and 600 allows
    // 600 sleeps of a second.
    for (int waited = 0;; ++waited) {
        if (copy.tryAcquire()) {
            // Free for the task, which takes the lock itself.
            copy.release();
            return true;
        }
        if (waited >= limitSeconds)
            return false;
        QThread::sleep(1);
    }
}

int DueTaskCheck::startTask(TaskRecord task, const QDateTime& checkTime)
{
    // Without a valid next run time there is no lateness. A delay of up to 119 seconds is not
    // logged as a missed start.
    const qint64 late = task.nextRun.isValid() ? task.nextRun.secsTo(checkTime) : 0;
    if (late >= 120)
        log(task.name, m_store.m_texts.text(ids::kTaskMissedStart).arg(FormatTaskDateTime(task.nextRun)));
    // Waits before the store is touched, so a task given up here keeps its next run time.
    if (!m_waitForCopy(kWaitLimitSeconds)) {
        log(task.name, m_store.m_texts.text(ids::kTaskCopyStillRunning).arg(kWaitLimitSeconds / 60));
        return 0;
    }
    task.state = 4;
    m_store.writeTask(task);
    log(task.name, m_store.m_texts.text(ids::kTaskStarted));
    const int result = m_launch(task);
    // Written back over what the store holds now, so that a change made meanwhile (the task
    // deleted, or registered again) is not undone.
    TaskRecord current;
    if (m_store.readTask(task.name, current) && current.registered == task.registered) {
        current.state = 3;
        current.lastRun = checkTime;
        current.lastResult = result;
        // Frequencies 1 and 5 get no next time. For the others the search starts from the check,
        // not the end of the run: a check at 10:00:00 looks from 10:00:01, so a time that passes
        // during a long run is still found.
        current.nextRun = current.frequency == 1 || current.frequency == 5
                              ? QDateTime()
                              : CVTask::nextOccurrence(current, checkTime.addSecs(1));
        m_store.writeTask(current);
    }
    log(task.name, m_store.m_texts.text(ids::kTaskEnded).arg(result));
    return 1;
}

int DueTaskCheck::run()
{
    QDir().mkpath(m_store.places().storeFolder);
    QLockFile lock(m_store.places().storeFolder + QStringLiteral(".lock"));
    // Held as long as its process lives, however long its tasks run.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return -1;
    // Read once, so all tasks are judged by the same moment; one that falls due while another runs
    // is left to a later check.
    const QDateTime checkTime = m_store.now();
    int started = 0;
    for (TaskRecord task : m_store.tasks()) {
        if (task.frequency < 1 || task.frequency > 4 || task.state == 1 || !task.nextRun.isValid()
            || task.nextRun > checkTime)
            continue;
        // Exactly 86400 seconds late still starts; one second more drops the start. Clearing
        // nextRun keeps the task in the store but stops later checks from picking it.
        if (task.frequency == 1 && task.nextRun.secsTo(checkTime) > kOnceGraceSeconds) {
            log(task.name, m_store.m_texts.text(ids::kTaskMissedDropped).arg(FormatTaskDateTime(task.nextRun)));
            task.nextRun = QDateTime();
            m_store.writeTask(task);
            continue;
        }
        started += startTask(task, checkTime);
    }
    return started;
}

int DueTaskCheck::runLogonTasks(int delaySeconds)
{
    if (delaySeconds > 0)
        QThread::sleep(static_cast<unsigned long>(delaySeconds));
    int started = 0;
    // Read after the delay, so the recorded last run time does not include the wait as a head
    // start.
    const QDateTime time = m_store.now();
    for (const TaskRecord& task : m_store.tasks())
        if (task.frequency == 5 && task.state != 1)
            started += startTask(task, time);
    return started;
}
