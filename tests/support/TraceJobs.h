#pragma once
// Trace runs made the way the traces page makes them: the catalogue of an installation view is
// built, the leaves a test chooses are checked (nothing else), and QueueCheckedTraces turns them
// into the application's erase jobs, which are taken out of the application again together with
// the run's settings (erase mode Traces).

#include "engine/ErasureWorker.h"
#include "platform/InstallationView.h"
#include "traces/TraceCatalogueBuilder.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class CVantrellFileEraserApp;

namespace testsupport {

// The application with no erase jobs, no ignore list and no stop raised, its source and mode set
// to a trace run: what the traces page leaves before it queues the checked leaves.
CVantrellFileEraserApp& appReadyForTraceRun();

// The result lines of a run: path -> status, reason.
struct TraceRunLog : QObject
{
    std::map<QString, std::pair<QString, QString>> lines;
};

// Runs the application's queued jobs as a trace run through the erasure worker (nothing recorded),
// every result line into log, and empties the job list.
void runQueuedTraceJobs(CVantrellFileEraserApp& app, TraceRunLog& log);

// The view of a scratch Linux desktop with one person, uid, whose home is home (below
// homeBase). The passwd file that names them and the folder of machine-wide programs (empty) are
// made below scratch.
std::shared_ptr<const platform::InstallationView> scratchLinuxDesktop(const QString& scratch, const QString& homeBase,
                                                                      const QString& home, uint32_t uid);

// Whether a leaf is checked; ancestors are the ids above it, nearest first (group, person,
// program ...).
using LeafChoice = std::function<bool(const TraceItem& leaf, const QList<int>& ancestors)>;

struct QueuedTraces
{
    QList<ErasureWorker::Job> jobs;
    ErasureWorker::Settings settings;
    int checkedLeaves = 0;
};

// Builds the catalogue of view with options, checks the found leaves that choose takes and queues
// them (registryTarget: the installation opened for writing its hives, as on the traces page).
QueuedTraces queueCheckedLeaves(const std::shared_ptr<const platform::InstallationView>& view,
                                const TraceCatalogueOptions& options, const LeafChoice& choose,
                                std::shared_ptr<platform::InstallationView> registryTarget = {});

} // namespace testsupport
