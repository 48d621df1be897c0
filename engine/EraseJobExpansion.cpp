#include "engine/EraseJobExpansion.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "engine/EraseContext.h"
#include "app/EraseItemNode.h"
#include "app/EraseJobList.h"
#include "app/EraseJobTarget.h"
#include "engine/ProtectedPaths.h"
#include "platform/FileWalk.h"
#include "engine/TraceTypes.h"

#include <QRegularExpression>
#include <QScopeGuard>

namespace fs = platform::fs;

namespace {

constexpr int kMaxPattern = 259;

// A job that a walk found: the walk has already asked the rules, so it bypasses the adder's own
// look-ups (one per job would make large trees slow).
void appendWalkJob(const EraseJobTarget& jobs, const QString& caption, const QString& path,
                   int64_t size, EraseItemKind kind, bool link)
{
    EraseItemNode& node = jobs.list.append();
    node.nKind = kind;
    node.strCaption = caption;
    node.strPath = path;
    node.nSize = size;
    node.bLink = link;
}

// Adds a file job for path through the adder and marks it as a link when the path is one.
void addFileJob(const EraseJobTarget& jobs, const QString& caption, const QString& path,
                int64_t size)
{
    EraseJobList& list = jobs.list;
    const EraseItemNode* before = list.tail();
    AddEraseItem(jobs, caption, 0, path, size, EraseKindFile);
    EraseItemNode* added = list.tail();
    if (added && added != before && fs::lstatPath(path).type == fs::EntryType::Symlink)
        added->bLink = true;
}

// The walk of a folder with the rules of a job list: it queues a job per file and per emptied
// folder (trace folders), or, counting only, adds up what those jobs would be (a folder chosen
// on the files page, which the run walks again itself) and holds nothing per entry.
class JobWalker : public fs::FileWalk::Visitor
{
public:
    JobWalker(const EraseJobTarget& jobs, const ProtectedPaths& rules, const QString& caption,
              const QString& root, bool countOnly = false)
        : m_jobs(jobs), m_rules(rules), m_caption(caption), m_countOnly(countOnly),
          m_source(JudgedSource(jobs.eraseSource, jobs.mode))
    {
        m_root = root;
        while (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
            m_root.chop(1);
        m_canonicalRoot = fs::canonicalPath(m_root);
        if (m_canonicalRoot.isEmpty())
            m_canonicalRoot = m_root;
        m_mountRoot = fs::mountRootOf(m_root);
    }

    bool enterFolder(const fs::FileWalk::Entry& entry) override
    {
        return m_rules.canErasePathInWalk(entry.path, canonical(entry.path), EraseKindFolder,
                                          m_source, m_mountRoot);
    }

    void leaveFolder(const fs::FileWalk::Entry& entry) override
    {
        // Special folders (the XDG user folders, homes) are emptied but never removed.
        if (m_rules.canRemoveFolderInWalk(entry.path, canonical(entry.path)))
            queue(entry.path, 0, EraseKindFolder, false);
    }

    void file(const fs::FileWalk::Entry& entry) override
    {
        // Most files lie in folders that no rule concerns; ask the full rules only for the others.
        if (!inClearFolder(entry) || m_rules.isShallowFile(entry.path)
            || m_rules.isShallowFile(canonical(entry.path))) {
            if (!m_rules.canErasePathInWalk(entry.path, canonical(entry.path), EraseKindFile,
                                            m_source, m_mountRoot))
                return;
        }
        if (!MatchesItemPattern(m_jobs.itemPattern, entry.path))
            return;
        const bool link = entry.type == fs::EntryType::Symlink;
        queue(entry.path, link ? 0 : entry.size, EraseKindFile, link);
    }

    int64_t items = 0;   // counting only: the jobs the walk would have queued
    int64_t bytes = 0;   // and their bytes

private:
    void queue(const QString& path, int64_t size, EraseItemKind kind, bool link)
    {
        if (!m_countOnly) {
            appendWalkJob(m_jobs, m_caption, path, size, kind, link);
            return;
        }
        ++items;
        bytes += size;
    }

    bool inClearFolder(const fs::FileWalk::Entry& entry)
    {
        const QStringView parent = QStringView(entry.path).chopped(entry.name.size() + 1);
        if (parent != m_clearParent) {
            m_clearParent = parent.toString();
            m_clearParentHoldsNoPlace = m_rules.holdsNoPlace(m_clearParent)
                                        && m_rules.holdsNoPlace(canonical(m_clearParent));
        }
        return m_clearParentHoldsNoPlace;
    }

    QString canonical(const QString& path) const
    {
        return m_canonicalRoot == m_root ? path : m_canonicalRoot + path.mid(m_root.size());
    }

    const EraseJobTarget& m_jobs;
    const ProtectedPaths& m_rules;
    QString m_caption;
    bool m_countOnly;
    int m_source;
    QString m_root;
    QString m_canonicalRoot;
    QString m_mountRoot;
    QString m_clearParent;
    bool m_clearParentHoldsNoPlace = false;
};

void walkFolder(const EraseJobTarget& jobs, const QString& caption, const QString& folder)
{
    if (folder.isEmpty())
        return;
    const ProtectedPaths rules = ProtectedPaths::current();
    JobWalker walker(jobs, rules, caption, folder);
    fs::FileWalk::walk(folder, walker);
}

// Queues the folder of a trace as one walked job: a counting walk with the trace's rules and
// item pattern gives its numbers, and the run walks it and erases what it finds as it goes. A
// folder that stays (keep) and in which the walk found nothing to erase queues nothing.
void queueTraceFolder(const EraseJobTarget& jobs, const QString& caption, const QString& folder,
                      const ProtectedPaths& rules, bool keep)
{
    JobWalker counter(jobs, rules, caption, folder, true);
    fs::FileWalk::walk(folder, counter);
    if (keep && counter.items == 0)
        return;
    EraseItemNode* node = nullptr;
    if (keep) {
        // A folder that is never a job of its own (the temporary folder) is only emptied.
        node = &jobs.list.append();
        node->nKind = EraseKindFolder;
        node->strCaption = caption;
        node->strPath = folder;
    } else {
        AddEraseItem(jobs, caption, 0, folder, 0, EraseKindFolder);
        node = jobs.list.tail();
    }
    node->bWalked = true;
    node->bKeepFolder = keep;
    node->bTraceFolder = true;
    node->nSize = counter.bytes;
    node->nItemCount = counter.items + (keep ? 0 : 1);
}

} // namespace

void ScanFolder(const EraseJobTarget& jobs, const QString& caption, const QString& folder)
{
    walkFolder(jobs, caption, folder);
}

void AddEraseItem(const EraseJobTarget& jobs, const QString& caption, int32_t ref,
                  const QString& path, int64_t size, EraseItemKind kind)
{
    QString jobPath = path;
    int refusal = 0;
    if (kind == EraseKindFile || kind == EraseKindFolder) {
        // What the path names is decided here, once, from the text as given: a text that ends in
        // "/" after a link names the link's target, and the job then carries the target's own
        // path, so that no later step reaches the target through the text again.
        // (The path's own text is kept when it is what was decided: a list of a million lines
        // holds each path once, not once more for its job.)
        const platform::fs::ChosenEntry chosen = platform::fs::chooseEntry(path);
        if (chosen.type != platform::fs::EntryType::Missing && chosen.path != path)
            jobPath = chosen.path;
        // The last line of defence for every producer (pages, task files, the file-manager list,
        // a trace from another program's settings): "/", a mount root, a home folder itself and
        // the system folders never become a job to erase. Such a job is queued refused, so that
        // the run reports it with its reason instead of passing over it in silence.
        const ProtectedPaths rules = ProtectedPaths::current();
        if (platform::fs::endsInDotName(path)) {
            // "." or ".." as the last name: refused as rm refuses it.
            refusal = ids::kRefusedDotName;
        } else if (rules.isNeverAJob(jobPath)) {
            refusal = rules.refusalReason(jobPath, kind, JudgedSource(jobs.eraseSource, jobs.mode));
            if (refusal == 0)
                refusal = ProtectedPaths::ReasonProfile;
        } else if (chosen.throughLink && kind == EraseKindFolder && rules.isClosedTree(jobPath)) {
            // Reached through a link, a system folder is judged as if it had been named.
            refusal = ProtectedPaths::ReasonSystem;
        }
    }
    EraseItemNode& node = jobs.list.append();
    node.nRef = ref;
    node.nKind = kind;
    node.strCaption = caption;
    node.strPath = jobPath;
    node.nRefusal = refusal;
    node.nSize = size;
}

bool ListedPathJob(const QString& line, const EraseItemNode& model, const ProtectedPaths& rules,
                   int judgedSource, EraseItemNode& job)
{
    job = model;
    job.pListSource.reset();
    job.pNext = nullptr;
    job.nRef = 0;
    job.nSize = 0;
    job.nItemCount = 1;
    job.nRefusal = 0;
    job.bLink = false;
    job.nKind = EraseKindFile;
    job.strPath = line;
    if (fs::endsInDotName(line)) {
        // "." or ".." as the last name: refused as rm refuses it, nothing is looked at.
        job.nRefusal = ids::kRefusedDotName;
        return true;
    }
    const fs::EntryInfo info = fs::lstatPath(line);
    if (info.type == fs::EntryType::Directory) {
        if (line.size() < 2)
            return false;
        job.nKind = EraseKindFolder;
    }
    // As AddEraseItem decides: what the text names is decided once, and a protected place is a
    // job refused with its reason.
    const fs::ChosenEntry chosen = fs::chooseEntry(line);
    if (chosen.type != fs::EntryType::Missing && chosen.path != line)
        job.strPath = chosen.path;
    if (rules.isNeverAJob(job.strPath)) {
        job.nRefusal = rules.refusalReason(job.strPath, job.nKind, judgedSource);
        if (job.nRefusal == 0)
            job.nRefusal = ProtectedPaths::ReasonProfile;
    } else if (chosen.throughLink && job.nKind == EraseKindFolder && rules.isClosedTree(job.strPath)) {
        job.nRefusal = ProtectedPaths::ReasonSystem;
    }
    // A link is erased by its name; its target is never opened.
    job.bLink = job.nKind == EraseKindFile && info.type == fs::EntryType::Symlink;
    return true;
}

bool IsSystemTraceId(int itemId)
{
    return itemId >= 601000 && itemId <= 626000 && itemId % 1000 == 0;
}

void ExpandTracePaths(const EraseJobTarget& jobs, const QString& name, const TracePath* firstPath,
                      int itemId)
{
    // Decided by the item, never by its caption: the leaves carry their own names.
    const bool systemTrace = IsSystemTraceId(itemId);
    // Every job this item adds carries its id (the worker decides by it, e.g. the recycle bin).
    const EraseItemNode* const before = jobs.list.tail();
    const auto tagJobs = qScopeGuard([&] {
        for (EraseItemNode* n = before ? before->pNext : jobs.list.head(); n; n = n->pNext)
            n->nTraceId = itemId;
    });
    for (const TracePath* p = firstPath; p; p = p->next) {
        if (p->rootKey != 0) {
            AddEraseItem(jobs, name, int32_t(p->rootKey), p->keyPath, 0, EraseKindRegistry);
            continue;
        }
        const QString& path = p->filePath;
        jobs.itemPattern = GetTextInAngleBrackets(path.size() >= 2 ? path.chopped(2) : QString());

        if (path.endsWith(QLatin1String("/*")) || path.endsWith(QLatin1String("\\*"))) {
            QString folder = path.chopped(2);
            if (folder.isEmpty())
                folder = QStringLiteral("/");
            // The folder itself must be a folder, not a link to one: a link is never entered.
            if (fs::lstatPath(folder).type != fs::EntryType::Directory)
                continue;
            const ProtectedPaths rules = ProtectedPaths::current();
            if (rules.isNeverAJob(folder)) {
                // A trace path can come from another program's settings: "/" or a system folder
                // named there is neither walked nor queued. Temporary and log folders are
                // emptied but stay.
                if (rules.isEmptiedByTraces(folder))
                    queueTraceFolder(jobs, name, folder, rules, true);
                continue;
            }
            // The run walks the folder and erases its files as it goes: one job, whatever the
            // number of files in it.
            queueTraceFolder(jobs, name, folder, rules, systemTrace || !rules.canRemoveFolder(folder));
        } else if (!path.isEmpty()) {
            addFileJob(jobs, name, path, GetFolderSize(path, false));
        }
    }
}

bool MatchesItemPattern(const QString& pattern, const QString& path)
{
    if (pattern == QLatin1String("*.*"))
        return true;
    if (GetPathPart(path, 3).isEmpty())
        return true;
    // Patterns naming an extension are not compared: such a pattern keeps every file except
    // when it is longer than "*.*" and contains it.
    return !(pattern.contains(QLatin1String("*.*")) && pattern.size() > 3);
}

bool CollectFilesUnderPath(const EraseJobTarget& jobs, const QString& text, const LanguageTexts& texts)
{
    if (text.isEmpty())
        return false;
    const QString caption = texts.text(ids::kAddItems);
    jobs.itemPattern = GetTextInAngleBrackets(text);
    // The text exactly as the user gave it: on Linux "report.txt " and "report.txt" are two
    // files, so nothing is trimmed. What it names is decided once, here; from then on only the
    // decided entry is used (a trailing "/" after a link names the link's target).
    const fs::ChosenEntry chosen = fs::chooseEntry(text);
    const QString path = chosen.type == fs::EntryType::Missing ? text : chosen.path;

    switch (chosen.type) {
    case fs::EntryType::Regular:
    case fs::EntryType::Symlink:
    case fs::EntryType::Special:
        // A link or a FIFO, socket or device node is removed by its name, never opened.
        if (MatchesItemPattern(jobs.itemPattern, path))
            addFileJob(jobs, caption, path, chosen.type == fs::EntryType::Regular
                                               ? fs::lstatPath(path).size : 0);
        return true;
    case fs::EntryType::Missing:
        // Names nothing (gone since it was listed): one folder job, which the worker reports as
        // failed with the reason.
        AddEraseItem(jobs, caption, 0, path, 0, EraseKindFolder);
        return true;
    case fs::EntryType::Directory:
        break;
    }

    const ProtectedPaths rules = ProtectedPaths::current();
    // "/" and the system and program folders are never walked, whatever the source of the list;
    // the row is reported refused with its reason.
    if (rules.isClosedTree(path)) {
        EraseItemNode& node = jobs.list.append();
        node.nKind = EraseKindFolder;
        node.strCaption = caption;
        node.strPath = path;
        node.nRefusal = ProtectedPaths::ReasonSystem;
        return true;
    }
    // The run walks the folder itself and erases what it finds as it goes: the list holds one
    // job, never one per file. A counting walk with the same rules gives the confirmation its
    // number and size, and the run its total. A home folder, a mount root or an XDG user folder
    // is emptied but stays.
    JobWalker counter(jobs, rules, caption, path, true);
    fs::FileWalk::walk(path, counter);
    EraseItemNode& node = jobs.list.append();
    node.nKind = EraseKindFolder;
    node.strCaption = caption;
    node.strPath = path;
    node.nSize = counter.bytes;
    node.bWalked = true;
    node.nItemCount = counter.items + (rules.canRemoveFolder(path) ? 1 : 0);
    return true;
}

QString GetTextInAngleBrackets(const QString& text)
{
    const int open = text.indexOf(QLatin1Char('<'));
    if (open < 0)
        return QStringLiteral("*.*");
    const int close = text.indexOf(QLatin1Char('>'), open + 1);
    const QString inner = close < 0 ? text.mid(open + 1) : text.mid(open + 1, close - open - 1);
    return inner.left(kMaxPattern);
}

namespace {

class SizeWalker : public fs::FileWalk::Visitor
{
public:
    bool enterFolder(const fs::FileWalk::Entry&) override { return true; }
    void leaveFolder(const fs::FileWalk::Entry&) override {}
    void file(const fs::FileWalk::Entry& entry) override
    {
        if (entry.type == fs::EntryType::Regular)
            total += entry.size;
    }
    int64_t total = 0;
};

class CountWalker : public fs::FileWalk::Visitor
{
public:
    explicit CountWalker(const std::atomic<int>& stop) : m_stop(stop) {}
    bool enterFolder(const fs::FileWalk::Entry&) override { return m_stop.load() == 0; }
    void leaveFolder(const fs::FileWalk::Entry&) override {}
    void file(const fs::FileWalk::Entry&) override { ++count; }
    void special(const fs::FileWalk::Entry&) override { ++count; }
    int64_t count = 0;

private:
    const std::atomic<int>& m_stop;
};

bool hasWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

} // namespace

int64_t GetFolderSize(const QString& path, bool recursive)
{
    if (path.isEmpty())
        return 0;
    if (!recursive) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const QString name = path.mid(slash + 1);
        if (hasWildcard(name)) {
            const QString folder = slash < 0 ? QStringLiteral(".")
                                             : (slash == 0 ? QStringLiteral("/") : path.left(slash));
            const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(
                name, QRegularExpression::UnanchoredWildcardConversion));
            const QRegularExpression anchored(QRegularExpression::anchoredPattern(re.pattern()));
            for (const QString& entry : fs::folderEntryNames(folder))
                if (anchored.match(entry).hasMatch())
                    return fs::lstatPath(folder + QLatin1Char('/') + entry).size;
            return 0;
        }
        return fs::lstatPath(path).size;
    }
    const fs::EntryInfo info = fs::lstatPath(path);
    if (info.type == fs::EntryType::Regular)
        return info.size;
    if (info.type != fs::EntryType::Directory)
        return 0;
    SizeWalker walker;
    fs::FileWalk::walk(path, walker);
    return walker.total;
}

int64_t CountFilesBelow(const QString& folder, const std::atomic<int>& stop)
{
    if (fs::lstatPath(folder).type != fs::EntryType::Directory)
        return 0;
    CountWalker walker(stop);
    fs::FileWalk::walk(folder, walker);
    return walker.count;
}

QString ToShortPathIfLong(const QString& path)
{
    return path;
}

QString GetShortPath(const QString& path)
{
    return path;
}

QString GetPathPart(const QString& path, int part)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    switch (part) {
    case 0: return QString();
    case 1: return folder;
    case 2: return dot < 0 ? file : file.left(dot);
    case 3: return dot < 0 ? QString() : file.mid(dot);
    default: return QString();
    }
}
