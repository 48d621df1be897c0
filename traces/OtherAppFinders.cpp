/*
 * Turns the arguments of data-file records into the registry keys and folders that a scan then
 * tries. A detection calls FindCandidateKeys for machine or user keys, while the Discover
 * functions build lists for one user profile. Text read from the registry, an ini file or a folder
 * listing is checked by childPath, IsRegistryComponent or cleanFolder before it is joined to a
 * path or handed back as a folder. An argument or value that fails a check shortens the list or
 * empties it; no error is reported. Apart from the scanner's cache of machine sub-key names, no
 * state is kept between calls.
 */
#include "traces/OtherAppFinders.h"

#include "platform/InstallationPaths.h"

#include <functional>
#include <optional>

using platform::RegRoot;
using platform::RegView;

namespace {

// Roots travel through these functions as uint32_t and are cast back to RegRoot for each registry
// call, so both constants must come from the enum itself.
const uint32_t kHkeyUsers = uint32_t(RegRoot::Users);
const uint32_t kHkeyLocalMachine = uint32_t(RegRoot::LocalMachine);

// base + relative, one plain component at a time ('\'-separated); nothing when a component is
// not plain or the result is too long.
std::optional<QString> joinRelative(const QString& base, const QString& relative)
{
    // A bare drive root such as "C:\" has three characters and is refused as a base, and an empty
    // profile folder stops here too because it is not a full path.
    if (!TraceScanner::IsAbsoluteWindowsPath(base) || base.size() <= 3)
        return std::nullopt;
    QString path = base;
    // Empty parts are skipped, so "A\\B" and "A\B\" both give base\A\B, and an empty relative text
    // gives the base itself.
    for (const QString& part : relative.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        const std::optional<QString> next = platform::childPath(path, part);
        if (!next)
            return std::nullopt;
        path = *next;
    }
    if (path.size() > TraceScanner::kMaxPath)
        return std::nullopt;
    return path;
}

// "base:relative" with base profile, roaming or local.
std::optional<QString> profilePath(const UserProfileInfo& profile, const QString& item)
{
    // The first colon divides the item: "roaming:Foo\Bar" becomes the roaming folder followed by
    // \Foo\Bar. An item without a colon, or with another base word, has no path.
    const int colon = item.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString base = item.left(colon);
    QString folder;
    if (base == QLatin1String("profile"))
        folder = profile.profileFolder;
    else if (base == QLatin1String("roaming"))
        folder = profile.roamingAppDataFolder;
    else if (base == QLatin1String("local"))
        folder = profile.localAppDataFolder;
    else
        return std::nullopt;
    return joinRelative(folder, item.mid(colon + 1));
}

// A registry value's text, in the default view and else the 64-bit view (HKEY_USERS: the default
// view only).
QString readString(const platform::InstallationView& view, uint32_t root, const QString& keyPath, const QString& name)
{
    // On either path an absent value should not be told apart from an empty one by callers: for
    // HKEY_USERS both come back as an empty text.
    if (root != kHkeyUsers)
        return TraceScanner::RegistryText(view, RegRoot(root), keyPath, name);
    const auto v = view.value(RegRoot(root), keyPath, name, RegView::Default32);
    return v ? v->text() : QString();
}

// A folder named by a registry value: a full path on a drive, without a closing backslash and
// without empty, "." or ".." components.
QString cleanFolder(QString text)
{
    // Trimming stops at three characters so that "C:\" does not shrink to "C:". The size test
    // below then refuses it, since a whole drive is not accepted as a program's folder.
    while (text.size() > 3 && text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    const auto split = platform::installation::splitWindowsPath(text);
    if (!split || !TraceScanner::IsAbsoluteWindowsPath(text) || text.size() <= 3
        || text.size() > TraceScanner::kMaxPath)
        return QString();
    // childPath serves only as the judge of each name here; the path it builds is thrown away. The
    // split keeps empty parts, so a doubled backslash inside the text is put to the same test.
    for (const QString& part : text.mid(3).split(QLatin1Char('\\')))
        if (!platform::childPath(QStringLiteral("C:\\x"), part))
            return QString();
    return text;
}

// The fixed words are compared before the contains test, so a data file cannot search for "*",
// "<3" or "version" as plain text. With "version", "3.6" passes but ".3" does not, because the dot
// must come after the first character. An empty filter matches every name.
bool subkeyFilter(const QString& filter, const QString& name)
{
    if (filter == QLatin1String("*"))
        return true;
    if (filter == QLatin1String("<3"))
        return name.size() < 3;
    if (filter == QLatin1String("version"))
        return name.indexOf(QLatin1Char('.')) > 0;
    return name.contains(filter);
}

} // namespace

// The first characters of match choose one of three routes: a version named by a value, the last
// matching sub-key, or a walk over one or more levels. The first two give at most one key. The
// result may be empty, and a key whose path with the suffix exceeds kMaxPath is left out.
std::vector<CandidateKey> FindCandidateKeys(TraceScanner& scanner, uint32_t root, const QString& parentKey,
                                            const QString& match, const QString& keySuffix)
{
    std::vector<CandidateKey> out;
    auto names = [&](const QString& key, RegView view) {
        // The machine's keys are read once per build; a user's are small.
        return root == kHkeyLocalMachine ? scanner.CachedSubkeyNames(root, key, view)
                                         : scanner.view().subkeyNames(RegRoot(root), key, view);
    };
    auto add = [&](const QString& key, const QStringList& chosen) {
        const QString path = key + keySuffix;
        if (path.size() <= TraceScanner::kMaxPath)
            out.push_back(CandidateKey{path, chosen});
    };
    // For "=Current" with the value "3.6" the result is parentKey\3.6 with the chosen name "3.6".
    // The key itself is not looked up here, so the caller may get one that does not exist.
    if (match.startsWith(QLatin1Char('='))) {
        const QString version = readString(scanner.view(), root, parentKey, match.mid(1));
        if (TraceScanner::IsRegistryComponent(version))
            add(parentKey + QLatin1Char('\\') + version, {version});
        return out;
    }
    if (match.startsWith(QLatin1String("last:")) || match.startsWith(QLatin1String("last64:"))) {
        const bool both = match.startsWith(QLatin1String("last64:"));
        const QString text = match.mid(match.indexOf(QLatin1Char(':')) + 1);
        // The 64-bit view is asked only for "last64:" and only when the default view had no match.
        // A match in the default view therefore wins even if the other view holds a later one.
        for (RegView view : {RegView::Default32, RegView::Native64}) {
            QString last;
            // Each match overwrites the one before, so "last" means last as enumerated, not the
            // highest number: if the view lists "10.0" before "9.0", "9.0" is taken.
            for (const QString& name : names(parentKey, view))
                if (name.contains(text) && TraceScanner::IsRegistryComponent(name))
                    last = name;
            if (!last.isEmpty()) {
                add(parentKey + QLatin1Char('\\') + last, {last});
                break;
            }
            if (!both)
                break;
        }
        return out;
    }
    // Each part between '>' signs filters one level: "App>1." first picks the sub-keys containing
    // "App", then below each of them those containing "1.".
    const QStringList levels = match.split(QLatin1Char('>'));
    // Depth first, in enumeration order at every level.
    std::function<void(const QString&, int, const QStringList&)> walk =
        [&](const QString& key, int level, const QStringList& chosen) {
            // A key is added only after a name was chosen on every level, so a branch without a
            // match lower down adds nothing.
            if (level == levels.size()) {
                add(key, chosen);
                return;
            }
            for (const QString& name : names(key, RegView::Default32)) {
                if (!subkeyFilter(levels[level], name) || !TraceScanner::IsRegistryComponent(name))
                    continue;
                // The list of chosen names is extended as a new copy for each call. Siblings
                // therefore do not see each other's names, and names[0] belongs to the first
                // level.
                walk(key + QLatin1Char('\\') + name, level + 1, chosen + QStringList{name});
            }
        };
    walk(parentKey, 0, {});
    return out;
}

QStringList DiscoverFolders(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument)
{
    QStringList out;
    for (QString item : argument.split(QLatin1Char('|'))) {
        // The "\*" ending has to come off before the path is built, otherwise "*" would be treated
        // as the name of a folder.
        const bool children = item.endsWith(QLatin1String("\\*"));
        if (children)
            item.chop(2);
        // Roaming and local folders can be redirected out of the profile folder; an item that ends
        // up there is skipped, and the remaining items are still handled.
        const std::optional<QString> folder = profilePath(profile, item);
        if (!folder || !IsInsideFolder(*folder, profile.profileFolder))
            continue;
        if (!children) {
            // A folder named directly is added without looking whether it exists; only the "\*"
            // form reads the disk.
            out.append(*folder);
            continue;
        }
        for (const platform::FileEntry& entry : scanner.view().list(*folder)) {
            // A link is never a door: its target's folders are not this program's.
            if (!entry.isDirectory || entry.isLink)
                continue;
            const std::optional<QString> path = platform::childPath(*folder, entry.name);
            if (path && path->size() <= TraceScanner::kMaxPath)
                out.append(*path);
        }
    }
    return out;
}

// Starts with one key and replaces the list by the matching children, one filter at a time. With
// "Software\App|version|*" the first pass may keep Software\App\3.6 and the second gives the
// sub-keys of that key. The SID is put in front only for the registry call, so the returned paths
// stay relative to the hive.
QStringList DiscoverSubkeys(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char('|'));
    if (!TraceScanner::IsRegistryComponent(profile.sid) || parts.size() < 2)
        return {};
    QStringList keys{parts[0]};
    for (int level = 1; level < parts.size(); ++level) {
        QStringList next;
        for (const QString& key : std::as_const(keys)) {
            const QStringList names = scanner.view().subkeyNames(RegRoot::Users, profile.sid + QLatin1Char('\\') + key);
            for (const QString& name : names)
                if (subkeyFilter(parts[level], name) && TraceScanner::IsRegistryComponent(name))
                    next.append(key + QLatin1Char('\\') + name);
        }
        // When a level matches nothing the list becomes empty, and the remaining filters have
        // nothing to work on.
        keys = next;
    }
    return keys;
}

