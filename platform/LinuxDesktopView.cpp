// The installation view of this Linux desktop: the profiles are the homes of the local people,
// and a program table (res/installation/programs.tsv) presents each catalogued program that has a
// Linux build as the registry keys, program file and profile folders its detection and its
// traces read, mapped to where the Linux build keeps them.
//
// The table, one line each, fields separated by tabs ('#' starts a comment line):
//   program   <name>                      starts a program's lines
//   installed <path>                      the program is installed when one of these exists: an
//                                         absolute path (its program file) or "~/..." (its folder
//                                         in any person's home)
//   file      <Windows path>              a program file the detection tests: it exists while the
//                                         program is installed, and never maps to a real file
//   folder    <Windows path> <home path>… a folder of each profile (%USERPROFILE%, %APPDATA%,
//                                         %LOCALAPPDATA%) and where the Linux build keeps it in the
//                                         home: the first that exists, else the first. "*" as a
//                                         component on both sides stands for the same one name.
//                                         $XDG_CONFIG_HOME/, $XDG_CACHE_HOME/, $XDG_DATA_HOME/ at
//                                         the start follow the acting user's settings (inside
//                                         the home only)
//   key       <HKLM|HKCU> <key path> [<value name> <type> <data>]
//                                         a registry key (HKCU: in every profile's hive) and a
//                                         value of it (name "@" is the default value; types
//                                         REG_SZ, REG_EXPAND_SZ, REG_DWORD; %VARIABLES% of the
//                                         machine expanded in the data)
// Only the folders of the table map to places in a home; every other Windows path maps to
// nothing, so that a trace of a program that exists only on Windows never names a Linux file.

#include "platform/InstallationPaths.h"
#include "platform/InstallationView.h"
#include "platform/Registry.h"

#include <QFile>
#include <algorithm>
#include <QHash>
#include <QTextStream>

#include <unistd.h>

