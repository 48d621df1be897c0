/*
 * Builds the items of the system traces category, one for each entry of rows() and in that order,
 * on Windows or on a Linux desktop. On Windows, ScanTraces sets the generation, then lets each
 * row's collector gather paths into currentPaths and wraps them in an item. On Linux, scanLinux
 * fills a fresh list per row from kLinuxSystemTraces instead. The Windows collectors share
 * currentPaths, nameList and foundPaths, so each has to be cleared before it is filled again. A
 * row without paths still becomes an item.
 */
#include "traces/CSystemTraces.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "engine/UserProfilePath.h"
#include "platform/EventLog.h"
#include "platform/FileWalk.h"
#include "platform/MountTable.h"

#include <QDir>
#include <QSet>
#include <QtGlobal>

#include <array>
#include <string_view>

using platform::RegRoot;

namespace {

// The root passed to AddTracePath for registry paths; file paths pass 0 and leave the key argument
// empty.
const uint32_t kHKU = uint32_t(RegRoot::Users);
const QString kProfileList = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList");
// Ends with the separator, unlike kProfileList, so a subkey name is appended to it directly.
const QString kExplorer = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\");

constexpr int kCsidlCommonAppData = 0x23;
constexpr int kCsidlWindows = 0x24;
constexpr int kCsidlSystem = 0x25;
constexpr int kCsidlRecent = 0x08;
constexpr int kCsidlLocalAppData = 0x1c;
constexpr int kCsidlProfile = 0x28;

} // namespace

// One item of the category: its id, its name's string id, its icon and its Windows collector
// (null: the item's one path of its own, added by ScanTraces).
struct CSystemTraces::Row
{
    int id;
    int nameId;
    int iconId;
    int (CSystemTraces::*collect)();
};

