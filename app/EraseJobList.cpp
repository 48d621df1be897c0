#include "app/EraseJobList.h"

#include "app/EraseJobTarget.h"
#include "app/VantrellFileEraserApp.h"

#include <QSet>

namespace {

// The folders of the list that its run walks and empties itself.
QSet<QString> walkedFolders(const std::deque<EraseItemNode>& nodes)
{
    QSet<QString> folders;
    for (const EraseItemNode& node : nodes)
        if (node.bWalked)
            folders.insert(node.strPath);
    return folders;
}

// A file job whose file lies below a walked folder of the same list: the walk meets the file too
// (the run erases it once), and its counting walk has counted it already.
bool countedByAWalk(const EraseItemNode& node, const QSet<QString>& walked)
{
    if (walked.isEmpty() || node.bWalked || node.nKind != EraseKindFile)
        return false;
    QString path = node.strPath;
    for (qsizetype slash = path.lastIndexOf(QLatin1Char('/')); slash > 0; slash = path.lastIndexOf(QLatin1Char('/'))) {
        path.truncate(slash);
        if (walked.contains(path))
            return true;
    }
    return false;
}

} // namespace

int64_t EraseJobList::totalSize() const
{
    const QSet<QString> walked = walkedFolders(m_nodes);
    int64_t total = 0;
    for (const EraseItemNode& node : m_nodes)
        if (!countedByAWalk(node, walked))
            total += node.nSize;
    return total;
}

int64_t EraseJobList::itemCount() const
{
    const QSet<QString> walked = walkedFolders(m_nodes);
    int64_t total = 0;
    for (const EraseItemNode& node : m_nodes)
        if (!countedByAWalk(node, walked))
            total += node.nItemCount;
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

std::size_t EraseJobList::removeRepeatedJobs()
{
    QSet<QString> seen;
    std::deque<EraseItemNode> kept;
    for (EraseItemNode& node : m_nodes) {
        const QString key = QString::number(node.nKind) + QLatin1Char(':') + QString::number(node.nRef)
                            + QLatin1Char(':') + node.strPath;
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.push_back(std::move(node));
    }
    const std::size_t dropped = m_nodes.size() - kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i)
        kept[i].pNext = i + 1 < kept.size() ? &kept[i + 1] : nullptr;
    m_nodes.swap(kept);
    return dropped;
}

// ---- the list's operations on the application object ---------------------------------------

EraseJobList& CVantrellFileEraserApp::EraseList()
{
    if (!m_pEraseList)
        m_pEraseList = std::make_shared<EraseJobList>();
    return *m_pEraseList;
}

EraseJobTarget CVantrellFileEraserApp::JobTarget()
{
    return EraseJobTarget{EraseList(), m_szItemPattern, m_traceRegistryTarget, m_nEraseSource,
                          CurrentMode};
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
}

void CVantrellFileEraserApp::FreeEraseItemList()
{
    if (m_pEraseList)
        m_pEraseList->clear();
    m_traceRegistryTarget.reset();
}