// Sub-keys whose value is missing or is not a usable folder are passed over. Each of the others
// adds one entry, so two sub-keys that name the same folder give it twice.
QStringList DiscoverSubkeyValueFolders(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char('|'));
    if (parts.size() != 2 || !TraceScanner::IsRegistryComponent(profile.sid))
        return {};
    const QString key = profile.sid + QLatin1Char('\\') + parts[0];
    QStringList out;
    for (const QString& name : scanner.view().subkeyNames(RegRoot::Users, key)) {
        if (!TraceScanner::IsRegistryComponent(name))
            continue;
        const QString folder = cleanFolder(readString(scanner.view(), kHkeyUsers, key + QLatin1Char('\\') + name, parts[1]));
        if (!folder.isEmpty())
            out.append(folder);
    }
    return out;
}

QString VirtualStoreMirror(const TraceScanner& scanner, const UserProfileInfo& profile, const QString& folder)
{
    const auto machine = TraceScanner::MachineProfile(scanner.view());
    if (!machine)
        return QString();
    // The first Program Files folder that holds the folder decides, even if the mirror path then
    // cannot be built. The equality test beside IsInsideFolder lets the Program Files folder
    // itself have a mirror as well.
    for (int csidl : {0x26, 0x2a}) {   // CSIDL_PROGRAM_FILES, CSIDL_PROGRAM_FILESX86
        const QString programFiles = scanner.view().specialFolder(*machine, csidl);
        if (programFiles.isEmpty()
            || !(IsInsideFolder(folder, programFiles) || folder.compare(programFiles, Qt::CaseInsensitive) == 0))
            continue;
        // Windows keeps the writes of a program that is not elevated to its own folder below
        // the same path in the user's VirtualStore.
        const std::optional<QString> mirror =
            joinRelative(profile.localAppDataFolder + QLatin1String("\\VirtualStore"), folder.mid(3));
        return mirror ? *mirror : QString();
    }
    return QString();
}

