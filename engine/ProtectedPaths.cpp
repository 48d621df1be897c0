#include "engine/ProtectedPaths.h"

#include "app/EraseItemNode.h"
#include "platform/FileWalk.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// What a row of the table guards.
enum Guard : unsigned {
    NeverAJob = 1u << 0,      // the place itself is never a file or folder job, from any source
    ClosedTree = 1u << 1,     // files page and file-manager menu: no file or folder at or below it,
                              // and no expansion walks into it
    ProfileTree = 1u << 2,    // files page and file-manager menu: no folder at or below it
    TrashFolder = 1u << 3,    // files page and file-manager menu: no folder at or below it
    NoEnter = 1u << 4,        // the boot-volume cleaner and the search do not enter it or below
    KeepFolder = 1u << 5,     // may be emptied, never removed
    BootVolumeItem = 1u << 6, // never deleted by the boot-volume cleaner
    SystemProgram = 1u << 7,  // the search leaves out everything that begins with it
    EmptiedByTraces = 1u << 8,// a trace naming it may still empty it
    BootFileName = 1u << 9,   // a file directly in "/", "/home" or a home folder containing it
    VolumeFolderName = 1u << 10, // on a data volume, no folder with this name in its path
};

// Where the text of a row is anchored.
enum class At {
    Path,           // an absolute path
    TempFolder,     // $TMPDIR or /tmp
    EachHome,       // every person's home folder + text
    XdgConfigHome,  // + text
    XdgDataHome,
    XdgCacheHome,
    XdgStateHome,
    XdgUserFolder,  // each of the user's desktop, documents, downloads, ... folders
    Executable,     // the running program
    Name,           // a name contained in a file path
    VolumeName,     // a folder name (".Trash-" matches every ".Trash-<uid>")
};

constexpr unsigned kSystem = NeverAJob | ClosedTree | NoEnter | KeepFolder | SystemProgram;
constexpr unsigned kOwnFiles = ClosedTree | NoEnter;

struct Row
{
    At at;
    const char* text;
    unsigned guards;
};

// The one table of protected places. The Linux meaning of each Windows place:
//  - drive root, Windows, Program Files, ProgramData, boot, Recovery ... -> "/" and the system
//    folders, with everything below them;
//  - the database server's folder -> the MariaDB data and configuration folders and the private
//    server's data; the program's own folders -> its data, its settings and its executable;
//  - the recycle bin -> the user's Trash; "System Volume Information" and "$Recycle.Bin" on data
//    volumes -> "lost+found" and the volume trash folders;
//  - the profile's AppData, Application Data, Local Settings, Cookies, Recent ... -> the XDG base
//    folders (~/.config, ~/.local, ~/.cache) of every person's home;
//  - the shell's special folders (profile, Desktop, Documents, Downloads, Pictures, Music,
//    Videos, ...) -> the home folders and the XDG user folders: emptied, never removed;
//    "/home", "/srv", "/mnt", "/media" and "/tmp" hold user data and are kept the same way;
//  - boot files, page file and the registry hive in the root or the profile -> kernel and initrd
//    links, swap files and the shell start-up files of a home folder;
//  - the fixed boot-volume items -> swap files and "lost+found" of "/"; the boot manager files
//    in the drive root (kept by their attributes there) -> the kernel and initrd links of "/".
constexpr Row kTable[] = {
    {At::Path, "/", NeverAJob | KeepFolder},
    {At::Path, "/bin", kSystem},
    {At::Path, "/boot", kSystem},
    {At::Path, "/dev", kSystem},
    {At::Path, "/etc", kSystem},
    {At::Path, "/lib", kSystem},
    {At::Path, "/lib32", kSystem},
    {At::Path, "/lib64", kSystem},
    {At::Path, "/libx32", kSystem},
    {At::Path, "/opt", kSystem},
    {At::Path, "/proc", kSystem},
    {At::Path, "/run", kSystem},
    {At::Path, "/sbin", kSystem},
    {At::Path, "/snap", kSystem},
    {At::Path, "/sys", kSystem},
    {At::Path, "/usr", kSystem},
    {At::Path, "/var", kSystem},
    {At::Path, "/home", KeepFolder},
    {At::Path, "/srv", KeepFolder},
    {At::Path, "/mnt", KeepFolder},
    {At::Path, "/media", KeepFolder},
    {At::Path, "/tmp", KeepFolder | EmptiedByTraces},
    {At::TempFolder, "", KeepFolder | EmptiedByTraces},
    {At::Path, "/var/tmp", EmptiedByTraces},
    {At::Path, "/var/log", EmptiedByTraces},
    {At::Path, "/var/lib/mysql", kOwnFiles},
    {At::Path, "/etc/mysql", kOwnFiles},
    {At::XdgDataHome, "/Vantrell", kOwnFiles},
    {At::XdgDataHome, "/Vantrell/mariadb", kOwnFiles},
    {At::XdgConfigHome, "/Morvane", kOwnFiles},
    {At::Executable, "", kOwnFiles | BootVolumeItem},
    {At::XdgDataHome, "/Trash", TrashFolder},
    {At::EachHome, "", NeverAJob | KeepFolder},
    {At::EachHome, "/.config", ProfileTree | NoEnter},
    {At::EachHome, "/.local", ProfileTree | NoEnter},
    {At::EachHome, "/.cache", ProfileTree | NoEnter},
    {At::XdgConfigHome, "", ProfileTree | NoEnter},
    {At::XdgDataHome, "", ProfileTree | NoEnter},
    {At::XdgCacheHome, "", ProfileTree | NoEnter},
    {At::XdgStateHome, "", ProfileTree | NoEnter},
    {At::XdgUserFolder, "", KeepFolder},
    {At::Path, "/swapfile", BootVolumeItem},
    {At::Path, "/swap.img", BootVolumeItem},
    {At::Path, "/lost+found", BootVolumeItem},
    {At::Path, "/vmlinuz", BootVolumeItem},
    {At::Path, "/vmlinuz.old", BootVolumeItem},
    {At::Path, "/initrd.img", BootVolumeItem},
    {At::Path, "/initrd.img.old", BootVolumeItem},
    {At::Name, "vmlinuz", BootFileName},
    {At::Name, "initrd.img", BootFileName},
    {At::Name, "swapfile", BootFileName},
    {At::Name, "swap.img", BootFileName},
    {At::Name, ".profile", BootFileName},
    {At::Name, ".bashrc", BootFileName},
    {At::Name, ".bash_profile", BootFileName},
    {At::Name, ".bash_login", BootFileName},
    {At::Name, ".bash_logout", BootFileName},
    {At::Name, "Documents", BootFileName},
    {At::VolumeName, ".Trash", VolumeFolderName},
    {At::VolumeName, ".Trash-", VolumeFolderName},
    {At::VolumeName, "lost+found", VolumeFolderName},
};

