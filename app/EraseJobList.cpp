#include "app/EraseJobList.h"

#include "app/VantrellFileEraserApp.h"

#include <QSet>

int64_t EraseJobList::totalSize() const
{
    int64_t total = 0;
    for (const EraseItemNode& node : m_nodes)
        total += node.nSize;
    return total;
}

int64_t EraseJobList::itemCount() const
{
    int64_t total = 0;
    for (const EraseItemNode& node : m_nodes)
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
    m_traceRegistryTarget.reset();
}