// All four fields must be present, so an argument without options still needs its third '|'. The
// key field is relative to the user's hive for HKU, where the SID is added, and complete for HKLM.
QStringList DiscoverInstallFolder(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char('|'));
    if (parts.size() != 4)
        return {};
    uint32_t root = 0;
    QString key = parts[1];
    if (parts[0] == QLatin1String("HKU")) {
        if (!TraceScanner::IsRegistryComponent(profile.sid))
            return {};
        root = kHkeyUsers;
        key = profile.sid + QLatin1Char('\\') + key;
    } else if (parts[0] == QLatin1String("HKLM")) {
        root = kHkeyLocalMachine;
    } else {
        return {};
    }
    const QStringList options = parts[3].split(QLatin1Char(','), Qt::SkipEmptyParts);
    QString text = readString(scanner.view(), root, key, parts[2]);
    // The file name is cut off before cleanFolder runs: "C:\App\run.exe" becomes "C:\App". A text
    // without a backslash names no folder and ends as an empty list.
    if (options.contains(QLatin1String("parent"))) {
        const int slash = text.lastIndexOf(QLatin1Char('\\'));
        text = slash < 0 ? QString() : text.left(slash);
    }
    const QString folder = cleanFolder(text);
    if (folder.isEmpty())
        return {};
    QStringList out{folder};
    // The mirror follows the real folder in the list, and neither is tested for existence.
    if (options.contains(QLatin1String("mirror"))) {
        const QString mirror = VirtualStoreMirror(scanner, profile, folder);
        if (!mirror.isEmpty())
            out.append(mirror);
    }
    return out;
}

