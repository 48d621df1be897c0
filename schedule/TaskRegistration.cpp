#include "schedule/TaskRegistration.h"

#include "schedule/TaskFiles.h"
#include "schedule/TaskScheduler.h"

#include <QDir>

bool ScheduleErasureTask(const QString& appFolder, const QStringList& selectedPaths,
                         CVTaskBase& task, const QString& name,
                         const QString& exePath, const QString& arguments, int frequencyIndex,
                         int writeTaskFile, uint16_t interval, int weekday, const QDateTime& start,
                         bool editingTask)
{
    if (!TaskFiles::IsValidTaskName(name))
        return false;
    // The traces task's name started with a task file would still run the traces: refused.
    if (writeTaskFile != 0 && name == QLatin1String(TaskFiles::kTracesTaskName))
        return false;
    QString author = qEnvironmentVariable("USER");
    if (author.isEmpty())
        author = qEnvironmentVariable("LOGNAME");
    task.m_strAuthor = author;
    task.m_strExePath = exePath;
    task.m_strArguments = arguments;
    task.m_wInterval = interval;
    task.m_nWeekday = weekday;
    task.m_stStart = start;
    if (frequencyIndex >= 0 && frequencyIndex <= 4)
        task.m_nFrequency = frequencyIndex + 1;
    if (writeTaskFile == 0)
        return task.CreateTask(name);

    const QString path = TaskFiles::TaskFilePath(appFolder, name);
    // An existing task registered again from the settings keeps its list.
    if (editingTask)
        return task.CreateTask(name);
    if (!task.CreateTask(name))
        return false;
    // A task whose list could not be written would run with nothing to erase and report success:
    // it is not left registered.
    if (!TaskFiles::WriteTaskFile(path, selectedPaths)) {
        task.DeleteTask(name);
        return false;
    }
    return true;
}