namespace {

using R = CSystemTraces;
// Declared here because ItemName, NameIds and both scans use the table before its definition at
// the end.
const std::array<CSystemTraces::Row, 25>& rows();

// Built-in names whose text differs from the string table of their language (de fr ja es it nl).
struct NameLiterals
{
    int id;
    // UTF-8, indexed by language number minus one: language 3 (ja) reads text[2].
    std::array<const char*, 6> text;
};
const NameLiterals kNameLiterals[] = {
    {601000, {"Papierkorb ", "Corbeille", "ごみ箱 ", "Papelera de reciclaje ", "Cestino ", "Prullenbak"}},
    {606000, {"MAP Netzlaufwerk MRU", "MRU du lecteur réseau MAP", "MAPネットワークドライブMRU",
              "MAP Network Drive MRU", "MRU unità di rete MAP", "MAP netwerk station MRU"}},
    {610000, {"Windows Explorer Stream MRU", "Windows Explorer Stream MRU", "WindowsエクスプローラーストリームMRU",
              "MRU del Explorador de Windows", "MRU flusso di Windows Explorer", "Windows Verkenner Stream MRU"}},
    {611000, {"Regedit Zuletzt geöffneter Schlüssel", "Clé Regedit Last Opened", "Regedit 最後に開いたキー",
              "Clave de última apertura de Regedit", "Regedit Ultima chiave aperta", "Regedit laatst geopende sleutel"}},
    {617000, {"Windows-Ereignisprotokoll", "Journal des événements de Windows", "Windowsイベントログ",
              "Registro de eventos de Windows", "Registro eventi di Windows", "Windows gebeurtenissenlogboek"}},
};

// ---- the Linux counterparts: one table ---------------------------------------------------------
enum class LinuxBase {
    DataHome,     // the person's $XDG_DATA_HOME (~/.local/share)
    CacheHome,    // the person's $XDG_CACHE_HOME (~/.cache)
    Machine,      // below the machine's root
    TempEntries,  // the person's own entries of /tmp and $TMPDIR
    VolumeTrash,  // the person's .Trash-<uid> (and .Trash/<uid>) on every mounted volume
};
struct LinuxRow
{
    int id;
    LinuxBase base;
    const char* path;   // relative to the base; "" for the bases that find their own entries
    bool contents;      // the folder's contents ("/*"), else the file or marker itself
};
// Rows with the same id join into one item: 601000 gathers the paths of five rows. An id of rows()
// without a row here, such as 603000, is still listed on Linux, but without paths and as not
// found.
constexpr LinuxRow kLinuxSystemTraces[] = {
    {601000, LinuxBase::DataHome, "Trash/files", true},
    {601000, LinuxBase::DataHome, "Trash/info", true},
    {601000, LinuxBase::DataHome, "Trash/expunged", true},
    {601000, LinuxBase::DataHome, "Trash/directorysizes", false},   // names of trashed folders
    {601000, LinuxBase::VolumeTrash, "", true},
    {602000, LinuxBase::Machine, "var/crash", true},
    {602000, LinuxBase::Machine, "var/lib/systemd/coredump", true},
    {616000, LinuxBase::TempEntries, "", false},
    {617000, LinuxBase::Machine, "var/log/journal#SYSEVENT", false},
    {620000, LinuxBase::DataHome, "recently-used.xbel", false},
    {620000, LinuxBase::CacheHome, "thumbnails", true},
    {621000, LinuxBase::CacheHome, "fontconfig", true},
};

// Puts exactly one separator between the parts: "/" and "var/crash" give "/var/crash", and so does
// an empty base. An empty relative part gives the base unchanged.
QString joined(const QString& base, const QString& relative)
{
    if (relative.isEmpty())
        return base;
    return base.endsWith(QLatin1Char('/')) ? base + relative : base + QLatin1Char('/') + relative;
}

// The uid of a Linux person's SID (its last part).
std::optional<uint32_t> uidOfSid(const QString& sid)
{
    bool ok = false;
    // For "S-1-22-1-1000" this parses "1000". Without a dash lastIndexOf gives -1, so the whole
    // text is parsed; text that is no number, or one above 32 bits, gives nothing.
    const uint32_t uid = sid.mid(sid.lastIndexOf(QLatin1Char('-')) + 1).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return uid;
}

// An XDG base folder of the acting user from the environment, used only when it lies in the home.
QString xdgFolder(const char* variable, const QString& home, const QString& fallback, bool acting)
{
    // The environment belongs to the user running the program, so for other people it says nothing
    // and the default below their home is taken.
    if (acting) {
        // Cleaning comes before the prefix test: "/home/a/../b" becomes "/home/b" and is refused
        // for the home "/home/a". The slash after the home keeps "/home/ab" from passing as well.
        // An unset variable gives an empty text, which fails the test and leads to the fallback.
        const QString value = QDir::cleanPath(qEnvironmentVariable(variable));
        if (value.startsWith(QLatin1Char('/')) && value.startsWith(home + QLatin1Char('/')))
            return value;
    }
    return joined(home, fallback);
}

// The folders the X server, the session manager and other system services keep their sockets in.
bool isSystemSocketFolder(const QString& name)
{
    // Constant data: nothing destroys it at exit while a scan may still read it.
    static constexpr std::u16string_view kNames[] = {u".X11-unix", u".ICE-unix", u".XIM-unix",
                                                     u".font-unix", u".Test-unix"};
    for (const std::u16string_view n : kNames)
        if (QStringView(name) == QStringView(n.data(), qsizetype(n.size())))
            return true;
    return false;
}

} // namespace

CSystemTraces::CSystemTraces(const platform::InstallationView& view,
                             const std::vector<UserProfileInfo>& profiles, int language,
                             bool linuxDesktop, LinuxSystemTraceOptions linuxOptions)
    : TraceScanner(view, traceids::kSystemTraces), m_profiles(profiles), m_language(language),
      m_linuxDesktop(linuxDesktop), m_linux(std::move(linuxOptions))
{
}

// The ranges are open upwards: build 2600 gives kXp, while 6000 and later builds, 19045 for
// instance, give kVista. Collectors therefore treat later Windows releases like Vista.
int CSystemTraces::GenerationOf(int buildNumber)
{
    if (buildNumber >= 6000)
        return kVista;
    if (buildNumber >= 2196)
        return kXp;
    return kEarlier;
}

QString CSystemTraces::ItemName(int id, int language)
{
    // Stays 0 for an id that has no row, and the string table is then asked for text 0.
    int nameId = 0;
    for (const Row& row : rows())
        if (row.id == id)
            nameId = row.nameId;
    const StringTable& tables = StringTable::instance();
    // The built-in names are consulted just for an explicit language from 1 to 6. Another number
    // takes the string table's text for the system language.
    if (language >= 1 && language <= 6) {
        for (const NameLiterals& n : kNameLiterals)
            if (n.id == id)
                return QString::fromUtf8(n.text[size_t(language - 1)]);
        return tables.text(language, nameId);
    }
    return tables.text(StringTable::systemLanguageIndex(), nameId);
}

std::vector<int> CSystemTraces::NameIds()
{
    // Follows the order of rows(), so position n here belongs to the n-th item a scan adds.
    std::vector<int> out;
    for (const Row& row : rows())
        out.push_back(row.nameId);
    return out;
}