// Files whose presence at the root of a mount marks the volume that boots the system.
constexpr const char* kBootMarkers[] = {"/boot/grub", "/grub", "/EFI", "/loader/entries",
                                        "/boot/loader"};

QString clean(const QString& path)
{
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

QString envFolder(const char* name, const QString& fallback)
{
    const QString value = qEnvironmentVariable(name);
    return value.startsWith(QLatin1Char('/')) ? clean(value) : clean(fallback);
}

// The folders of $XDG_CONFIG_HOME/user-dirs.dirs (lines XDG_<NAME>_DIR="$HOME/<folder>").
QStringList readUserDirs(const QString& configHome, const QString& home)
{
    QStringList folders;
    QFile file(configHome + QStringLiteral("/user-dirs.dirs"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return folders;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("XDG_")) || !line.contains(QLatin1String("_DIR=")))
            continue;
        QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith(QLatin1String("$HOME")))
            value = home + value.mid(5);
        if (value.startsWith(QLatin1Char('/')))
            folders << clean(value);
    }
    return folders;
}

const QStringList& peopleHomes()
{
    // The user database does not change while the program runs; ask it once.
    static const QStringList homes = platform::fs::userHomeFolders();
    return homes;
}

bool below(const QString& form, const QString& place, const QString& placeSlash)
{
    return form == place || form.startsWith(placeSlash);
}

} // namespace

ProtectionSetup ProtectionSetup::fromSystem()
{
    ProtectionSetup s;
    s.currentHome = envFolder("HOME", QDir::homePath());
    s.homes = peopleHomes();
    if (!s.homes.contains(s.currentHome))
        s.homes.prepend(s.currentHome);
    s.xdgConfigHome = envFolder("XDG_CONFIG_HOME", s.currentHome + QStringLiteral("/.config"));
    s.xdgDataHome = envFolder("XDG_DATA_HOME", s.currentHome + QStringLiteral("/.local/share"));
    s.xdgCacheHome = envFolder("XDG_CACHE_HOME", s.currentHome + QStringLiteral("/.cache"));
    s.xdgStateHome = envFolder("XDG_STATE_HOME", s.currentHome + QStringLiteral("/.local/state"));
    s.xdgUserFolders = readUserDirs(s.xdgConfigHome, s.currentHome);
    for (auto location : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                          QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
                          QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation}) {
        const QString folder = clean(QStandardPaths::writableLocation(location));
        if (folder.startsWith(QLatin1Char('/')) && !s.xdgUserFolders.contains(folder))
            s.xdgUserFolders << folder;
    }
    s.tempFolder = envFolder("TMPDIR", QStringLiteral("/tmp"));
    s.executable = platform::fs::executablePath();
    return s;
}