namespace platform {

namespace {

using namespace installation;

// The drive letter this view is built on: hostPath() refuses paths on another drive, and the
// environments and special folders start from it. drives() and the profile folders spell the same
// letter in their own literals, so a change has to cover them too.
const QChar kSystemDrive = QLatin1Char('C');

// One "folder" line of the table. The order of the candidates matters: mapInProfile() takes the
// first that is a real folder and falls back on the first that can be resolved.
struct FolderMap
{
    QString windows;            // with %VARIABLES% of the profile
    QStringList hostCandidates; // relative to the home, '/'-separated, may start with $XDG_…/
};

// The lines from one "program" line to the next. Keys and files are presented only while installed
// is true, but folders map in either case, so profile data of a program that is no longer
// installed can still be found.
struct ProgramEntry
{
    QString name;
    QStringList installedPaths;
    QStringList files;
    std::vector<FolderMap> folders;
    // Without a value the line stands for the bare key, which is created with nothing in it.
    struct Key { bool perUser; QString path; std::optional<RegValue> value; };
    std::vector<Key> keys;
    // Set once in the view's constructor; a program installed afterwards shows up in a new view
    // only.
    bool installed = false;
};

// One parsed line of the passwd file. findProfiles() decides which of these people become
// profiles.
struct Person
{
    QString login;
    uint32_t uid = 0;
    QString home;
};

// Two bytes per UTF-16 unit plus a two-byte terminator, the form in which registry strings are
// stored: "C:" becomes 4 + 2 = 6 bytes. An empty text still gets its terminator.
QByteArray utf16z(const QString& text)
{
    QByteArray data(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    data.append(2, '\0');
    return data;
}

// Turns the last three fields of a "key" line into a registry value. An unknown type or a number
// that does not parse gives nothing, and readTable() then drops the line.
std::optional<RegValue> parseValue(const QString& name, const QString& type, const QString& data)
{
    RegValue v;
    v.name = name == QLatin1String("@") ? QString() : name;
    if (type == QLatin1String("REG_SZ") || type == QLatin1String("REG_EXPAND_SZ")) {
        v.type = type == QLatin1String("REG_SZ") ? 1 : 2;
        v.data = utf16z(data);
    } else if (type == QLatin1String("REG_DWORD")) {
        bool ok = false;
        // Base 0 lets the prefix choose the base: "16" and "0x10" both give 16, while a leading
        // zero means octal, so "010" gives 8.
        const uint32_t n = data.toUInt(&ok, 0);
        if (!ok)
            return std::nullopt;
        v.type = 4;
        v.data = QByteArray(4, '\0');
        // Lowest byte first, as Windows stores a DWORD: 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            v.data[i] = char((n >> (8 * i)) & 0xff);
    } else {
        return std::nullopt;
    }
    return v;
}

// Reads the table leniently: a line of unknown kind or with too few fields is passed over without
// a message. A file that cannot be opened gives an empty table, and the view then presents no
// programs and maps no folders below the homes. Fields are not trimmed, so a blank next to a tab
// becomes part of the field.
std::vector<ProgramEntry> readTable(const QString& path)
{
    std::vector<ProgramEntry> programs;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return programs;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        const QString& kind = f.at(0);
        if (kind == QLatin1String("program") && f.size() >= 2) {
            programs.push_back(ProgramEntry());
            programs.back().name = f.at(1);
            continue;
        }
        // Lines ahead of the first "program" line belong to nobody, and back() must not be called
        // on an empty vector.
        if (programs.empty())
            continue;
        // This reference holds for the current line only, since the next push_back() on programs
        // may move the entries.
        ProgramEntry& p = programs.back();
        if (kind == QLatin1String("installed") && f.size() >= 2)
            p.installedPaths.append(f.at(1));
        else if (kind == QLatin1String("file") && f.size() >= 2)
            p.files.append(f.at(1));
        else if (kind == QLatin1String("folder") && f.size() >= 3)
            p.folders.push_back({f.at(1), f.mid(2)});
        else if (kind == QLatin1String("key") && f.size() >= 3) {
            const QString root = f.at(1);
            if (root != QLatin1String("HKLM") && root != QLatin1String("HKCU"))
                continue;
            ProgramEntry::Key key{root == QLatin1String("HKCU"), f.at(2), std::nullopt};
            if (f.size() >= 6) {
                // When the value cannot be parsed the whole line goes, key included, so that no
                // key appears without the value meant for it.
                key.value = parseValue(f.at(3), f.at(4), f.at(5));
                if (!key.value)
                    continue;
            }
            p.keys.push_back(key);
        }
    }
    return programs;
}

// Takes the login, uid and home (fields 0, 2 and 5) of lines that have at least seven fields and a
// numeric uid. An unreadable file gives no people and therefore no profiles. File order is kept,
// and findProfiles() relies on it when two logins clash.
std::vector<Person> readPasswd(const QString& path)
{
    std::vector<Person> people;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return people;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QList<QByteArray> f = raw.split(':');
        if (f.size() < 7 || raw.startsWith('#'))
            continue;
        bool ok = false;
        const uint32_t uid = f.at(2).toUInt(&ok);
        if (!ok)
            continue;
        people.push_back({QString::fromUtf8(f.at(0)), uid, QFile::decodeName(f.at(5))});
    }
    return people;
}

// An absolute, clean folder path (no ".", "..", or empty components), without a trailing '/'.
bool cleanAbsolute(const QString& path)
{
    // A bare "/" is refused by the size test. "/home/ann/" is refused as well, not trimmed,
    // because its last component is empty.
    if (!path.startsWith(QLatin1Char('/')) || path.size() < 2)
        return false;
    for (const QString& part : path.mid(1).split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// A link to a folder does not count, so neither a home nor a table folder is accepted through a
// link at its own place.
bool isRealFolder(const QString& path)
{
    bool isDir = false;
    bool isLink = false;
    return hostExists(path, &isDir, &isLink) && isDir && !isLink;
}

// A person accepted as a profile, with what is needed to answer for them: the environment expands
// the table's Windows paths, the xdg map expands its home paths, and userKeys holds the table's
// HKCU keys as this user sees them.
struct Profile
{
    ProfileInfo info;
    QHash<QString, QString> env;   // case-folded names
    QHash<QString, QString> xdg;   // "$XDG_CONFIG_HOME" -> folder relative to the home
    MemKey userKeys;
};

// Built once; answers from one thread at a time (the catalogue is built on one thread).
class LinuxDesktopView : public InstallationView
{
public:
    // The order of the steps matters. Profiles come first, because isInstalled() searches their
    // homes and the HKCU keys are written into each of them; the machine environment must be ready
    // before HKLM values are expanded. After this the members stay unchanged, so the answers about
    // keys and programs reflect the moment of construction, while files are looked up on disk at
    // each call.
    explicit LinuxDesktopView(const LinuxDesktopOptions& options) : m_options(options)
    {
        const uint32_t acting = options.uid ? *options.uid : uint32_t(::getuid());
        findProfiles(acting);
        m_programs = readTable(options.dataTable.isEmpty() ? QStringLiteral(":/installation/programs.tsv")
                                                           : options.dataTable);
        // defaultEnvironment() needs a profile folder, but HKLM values and program files belong to
        // no user, so a neutral folder takes that place.
        ProfileInfo none;
        none.profileFolder = QStringLiteral("C:\\Users\\Default");
        m_machineEnv = defaultEnvironment(none, kSystemDrive);
        for (ProgramEntry& p : m_programs) {
            p.installed = isInstalled(p);
            if (!p.installed)
                continue;
            for (const ProgramEntry::Key& k : p.keys) {
                if (k.perUser) {
                    for (Profile& prof : m_profiles) {
                        MemKey* key = prof.userKeys.make(splitKeyPath(k.path));
                        // The same table line is expanded once per profile, so a value holding
                        // %APPDATA% names a different folder in each user's hive.
                        if (k.value)
                            key->setValue(expanded(*k.value, prof.env));
                    }
                } else {
                    MemKey* key = m_machineKeys.make(splitKeyPath(k.path));
                    if (k.value)
                        key->setValue(expanded(*k.value, m_machineEnv));
                }
            }
        }
    }

    // --- registry: the table's keys over the emulated registry ------------------------------

    bool keyExists(RegRoot root, const QString& keyPath, RegView view) const override
    {
        // HKEY_CLASSES_ROOT has no hive of its own here: the key exists when either the user's or
        // the machine's Classes key holds it.
        if (root == RegRoot::ClassesRoot)
            return keyExists(RegRoot::CurrentUser, QStringLiteral("Software\\Classes\\") + keyPath, view)
                   || keyExists(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Classes\\") + keyPath, view);
        const Place place = locate(root, keyPath);
        if (place.top)
            return true;
        // An empty Place, as for an unknown SID, has neither source, so both halves are false and
        // the key does not exist.
        return (place.mem && place.mem->find(place.parts))
               || (place.emulated && registry::keyExists(*place.emulated, place.parts.join(QLatin1Char('\\'))));
    }

    QStringList subkeyNames(RegRoot root, const QString& keyPath, RegView view) const override
    {
        QStringList names;
        // Keeps the first spelling of a name and drops later ones that differ in case only. The
        // sources are therefore added by rank: user before machine for HKEY_CLASSES_ROOT, table
        // before emulated registry elsewhere.
        auto add = [&](const QStringList& more) {
            for (const QString& n : more)
                if (!names.contains(n, Qt::CaseInsensitive))
                    names.append(n);
        };
        if (root == RegRoot::ClassesRoot) {
            add(subkeyNames(RegRoot::CurrentUser, QStringLiteral("Software\\Classes\\") + keyPath, view));
            add(subkeyNames(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Classes\\") + keyPath, view));
            return names;
        }
        const Place place = locate(root, keyPath);
        // The top of HKEY_USERS lists one hive per profile, by SID; locate() expects the same SID
        // as first component of the path.
        if (place.top) {
            for (const Profile& p : m_profiles)
                names.append(p.info.sid);
            return names;
        }
        if (place.mem)
            if (const MemKey* k = place.mem->find(place.parts))
                for (const auto& sub : k->subkeys)
                    names.append(sub->name);
        if (place.emulated)
            add(registry::subkeyNames(*place.emulated, place.parts.join(QLatin1Char('\\'))));
        return names;
    }

    std::vector<RegValue> values(RegRoot root, const QString& keyPath, RegView view) const override
    {
        if (root == RegRoot::ClassesRoot) {
            const QString user = QStringLiteral("Software\\Classes\\") + keyPath;
            // The user's key replaces the machine's key as a whole. Values are not mixed: if the
            // user's key exists with no values, the result is empty even when the machine's key
            // has some.
            if (keyExists(RegRoot::CurrentUser, user, view))
                return values(RegRoot::CurrentUser, user, view);
            return values(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Classes\\") + keyPath, view);
        }
        std::vector<RegValue> out;
        const Place place = locate(root, keyPath);
        if (place.mem)
            if (const MemKey* k = place.mem->find(place.parts))
                out = k->values;
        if (place.emulated)
            for (const registry::Value& v : registry::values(*place.emulated, place.parts.join(QLatin1Char('\\')))) {
                // A value of the table hides one of the same name in the emulated registry, so the
                // caller gets one value per name from the two sources. Names are compared without
                // case, as in value().
                const bool shadowed = std::any_of(out.begin(), out.end(), [&](const RegValue& o) {
                    return o.name.compare(v.name, Qt::CaseInsensitive) == 0;
                });
                if (!shadowed)
                    out.push_back(RegValue{v.name, uint32_t(v.type), v.data});
            }
        return out;
    }

    std::optional<RegValue> value(RegRoot root, const QString& keyPath, const QString& name, RegView view) const override
    {
        // Goes through values() so that the ranking of the sources is the same for a single value
        // as for the list. The default value has an empty name.
        for (const RegValue& v : values(root, keyPath, view))
            if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return std::nullopt;
    }

    // --- files ----------------------------------------------------------------------------

    std::optional<QString> hostPath(const QString& windowsPath) const override
    {
        // Paths that do not split into a drive and components, and paths on another drive, map to
        // nothing.
        const auto path = splitWindowsPath(windowsPath);
        if (!path || path->drive != kSystemDrive)
            return std::nullopt;
        for (const Profile& prof : m_profiles) {
            const auto folder = splitWindowsPath(prof.info.profileFolder);
            if (!folder || !startsWithParts(path->parts, folder->parts))
                continue;
            const QStringList inProfile = path->parts.mid(folder->parts.size());
            // The profile folder itself is the home: with a person alice whose home is
            // /home/alice, "C:\Users\alice" gives /home/alice. Anything deeper needs a folder of
            // the table, so "C:\Users\alice\Desktop" gives nothing unless a line covers it.
            if (inProfile.isEmpty())
                return prof.info.hostHome;
            return mapInProfile(prof, inProfile);
        }
        return std::nullopt;
    }

    bool exists(const QString& windowsPath, bool* isDirectory) const override
    {
        // Cleared first so that the caller's flag is defined on each way out, including for a
        // presented program file, which is not a folder.
        if (isDirectory)
            *isDirectory = false;
        // Asked before hostPath(), because a presented file exists by the table alone and needs no
        // place on the disk.
        if (isPresentedFile(windowsPath))
            return true;
        const auto host = hostPath(windowsPath);
        return host && hostExists(*host, isDirectory);
    }

    std::vector<FileEntry> list(const QString& windowsFolder) const override
    {
        const auto host = hostPath(windowsFolder);
        // A folder without a place of its own starts with an empty list but can still gain
        // children. If the table maps %APPDATA%\App and nothing maps %APPDATA%, listing %APPDATA%
        // shows "App" once its folder exists in the home.
        std::vector<FileEntry> entries = host ? listHost(*host) : std::vector<FileEntry>();
        addMappedChildren(windowsFolder, entries);
        return entries;
    }

    // Goes by hostPath() alone. A presented program file can therefore exist for exists() and
    // still yield nothing here.
    std::optional<QByteArray> readSmallFile(const QString& windowsPath, qint64 maxBytes) const override
    {
        const auto host = hostPath(windowsPath);
        return host ? readSmallHost(*host, maxBytes) : std::nullopt;
    }

    // --- profiles and the system ------------------------------------------------------------

    std::vector<ProfileInfo> profiles() const override
    {
        std::vector<ProfileInfo> out;
        for (const Profile& p : m_profiles)
            out.push_back(p.info);
        return out;
    }

    // Derived from the profile folder that is passed in, with no search among this view's
    // profiles. The result is a Windows path and may have no place in the home.
    QString specialFolder(const ProfileInfo& profile, int csidl) const override
    {
        return defaultSpecialFolder(profile.profileFolder, kSystemDrive, csidl);
    }

    QString expandEnvironment(const ProfileInfo& profile, const QString& text) const override
    {
        return expandVariables(text, defaultEnvironment(profile, kSystemDrive));
    }

    // The scanners choose the current Windows layout of their programs' folders.
    int buildNumber() const override { return 19045; }
    std::vector<DriveInfo> drives() const override { return {DriveInfo{QStringLiteral("C:\\"), 3}}; }

    // Nothing when the acting uid has no profile, for example because its passwd line is absent or
    // its home is a link.
    std::optional<ProfileInfo> actingUser() const override
    {
        for (const Profile& p : m_profiles)
            if (p.info.isActingUser)
                return p.info;
        return std::nullopt;
    }

    int ansiCodePage() const override { return 1252; }

    // HKEY_CLASSES_ROOT is refused because it merges two hives. Elsewhere the path needs an
    // emulated hive behind it, and it must not be among the table's keys, even if the emulated
    // registry holds the same key.
    bool registryWritable(RegRoot root, const QString& keyPath) const override
    {
        if (root == RegRoot::ClassesRoot)
            return false;
        const Place place = locate(root, keyPath);
        // The table's keys are a presentation; only the emulated registry is stored.
        if (place.top || !place.emulated || (place.mem && place.mem->find(place.parts)))
            return false;
        return true;
    }

private:
    // Where a key path leads: up to two sources that are searched with the same parts. The pointer
    // leads into the view's members, so a Place must not outlive the view.
    struct Place
    {
        bool top = false;                          // the top of HKEY_USERS
        const MemKey* mem = nullptr;               // the table's keys of that hive
        std::optional<registry::Root> emulated;    // the emulated hive behind it
        QStringList parts;                         // below both
    };

    // Finds the hive and does not test whether the key exists. HKEY_CLASSES_ROOT is not handled
    // here and would give an empty Place, so callers rewrite it to its two Classes keys first.
    Place locate(RegRoot root, const QString& keyPath) const
    {
        Place place;
        place.parts = splitKeyPath(keyPath);
        if (root == RegRoot::LocalMachine) {
            place.mem = &m_machineKeys;
            place.emulated = registry::Root::LocalMachine;
            return place;
        }
        const Profile* prof = nullptr;
        if (root == RegRoot::CurrentUser) {
            for (const Profile& p : m_profiles)
                if (p.info.isActingUser)
                    prof = &p;
        } else if (root == RegRoot::Users) {
            if (place.parts.isEmpty()) {
                place.top = true;
                return place;
            }
            // Removing the SID leaves the path relative to the hive, in the form that
            // HKEY_CURRENT_USER paths have from the start.
            const QString sid = place.parts.takeFirst();
            for (const Profile& p : m_profiles)
                if (p.info.sid.compare(sid, Qt::CaseInsensitive) == 0)
                    prof = &p;
        }
        // No such user: both sources stay unset, and lookups find nothing rather than fail.
        if (!prof)
            return place;
        place.mem = &prof->userKeys;
        // The emulated HKEY_CURRENT_USER is the hive of the user this process runs as.
        if (prof->info.sid == registry::actingUserSid())
            place.emulated = registry::Root::CurrentUser;
        return place;
    }

    // A folder of the table may map a child of a folder somewhere else than the folder itself
    // (Chromium keeps a profile's settings below ~/.config and its "Cache" below ~/.cache): such
    // a child is listed with the folder when its own place exists, so that a listing of the
    // folder sees what the Windows build would have in it.
    void addMappedChildren(const QString& windowsFolder, std::vector<FileEntry>& entries) const
    {
        const auto path = splitWindowsPath(windowsFolder);
        if (!path)
            return;
        bool added = false;
        for (const Profile& prof : m_profiles) {
            const auto profileParts = splitWindowsPath(prof.info.profileFolder);
            if (!profileParts || !startsWithParts(path->parts, profileParts->parts))
                continue;
            const QStringList inProfile = path->parts.mid(profileParts->parts.size());
            for (const ProgramEntry& program : m_programs)
                for (const FolderMap& folder : program.folders) {
                    const auto windows = splitWindowsPath(expandVariables(folder.windows, prof.env));
                    if (!windows || !startsWithParts(windows->parts, profileParts->parts))
                        continue;
                    const QStringList relative = windows->parts.mid(profileParts->parts.size());
                    // Only a direct child qualifies, one component deeper than the listed folder.
                    // A last component "*" is passed over because it offers no name to list.
                    if (relative.size() != inProfile.size() + 1 || relative.last() == QLatin1String("*"))
                        continue;
                    bool match = true;
                    // A "*" further up accepts any name. For a table folder
                    // "AppData\Local\App\*\Cache", listing "AppData\Local\App\Default" compares
                    // four components and offers "Cache".
                    for (qsizetype i = 0; i < inProfile.size() && match; ++i)
                        match = relative.at(i) == QLatin1String("*")
                                || ntfsFold(relative.at(i)) == ntfsFold(inProfile.at(i));
                    const QString name = relative.last();
                    // A name that the real folder already holds stays as it was listed, and two
                    // table lines for the same child add it once.
                    if (!match || std::any_of(entries.begin(), entries.end(), [&](const FileEntry& e) {
                            return ntfsFold(e.name) == ntfsFold(name);
                        }))
                        continue;
                    // Mapping the full child path, rather than this line's candidates, gives the
                    // same place that hostPath() gives for it, with the "*" filled in.
                    const auto child = mapInProfile(prof, inProfile + QStringList{name});
                    // Only a real folder is added; a child whose place is missing, a file or a
                    // link is left out.
                    if (child && isRealFolder(*child)) {
                        entries.push_back({name, true, false});
                        added = true;
                    }
                }
            break;
        }
        // The new entries were appended at the end, so the NTFS order has to be restored. A Linux
        // folder can hold "a" and "A", which are equal in that order; the plain comparison then
        // settles which comes first.
        if (added)
            std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
                return ntfsLess(a.name, b.name) || (!ntfsLess(b.name, a.name) && a.name < b.name);
            });
    }

    // Swaps the part of the path covered by a table folder for its place in the home and keeps the
    // rest. If %APPDATA%\App maps to .config/app, then AppData, Roaming, App, data, x matches
    // three components, leaves data and x, and ends at .config/app/data/x. The result need not
    // exist. Folders of programs that are not installed take part too.
    std::optional<QString> mapInProfile(const Profile& prof, const QStringList& inProfile) const
    {
        const auto profileParts = splitWindowsPath(prof.info.profileFolder);
        // The longest folder of the table that holds the path.
        const FolderMap* best = nullptr;
        QStringList bestParts;
        QString bound;
        for (const ProgramEntry& program : m_programs)
            for (const FolderMap& folder : program.folders) {
                const auto windows = splitWindowsPath(expandVariables(folder.windows, prof.env));
                if (!windows || !startsWithParts(windows->parts, profileParts->parts))
                    continue;
                const QStringList relative = windows->parts.mid(profileParts->parts.size());
                // A folder deeper than the path cannot hold it. Requiring more components than the
                // best so far makes the more specific line win, and among equally long ones the
                // first in the table.
                if (relative.size() > inProfile.size() || (best && relative.size() <= bestParts.size()))
                    continue;
                // The name standing in the place of "*", needed later to fill the "*" on the home
                // side. It is copied to bound only once the whole folder has matched.
                QString star;
                bool match = true;
                for (qsizetype i = 0; i < relative.size() && match; ++i) {
                    if (relative.at(i) == QLatin1String("*"))
                        star = inProfile.at(i);
                    else
                        match = ntfsFold(relative.at(i)) == ntfsFold(inProfile.at(i));
                }
                if (!match)
                    continue;
                best = &folder;
                bestParts = relative;
                bound = star;
            }
        if (!best)
            return std::nullopt;
        // What lies below the table folder; empty when the path names that folder itself.
        const QStringList rest = inProfile.mid(bestParts.size());
        // The first folder of the Linux build that exists, else the first that can be named.
        std::optional<QStringList> chosen;
        for (const QString& candidate : best->hostCandidates) {
            const auto parts = hostParts(prof, candidate, bound);
            // Candidates that cannot be turned into a place below the home are skipped, whether
            // hostParts() or resolveBelow() gives nothing.
            const auto base = parts ? resolveBelow(prof.info.hostHome, *parts) : std::nullopt;
            if (!base)
                continue;
            if (isRealFolder(*base)) {
                chosen = parts;
                break;
            }
            // Remembers the first usable candidate but keeps looking, because a later one that
            // exists is preferred.
            if (!chosen)
                chosen = parts;
        }
        if (!chosen)
            return std::nullopt;
        // Resolved again from the home with the rest attached, because the check above covered the
        // table folder but not the components below it.
        return resolveBelow(prof.info.hostHome, *chosen + rest);
    }

    // The components below the home of a table folder.
    std::optional<QStringList> hostParts(const Profile& prof, QString candidate, const QString& bound) const
    {
        // "$XDG_CONFIG_HOME/app" has its slash at index 16: the part before it is looked up,
        // giving ".config" by default, and "/app" is put back, which makes ".config/app". A
        // variable that the profile's map does not hold rules the candidate out.
        if (candidate.startsWith(QLatin1Char('$'))) {
            const qsizetype slash = candidate.indexOf(QLatin1Char('/'));
            const QString var = candidate.left(slash < 0 ? candidate.size() : slash);
            const auto it = prof.xdg.constFind(var);
            if (it == prof.xdg.constEnd())
                return std::nullopt;
            candidate = *it + (slash < 0 ? QString() : candidate.mid(slash));
        }
        QStringList parts = candidate.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (QString& part : parts) {
            // Without a bound name the "*" cannot be filled, and a literal "*" would name a wrong
            // folder, so the candidate is given up.
            if (part == QLatin1String("*")) {
                if (bound.isEmpty())
                    return std::nullopt;
                part = bound;
            }
        }
        return parts;
    }

    // Whether the path is a program file of an installed program. The table's paths are expanded
    // in the machine's environment, so they do not depend on a user.
    bool isPresentedFile(const QString& windowsPath) const
    {
        const auto path = splitWindowsPath(windowsPath);
        if (!path)
            return false;
        for (const ProgramEntry& program : m_programs) {
            if (!program.installed)
                continue;
            for (const QString& file : program.files) {
                const auto f = splitWindowsPath(expandVariables(file, m_machineEnv));
                // Equal length together with the prefix test means the whole path matches, so
                // neither a folder above the file nor a path below it counts as the file.
                if (f && f->drive == path->drive && f->parts.size() == path->parts.size()
                    && startsWithParts(path->parts, f->parts))
                    return true;
            }
        }
        return false;
    }

    // One existing path is enough. A program without an "installed" line, or with paths in neither
    // of the two forms, counts as not installed, and its keys and files stay hidden.
    bool isInstalled(const ProgramEntry& program) const
    {
        for (const QString& path : program.installedPaths) {
            if (path.startsWith(QLatin1String("~/"))) {
                const QStringList parts = path.mid(2).split(QLatin1Char('/'), Qt::SkipEmptyParts);
                // One person's folder makes the program installed for the whole machine, so its
                // HKCU keys then appear in each profile.
                for (const Profile& prof : m_profiles)
                    if (const auto host = resolveBelow(prof.info.hostHome, parts); host && hostExists(*host, nullptr))
                        return true;
            } else if (path.startsWith(QLatin1Char('/'))) {
                // The leading slash is cut so that the path is resolved below machineRoot: with
                // the root /tmp/fixture, "/usr/bin/app" is looked for at /tmp/fixture/usr/bin/app.
                const auto host = resolveBelow(m_options.machineRoot, path.mid(1).split(QLatin1Char('/'), Qt::SkipEmptyParts));
                if (host && hostExists(*host, nullptr))
                    return true;
            }
        }
        return false;
    }

    // Types 1 and 2 are the two string types; both are expanded, so even a REG_SZ reaches the
    // caller with its variables filled in. text() cuts the terminator off and utf16z() puts it
    // back. Other types pass through unchanged.
    static RegValue expanded(RegValue value, const QHash<QString, QString>& env)
    {
        if (value.type == 1 || value.type == 2)
            value.data = utf16z(expandVariables(value.text(), env));
        return value;
    }

    // Chooses the people who become profiles and prepares each one's names, environment and XDG
    // folders. Must run on an empty m_profiles, before anything is read from it.
    void findProfiles(uint32_t acting)
    {
        const std::vector<Person> people = readPasswd(m_options.passwdFile);
        auto underBase = [&](const QString& home) {
            // The added slash makes the base end at a component: "/home2/ann" starts with "/home"
            // but not with "/home/", so it is not below that base.
            for (const QString& base : m_options.homeBases)
                if (home.startsWith(base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/')))
                    return true;
            return false;
        };
        for (const Person& person : people) {
            // An ordinary acting user sees their own profile alone, wherever the home lies. Acting
            // uid 0 sees its own and those from uid 1000 up, except 65534, whose home is below a
            // base: uid 999 is left out, and so is uid 1000 with a home in /srv.
            const bool wanted = acting == 0 ? (person.uid == 0 || (person.uid >= 1000 && person.uid != 65534 && underBase(person.home)))
                                            : person.uid == acting;
            if (!wanted || !cleanAbsolute(person.home) || !isRealFolder(person.home))
                continue;
            // The login becomes a component of "C:\Users\<login>", so a name that childPath()
            // refuses, such as ".." or one with a backslash, gives no profile.
            if (person.login.isEmpty() || !childPath(QStringLiteral("C:\\Users"), person.login))
                continue;
            if (std::any_of(m_profiles.begin(), m_profiles.end(), [&](const Profile& p) {
                    return p.info.userName.compare(person.login, Qt::CaseInsensitive) == 0;
                }))
                continue;   // two logins that differ in case only: one profile folder
            Profile prof;
            prof.info.sid = registry::userSid(person.uid);
            prof.info.userName = person.login;
            prof.info.profileFolder = QStringLiteral("C:\\Users\\") + person.login;
            prof.info.hostHome = person.home;
            prof.info.isActingUser = person.uid == acting;
            // Built from prof.info, so the fields above have to be filled in first.
            prof.env = defaultEnvironment(prof.info, kSystemDrive);
            // Compares with the uid of the process, not with acting: the environment variables
            // read below belong to the user who runs the program and say nothing about another
            // person's folders.
            const bool self = person.uid == uint32_t(::getuid());
            auto xdg = [&](const char* var, const QString& fallback) {
                QString folder = fallback;
                const QString set = self ? qEnvironmentVariable(var) : QString();
                const QString prefix = person.home + QLatin1Char('/');
                // Stored relative to the home: for /home/ann the prefix has 10 characters, so
                // "/home/ann/cfg" becomes "cfg". A setting outside the home, or equal to it, keeps
                // the fallback, since mapped places have to lie below the home.
                if (cleanAbsolute(set) && set.startsWith(prefix))
                    folder = set.mid(prefix.size());
                prof.xdg.insert(QLatin1Char('$') + QLatin1String(var), folder);
            };
            xdg("XDG_CONFIG_HOME", QStringLiteral(".config"));
            xdg("XDG_CACHE_HOME", QStringLiteral(".cache"));
            xdg("XDG_DATA_HOME", QStringLiteral(".local/share"));
            m_profiles.push_back(std::move(prof));
        }
    }

    LinuxDesktopOptions m_options;
    // Filled by the constructor and not resized later; locate() hands out pointers to the userKeys
    // inside.
    std::vector<Profile> m_profiles;
    std::vector<ProgramEntry> m_programs;
    QHash<QString, QString> m_machineEnv;
    // The HKLM keys of the installed programs, shared by all profiles.
    MemKey m_machineKeys;
};

} // namespace

// The same call that gives the profiles their SIDs, so the result can be compared with
// ProfileInfo::sid.
QString linuxUserSid(uint32_t uid)
{
    return registry::userSid(uid);
}

// An empty dataTable is passed on as it is, and the view then loads the built-in table.
std::unique_ptr<InstallationView> linuxDesktop(const QString& dataTable)
{
    LinuxDesktopOptions options;
    options.dataTable = dataTable;
    return linuxDesktop(options);
}

std::unique_ptr<InstallationView> linuxDesktop(const LinuxDesktopOptions& options)
{
    return std::make_unique<LinuxDesktopView>(options);
}

} // namespace platform
