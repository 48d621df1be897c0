#pragma once
// The measure of the saved trace selection: the selection reloaded from the "Setting" file, the
// copies of its checked and partly checked found nodes, and the bytes each of them would erase.
// It reads folders and may take long, so the traces page runs it on a thread of its own; it
// touches nothing but its own copies and reads the catalogue's view.

#include "traces/TraceCatalogueBuilder.h"

#include <atomic>
#include <map>
#include <memory>

struct TraceScanResult
{
    bool haveCatalogue = false;
    bool anyChecked = false;       // some node of the selection is checked
    bool stopped = false;          // the stop flag ended the measure early
    TraceItemList settings;        // the selection as saved
    TraceItemList selection;       // copies of the checked and partly checked found nodes
    std::map<int, int64_t> sizeOfId;
    int64_t total = 0;
    int64_t nodeCount = 0;
};

// The bytes one trace's paths hold: 1 per registry key or value, a "\*" folder's whole tree, a
// file's size. Paths are mapped through the view; a path that maps nowhere adds nothing.
int64_t MeasureTracePaths(const platform::InstallationView& view, const TracePathList& paths, bool linuxDesktop);

// The whole measure. progress (when given) counts nodes done.
TraceScanResult ScanTraceSelection(const TraceCatalogue& catalogue, const std::atomic<int>& stop,
                                   std::atomic<int64_t>* progress = nullptr);
