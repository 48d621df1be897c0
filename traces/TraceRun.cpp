#include "traces/TraceRun.h"

#include "app/EraseJobList.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/EraseJobExpansion.h"
#include "platform/FileWalk.h"
#include "platform/RunningPrograms.h"

#include <map>

namespace {

const QLatin1String kMarker("#SYSEVENT");

bool isDirectory(const QString& hostPath)
{
    return platform::fs::lstatPath(hostPath).type == platform::fs::EntryType::Directory;
}

// A trace file that is not there is nothing to erase, not an erasure that failed.
bool isMissing(const QString& hostPath)
{
    return platform::fs::lstatPath(hostPath).type == platform::fs::EntryType::Missing;
}

// Queues every path of a trace refused with reason: nothing of it is walked or touched, and the
// run reports each one failed.
void queueRefused(CVantrellFileEraserApp& app, const QString& name, const TracePathList& host, int reason)
{
    EraseJobList& list = app.EraseList();
    for (const TracePath* p = host.head(); p; p = p->next) {
        const bool folder = p->filePath.endsWith(QLatin1String("/*"));
        AddEraseItem(app, name, 0, folder ? p->filePath.chopped(2) : p->filePath, 0,
                     folder ? EraseKindFolder : EraseKindFile);
        EraseItemNode* added = list.tail();
        // A place refused for its own sake keeps that reason.
        if (added && added->nRefusal == 0)
            added->nRefusal = reason;
    }
}

} // namespace

int ProgramRunningReason(const platform::InstallationView& view, const TraceRunningCheck& check)
{
    for (const QString& lock : check.lockPaths) {
        const auto host = view.hostPath(lock);
        if (host && platform::running::lockHeld(*host))
            return check.reasonId;
    }
    if (!check.processes.isEmpty()) {
        std::optional<uint32_t> owner;
        if (const auto home = view.hostPath(check.profileFolder))
            owner = platform::running::ownerOf(*home);
        for (const QString& name : check.processes)
            if (platform::running::processRunning(name, owner))
                return check.reasonId;
    }
    return 0;
}

std::shared_ptr<TracePathList> HostTracePaths(const platform::InstallationView& view,
                                              const TracePathList& paths, bool linuxDesktop,
                                              bool withRegistry)
{
    auto out = std::make_shared<TracePathList>();
    for (const TracePath* p = paths.head(); p; p = p->next) {
        if (p->rootKey != 0) {
            if (withRegistry && !linuxDesktop && !p->keyPath.isEmpty())
                out->append(QString(), p->rootKey, p->keyPath);
            continue;
        }
        if (p->filePath.isEmpty())
            continue;
        const QString& path = p->filePath;
        if (path.startsWith(QLatin1Char('/'))) {
            // Real paths come only from this desktop's system traces.
            if (!linuxDesktop)
                continue;
            if (path.endsWith(QLatin1String("/*")) || path.endsWith(kMarker))
                out->append(path, 0, QString());
            else if (isMissing(path))
                continue;
            else if (!isDirectory(path))
                out->append(path, 0, QString());
            else
                out->append(path + QLatin1String("/*"), 0, QString());
            continue;
        }
        if (path.endsWith(kMarker)) {
            const QString file = path.chopped(kMarker.size());
            const auto host = file.isEmpty() || linuxDesktop ? std::nullopt : view.hostPath(file);
            if (host && !isDirectory(*host))
                out->append(*host, 0, QString());
            continue;
        }
        const bool contents = path.endsWith(QLatin1String("\\*"));
        const auto host = view.hostPath(contents ? path.chopped(2) : path);
        if (!host || host->isEmpty() || *host == QLatin1String("/"))
            continue;
        if (contents || isDirectory(*host))
            out->append(*host + QLatin1String("/*"), 0, QString());
        else if (!isMissing(*host))
            out->append(*host, 0, QString());
    }
    return out;
}

int QueueCheckedTraces(CVantrellFileEraserApp& app, const TraceItemList& list,
                       const platform::InstallationView& view, bool linuxDesktop,
                       std::shared_ptr<platform::InstallationView> registryTarget)
{
    const bool withRegistry = registryTarget && !linuxDesktop;
    app.m_traceRegistryTarget = withRegistry ? std::move(registryTarget) : nullptr;
    int queued = 0;
    // Told once per program and profile, when the run is queued: the leaves of one member share
    // their check.
    std::map<const TraceRunningCheck*, int> runningReason;
    for (const TraceItem& node : list) {
        if (node.checkState != TraceChecked || !node.paths || node.paths->empty() || node.found == 0)
            continue;
        const auto host = HostTracePaths(view, *node.paths, linuxDesktop, withRegistry);
        if (host->empty())
            continue;
        // Only a program of this desktop can be running; a Windows installation on a mounted
        // volume is not running, and its lock files are left-overs.
        if (linuxDesktop && node.running) {
            auto it = runningReason.find(node.running.get());
            if (it == runningReason.end())
                it = runningReason.emplace(node.running.get(), ProgramRunningReason(view, *node.running)).first;
            if (it->second != 0) {
                queueRefused(app, node.name, *host, it->second);
                ++queued;
                continue;
            }
        }
        ExpandTracePaths(app, node.name, host->head(), node.id);
        ++queued;
    }
    return queued;
}
