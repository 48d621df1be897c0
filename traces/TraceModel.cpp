/*
 * Builds path lists whose nodes are chained through next, and copies trace nodes between lists.
 */
#include "traces/TraceModel.h"

TracePathList::TracePathList(const TracePathList& other)
{
    // Appending anew chains the copy's own nodes; copying the deque would leave next pointing into
    // other.
    for (const TracePath& p : other.m_nodes)
        append(p.filePath, p.rootKey, p.keyPath);
}

void TracePathList::append(const QString& filePath, uint32_t rootKey, const QString& keyPath)
{
    TracePath* tail = m_nodes.empty() ? nullptr : &m_nodes.back();
    m_nodes.push_back(TracePath{filePath, rootKey, keyPath, nullptr});
    if (tail)
        tail->next = &m_nodes.back();
}

void CopyTraceItems(const TraceItemList& from, TraceItemList& to, int checkState)
{
    for (const TraceItem& item : from) {
        to.push_back(item);
        if (checkState >= 0)
            to.back().checkState = checkState;
    }
}
