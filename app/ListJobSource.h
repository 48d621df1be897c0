#pragma once
// The jobs of a long list file (a task's or the file manager's list of chosen paths), read as the
// run goes. The erase list holds one list job (EraseItemNode::pListSource) in place of a job per
// line: its nSize and nItemCount are the numbers of a counting pass over the list, and the run
// asks the source for the next few jobs whenever it has worked through the ones before. Nothing
// per line stays in memory: a million lines cost what a few hundred do.
//
// The source is made on the user-interface thread and then used by the run's thread alone; what
// it found out (lines refused, paths still there) is read once the run has ended.

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct EraseItemNode;

class ListJobSource
{
public:
    virtual ~ListJobSource() = default;
    // Appends the jobs of the next lines (at most max) to jobs, each made from model (the list
    // job: its kind, caption, algorithm and verification); false when the list has no line left.
    virtual bool next(std::vector<EraseItemNode>& jobs, std::size_t max, const EraseItemNode& model) = 0;
    // The run has worked through the jobs next() handed out last (their files erased or failed).
    virtual void batchDone() = 0;
    // The items an unattended run counts before it starts: a file per line, the files below a
    // folder's line. Stops early, with what it has counted, once stop is set.
    virtual int64_t countItems(const std::atomic<int>& stop) = 0;
    // True when another line of the list names path too: the run remembers such a file once it
    // has erased it, so that the next line naming it finds it erased instead of missing.
    virtual bool namedAgain(const QString& path) const = 0;
};
