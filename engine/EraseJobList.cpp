#include "engine/EraseJobList.h"

#include "app/VantrellFileEraserApp.h"
#include "engine/ProtectedPaths.h"
#include "platform/FileWalk.h"

int64_t EraseJobList::totalSize() const
{
    int64_t total = 0;
    for (const EraseItemNode& node : m_nodes)
        total += node.nSize;
    return total;
}

EraseItemNode& EraseJobList::append()
{
    EraseItemNode* previous = tail();
    EraseItemNode& node = m_nodes.emplace_back();
    if (previous)
        previous->pNext = &node;
    return node;
}

void EraseJobList::clear()
{
    // Swap out first so that the list is already empty while the old nodes are destroyed.
    std::deque<EraseItemNode> old;
    old.swap(m_nodes);
}

// ---- the list's operations on the application object ---------------------------------------

EraseJobList& CVantrellFileEraserApp::EraseList()
{
    if (!m_pEraseList)
        m_pEraseList = std::make_shared<EraseJobList>();
    return *m_pEraseList;
}

void CVantrellFileEraserApp::AddEraseItem(const QString& caption, int32_t ref, const QString& path,
                                          int64_t size, EraseItemKind kind)
{
    QString jobPath = path;
    int refusal = 0;
    if (kind == EraseKindFile || kind == EraseKindFolder) {
        // What the path names is decided here, once, from the text as given: a text that ends in
        // "/" after a link names the link's target, and the job then carries the target's own
        // path, so that no later step reaches the target through the text again.
        const platform::fs::ChosenEntry chosen = platform::fs::chooseEntry(path);
        if (chosen.type != platform::fs::EntryType::Missing)
            jobPath = chosen.path;
        // The last line of defence for every producer (pages, task files, the file-manager list,
        // a trace from another program's settings): "/", a mount root, a home folder itself and
        // the system folders never become a job to erase. Such a job is queued refused, so that
        // the run reports it with its reason instead of passing over it in silence.
        const ProtectedPaths rules = ProtectedPaths::current();
        if (rules.isNeverAJob(jobPath)) {
            refusal = rules.refusalReason(jobPath, kind, m_nEraseSource);
            if (refusal == 0)
                refusal = ProtectedPaths::ReasonProfile;
        } else if (chosen.throughLink && kind == EraseKindFolder && rules.isClosedTree(jobPath)) {
            // Reached through a link, a system folder is judged as if it had been named.
            refusal = ProtectedPaths::ReasonSystem;
        }
    }
    EraseItemNode& node = EraseList().append();
    node.nRef = ref;
    node.nKind = kind;
    node.strCaption = caption;
    node.strPath = jobPath;
    node.nRefusal = refusal;
    node.nSize = size;
    node.nAlgorithm = m_nAlgorithm;
    node.nVerification = m_nVerification;
}

void CVantrellFileEraserApp::AddDiskEraseItem(const QString& caption, int32_t ref, int64_t size,
                                              EraseItemKind kind, uint8_t diskByte)
{
    EraseItemNode& node = EraseList().append();
    node.nRef = ref;
    node.nKind = kind;
    node.strCaption = caption;
    node.nSize = size;
    node.byDisk = diskByte;
    node.nAlgorithm = m_nAlgorithm;
    node.nVerification = m_nVerification;
}

void CVantrellFileEraserApp::FreeEraseItemList()
{
    if (m_pEraseList)
        m_pEraseList->clear();
}