int CSystemTraces::AddSystemTraceCategory(const QString& name, const TracePaths& paths, int parentId,
                                          int id, int iconId, int found)
{
    TraceItem item;
    item.name = name;
    // An empty list becomes null, so readers of the item have a single form of "no paths" to test.
    item.paths = paths && !paths->empty() ? paths : nullptr;
    item.parentId = parentId;
    item.id = id;
    item.found = found;
    item.shown = 1;
    item.checkState = TraceCheckNotSet;
    item.iconId = iconId;
    // The item goes to the end of items; scanLinux relies on this when it writes a note to
    // items.back().
    items.push_back(std::move(item));
    return 1;
}

int CSystemTraces::ScanTraces(int /*categoryId*/)
{
    // The Linux scan replaces the Windows rows' collectors entirely; the two are not mixed.
    if (m_linuxDesktop) {
        scanLinux();
        return 1;
    }
    // Must be set before the loop, because several collectors choose their paths by it.
    windowsGeneration = GenerationOf(view().buildNumber());
    const QString windows = machineFolder(kCsidlWindows);
    for (const Row& row : rows()) {
        // Starts a new list for the row. The branches below that have no collector do not reset it
        // themselves, and the previous item holds the old list, so without this their paths would
        // run together.
        currentPaths.reset();
        if (row.collect) {
            (this->*row.collect)();
        } else if (row.id == 609000) {
            AddTracePath(0, windows + QLatin1String("\\SoftwareDistribution"), QString(), nullptr, 1);
        } else if (row.id == 616000) {
            AddTracePath(0, windows + QLatin1String("\\Temp\\*"), QString(), nullptr, 1);
        } else if (row.id == 621000) {
            AddTracePath(0, machineFolder(kCsidlSystem) + QLatin1String("\\FNTCACHE.DAT"), QString(), nullptr, 1);
        } else if (row.id == 625000) {
            // "DataColl*": the matching entries of the folder, found now; a folder among them
            // is a trace of its contents.
            ExpandWildcardPath(windows + QLatin1String("\\pchealth\\helpctr\\DataColl*"), false);
        }
        // Reached for each row, whether or not it found paths, so the category keeps the same
        // items in the same order.
        AddSystemTraceCategory(ItemName(row.id, m_language), currentPaths, traceids::kSystemTraces,
                               row.id, row.iconId);
    }
    // Lets go of the last item's list, so that later collecting cannot add to it through
    // currentPaths.
    currentPaths.reset();
    return 1;
}

// ---- Windows collectors ---------------------------------------------------------------------

QString CSystemTraces::machineFolder(int csidl) const
{
    // specialFolder needs a profile even for machine-wide folders. The acting user is preferred,
    // then the first profile, and with no profiles an empty one is passed.
    std::optional<platform::ProfileInfo> machine = view().actingUser();
    if (!machine) {
        const auto all = view().profiles();
        machine = all.empty() ? platform::ProfileInfo{} : all.front();
    }
    return view().specialFolder(*machine, csidl);
}

// Returns an empty string both for a missing value and for a result longer than kMaxPath, so
// callers have one failure to handle. Environment variables in the text are expanded: a stored
// "%SystemRoot%\MEMORY.DMP" becomes a full path below the Windows folder.
QString CSystemTraces::readExpanded(const QString& keyPath, const QString& name) const
{
    const auto value = view().value(RegRoot::LocalMachine, keyPath, name);
    if (!value)
        return QString();
    std::optional<platform::ProfileInfo> machine = view().actingUser();
    const QString text = view().expandEnvironment(machine ? *machine : platform::ProfileInfo{}, value->text());
    return text.size() > kMaxPath ? QString() : text;
}

// Appends one path per profile to currentPaths, under the Users root with the profile's SID as
// first component: "<sid>\Software\...". The caller resets currentPaths first.
void CSystemTraces::perProfileKey(const QString& relativeKey)
{
    for (const UserProfileInfo& p : m_profiles)
        AddTracePath(kHKU, QString(), p.sid + QLatin1Char('\\') + relativeKey, currentPaths, 1);
}

// The base is picked by member pointer and joined to the literal without a separator, so the
// literal brings its own backslash or continues the folder's name.
void CSystemTraces::perProfileFile(QString UserProfileInfo::*base, const QString& literal)
{
    // A profile with an empty base is passed over; the literal alone would otherwise be a path at
    // the root of a drive.
    for (const UserProfileInfo& p : m_profiles)
        if (!(p.*base).isEmpty())
            AddTracePath(0, p.*base + literal, QString(), currentPaths, 1);
}

