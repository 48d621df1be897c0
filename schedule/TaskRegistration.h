#pragma once
// Registering a scheduled erasure: the definition filled from the schedule pane's choices, the
// task registered, and for a files-and-folders task the task file written from the selected
// paths. The traces task ("EraseTraces") has no task file: it runs the saved trace selection.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

class CVTaskBase;

// frequencyIndex 0 once, 1 daily, 2 weekly, 3 monthly, 4 at log on; interval in days or weeks;
// weekday 0 Sunday ... 6 Saturday. True when the task was registered and, for a files-and-folders
// task, its task file written (a task that would start with an empty list is not registered).
// The task file of a files-and-folders task goes to appFolder and lists selectedPaths.
// editingTask: an existing task registered again keeps its task file. A files-and-folders task
// named "EraseTraces" is refused (false, nothing registered or written).
bool ScheduleErasureTask(const QString& appFolder, const QStringList& selectedPaths,
                         CVTaskBase& task, const QString& name,
                         const QString& exePath, const QString& arguments, int frequencyIndex,
                         int writeTaskFile, uint16_t interval, int weekday, const QDateTime& start,
                         bool editingTask = false);
