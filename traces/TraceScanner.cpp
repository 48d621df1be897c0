/*
 * Collects the files and registry keys of an installation that belong to program traces and builds
 * the list of nodes that carry them. An expander reads a folder or key through the view, keeps the
 * names that fit a pattern, and hands the resulting paths to AddTracePath, which checks each one
 * before appending it to currentPaths. AddTraceItem then gives such a list to a node in items. The
 * steps talk to each other through member lists that grow from call to call, so a caller must
 * clear or replace them between unrelated traces. Once a node shares currentPaths, the next append
 * goes to a copy.
 */
#include "traces/TraceScanner.h"

using platform::RegRoot;
using platform::RegView;

namespace {

// Registry type numbers. EnumerateValueNames keeps values of these two types only, so a binary or
// expandable-string value never reaches nameList.
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegDword = 4;
const uint32_t kHkeyUsers = uint32_t(RegRoot::Users);

// Upper-cases a-z only, as the C library's wide upper-casing does in the "C" locale.
QString upperAscii(QString text)
{
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return text;
}

// Tested before a root number is cast to RegRoot, so the view is asked only about these four
// roots. Callers treat another number as a key with nothing in it, or refuse the path.
bool isPredefinedRoot(uint32_t rootKey)
{
    return rootKey == uint32_t(RegRoot::ClassesRoot) || rootKey == uint32_t(RegRoot::CurrentUser)
           || rootKey == uint32_t(RegRoot::LocalMachine) || rootKey == kHkeyUsers;
}

// A key path made of registry components only (no empty, "." or ".." part, no NUL).
bool validKeyPath(const QString& keyPath)
{
    if (keyPath.isEmpty() || keyPath.size() > TraceScanner::kMaxPath)
        return false;
    // An empty part fails the component test, so a leading, doubled or trailing '\' makes the
    // whole path invalid. "Software\App\*" loses its marker first and is judged as "Software" and
    // "App".
    QStringList parts = keyPath.split(QLatin1Char('\\'));
    // The trace forms "\*" (whole key) and "\#" (overwrite one value) end in a marker.
    if (parts.size() > 1 && (parts.last() == QLatin1String("*") || parts.last() == QLatin1String("#")))
        parts.removeLast();
    for (const QString& part : parts)
        if (!TraceScanner::IsRegistryComponent(part))
            return false;
    return true;
}

} // namespace

TraceScanner::TraceScanner(const platform::InstallationView& view, int categoryId)
    : m_view(view), m_categoryId(categoryId)
{
}

// Tests the start of the path only: "C:\x" passes, while "C:x", "C:/x" and "\\server\share" fail.
// A ".." further on is not noticed here, so a path to be added as a file trace also has to pass
// fileTraceAllowed.
bool TraceScanner::IsAbsoluteWindowsPath(const QString& path)
{
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128
           && path[1] == QLatin1Char(':') && path[2] == QLatin1Char('\\');
}

QString TraceScanner::RegistryText(const platform::InstallationView& view, RegRoot root, const QString& keyPath,
                                  const QString& name)
{
    auto v = view.value(root, keyPath, name, RegView::Default32);
    // An empty text counts as missing, so an empty value in the default view does not hide a
    // filled one in the 64-bit view.
    if (!v || v->text().isEmpty())
        v = view.value(root, keyPath, name, RegView::Native64);
    return v ? v->text() : QString();
}