int CSystemTraces::AddRecycleBinTraces()
{
    currentPaths.reset();
    // The owner: the last ProfileList entry whose folder is the acting user's profile folder.
    QString owner;
    const std::optional<platform::ProfileInfo> acting = view().actingUser();
    const QString actingFolder = acting ? view().specialFolder(*acting, kCsidlProfile) : QString();
    // nameList is shared by the enumerations of this class, so names left from an earlier one
    // would be tested as ProfileList entries.
    ClearNameList();
    EnumerateSubkeys(uint32_t(RegRoot::LocalMachine), kProfileList);
    // The loop does not stop at a match, which is why the last one wins. The test for an empty
    // folder matters: an entry without ProfileImagePath reads as empty and would equal an unknown
    // acting folder.
    for (const QString& name : std::as_const(nameList))
        if (!actingFolder.isEmpty()
            && readExpanded(kProfileList + QLatin1Char('\\') + name, QStringLiteral("ProfileImagePath")) == actingFolder)
            owner = name;
    ClearNameList();
    // Empty when no ProfileList entry matches. The bin paths below do not depend on it.
    recycleBinSid = owner;

    for (const platform::DriveInfo& drive : view().drives()) {
        if (drive.type != 3)
            continue;
        // The root is joined without a separator and so must end in one: "C:\" gives
        // "C:\RECYCLER\*". The kEarlier generation gets no path.
        if (windowsGeneration == kXp) {
            AddTracePath(0, drive.root + QLatin1String("RECYCLER\\*"), QString(), currentPaths, 1);
        } else if (windowsGeneration == kVista) {
            AddTracePath(0, drive.root + QLatin1String("$Recycle.Bin\\*"), QString(), currentPaths, 1);
            // "$Recycle.Bin*" names the recycle bin folder itself, which is protected: the
            // contents above are the whole trace.
        }
    }
    return 1;
}

int CSystemTraces::AddMemoryDumpTraces()
{
    currentPaths.reset();
    const QString key = QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\CrashControl");
    // DumpFile names one file and is added as it stands, while MinidumpDir names a folder and gets
    // "\*" for its contents. Either may be missing without affecting the other.
    const QString dump = readExpanded(key, QStringLiteral("DumpFile"));
    if (!dump.isEmpty())
        AddTracePath(0, dump, QString(), currentPaths, 1);
    const QString mini = readExpanded(key, QStringLiteral("MinidumpDir"));
    if (!mini.isEmpty())
        AddTracePath(0, mini + QLatin1String("\\*"), QString(), currentPaths, 1);
    return 1;
}

int CSystemTraces::AddFeedCacheTraces()
{
    currentPaths.reset();
    // Returning here leaves currentPaths null, so the item is listed without paths on the other
    // generations.
    if (windowsGeneration != kVista)
        return 1;
    for (const UserProfileInfo& p : m_profiles) {
        AddTracePath(0, p.localAppDataFolder + QLatin1String("\\Microsoft\\Feeds\\*"), QString(), currentPaths, 1);
        AddTracePath(0, p.localAppDataFolder + QLatin1String("\\Microsoft\\Feeds Cache\\*"), QString(), currentPaths, 1);
    }
    return 1;
}

int CSystemTraces::AddCryptnetUrlCacheTraces()
{
    currentPaths.reset();
    // The cache moved between generations. The literal "Low" continues the folder's name:
    // "C:\Users\x\AppData\Local" becomes
    // "C:\Users\x\AppData\LocalLow\Microsoft\CryptnetUrlCache\*".
    if (windowsGeneration == kXp)
        perProfileFile(&UserProfileInfo::roamingAppDataFolder, QStringLiteral("\\Microsoft\\CryptnetUrlCache\\*"));
    else if (windowsGeneration == kVista)
        perProfileFile(&UserProfileInfo::localAppDataFolder, QStringLiteral("Low\\Microsoft\\CryptnetUrlCache\\*"));
    return 1;
}

int CSystemTraces::AddErrorReportTraces()
{
    currentPaths.reset();
    if (windowsGeneration != kVista)
        return 1;
    perProfileFile(&UserProfileInfo::localAppDataFolder, QStringLiteral("\\Microsoft\\Windows\\WER\\*"));
    // The machine-wide reports are added once, after those of the profiles.
    const QString common = machineFolder(kCsidlCommonAppData);
    if (!common.isEmpty())
        AddTracePath(0, common + QLatin1String("\\Microsoft\\Windows\\WER\\*"), QString(), currentPaths, 1);
    return 1;
}

