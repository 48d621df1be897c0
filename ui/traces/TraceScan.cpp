/*
 * Loads the saved trace selection, picks its checked and partly checked found nodes and adds up
 * what their paths hold, by node id and in total. ScanTraceSelection walks the nodes and calls
 * MeasureTracePaths for those with paths.
 */
#include "ui/traces/TraceScan.h"

#include "engine/EraseJobExpansion.h"
#include "traces/TraceRun.h"

int64_t MeasureTracePaths(const platform::InstallationView& view, const TracePathList& paths, bool linuxDesktop)
{
    int64_t bytes = 0;
    for (const TracePath* p = paths.head(); p; p = p->next)
        if (p->rootKey != 0)
            bytes += 1;
    // The erase form of the paths: exactly what a run would erase.
    const auto host = HostTracePaths(view, paths, linuxDesktop);
    for (const TracePath* p = host->head(); p; p = p->next) {
        const QString& path = p->filePath;
        if (path.endsWith(QLatin1String("/*")))
            bytes += GetFolderSize(path.chopped(2), true);
        else if (!path.isEmpty())
            bytes += GetFolderSize(path, false);
    }
    return bytes;
}

TraceScanResult ScanTraceSelection(const TraceCatalogue& catalogue, const std::atomic<int>& stop,
                                   std::atomic<int64_t>* progress)
{
    TraceScanResult result;
    result.haveCatalogue = true;
    const QString settingPath = catalogue.options().settingPath;
    if (!settingPath.isEmpty())
        LoadTraceSettings(settingPath, catalogue.lists.TraceCatalogueList, result.settings);
    result.nodeCount = int64_t(result.settings.size());
    for (const TraceItem& n : result.settings)
        if (n.checkState == TraceChecked)
            result.anyChecked = true;
    // Partly checked nodes alone do not start the measure.
    if (!result.anyChecked)
        return result;
    int64_t done = 0;
    for (const TraceItem& n : result.settings) {
        if (n.found == 1 && (n.checkState == TraceChecked || n.checkState == TracePartlyChecked)) {
            result.selection.push_back(n);
            const int64_t bytes = n.paths ? MeasureTracePaths(catalogue.view(), *n.paths, catalogue.options().linuxDesktop)
                                          : 0;
            // Added and not assigned, so nodes that share an id are summed.
            result.sizeOfId[n.id] += bytes;
            result.total += bytes;
        }
        if (progress)
            progress->store(++done);
        // Tested between nodes: one being measured is finished first, and the sums so far are
        // kept.
        if (stop.load() != 0) {
            result.stopped = true;
            return result;
        }
    }
    return result;
}
