#include "engine/BootVolumeEraser.h"

#include "platform/FileWalk.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <vector>

namespace fs = platform::fs;

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Deletes while it walks. A folder is removed on the way out, and only when nothing was left
// in it: whatever stays below a folder (kept by a rule, a special file, a mount point, a
// failure) keeps the folder too, without counting the folder as one more failure.
class Cleaner : public fs::FileWalk::Visitor
{
public:
    Cleaner(const BootVolumeEraser& eraser, const ProtectedPaths& rules,
            const std::atomic<int>* stop, BootVolumeEraser::Result& result)
        : m_eraser(eraser), m_rules(rules), m_stop(stop), m_result(result)
    {
        m_keepStack.push_back(false); // the walk's root: never removed here
    }

    bool enterFolder(const fs::FileWalk::Entry& entry) override
    {
        if (!m_rules.canEnterFolderInWalk(m_eraser.systemPath(entry.path))) {
            keepParent();
            return false;
        }
        // Each level holds a descriptor and some stack of the walk: a tree nested deeper than
        // anything real is left from here on, as a failure, rather than crash the program.
        if (m_keepStack.size() > size_t(BootVolumeEraser::kMaxDepth)) {
            fail(entry.path, QStringLiteral("folders nested more than %1 deep").arg(BootVolumeEraser::kMaxDepth));
            return false;
        }
        m_keepStack.push_back(false);
        return true;
    }

    void leaveFolder(const fs::FileWalk::Entry& entry) override
    {
        const bool keptInside = m_keepStack.back();
        m_keepStack.pop_back();
        if (keptInside || stopped() || !m_rules.canDeleteBootVolumeItemInWalk(m_eraser.systemPath(entry.path))) {
            keepParent();
            return;
        }
        if (remove(entry))
            ++m_result.deletedFolders;
    }

    void file(const fs::FileWalk::Entry& entry) override
    {
        // A link standing where a folder is never entered (~/.config, the program's own
        // folders) is that place as its owner sees it: it stays with the folder it leads to.
        const QString path = m_eraser.systemPath(entry.path);
        if (!m_rules.canEnterFolderInWalk(path) || !m_rules.canDeleteBootVolumeItemInWalk(path)) {
            keepParent();
            return;
        }
        if (remove(entry))
            ++m_result.deletedFiles;
    }

    void special(const fs::FileWalk::Entry&) override
    {
        ++m_result.specialFiles;
        keepParent();
    }

    void otherMount(const fs::FileWalk::Entry&) override
    {
        ++m_result.otherMounts;
        keepParent();
    }

    void error(const QString& path, int error) override { fail(path, error); }

    bool stopRequested() override
    {
        if (m_stop && m_stop->load() != 0)
            m_result.stopped = true;
        return m_result.stopped;
    }

private:
    bool stopped() const { return m_result.stopped; }

    void keepParent() { m_keepStack.back() = true; }

    // Removes the entry by its name; a refusal is counted as a failure (false).
    bool remove(const fs::FileWalk::Entry& entry)
    {
        const int error = fs::FileWalk::removeEntry(entry);
        if (error != 0)
            fail(entry.path, error);
        return error == 0;
    }

    void fail(const QString& path, int error) { fail(path, errnoText(error)); }
    void fail(const QString& path, const QString& reason)
    {
        ++m_result.failed;
        if (m_result.firstFailures.size() < BootVolumeEraser::kFailuresNamed)
            m_result.firstFailures << path + QStringLiteral(": ") + reason;
        keepParent();
    }

    const BootVolumeEraser& m_eraser;
    const ProtectedPaths& m_rules;
    const std::atomic<int>* m_stop;
    BootVolumeEraser::Result& m_result;
    // One flag per folder on the way down: true once something in it stays.
    std::vector<bool> m_keepStack;
};

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

BootVolumeEraser::BootVolumeEraser(const std::atomic<int>* stopFlag, const ProtectedPaths& rules,
                                   const QString& root)
    : m_stop(stopFlag)
    , m_root(withoutTrailingSlash(QDir::cleanPath(root)))
    , m_rules(rules.withPlacesResolved([this](const QString& p) { return resolvedSystemPath(p); }))
{
}

QString BootVolumeEraser::nativePath(const QString& systemPath) const
{
    if (m_root == QLatin1String("/"))
        return systemPath;
    return systemPath == QLatin1String("/") ? m_root : m_root + systemPath;
}

QString BootVolumeEraser::resolvedSystemPath(const QString& path) const
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    QStringList todo = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList done;
    int links = 0;
    while (!todo.isEmpty()) {
        const QString name = todo.takeFirst();
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            if (!done.isEmpty())
                done.removeLast();
            continue;
        }
        const QString native = nativePath(QLatin1Char('/') + (done + QStringList{name}).join(QLatin1Char('/')));
        const fs::EntryInfo info = fs::lstatPath(native);
        if (info.type != fs::EntryType::Symlink) {
            done << name;
            if (info.type == fs::EntryType::Missing) {
                done += todo;
                break;
            }
            continue;
        }
        if (++links > 40)
            return {};
        // Qt hands the target over as an absolute path: a relative target joined to the link's
        // native folder, an absolute one as written. Below a stand-in root, a target inside the
        // root is thus a relative one and goes back to the system's form; with the root "/"
        // both forms already are the system's.
        QString target = QFileInfo(native).symLinkTarget();
        if (target.isEmpty())
            return {};
        if (m_root != QLatin1String("/")
            && (target == m_root || target.startsWith(m_root + QLatin1Char('/'))))
            target = systemPath(target);
        done.clear();
        todo = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + todo;
    }
    return QLatin1Char('/') + done.join(QLatin1Char('/'));
}

QString BootVolumeEraser::systemPath(const QString& native) const
{
    if (m_root == QLatin1String("/"))
        return native;
    if (native == m_root)
        return QStringLiteral("/");
    if (native.startsWith(m_root + QLatin1Char('/')))
        return native.mid(m_root.size());
    return native;
}

BootVolumeEraser::Result BootVolumeEraser::EraseBootVolumeFiles(const QString& folder)
{
    Result result;
    if (folder.isEmpty())
        return result;
    // A stop that came before the walk started leaves everything in place.
    if (m_stop && m_stop->load() != 0) {
        result.stopped = true;
        return result;
    }
    Cleaner cleaner(*this, m_rules, m_stop, result);
    // When the folder cannot be opened, walk() reports why through the cleaner (one failure).
    result.walked = fs::FileWalk::walk(withoutTrailingSlash(QDir::cleanPath(folder)), cleaner);
    return result;
}
