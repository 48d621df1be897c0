#include "engine/FileSearch.h"

#include "app/EraseItemNode.h"
#include "engine/ProtectedPaths.h"
#include "platform/FileWalk.h"

#include <QStringList>

bool FileSearch::MatchesPattern(const QString& name, const QString& pattern)
{
    const QString lowerName = name.toLower();
    const QString lowerPattern = pattern.toLower();
    if (lowerName.contains(lowerPattern))
        return true;
    if (!lowerPattern.contains(QLatin1Char('*')))
        return false;
    const QStringList pieces = lowerPattern.split(QLatin1Char('*'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return true;
    if (!lowerPattern.startsWith(QLatin1Char('*')) && !lowerName.startsWith(pieces.first()))
        return false;
    for (const QString& piece : pieces)
        if (!lowerName.contains(piece))
            return false;
    return true;
}

namespace {

class SearchVisitor final : public platform::fs::FileWalk::Visitor
{
public:
    SearchVisitor(const QString& pattern, const std::atomic<int>& stop,
                  const ProtectedPaths& policy, const std::function<void(const QString&)>& onHit)
        : m_pattern(pattern), m_stop(stop), m_policy(policy), m_onHit(onHit)
    {
    }

    bool enterFolder(const platform::fs::FileWalk::Entry& entry) override
    {
        // A folder the policy closes (the system's own trees, the program's folders) is neither
        // listed from nor walked; one whose contents a person may erase although the folder
        // itself stays (a profile's structure) is walked, and the user is told afterwards.
        if (m_policy.isClosedTree(entry.path) || !m_policy.canEnterFolder(entry.path)) {
            result.protectedFolderMet = true;
            return false;
        }
        if (m_policy.refusalReason(entry.path, 1, EraseSourceFiles) != 0)
            result.protectedFolderMet = true;
        return true;
    }
    void leaveFolder(const platform::fs::FileWalk::Entry&) override {}

    void file(const platform::fs::FileWalk::Entry& entry) override
    {
        // A link is a name holding a target, not a file of the user's: never a hit.
        if (entry.type != platform::fs::EntryType::Regular)
            return;
        if (!FileSearch::MatchesPattern(entry.name, m_pattern))
            return;
        // A hit the erasure would refuse is never offered.
        if (m_policy.chosenRefusal(entry.path, false, EraseSourceFiles) != 0) {
            result.protectedFolderMet = true;
            return;
        }
        ++result.hits;
        m_onHit(entry.path);
    }

    bool stopRequested() override
    {
        if (m_stop.load() != 0)
            m_stopped = true;
        return m_stopped;
    }

    FileSearch::Result result;
    bool m_stopped = false;

private:
    QString m_pattern;
    const std::atomic<int>& m_stop;
    const ProtectedPaths& m_policy;
    const std::function<void(const QString&)>& m_onHit;
};

} // namespace

FileSearch::Result FileSearch::Run(const QString& folder, const QString& pattern,
                                   const std::atomic<int>& stop, const ProtectedPaths& policy,
                                   const std::function<void(const QString&)>& onHit)
{
    // The walk reports paths as root + "/" + name: a chosen "/data/" must not give "//".
    QString root = folder;
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    SearchVisitor visitor(pattern, stop, policy, onHit);
    const bool walked = platform::fs::FileWalk::walk(root, visitor);
    Result r = visitor.result;
    r.completed = walked && !visitor.m_stopped;
    return r;
}