int CSystemTraces::AddNetworkDriveMruTraces()
{
    currentPaths.reset();
    perProfileKey(kExplorer + QLatin1String("Map Network Drive MRU\\*"));
    return 1;
}

int CSystemTraces::AddUserAssistTraces()
{
    currentPaths.reset();
    for (const UserProfileInfo& p : m_profiles) {
        const QString u = p.sid + QLatin1Char('\\') + kExplorer + QLatin1String("UserAssist");
        // Without this the subkey names found for the previous profile would be tried again under
        // this SID.
        ClearNameList();
        EnumerateSubkeys(kHKU, u);
        // The subkeys are looked up because their names are not fixed; each accepted one gives
        // "<sid>\...\UserAssist\<name>\Count\*". IsRegistryComponent filters the names before they
        // become part of a key path.
        for (const QString& k : std::as_const(nameList))
            if (IsRegistryComponent(k))
                AddTracePath(kHKU, QString(), u + QLatin1Char('\\') + k + QLatin1String("\\Count\\*"), currentPaths, 1);
        ClearNameList();
    }
    return 1;
}

int CSystemTraces::AddStreamMruTraces()
{
    currentPaths.reset();
    perProfileKey(kExplorer + QLatin1String("StreamMRU\\*"));
    return 1;
}