ProtectedPaths::ProtectedPaths(const ProtectionSetup& setup) : m_setup(setup)
{
    auto add = [this](const QString& path, unsigned guards) {
        if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
            return;
        const QString p = clean(path);
        m_places.push_back({p, p == QLatin1String("/") ? p : p + QLatin1Char('/'), guards});
    };
    for (const Row& row : kTable) {
        const QString text = QString::fromUtf8(row.text);
        switch (row.at) {
        case At::Path: add(text, row.guards); break;
        case At::TempFolder: add(m_setup.tempFolder, row.guards); break;
        case At::EachHome:
            for (const QString& home : m_setup.homes)
                add(home + text, row.guards);
            break;
        case At::XdgConfigHome: add(m_setup.xdgConfigHome + text, row.guards); break;
        case At::XdgDataHome: add(m_setup.xdgDataHome + text, row.guards); break;
        case At::XdgCacheHome: add(m_setup.xdgCacheHome + text, row.guards); break;
        case At::XdgStateHome: add(m_setup.xdgStateHome + text, row.guards); break;
        case At::XdgUserFolder:
            for (const QString& folder : m_setup.xdgUserFolders)
                add(folder, row.guards);
            break;
        case At::Executable: add(m_setup.executable, row.guards); break;
        case At::Name:
        case At::VolumeName: m_names.push_back({text, row.guards}); break;
        }
    }
}

ProtectedPaths ProtectedPaths::current()
{
    return ProtectedPaths(ProtectionSetup::fromSystem());
}

QStringList ProtectedPaths::formsOf(const QString& path) const
{
    QStringList forms;
    const QString c = clean(path);
    forms << c;
    const QString canonical = platform::fs::canonicalPath(c);
    if (!canonical.isEmpty() && canonical != c)
        forms << canonical;
    return forms;
}

bool ProtectedPaths::matchesExact(const QString& form, unsigned guard) const
{
    for (const Place& place : m_places)
        if ((place.guards & guard) && form == place.path)
            return true;
    return false;
}

bool ProtectedPaths::matchesTree(const QString& form, unsigned guard) const
{
    for (const Place& place : m_places)
        if ((place.guards & guard) && below(form, place.path, place.pathSlash))
            return true;
    return false;
}

bool ProtectedPaths::hasVolumeFolderComponent(const QString& form) const
{
    const QStringList parts = form.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const Name& name : m_names) {
        if (!(name.guards & VolumeFolderName))
            continue;
        const bool prefix = name.text.endsWith(QLatin1Char('-'));
        for (const QString& part : parts)
            if (prefix ? part.startsWith(name.text) : part == name.text)
                return true;
    }
    return false;
}

const QStringList& ProtectedPaths::systemMounts() const
{
    if (!m_haveSystemMounts) {
        m_haveSystemMounts = true;
        for (const Place& place : m_places) {
            if (!(place.guards & (NeverAJob | ClosedTree | KeepFolder)))
                continue;
            const QString root = platform::fs::mountRootOf(place.path);
            if (!root.isEmpty() && !m_systemMounts.contains(root))
                m_systemMounts << root;
        }
    }
    return m_systemMounts;
}

namespace {

// Mount root of the nearest existing folder of form.
QString mountRootForForm(const QString& form)
{
    QString p = form;
    while (!p.isEmpty()) {
        const QString root = platform::fs::mountRootOf(p);
        if (!root.isEmpty())
            return root;
        if (p == QLatin1String("/"))
            break;
        const int slash = p.lastIndexOf(QLatin1Char('/'));
        p = slash <= 0 ? QStringLiteral("/") : p.left(slash);
    }
    return {};
}

} // namespace

bool ProtectedPaths::isBootConfigurationVolume(const QString& path) const
{
    const QString root = mountRootForForm(clean(path));
    if (root.isEmpty())
        return false;
    const QString base = root == QLatin1String("/") ? QString() : root;
    for (const char* marker : kBootMarkers)
        if (platform::fs::exists(base + QString::fromUtf8(marker)))
            return true;
    return false;
}

