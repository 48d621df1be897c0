#pragma once
// The erase job list of the application object: filled on the user-interface thread before a
// run, walked by the erasure worker in list order, emptied after the run.
//
// It keeps the head/tail/next shape that the worker walks:
//     for (EraseItemNode* p = list.head(); p; p = p->pNext) ...
// Nodes live in a std::deque, whose push_back never moves existing elements, so the pNext links
// and any pointer to a node stay valid until clear(). Freeing a list of a hundred thousand jobs
// is one deque destruction, never a recursive chain of owners.
//
// There is no lock: while a run is active the user interface refuses every command that would
// add to or empty the list, and a dialog that empties it after a run first waits for its worker.

#include "app/EraseItemNode.h"

#include <cstddef>
#include <deque>

class EraseJobList
{
public:
    EraseJobList() = default;
    EraseJobList(const EraseJobList&) = delete;
    EraseJobList& operator=(const EraseJobList&) = delete;

    // First job, null when the list is empty.
    EraseItemNode* head() { return m_nodes.empty() ? nullptr : &m_nodes.front(); }
    const EraseItemNode* head() const { return m_nodes.empty() ? nullptr : &m_nodes.front(); }
    // Last job, null when the list is empty.
    EraseItemNode* tail() { return m_nodes.empty() ? nullptr : &m_nodes.back(); }
    const EraseItemNode* tail() const { return m_nodes.empty() ? nullptr : &m_nodes.back(); }

    bool isEmpty() const { return m_nodes.empty(); }
    std::size_t count() const { return m_nodes.size(); }
    // Sum of nSize over all jobs. A file that a walked folder of the list holds is counted once,
    // by the folder's counting walk.
    int64_t totalSize() const;
    // Sum of nItemCount: the items the jobs stand for (a walked folder job counts what its
    // counting walk found; a file below it is not counted again).
    int64_t itemCount() const;

    // Appends a default node linked behind the current tail and returns it for the caller to fill.
    EraseItemNode& append();
    // Destroys every job with its texts; the next append starts a new list.
    void clear();
    // Keeps the first job of each kind, root and path and drops every later one, in list order:
    // one job per file in a run, however many producers listed it. The number dropped.
    std::size_t removeRepeatedJobs();

private:
    std::deque<EraseItemNode> m_nodes;
};