int CSystemTraces::AddRegeditLastKeyTraces()
{
    currentPaths.reset();
    // Ends at LastKey without "\*", so the other contents of the Regedit key are not named by this
    // trace.
    perProfileKey(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Applets\\Regedit\\LastKey"));
    return 1;
}

int CSystemTraces::AddTrayNotifyTraces()
{
    currentPaths.reset();
    // Written out in full because this key lies under Software\Classes\Local Settings and not
    // below kExplorer.
    perProfileKey(QStringLiteral("Software\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\TrayNotify\\*"));
    return 1;
}

int CSystemTraces::AddSavedSearchTraces()
{
    currentPaths.reset();
    // Other generations keep the empty list set above.
    if (windowsGeneration == kVista)
        perProfileFile(&UserProfileInfo::profileFolder, QStringLiteral("\\Searches\\*"));
    return 1;
}

int CSystemTraces::AddOpenSaveMruTraces()
{
    currentPaths.reset();
    // The pattern starts at ComDlg32 rather than at one subkey, since the subkeys' names differ
    // between Windows releases (OpenSaveMRU, later OpenSavePidlMRU).
    perProfileKey(kExplorer + QLatin1String("ComDlg32\\*"));
    return 1;
}

int CSystemTraces::AddRunMruTraces()
{
    currentPaths.reset();
    perProfileKey(kExplorer + QLatin1String("RunMRU\\*"));
    return 1;
}

int CSystemTraces::AddEventLogTraces()
{
    currentPaths.reset();
    // The Application log's file with the marker; a trace run of a Windows installation erases
    // that file, never the logs of the system the program runs on.
    const QString file = readExpanded(QStringLiteral("SYSTEM\\CurrentControlSet\\services\\eventlog\\Application"),
                                      QStringLiteral("File"));
    // The marker is part of the path text, as in the Linux row for 617000, so this text is not a
    // plain file name.
    AddTracePath(0, file + QLatin1String("#SYSEVENT"), QString(), currentPaths, 1);
    return 1;
}

int CSystemTraces::AddMenuOrderTraces()
{
    currentPaths.reset();
    perProfileKey(kExplorer + QLatin1String("MenuOrder\\*"));
    return 1;
}

int CSystemTraces::AddWallpaperHistoryTraces()
{
    currentPaths.reset();
    perProfileKey(kExplorer + QLatin1String("Wallpapers\\Images\\*"));
    return 1;
}

int CSystemTraces::AddRecentDocumentTraces()
{
    currentPaths.reset();
    const std::optional<platform::ProfileInfo> acting = view().actingUser();
    const QString recent = acting ? view().specialFolder(*acting, kCsidlRecent) : QString();
    // The acting user's Recent folder serves as the pattern for everyone: its part below the
    // profile folder is kept with "\*" and joined to each profile folder in the loop. This way the
    // folder's place in the profile is asked for once and not spelled out here.
    const QString tail = recent.isEmpty() ? QString() : StripUserProfilePrefix(recent + QLatin1String("\\*"));
    for (const UserProfileInfo& p : m_profiles) {
        // With no acting user there is no tail; the file path is left out, but the RecentDocs key
        // is still added.
        if (!tail.isEmpty())
            AddTracePath(0, p.profileFolder + tail, QString(), currentPaths, 1);
        AddTracePath(kHKU, QString(), p.sid + QLatin1Char('\\') + kExplorer + QLatin1String("RecentDocs\\*"),
                     currentPaths, 1);
    }
    return 1;
}

int CSystemTraces::AddDiagnosticLogTraces()
{
    currentPaths.reset();
    runFinder(machineFolder(kCsidlWindows) + QLatin1String("\\debug"), true, QStringLiteral(".log"), false);
    return 1;
}

int CSystemTraces::AddDotNetLogTraces()
{
    currentPaths.reset();
    runFinder(machineFolder(kCsidlWindows) + QLatin1String("\\Microsoft.NET"), true, QStringLiteral(".log"), false);
    return 1;
}

int CSystemTraces::AddServiceSetupLogTraces()
{
    currentPaths.reset();
    // Not recursive: walking the whole Windows folder would also collect the logs below debug and
    // Microsoft.NET, which the two collectors above already list under their own items.
    runFinder(machineFolder(kCsidlWindows), false, QStringLiteral(".log"), false);
    return 1;
}

int CSystemTraces::AddTaskViewHistoryTraces()
{
    currentPaths.reset();
    const std::optional<platform::ProfileInfo> acting = view().actingUser();
    if (acting) {
        const QString local = view().specialFolder(*acting, kCsidlLocalAppData);
        // Matching by prefix also takes the side files of an SQLite database:
        // "ActivitiesCache.db-wal" has the extension ".db-wal", which begins with ".db". Just the
        // acting user's folder is searched.
        if (!local.isEmpty())
            runFinder(local + QLatin1String("\\ConnectedDevicesPlatform"), true, QStringLiteral(".db"), true);
    }
    return 1;
}

void CSystemTraces::runFinder(const QString& folder, bool recurse, const QString& extension, bool prefix)
{
    // The finders append to foundPaths, so results of an earlier search would otherwise end up in
    // this item.
    foundPaths.clear();
    if (prefix)
        FindFilesByExtensionPrefix(folder, recurse, extension);
    else
        FindFilesByExtension(folder, recurse, extension);
    for (const QString& path : std::as_const(foundPaths))
        AddTracePath(0, path, QString(), currentPaths, 1);
    foundPaths.clear();
}

int CSystemTraces::FindFilesByExtension(const QString& folder, bool recurse, const QString& extension)
{
    // Returns 1 even when nothing matched; the results are whatever was appended to foundPaths,
    // which the caller clears.
    findInto(folder, recurse, extension, false);
    return 1;
}

int CSystemTraces::FindFilesByExtensionPrefix(const QString& folder, bool recurse, const QString& extension)
{
    findInto(folder, recurse, extension, true);
    return 1;
}

void CSystemTraces::findInto(const QString& folder, bool recurse, const QString& extension, bool prefix)
{
    // The length limit also bounds the recursion, because each level makes the path longer.
    if (folder.isEmpty() || folder.size() > kMaxPath)
        return;
    for (const platform::FileEntry& entry : view().list(folder)) {
        // Links are never followed: a link to a folder is neither walked nor a file.
        if (entry.isLink)
            continue;
        // A name that cannot form a child path is skipped, and the rest of the folder is still
        // searched.
        const auto path = platform::childPath(folder, entry.name);
        if (!path)
            continue;
        if (entry.isDirectory) {
            if (recurse)
                findInto(*path, recurse, extension, prefix);
            continue;
        }
        const int dot = entry.name.lastIndexOf(QLatin1Char('.'));
        // The extension runs from the last dot: "a.log.old" gives ".old". A name without a dot is
        // compared whole, so a file called "log" does not match ".log".
        const QString ext = dot < 0 ? entry.name : entry.name.mid(dot);
        // The exact form ignores case, so "SETUP.LOG" matches ".log" but "setup.log1" does not.
        // The prefix form is case-sensitive.
        const bool match = prefix ? ext.startsWith(extension)
                                  : ext.compare(extension, Qt::CaseInsensitive) == 0;
        if (match)
            foundPaths.append(*path);
    }
}

// ---- this Linux desktop -------------------------------------------------------------------------

void CSystemTraces::scanLinux()
{
    windowsGeneration = GenerationOf(view().buildNumber());
    // Folders given in the options replace both /tmp and $TMPDIR. A relative $TMPDIR is ignored.
    QStringList temps = m_linux.tempFolders;
    if (temps.isEmpty()) {
        temps << QStringLiteral("/tmp");
        const QString tmpdir = qEnvironmentVariable("TMPDIR");
        if (tmpdir.startsWith(QLatin1Char('/')))
            temps << QDir::cleanPath(tmpdir);
    }
    QStringList uniqueTemps;
    QSet<QString> seenTemps;
    for (const QString& t : std::as_const(temps)) {
        // Two spellings of one folder, such as /tmp and a link to it in $TMPDIR, would list its
        // entries twice. The canonical path serves just for the comparison; the list keeps the
        // first spelling. A folder with no canonical path is compared by its text.
        QString canonical = platform::fs::canonicalPath(t);
        if (canonical.isEmpty())
            canonical = t;
        if (!seenTemps.contains(canonical)) {
            seenTemps.insert(canonical);
            uniqueTemps << t;
        }
    }

    struct Person
    {
        QString home;
        uint32_t uid;
        bool acting;
    };
    std::vector<Person> people;
    const std::vector<platform::ProfileInfo> all = view().profiles();
    for (const UserProfileInfo& u : m_profiles) {
        // Joins the two profile lists by SID, because the uid and host home come from the view's
        // entry. A profile whose SID does not end in a number, or whose home is not absolute, gets
        // no per-person paths.
        for (const platform::ProfileInfo& p : all) {
            const auto uid = uidOfSid(p.sid);
            if (p.sid == u.sid && uid && p.hostHome.startsWith(QLatin1Char('/')))
                people.push_back({QDir::cleanPath(p.hostHome), *uid, p.isActingUser});
        }
    }
    // A negative option asks the system, 1 means yes and other values mean no, so the answer can
    // be set from outside.
    const bool canClearLogs = m_linux.canClearSystemLogs < 0 ? platform::eventlog::canClearSystemLogs()
                                                             : m_linux.canClearSystemLogs == 1;
    // With volumeTrash off the mount table is not read and the VolumeTrash row adds nothing.
    const std::vector<platform::MountEntry> mounts =
        m_linux.volumeTrash ? platform::readMountTable(m_linux.mountInfo) : std::vector<platform::MountEntry>{};

    for (const Row& row : rows()) {
        // A separate list per row, since the item keeps a shared reference to it.
        auto list = std::make_shared<TracePathList>();
        bool mapped = false;
        auto add = [&](const QString& path, bool contents) {
            list->append(contents ? joined(path, QStringLiteral("*")) : path, 0, QString());
        };
        for (const LinuxRow& l : kLinuxSystemTraces) {
            if (l.id != row.id)
                continue;
            // Records that the id has a Linux counterpart, even if no path comes of it.
            mapped = true;
            const QString relative = QString::fromUtf8(l.path);
            switch (l.base) {
            case LinuxBase::Machine:
                add(joined(m_linux.machineRoot, relative), l.contents);
                break;
            case LinuxBase::DataHome:
            case LinuxBase::CacheHome:
                for (const Person& p : people) {
                    const QString base = l.base == LinuxBase::DataHome
                        ? xdgFolder("XDG_DATA_HOME", p.home, QStringLiteral(".local/share"), p.acting)
                        : xdgFolder("XDG_CACHE_HOME", p.home, QStringLiteral(".cache"), p.acting);
                    add(joined(base, relative), l.contents);
                }
                break;
            case LinuxBase::VolumeTrash:
                for (const Person& p : people) {
                    for (const platform::MountEntry& m : mounts) {
                        const QString top = m.mountPoint;
                        // The two places the desktop trash convention allows on a volume: for uid
                        // 1000, ".Trash-1000" and ".Trash/1000".
                        for (const QString& trash : {joined(top, QStringLiteral(".Trash-%1").arg(p.uid)),
                                                     joined(top, QStringLiteral(".Trash/%1").arg(p.uid))}) {
                            // lstat does not follow links, so a link with the trash folder's name
                            // is passed over, as is a place that does not exist.
                            if (platform::fs::lstatPath(trash).type != platform::fs::EntryType::Directory)
                                continue;
                            add(joined(trash, QStringLiteral("files")), true);
                            add(joined(trash, QStringLiteral("info")), true);
                        }
                    }
                }
                break;
            case LinuxBase::TempEntries:
                // Only what the person owns: another person's files, whoever runs the program,
                // and the system's (root's, services' private folders) are never traces of a
                // person. Sockets and the socket folders of the X server and the session stay.
                for (const Person& p : people) {
                    if (p.uid == 0)
                        continue;
                    for (const QString& folder : std::as_const(uniqueTemps)) {
                        if (platform::fs::lstatPath(folder).type != platform::fs::EntryType::Directory)
                            continue;
                        // QDir::System is needed to list entries such as FIFOs and broken links.
                        // Sorting by name keeps the order of the paths steady.
                        QStringList names = QDir(folder).entryList(
                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
                        for (const QString& name : std::as_const(names)) {
                            if (isSystemSocketFolder(name))
                                continue;
                            const QString path = joined(folder, name);
                            // lstat gives the owner of a link itself and not of its target.
                            // Missing covers an entry removed since the listing.
                            const platform::fs::EntryInfo info = platform::fs::lstatPath(path);
                            if (info.type == platform::fs::EntryType::Missing || info.socket || info.owner != p.uid)
                                continue;
                            add(path, info.type == platform::fs::EntryType::Directory);
                        }
                    }
                }
                break;
            }
        }
        // The journal is cleared only by root and the systemd-journal group: for anyone else the
        // item is not available (as a program that is not installed), and says why.
        const bool journalRefused = row.id == 617000 && !canClearLogs;
        // Found depends on the mapping, not on the number of paths: a mapped row with an empty
        // list still counts as found, though its paths become null.
        AddSystemTraceCategory(ItemName(row.id, m_language), mapped && !journalRefused ? TracePaths(list) : nullptr,
                               traceids::kSystemTraces, row.id, row.iconId, mapped && !journalRefused ? 1 : 0);
        // Has to follow the call directly, while the last item is still this row's.
        if (journalRefused)
            items.back().note = StringTable::instance().text(m_language, ids::kSystemLogsNotAvailable);
    }
}

namespace {

// Built on the first call and then shared. The order here is the order of the items. A row with a
// null collector needs a branch for its id in ScanTraces, or it stays without paths on Windows.
// The size is written in the declaration, here and in the table, and has to match the rows:
// missing ones would be filled with zeros and become items with id 0.
const std::array<CSystemTraces::Row, 25>& rows()
{
    static const std::array<CSystemTraces::Row, 25> table = {{
        {601000, ids::kSysTraceRecycleBin, 568, &R::AddRecycleBinTraces},
        {602000, ids::kSysTraceMemoryDumps, 564, &R::AddMemoryDumpTraces},
        {603000, ids::kSysTraceFeedCache, 562, &R::AddFeedCacheTraces},
        {604000, ids::kSysTraceCryptnetUrlCache, 559, &R::AddCryptnetUrlCacheTraces},
        {605000, ids::kSysTraceErrorReport, 576, &R::AddErrorReportTraces},
        {606000, ids::kSysTraceNetworkDriveMru, 611, &R::AddNetworkDriveMruTraces},
        {607000, ids::kSysTraceUserAssist, 578, &R::AddUserAssistTraces},
        {609000, ids::kSysTraceWindowsUpdate, 577, nullptr},
        {610000, ids::kSysTraceStreamMru, 615, &R::AddStreamMruTraces},
        {611000, ids::kSysTraceRegeditLastKey, 569, &R::AddRegeditLastKeyTraces},
        {612000, ids::kSysTraceTrayNotify, 617, &R::AddTrayNotifyTraces},
        {613000, ids::kSysTraceSavedSearch, 613, &R::AddSavedSearchTraces},
        {614000, ids::kSysTraceOpenSaveMru, 567, &R::AddOpenSaveMruTraces},
        {615000, ids::kSysTraceRunMru, 570, &R::AddRunMruTraces},
        {616000, ids::kSysTraceTemporaryFiles, 575, nullptr},
        {617000, ids::kSysTraceEventLog, 561, &R::AddEventLogTraces},
        {618000, ids::kSysTraceMenuOrder, 572, &R::AddMenuOrderTraces},
        {619000, ids::kSysTraceWallpaperHistory, 563, &R::AddWallpaperHistoryTraces},
        {620000, ids::kSysTraceRecentDocuments, 566, &R::AddRecentDocumentTraces},
        {621000, ids::kSysTraceCachedFonts, 607, nullptr},
        {622000, ids::kSysTraceDiagnosticLog, 560, &R::AddDiagnosticLogTraces},
        {623000, ids::kSysTraceDotNetLog, 565, &R::AddDotNetLogTraces},
        {624000, ids::kSysTraceServiceSetupLog, 571, &R::AddServiceSetupLogTraces},
        {625000, ids::kSysTraceSystemHistory, 573, nullptr},
        {626000, ids::kSysTraceTaskViewHistory, 614, &R::AddTaskViewHistoryTraces},
    }};
    return table;
}

} // namespace