std::optional<platform::ProfileInfo> TraceScanner::MachineProfile(const platform::InstallationView& view)
{
    if (auto acting = view.actingUser())
        return acting;
    const auto all = view.profiles();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

bool TraceScanner::IsRegistryComponent(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return false;
    // '/' is an ordinary character in a registry name (URLs are value names), but a name that
    // reads as a climb ("x/../..") is no trace of ours: a tool that takes '/' for a separator
    // would be led out of the key.
    for (const QString& part : name.split(QLatin1Char('/')))
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// "C:\Temp\LOG*" gives "C:\Temp" and "LOG*"; without a '\' the folder is empty and the whole text
// is the name part. The folder output must not be the pattern's own string, because it is written
// before the name part is read.
void TraceScanner::SplitPattern(const QString& pattern, QString* folder, QString* namePattern)
{
    const int slash = pattern.lastIndexOf(QLatin1Char('\\'));
    *folder = slash < 0 ? QString() : pattern.left(slash);
    *namePattern = slash < 0 ? pattern : pattern.mid(slash + 1);
}

QString TraceScanner::RegistryPrefix(const QString& namePattern)
{
    // Text after the first '*' plays no part in the registry test: "abc*def" is reduced to "abc".
    const int star = namePattern.indexOf(QLatin1Char('*'));
    return star < 0 ? QString() : namePattern.left(star);
}

bool TraceScanner::MatchesNamePattern(const QString& name, const QString& namePattern,
                                      Qt::CaseSensitivity cs)
{
    if (namePattern.isEmpty())
        return false;
    const QStringList pieces = namePattern.split(QLatin1Char('*'));
    // No '*': the name itself. Otherwise the first piece starts the name, the last ends it, and
    // the pieces between follow in order without overlapping.
    if (pieces.size() == 1)
        return name.compare(namePattern, cs) == 0;
    const QString& first = pieces.first();
    const QString& last = pieces.last();
    // The size test keeps the first and last pieces from sharing characters: "ab*ba" needs at
    // least four, so "aba" fails although it both starts and ends correctly.
    if (name.size() < first.size() + last.size() || !name.startsWith(first, cs) || !name.endsWith(last, cs))
        return false;
    // The middle pieces must lie between at and end. For "a*X*d" against "abXcd", at starts at 1
    // and end is 4; "X" is found at 2 and at moves to 3.
    qsizetype at = first.size();
    const qsizetype end = name.size() - last.size();
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        const QString& piece = pieces[i];
        if (piece.isEmpty())
            continue;
        // Taking the leftmost match leaves the most room for the pieces after it. If even that one
        // runs past end, no later match can fit, so there is no need to backtrack.
        const qsizetype found = name.indexOf(piece, at, cs);
        if (found < 0 || found + piece.size() > end)
            return false;
        at = found + piece.size();
    }
    return true;
}

// --- registry base -----------------------------------------------------------------------------

int TraceScanner::EnumerateSubkeys(uint32_t rootKey, const QString& keyPath)
{
    // Names are added to what nameList already holds, which lets a caller gather several keys;
    // call ClearNameList first when only one key is wanted. The result is 1 even when nothing was
    // added.
    if (isPredefinedRoot(rootKey))
        nameList += m_view.subkeyNames(RegRoot(rootKey), keyPath);
    return 1;
}

int TraceScanner::EnumerateValueNames(uint32_t rootKey, const QString& keyPath)
{
    if (!isPredefinedRoot(rootKey))
        return 1;
    for (const platform::RegValue& value : m_view.values(RegRoot(rootKey), keyPath))
        if (value.type == kRegSz || value.type == kRegDword)
            nameList.append(value.name);
    return 1;
}

QStringList TraceScanner::CachedSubkeyNames(uint32_t rootKey, const QString& keyPath, RegView view)
{
    if (!isPredefinedRoot(rootKey))
        return {};
    // Key names are case-insensitive: one entry per key whatever the spelling.
    const QString key = QString::number(rootKey) + QLatin1Char(view == RegView::Native64 ? '6' : '3')
                        + QLatin1Char('\\') + keyPath.toCaseFolded();
    // The view is part of the cache key because the two views can list different sub-keys for one
    // path. An empty result is stored too, so a missing key is not read again. Entries are not
    // refreshed, so a cache shared between scanners should last no longer than one build.
    auto it = m_subkeyCache->constFind(key);
    if (it == m_subkeyCache->constEnd())
        it = m_subkeyCache->insert(key, m_view.subkeyNames(RegRoot(rootKey), keyPath, view));
    return *it;
}

int TraceScanner::ClearNameList()
{
    nameList.clear();
    return 1;
}

// --- primitives --------------------------------------------------------------------------------

bool TraceScanner::fileTraceAllowed(const QString& filePath) const
{
    if (filePath.size() > kMaxPath || !IsAbsoluteWindowsPath(filePath))
        return false;
    // The marker is cut off so that the view is asked about the bare place: "C:\Logs\*" is looked
    // up as "C:\Logs". The length limit above still counts the marker.
    QString place = filePath;
    const bool contents = place.endsWith(QLatin1String("\\*"));
    if (contents)
        place.chop(2);
    else if (place.endsWith(QLatin1String("#SYSEVENT")))
        place.chop(9);
    // A drive root is never a trace: an empty base would make "C:\" of "" + "\*".
    if (place.size() <= 3 || !m_view.hostPath(place))
        return false;
    // The contents of a folder: not of a link (never a door) nor of a file. A folder that does
    // not exist yet is still a trace.
    bool isDirectory = false;
    // For "C:\A\*" the result is true when C:\A is a folder or is missing, and false when it is a
    // file. Without the "\*" form, existence does not matter.
    return !contents || !m_view.exists(place, &isDirectory) || isDirectory;
}

int TraceScanner::AddTracePath(uint32_t rootKey, const QString& filePath, const QString& keyPath,
                               const std::shared_ptr<TracePathList>& head, int force)
{
    // This local pointer and the caller's make two holders. A third, such as a node in items,
    // means that appending in place would change that node's paths as well.
    std::shared_ptr<TracePathList> list = head;
    // A list that a node already holds is shared and never changes: continue on a copy.
    if (list && list.use_count() > 2)
        list = std::make_shared<TracePathList>(*list);
    // Set before the checks, so a refused path still makes head the current list and later calls
    // can go on from currentPaths.
    currentPaths = list;

    if (force) {
        // A nonzero root means a registry path and only keyPath is checked; zero means a file path
        // and only filePath is checked. Neither has to exist in the installation.
        if (rootKey != 0) {
            if (!isPredefinedRoot(rootKey) || !validKeyPath(keyPath))
                return 0;
        } else if (!fileTraceAllowed(filePath)) {
            return 0;
        }
    } else {
        if (filePath.isEmpty() || keyPath.isEmpty() || filePath.size() > kMaxPath
            || !IsAbsoluteWindowsPath(filePath) || !m_view.exists(filePath))
            return 0;
    }
    // The list is created only once a path has passed, so if every path is refused currentPaths
    // stays null instead of becoming an empty list.
    if (!currentPaths)
        currentPaths = std::make_shared<TracePathList>();
    currentPaths->append(filePath, rootKey, keyPath);
    return 1;
}

int TraceScanner::AppendTraceItem(const TraceItem& node)
{
    items.push_back(node);
    // The node is copied into items, and the copy starts without a tree item whatever the caller's
    // node held.
    items.back().treeItem = 0;
    return 1;
}

int TraceScanner::RegisterApplication(uint32_t rootKey, const QString& name,
                                      const TracePaths& detection, int parentId, int id, int iconId,
                                      int shown)
{
    if (!detection || detection->empty())
        return 0;
    bool found = false;
    const QString firstKey = detection->head()->keyPath;
    if (isPredefinedRoot(rootKey)
        && (m_view.keyExists(RegRoot(rootKey), firstKey, RegView::Default32)
            || m_view.keyExists(RegRoot(rootKey), firstKey, RegView::Native64))) {
        // Each pass overwrites found, so the last path decides: a present file followed by a
        // missing one gives not found. The loop runs only if the first path's key exists.
        for (const TracePath* p = detection->head(); p; p = p->next)
            found = !p->filePath.isEmpty() && IsAbsoluteWindowsPath(p->filePath)
                    && m_view.exists(p->filePath);
    }
    if (!found)
        return 0;
    TraceItem node;
    node.name = name;
    node.parentId = parentId;
    node.id = id;
    node.found = 1;
    node.shown = shown;
    node.iconId = iconId;
    AppendTraceItem(node);
    return 1;
}

// The node shares the list it is given, and currentPaths is not reset. Start the next node from a
// null list, or it will begin with this node's paths.
int TraceScanner::AddTraceItem(const QString& name, const TracePaths& paths, int parentId, int id,
                               int found, int iconId, int shown)
{
    TraceItem node;
    node.name = name;
    node.paths = paths;
    node.parentId = parentId;
    node.id = id;
    node.found = found;
    node.shown = shown;
    node.checkState = TraceCheckNotSet;
    node.iconId = iconId;
    return AppendTraceItem(node);
}

int TraceScanner::AddFoundTraceItem(const QString& name, const TracePaths& paths, int parentId,
                                    int id, int iconId, int shown)
{
    return AddTraceItem(name, paths, parentId, id, 1, iconId, shown);
}

int TraceScanner::AddTraceSubgroup(QString name, const QString& text, int parentId, int id, int number)
{
    name = upperAscii(name);
    // The subgroup is recorded twice under the same upper-cased name and id: here with its text
    // and number, and in items as a node without paths that other nodes can name as parent.
    subgroups.push_back(TraceSubgroup{name, text, parentId, id, number});
    AddTraceItem(name, nullptr, parentId, id, 1, traceids::kIconSubgroup, 1);
    return 1;
}

int TraceScanner::ClearTraceSubgroups()
{
    subgroups.clear();
    return 1;
}

int TraceScanner::ClearSubfolderNames()
{
    subfolderNames.clear();
    return 1;
}

int TraceScanner::ClearFoundPaths()
{
    foundPaths.clear();
    return 1;
}

int TraceScanner::ClearTraceItems()
{
    items.clear();
    return 1;
}

// --- expanders ---------------------------------------------------------------------------------

void TraceScanner::addFoundPathsToCurrent(uint32_t rootKey, bool asKeys)
{
    // Everything in foundPaths is taken, including paths left there before the expander ran, and
    // all of it as one kind, keys or files. Paths that AddTracePath refuses are dropped silently.
    for (const QString& path : std::as_const(foundPaths)) {
        if (asKeys)
            AddTracePath(rootKey, QString(), path, currentPaths, 1);
        else
            AddTracePath(0, path, QString(), currentPaths, 1);
    }
    foundPaths.clear();
}

// The result is 1 in every case, also when the folder is refused or nothing matches, so callers
// must look at the lists to see what was found.
int TraceScanner::ExpandWildcardPath(const QString& pattern, bool foldersOnly, bool walkMode)
{
    if (walkMode) {
        const QString folder = pattern;
        if (!IsAbsoluteWindowsPath(folder) || folder.size() > kMaxPath)
            return 1;
        if (foldersOnly) {
            QSet<QString> visited;
            walkSubfolders(folder, visited);
        } else {
            for (const platform::FileEntry& entry : m_view.list(folder)) {
                const std::optional<QString> path = platform::childPath(folder, entry.name);
                if (path && path->size() <= kMaxPath)
                    entryNames.push_back(SubfolderName{*path});
            }
        }
        return 1;
    }

    QString folder, namePattern;
    SplitPattern(pattern, &folder, &namePattern);
    // A pattern directly below a drive, such as "C:\Log*", splits into "C:" and "Log*"; "C:" is
    // not an absolute path, so nothing is collected.
    if (!IsAbsoluteWindowsPath(folder) || folder.size() <= 2)
        return 1;
    for (const platform::FileEntry& entry : m_view.list(folder)) {
        if (!MatchesNamePattern(entry.name, namePattern, Qt::CaseInsensitive))
            continue;
        // A link is a name, never a door: it is never taken as a folder whose contents go.
        if (foldersOnly && (!entry.isDirectory || entry.isLink))
            continue;
        const std::optional<QString> path = platform::childPath(folder, entry.name);
        if (!path)
            continue;
        // With foldersOnly, "C:\A\Log*" and a sub-folder "Logs" give "C:\A\Logs\*". The two added
        // characters count towards the length limit.
        const QString collected = foldersOnly ? *path + QLatin1String("\\*") : *path;
        if (collected.size() <= kMaxPath)
            foundPaths.append(collected);
    }
    addFoundPathsToCurrent(0, false);
    return 1;
}

void TraceScanner::walkSubfolders(const QString& folder, QSet<QString>& visited)
{
    // Windows names ignore case, so spellings that differ only in case count as one visited
    // folder.
    const QString key = folder.toUpper();
    if (visited.contains(key))
        return;
    visited.insert(key);
    for (const platform::FileEntry& entry : m_view.list(folder)) {
        if (!entry.isDirectory || entry.isLink)
            continue;
        const std::optional<QString> path = platform::childPath(folder, entry.name);
        if (!path || path->size() > kMaxPath)
            continue;
        // A folder is recorded before the folders below it, and the starting folder itself is not
        // recorded. A folder whose path is too long is skipped with everything below it, which
        // also bounds the recursion.
        subfolderNames.push_back(SubfolderName{*path});
        walkSubfolders(*path, visited);
    }
}

// Takes the direct sub-folders only, where the walk mode of ExpandWildcardPath goes all the way
// down. Results are added to subfolderNames, so clear it first for a fresh list.
int TraceScanner::ListSubfolders(const QString& folder)
{
    if (!IsAbsoluteWindowsPath(folder))
        return 1;
    for (const platform::FileEntry& entry : m_view.list(folder)) {
        if (!entry.isDirectory || entry.isLink)
            continue;
        const std::optional<QString> path = platform::childPath(folder, entry.name);
        if (path && path->size() <= kMaxPath)
            AddSubfolderName(*path);
    }
    return 1;
}

int TraceScanner::AddSubfolderName(const QString& path)
{
    subfolderNames.push_back(SubfolderName{path});
    return 1;
}

int TraceScanner::AddRegistryValuesByPattern(uint32_t rootKey, const QString& keyPath,
                                             const QString& pattern,
                                             const std::shared_ptr<TracePathList>& head)
{
    // Each append below continues from currentPaths. If head is held elsewhere as well, the first
    // append makes a copy and the later ones extend that copy.
    currentPaths = head;
    const QString prefix = RegistryPrefix(pattern);
    for (const QString& name : std::as_const(nameList)) {
        if (!name.contains(prefix) || !IsRegistryComponent(name))
            continue;
        const QString path = keyPath + QLatin1Char('\\') + name;
        if (path.size() <= kMaxPath)
            AddTracePath(rootKey, QString(), path, currentPaths, 1);
    }
    return 1;
}

int TraceScanner::AddRegistryValuesByPattern(const QString& keyPathAndPattern)
{
    // Discards names the caller had gathered, because the loop below must see only the values of
    // this one key.
    nameList.clear();
    QString keyPath, namePattern;
    SplitPattern(keyPathAndPattern, &keyPath, &namePattern);
    const QString prefix = RegistryPrefix(namePattern);
    EnumerateValueNames(kHkeyUsers, keyPath);
    // Length is not tested here: AddTracePath refuses a key path over 259 characters when the
    // found paths are moved to currentPaths.
    for (const QString& name : std::as_const(nameList))
        if (name.contains(prefix) && IsRegistryComponent(name))
            foundPaths.append(keyPath + QLatin1Char('\\') + name);
    addFoundPathsToCurrent(kHkeyUsers, true);
    return 1;
}

int TraceScanner::AddRegistrySubkeysByPattern(const QString& keyPathAndPattern)
{
    nameList.clear();
    QString keyPath, namePattern;
    SplitPattern(keyPathAndPattern, &keyPath, &namePattern);
    const QString prefix = RegistryPrefix(namePattern);
    EnumerateSubkeys(kHkeyUsers, keyPath);
    // A sub-key "Acc1" of "Software\App" becomes "Software\App\Acc1\*", the form that stands for
    // the whole key. validKeyPath accepts the marker at the end but counts it in the length.
    for (const QString& name : std::as_const(nameList))
        if (name.contains(prefix) && IsRegistryComponent(name))
            foundPaths.append(keyPath + QLatin1Char('\\') + name + QLatin1String("\\*"));
    addFoundPathsToCurrent(kHkeyUsers, true);
    return 1;
}