// Only the first path is looked up on disk; the second is returned unchecked. Either one failing
// to resolve gives an empty list.
QStringList DiscoverIfExists(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument)
{
    const QStringList parts = argument.split(QLatin1Char('|'));
    if (parts.size() != 2)
        return {};
    const auto test = profilePath(profile, parts[0]);
    const auto folder = profilePath(profile, parts[1]);
    if (!test || !folder || !scanner.view().exists(*test))
        return {};
    return {*folder};
}

QStringList DiscoverJavaDeployment(TraceScanner& scanner, const UserProfileInfo& profile, const QString&)
{
    const int build = scanner.view().buildNumber();
    std::optional<QString> folder;
    // "Low" is joined straight to the folder's name, so a path ending in "\Local" becomes
    // "\LocalLow". Builds below 2196 get no folder at all.
    if (build >= 6000)   // Vista and later: the low-integrity folder beside Local
        folder = joinRelative(profile.localAppDataFolder + QLatin1String("Low"), QStringLiteral("Sun\\Java\\Deployment"));
    else if (build >= 2196)
        folder = joinRelative(profile.localAppDataFolder, QStringLiteral("Sun\\Java\\Deployment"));
    if (!folder)
        return {};
    return {*folder};
}

// Finds the ini file through the program's open command, then lets an INI_Folder line in it
// override the program folder.
QStringList DiscoverIrfanViewFolders(TraceScanner& scanner, const UserProfileInfo& profile, const QString&)
{
    const platform::InstallationView& view = scanner.view();
    const QString command = readString(view, kHkeyLocalMachine,
                                       QStringLiteral("SOFTWARE\\Classes\\IrfanView\\shell\\open\\command"), QString());
    // The ini file beside the program the command starts.
    QString ini;
    int at = command.indexOf(QLatin1String("i_view32.exe"));
    if (at >= 0) {
        ini = command.left(at) + QLatin1String("i_view32.ini");
    } else {
        // When neither program name occurs, ini is only "i_view64.ini", which the full-path test
        // below refuses.
        at = command.indexOf(QLatin1String("i_view64.exe"));
        ini = (at < 0 ? QString() : command.left(at)) + QLatin1String("i_view64.ini");
    }
    // A command such as "C:\App\i_view32.exe" in quotes was cut before its closing quote, so one
    // quote is left at the very start and removing the first character clears it.
    if (ini.contains(QLatin1Char('"')))
        ini.remove(0, 1);
    if (!TraceScanner::IsAbsoluteWindowsPath(ini) || ini.size() > TraceScanner::kMaxPath)
        return {};
    const std::optional<QByteArray> bytes = view.readSmallFile(ini, 1 << 20);
    if (!bytes)
        return {};
    QString iniFolder;
    // Kept apart from iniFolder so that a line with an unusable folder gives an empty list instead
    // of falling back to the program folder.
    bool hasLine = false;
    for (QString line : QString::fromLocal8Bit(*bytes).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Section headings are not looked at, and a later INI_Folder line replaces an earlier one.
        if (line.startsWith(QLatin1String("INI_Folder="))) {
            iniFolder = line.mid(line.indexOf(QLatin1Char('=')) + 1);
            hasLine = true;
        }
    }
    if (hasLine) {
        const auto machine = TraceScanner::MachineProfile(view);
        // Without a machine profile there is no environment to expand from, so the text is used as
        // written and a leftover variable has to get past cleanFolder.
        QString folder = machine ? view.expandEnvironment(*machine, iniFolder) : iniFolder;
        // A folder in the profile of the user whose environment expanded it is the same folder
        // in every scanned profile.
        if (machine && IsInsideFolder(folder, machine->profileFolder))
            folder = profile.profileFolder + folder.mid(machine->profileFolder.size());
        folder = cleanFolder(folder);
        if (folder.isEmpty())
            return {};
        return {folder};
    }
    const QString folder = cleanFolder(ini.left(ini.lastIndexOf(QLatin1Char('\\'))));
    if (folder.isEmpty())
        return {};
    QStringList out{folder};
    const QString mirror = VirtualStoreMirror(scanner, profile, folder);
    if (!mirror.isEmpty())
        out.append(mirror);
    return out;
}