int ProtectedPaths::checkForms(const QStringList& forms, int kind, int source, bool inWalk,
                               const QString& walkMountRoot) const
{
    if (kind == EraseKindFile || kind == EraseKindFolder) {
        for (const QString& f : forms) {
            if (matchesExact(f, NeverAJob))
                return matchesExact(f, ClosedTree) ? ReasonSystem : ReasonProfile;
            // A walk never reaches another mount, so its entries are no mount roots.
            if (!inWalk && m_setup.checkMounts && platform::fs::isMountRoot(f))
                return ReasonMountRoot;
        }
    }
    // Trace lists are built from the catalogue's own rules; a scheduled files-and-folders task
    // comes here as the files source (JudgedSource).
    if (source != EraseSourceExplorerMenu && source != EraseSourceFiles)
        return 0;

    bool needAttributes = false;
    for (const QString& f : forms) {
        if (m_setup.checkMounts) {
            const QString root = inWalk ? walkMountRoot : mountRootForForm(f);
            if (!root.isEmpty() && !systemMounts().contains(root)) {
                // A data volume: only its own system folders are kept, unless it boots the system.
                if (kind == EraseKindFolder && hasVolumeFolderComponent(f))
                    return ReasonVolumeFolder;
                if (!isBootConfigurationVolume(root))
                    continue;
            }
        }
        if (kind == EraseKindFolder) {
            if (const int reason = folderReason(f))
                return reason;
            continue;
        }
        if (kind == EraseKindFile) {
            // Files directly in "/", "/home" or a home folder whose names mark boot and start-up
            // files; the test looks at how shallow the file lies, like the profile it guards.
            const int lastSlash = f.lastIndexOf(QLatin1Char('/'));
            if (lastSlash <= m_setup.currentHome.size()) {
                for (const Name& name : m_names)
                    if ((name.guards & BootFileName) && f.contains(name.text))
                        return ReasonBootFile;
            }
            // A file below a system folder or the program's own folders is part of them.
            if (matchesTree(f, ClosedTree))
                return ReasonSystem;
        }
        needAttributes = true;
    }
    if (needAttributes && kind != EraseKindFolder && !inWalk && !platform::fs::exists(forms.first()))
        return ReasonNothing;
    return 0;
}

int ProtectedPaths::folderReason(const QString& path) const
{
    const QString f = clean(path);
    if (matchesTree(f, ClosedTree))
        return ReasonSystem;
    if (matchesTree(f, ProfileTree | TrashFolder))
        return ReasonProfile;
    return 0;
}

int ProtectedPaths::refusalReason(const QString& path, int kind, int source) const
{
    if (path.isEmpty())
        return ReasonNothing;
    return checkForms(formsOf(path), kind, source, false, QString());
}

int ProtectedPaths::chosenRefusal(const QString& path, bool folder, int source) const
{
    if (path.isEmpty())
        return ReasonNothing;
    const QStringList forms = formsOf(path);
    // What every later step asks of this entry: the expansion and the job list (never a job,
    // no closed tree walked), the walk (kind 0 for a file) and the file eraser (which asks the
    // folder kind of a file job).
    for (const QString& f : forms)
        if (f == QLatin1String("/") || (folder && matchesTree(f, ClosedTree)))
            return ReasonSystem;
    if (const int reason = checkForms(forms, EraseKindFolder, source, false, QString()))
        return reason;
    // Beyond the folder kind's rules, the file kind adds only the boot-file names, which concern
    // files that lie as shallow as a home folder.
    if (!folder && std::any_of(forms.cbegin(), forms.cend(),
                               [this](const QString& f) { return isShallowFile(f); }))
        return checkForms(forms, EraseKindFile, source, false, QString());
    return 0;
}

bool ProtectedPaths::canErasePath(const QString& path, int kind, int source) const
{
    return refusalReason(path, kind, source) == 0;
}

bool ProtectedPaths::canErasePathInWalk(const QString& path, const QString& canonical, int kind,
                                        int source, const QString& mountRoot) const
{
    QStringList forms{path};
    if (canonical != path && !canonical.isEmpty())
        forms << canonical;
    return checkForms(forms, kind, source, true, mountRoot) == 0;
}

int ProtectedPaths::refusalReasonInWalk(const QString& path, const QString& canonical, int kind,
                                        int source, const QString& mountRoot) const
{
    QStringList forms{path};
    if (canonical != path && !canonical.isEmpty())
        forms << canonical;
    return checkForms(forms, kind, source, true, mountRoot);
}

bool ProtectedPaths::isNeverAJob(const QString& path) const
{
    for (const QString& f : formsOf(path)) {
        if (matchesExact(f, NeverAJob))
            return true;
        if (m_setup.checkMounts && platform::fs::isMountRoot(f))
            return true;
    }
    return false;
}

