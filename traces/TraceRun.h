#pragma once
// From checked catalogue nodes to erase jobs. The catalogue names Windows paths of its
// installation view (and, for the system traces of this desktop, real paths); the erasure engine
// takes real paths of this machine. Every path is mapped through the view, and a path that maps
// to no place inside the installation is left out: a trace run erases what the checked leaves
// name and nothing else.
//  - "\*" at the end: the folder's contents; a path that names a folder without it: the same;
//  - "#SYSEVENT": on this desktop the journal (the engine clears it); on a Windows installation
//    the Application log's file of that installation, never the logs of this machine;
//  - registry paths: on a Windows installation given as the registry target, jobs on that
//    installation's hives; otherwise left out (the program's registry emulation is not the
//    registry of the installation they were read from, and this desktop has none);
//  - a trace whose program is running on this desktop (its lock held, or its process running) is
//    queued refused: each of its paths is reported failed with the reason, nothing is erased.

#include "platform/InstallationView.h"
#include "traces/TraceModel.h"

#include <QStringList>
#include <vector>

struct EraseJobTarget;

// The erase form of one trace's paths.
std::shared_ptr<TracePathList> HostTracePaths(const platform::InstallationView& view,
                                              const TracePathList& paths, bool linuxDesktop,
                                              bool withRegistry = false);

// The reason id when the program the check belongs to is running now, else 0.
int ProgramRunningReason(const platform::InstallationView& view, const TraceRunningCheck& check);

// Queues the jobs of every checked node that has paths into jobs, in list order; the number of
// nodes queued. registryTarget: the same Windows installation, opened for writing its hives; its
// registry paths are queued only when it is given (the run then writes those hives), and it
// becomes jobs.registryTarget (null otherwise).
int QueueCheckedTraces(const EraseJobTarget& jobs, const TraceItemList& list,
                       const platform::InstallationView& view, bool linuxDesktop,
                       std::shared_ptr<platform::InstallationView> registryTarget = {});

// What a run of the checked nodes of list takes, for the confirmation the user answers first.
struct TraceRunSummary
{
    struct Group
    {
        QString program;      // the program (or the category of the system traces)
        QString person;       // the person whose profile it is; empty for the system traces
        QStringList leaves;   // the checked leaves, in list order
    };
    std::vector<Group> groups;
    // Stores of the user's own data among them.
    bool savedPasswords = false;
    bool bookmarks = false;
    bool browserSettings = false;
    // Firefox's history leaves take places.sqlite, which also holds its bookmarks.
    bool firefoxPlaces = false;
    // The people whose homes the run reaches: "name (home)".
    QStringList homes;
};

// The summary of the nodes QueueCheckedTraces would queue from list.
TraceRunSummary DescribeCheckedTraces(const TraceItemList& list, const platform::InstallationView& view,
                                      bool linuxDesktop);
