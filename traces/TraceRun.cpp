#include "traces/TraceRun.h"

#include "app/VantrellFileEraserApp.h"
#include "engine/EraseJobExpansion.h"
#include "platform/FileWalk.h"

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

} // namespace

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
    for (const TraceItem& node : list) {
        if (node.checkState != TraceChecked || !node.paths || node.paths->empty() || node.found == 0)
            continue;
        const auto host = HostTracePaths(view, *node.paths, linuxDesktop, withRegistry);
        if (host->empty())
            continue;
        ExpandTracePaths(app, node.name, host->head(), node.id);
        ++queued;
    }
    return queued;
}