bool ProtectedPaths::isEmptiedByTraces(const QString& path) const
{
    for (const QString& f : formsOf(path))
        if (matchesExact(f, EmptiedByTraces))
            return true;
    return false;
}

bool ProtectedPaths::isClosedTree(const QString& path) const
{
    for (const QString& f : formsOf(path))
        if (f == QLatin1String("/") || matchesTree(f, ClosedTree))
            return true;
    return false;
}

bool ProtectedPaths::canEraseFolderPath(const QString& path) const
{
    return folderReason(path) == 0;
}

bool ProtectedPaths::canRemoveFolder(const QString& folder) const
{
    // The walk's rule for the path and its resolved form, and a mount root stays (a walk never
    // meets one below its root).
    const QStringList forms = formsOf(folder);
    if (!canRemoveFolderInWalk(forms.first(), forms.value(1, forms.first())))
        return false;
    if (m_setup.checkMounts)
        for (const QString& f : forms)
            if (platform::fs::isMountRoot(f))
                return false;
    return true;
}

bool ProtectedPaths::canRemoveFolderInWalk(const QString& path, const QString& canonical) const
{
    return !matchesExact(path, KeepFolder | NeverAJob)
           && !matchesExact(canonical, KeepFolder | NeverAJob);
}

bool ProtectedPaths::holdsNoPlace(const QString& folder) const
{
    const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    constexpr unsigned treeGuards = ClosedTree | ProfileTree | TrashFolder | NoEnter;
    for (const Place& place : m_places) {
        if (place.path == folder || place.path.startsWith(inside))
            return false;
        if ((place.guards & treeGuards) && below(folder, place.path, place.pathSlash))
            return false;
    }
    return true;
}

bool ProtectedPaths::isShallowFile(const QString& path) const
{
    return path.lastIndexOf(QLatin1Char('/')) <= m_setup.currentHome.size();
}

bool ProtectedPaths::canEnterFolder(const QString& folder) const
{
    for (const QString& f : formsOf(folder))
        if (matchesTree(f, NoEnter))
            return false;
    return true;
}

bool ProtectedPaths::canEnterFolderInWalk(const QString& path) const
{
    return !matchesTree(path, NoEnter);
}

bool ProtectedPaths::canDeleteBootVolumeItemInWalk(const QString& path) const
{
    return !matchesExact(path, KeepFolder | NeverAJob | BootVolumeItem);
}

ProtectedPaths ProtectedPaths::withPlacesResolved(
    const std::function<QString(const QString&)>& resolve) const
{
    ProtectedPaths resolved(*this);
    for (const Place& place : m_places) {
        const QString r = clean(resolve(place.path));
        if (r.isEmpty() || r == place.path)
            continue;
        resolved.m_places.push_back({r, r == QLatin1String("/") ? r : r + QLatin1Char('/'), place.guards});
    }
    return resolved;
}

bool ProtectedPaths::canDeleteBootVolumeItem(const QString& path) const
{
    for (const QString& f : formsOf(path))
        if (matchesExact(f, KeepFolder | NeverAJob | BootVolumeItem))
            return false;
    return true;
}

bool ProtectedPaths::isUnderSystemFolder(const QString& path) const
{
    for (const Place& place : m_places)
        if ((place.guards & SystemProgram) && PathStartsWith(place.path, path))
            return true;
    return false;
}

int JudgedSource(int eraseSource, EraseMode mode)
{
    if (eraseSource == EraseSourceScheduled && mode == EraseMode::FilesFolders)
        return EraseSourceFiles;
    return eraseSource;
}

bool CanErasePath(const QString& path, int kind, int eraseSource)
{
    return ProtectedPaths::current().canErasePath(path, kind, eraseSource);
}

bool CanEraseFolderPath(const QString& path)
{
    return ProtectedPaths::current().canEraseFolderPath(path);
}

bool IsBootConfigurationVolume(const QString& path)
{
    return ProtectedPaths::current().isBootConfigurationVolume(path);
}

bool CanRemoveFolder(const QString& folder)
{
    return ProtectedPaths::current().canRemoveFolder(folder);
}

bool CanEnterFolder(const QString& folder)
{
    return ProtectedPaths::current().canEnterFolder(folder);
}

bool CanDeleteBootVolumeItem(const QString& path)
{
    return ProtectedPaths::current().canDeleteBootVolumeItem(path);
}

bool IsUnderSystemFolder(const QString& path)
{
    return ProtectedPaths::current().isUnderSystemFolder(path);
}

bool PathStartsWith(const QString& prefix, const QString& path)
{
    if (prefix.size() < 4)
        return false;
    return path.startsWith(prefix, Qt::CaseSensitive);
}
