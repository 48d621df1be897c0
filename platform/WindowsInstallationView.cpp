// The installation view of a Windows installation whose system drive is mounted below a folder:
// its hives read (and, by the registry-trace eraser, written) through libhivex, its paths mapped
// below that folder.

#include "platform/HiveFile.h"
#include "platform/InstallationPaths.h"
#include "platform/InstallationView.h"

#include <QDir>
#include <QHash>
#include <map>

namespace platform {

namespace {

using namespace installation;

// This path is relative to the root of the SOFTWARE hive, so it lacks the leading "SOFTWARE" that
// paths given to locate() carry. findProfiles() hands it straight to m_software.
const QString kProfileList = QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\ProfileList");

// Keys below HKLM\SOFTWARE that the 32-bit and the 64-bit view share (WOW64 does not redirect
// them, Windows 7 and later).
const char* const kSharedSoftwareKeys[] = {
    "Microsoft\\COM3",
    "Microsoft\\Cryptography\\Calais\\Current",
    "Microsoft\\Cryptography\\Calais\\Readers",
    "Microsoft\\Cryptography\\Services",
    "Microsoft\\CTF\\SystemShared",
    "Microsoft\\CTF\\TIP",
    "Microsoft\\DFS",
    "Microsoft\\Driver Signing",
    "Microsoft\\EnterpriseCertificates",
    "Microsoft\\EventSystem",
    "Microsoft\\MSMQ",
    "Microsoft\\Non-Driver Signing",
    "Microsoft\\Notepad\\DefaultFonts",
    "Microsoft\\OLE",
    "Microsoft\\RAS",
    "Microsoft\\RPC",
    "Microsoft\\Shared Tools\\MSInfo",
    "Microsoft\\SystemCertificates",
    "Microsoft\\TermServLicensing",
    "Microsoft\\Transaction Server",
    "Microsoft\\Windows\\CurrentVersion\\App Management",
    "Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes",
    "Microsoft\\Windows\\CurrentVersion\\DiskCleanup",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap",
    "Microsoft\\Windows\\CurrentVersion\\Group Policy",
    "Microsoft\\Windows\\CurrentVersion\\Policies",
    "Microsoft\\Windows\\CurrentVersion\\PreviewHandlers",
    "Microsoft\\Windows\\CurrentVersion\\Setup",
    "Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations",
    "Microsoft\\Windows NT\\CurrentVersion\\Console",
    "Microsoft\\Windows NT\\CurrentVersion\\FontDpi",
    "Microsoft\\Windows NT\\CurrentVersion\\FontLink",
    "Microsoft\\Windows NT\\CurrentVersion\\FontMapper",
    "Microsoft\\Windows NT\\CurrentVersion\\Fonts",
    "Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
    "Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize",
    "Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
    "Microsoft\\Windows NT\\CurrentVersion\\LanguagePack",
    "Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
    "Microsoft\\Windows NT\\CurrentVersion\\Perflib",
    "Microsoft\\Windows NT\\CurrentVersion\\Ports",
    "Microsoft\\Windows NT\\CurrentVersion\\Print",
    "Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
    "Microsoft\\Windows NT\\CurrentVersion\\Time Zones",
    "Policies",
    "RegisteredApplications",
};

// Subkeys of HKLM\SOFTWARE\Classes that the 32-bit view finds below Classes\Wow6432Node; the
// other classes are shared.
const char* const kRedirectedClasses[] = {"CLSID", "DirectShow", "Interface", "Media Type", "MediaFoundation"};

// Takes the path below HKLM\SOFTWARE, without that name itself. A path is shared when it is a
// listed key or lies below one. The parent of a listed key is not: "Microsoft\Windows
// NT\CurrentVersion\Fonts" is shared, "Microsoft\Windows NT\CurrentVersion" is redirected by
// locate().
bool isShared(const QStringList& softwareParts)
{
    for (const char* shared : kSharedSoftwareKeys)
        if (startsWithParts(softwareParts, splitKeyPath(QString::fromLatin1(shared))))
            return true;
    return false;
}

// One profile with its two hives. The tried flags are kept apart from the pointers so that a hive
// that is absent or fails to open is not opened again on each query: a null pointer with its flag
// set means there is none.
struct UserHives
{
    ProfileInfo profile;
    std::unique_ptr<HiveFile> ntuser;
    std::unique_ptr<HiveFile> classes;
    bool ntuserTried = false;
    bool classesTried = false;
};

// The users' hives are opened when first asked for; the view answers from one thread at a time
// (the catalogue is built on one thread).
class WindowsInstallationView : public InstallationView
{
public:
    // Both hives must be non-null, since they are used without a check; windowsInstallation() sees
    // to that. findProfiles() needs m_root and m_software, so it can run only after the members
    // are initialised.
    WindowsInstallationView(QString root, std::unique_ptr<HiveFile> software, std::unique_ptr<HiveFile> system)
        : m_root(std::move(root)), m_software(std::move(software)), m_system(std::move(system))
    {
        findProfiles();
    }

    bool keyExists(RegRoot root, const QString& keyPath, RegView view) const override
    {
        if (root == RegRoot::ClassesRoot)
            return keyExists(RegRoot::CurrentUser, classesUserPath(keyPath), view)
                   || keyExists(RegRoot::LocalMachine, classesMachinePath(keyPath), view);
        // HKLM and HKU themselves lie in no hive, so locate() finds nothing for an empty path.
        // They are answered here before it is asked.
        if (isTop(root, keyPath))
            return true;
        const Place place = locate(root, keyPath, view);
        return place.hive && place.hive->find(place.parts).has_value();
    }

    QStringList subkeyNames(RegRoot root, const QString& keyPath, RegView view) const override
    {
        // Names are compared without case and the user's spelling wins: with ".txt" in the user's
        // classes and ".TXT" and ".doc" in the machine's, the result is ".txt", ".doc".
        if (root == RegRoot::ClassesRoot) {
            // The user's classes first, then the machine's that the user has not.
            QStringList names = subkeyNames(RegRoot::CurrentUser, classesUserPath(keyPath), view);
            for (const QString& n : subkeyNames(RegRoot::LocalMachine, classesMachinePath(keyPath), view))
                if (!names.contains(n, Qt::CaseInsensitive))
                    names.append(n);
            return names;
        }
        if (isTop(root, keyPath))
            return topNames(root);
        const Place place = locate(root, keyPath, view);
        if (!place.hive)
            return {};
        const auto node = place.hive->find(place.parts);
        return node ? place.hive->subkeyNames(*node) : QStringList();
    }

    std::vector<RegValue> values(RegRoot root, const QString& keyPath, RegView view) const override
    {
        // Unlike subkeyNames(), this does not merge: the values come from one key, the user's or
        // the machine's. The calls below name a concrete root, so the recursion is one level deep.
        if (root == RegRoot::ClassesRoot) {
            // A class key of the user hides the machine's key of that name.
            if (keyExists(RegRoot::CurrentUser, classesUserPath(keyPath), view))
                return values(RegRoot::CurrentUser, classesUserPath(keyPath), view);
            return values(RegRoot::LocalMachine, classesMachinePath(keyPath), view);
        }
        const Place place = locate(root, keyPath, view);
        if (!place.hive)
            return {};
        const auto node = place.hive->find(place.parts);
        return node ? place.hive->values(*node) : std::vector<RegValue>();
    }

    // Searches what values() returns, so it follows the same choice of key. Below
    // HKEY_CLASSES_ROOT a value that the user's key lacks is not looked for in the machine's key
    // of that name.
    std::optional<RegValue> value(RegRoot root, const QString& keyPath, const QString& name, RegView view) const override
    {
        for (const RegValue& v : values(root, keyPath, view))
            if (v.name.compare(name, Qt::CaseInsensitive) == 0)
                return v;
        return std::nullopt;
    }

    // The only drive known here is C:, which stands for m_root. A path on another drive, or one
    // that does not split into drive and parts, gives nothing, and the file methods below then
    // report it as absent or empty.
    std::optional<QString> hostPath(const QString& windowsPath) const override
    {
        const auto path = splitWindowsPath(windowsPath);
        if (!path || path->drive != QLatin1Char('C'))
            return std::nullopt;
        return resolveBelow(m_root, path->parts);
    }

    bool exists(const QString& windowsPath, bool* isDirectory) const override
    {
        // Cleared first so that the caller reads a defined value even when the path maps to no
        // host path and hostExists() is not called.
        if (isDirectory)
            *isDirectory = false;
        const auto host = hostPath(windowsPath);
        return host && hostExists(*host, isDirectory);
    }

    std::vector<FileEntry> list(const QString& windowsFolder) const override
    {
        const auto host = hostPath(windowsFolder);
        return host ? listHost(*host) : std::vector<FileEntry>();
    }

    std::optional<QByteArray> readSmallFile(const QString& windowsPath, qint64 maxBytes) const override
    {
        const auto host = hostPath(windowsPath);
        return host ? readSmallHost(*host, maxBytes) : std::nullopt;
    }

    // Copies, in the order of the ProfileList subkeys, of the profiles that findProfiles()
    // accepted. Entries whose folder is not on the mounted drive are not among them.
    std::vector<ProfileInfo> profiles() const override
    {
        std::vector<ProfileInfo> out;
        for (const auto& u : m_users)
            out.push_back(u->profile);
        return out;
    }

    QString specialFolder(const ProfileInfo& profile, int csidl) const override
    {
        return defaultSpecialFolder(profile.profileFolder, QLatin1Char('C'), csidl);
    }

    QString expandEnvironment(const ProfileInfo& profile, const QString& text) const override
    {
        return expandVariables(text, defaultEnvironment(profile, QLatin1Char('C')));
    }

    // Asks for the 64-bit view so that locate() does not redirect the key to Wow6432Node. A value
    // that is missing or not a number passes the turn to the next name, and 0 means that neither
    // gave a number. The text "19045" gives 19045.
    int buildNumber() const override
    {
        const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
        for (const char* name : {"CurrentBuildNumber", "CurrentBuild"})
            if (const auto v = value(RegRoot::LocalMachine, key, QString::fromLatin1(name), RegView::Native64)) {
                bool ok = false;
                const int n = v->text().toInt(&ok);
                if (ok)
                    return n;
            }
        return 0;
    }

    // 3 is the number Windows gives a fixed drive. Only C: is listed, in line with hostPath(),
    // which maps no other letter.
    std::vector<DriveInfo> drives() const override { return {DriveInfo{QStringLiteral("C:\\"), 3}}; }

    // At most one profile carries the flag, set once in findProfiles(). When none does, locate()
    // finds no place for any HKEY_CURRENT_USER path, so those keys read as absent.
    std::optional<ProfileInfo> actingUser() const override
    {
        for (const auto& u : m_users)
            if (u->profile.isActingUser)
                return u->profile;
        return std::nullopt;
    }

    // locate() resolves CurrentControlSet to the real control set. A missing value, text that is
    // no number, zero or a negative number all give 1252, the Western European code page.
    int ansiCodePage() const override
    {
        const auto v = value(RegRoot::LocalMachine, QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage"),
                             QStringLiteral("ACP"), RegView::Native64);
        bool ok = false;
        const int cp = v ? v->text().toInt(&ok) : 0;
        return ok && cp > 0 ? cp : 1252;
    }

    bool registryWritable(RegRoot root, const QString& keyPath) const override
    {
        if (root == RegRoot::ClassesRoot)
            return false;
        // The view does not matter for this question: it changes only the path inside the SOFTWARE
        // hive, never which hive is chosen. The key itself need not exist.
        const Place place = locate(root, keyPath, RegView::Default32);
        return place.hive && place.hive->isWritable();
    }

    QString registryWriteError(RegRoot root, const QString& keyPath) const override
    {
        if (root == RegRoot::ClassesRoot)
            return QString();
        const Place place = locate(root, keyPath, RegView::Default32);
        return place.hive ? place.hive->writeError() : QString();
    }

    // Works in two passes: every change is first mapped to a path inside its hive, and only then
    // is the whole batch applied. A change that cannot be mapped therefore fails the call before
    // anything is written. One batch must stay in one hive; changes below both HKLM\SOFTWARE and
    // HKLM\SYSTEM are refused, so the caller has to split them.
    bool commitRegistry(RegRoot root, const registry::Batch& batch, RegView view, QString* error) override
    {
        auto fail = [&](const QString& why) {
            if (error)
                *error = why;
            return false;
        };
        if (root == RegRoot::ClassesRoot)
            return fail(QStringLiteral("HKEY_CLASSES_ROOT merges two hives; name the user's or the machine's key"));
        HiveFile* hive = nullptr;
        registry::Batch mapped;
        for (const registry::Batch::Change& c : batch.changes()) {
            const Place place = locate(root, c.keyPath, view);
            if (!place.hive)
                return fail(QStringLiteral("%1: no hive of this installation holds this key").arg(c.keyPath));
            if (hive && hive != place.hive)
                return fail(QStringLiteral("%1: the changes fall in more than one hive").arg(c.keyPath));
            hive = place.hive;
            // The hive wants paths from its own root, with the control set and Wow6432Node already
            // resolved. The changes keep their order in the mapped batch.
            const QString path = place.parts.join(QLatin1Char('\\'));
            switch (c.kind) {
            case registry::Batch::Change::SetValue: mapped.setValue(path, c.value); break;
            case registry::Batch::Change::DeleteValue: mapped.deleteValue(path, c.value.name); break;
            case registry::Batch::Change::DeleteKey: mapped.deleteKey(path); break;
            }
        }
        // No hive was picked because the batch is empty; that counts as success and nothing is
        // written.
        if (!hive)
            return true;
        return hive->apply(mapped, error);
    }

private:
    // The answer of locate(). A null hive means that no hive holds the path; a hive with empty
    // parts means the root key of that hive. The pointer is borrowed from the view. A filled Place
    // does not say that the key exists, so the callers still use find().
    struct Place
    {
        HiveFile* hive = nullptr;
        QStringList parts;   // below the hive's root
    };

    // HKEY_CLASSES_ROOT's user half: HKCU\Software\Classes (the user's UsrClass.dat).
    static QString classesUserPath(const QString& keyPath)
    {
        return QStringLiteral("Software\\Classes\\") + keyPath;
    }
    // The machine half goes through locate() like any other HKLM path, so a 32-bit reader of
    // HKEY_CLASSES_ROOT\CLSID also ends up below Classes\Wow6432Node.
    static QString classesMachinePath(const QString& keyPath)
    {
        return QStringLiteral("SOFTWARE\\Classes\\") + keyPath;
    }

    // HKEY_CURRENT_USER is left out on purpose: its empty path is the root of the acting user's
    // NTUSER.DAT, a real key that locate() can find.
    bool isTop(RegRoot root, const QString& keyPath) const
    {
        return (root == RegRoot::LocalMachine || root == RegRoot::Users) && splitKeyPath(keyPath).isEmpty();
    }

    QStringList topNames(RegRoot root) const
    {
        // These two are fixed because the view cannot be created without both hives.
        if (root == RegRoot::LocalMachine)
            return {QStringLiteral("SOFTWARE"), QStringLiteral("SYSTEM")};
        QStringList names;
        for (const auto& u : m_users) {
            // A name is listed only when its hive opens, so that each name listed can also be
            // read. Listing HKEY_USERS thus tries to open both hives of every profile.
            if (userHive(*u, false))
                names.append(u->profile.sid);
            if (userHive(*u, true))
                names.append(u->profile.sid + QStringLiteral("_Classes"));
        }
        return names;
    }

    // Opens the hive on first use and returns null when there is none. It can change the entry
    // from const methods because m_users holds pointers, whose targets are not const. The entry
    // keeps ownership of the hive.
    HiveFile* userHive(UserHives& u, bool classes) const
    {
        bool& tried = classes ? u.classesTried : u.ntuserTried;
        std::unique_ptr<HiveFile>& hive = classes ? u.classes : u.ntuser;
        if (!tried) {
            // Set before the attempt, so that a failure is remembered as well.
            tried = true;
            const QString file = u.profile.profileFolder
                                 + (classes ? QStringLiteral("\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat")
                                            : QStringLiteral("\\NTUSER.DAT"));
            if (const auto host = hostPath(file))
                hive = HiveFile::open(*host);
        }
        return hive.get();
    }

    // Translates a root and key path into a hive and the path inside it; the registry methods rely
    // on it for every key that is not a merged or top one. For "SOFTWARE\Foo" in the 32-bit view
    // of a 64-bit installation it gives the SOFTWARE hive with Wow6432Node\Foo; in the 64-bit view
    // it gives Foo.
    Place locate(RegRoot root, const QString& keyPath, RegView view) const
    {
        QStringList parts = splitKeyPath(keyPath);
        if (root == RegRoot::CurrentUser) {
            const auto acting = actingUser();
            if (!acting)
                return {};
            // HKEY_CURRENT_USER becomes HKEY_USERS\<sid>, so the code below picks between
            // NTUSER.DAT and UsrClass.dat for both roots.
            parts.prepend(acting->sid);
            root = RegRoot::Users;
        }
        if (parts.isEmpty())
            return {};
        // Takes the first name off the path; what remains is relative to the hive. Names are
        // folded to upper case, which is why the literals they are compared with are in capitals.
        const QString first = ntfsFold(parts.takeFirst());
        if (root == RegRoot::Users) {
            for (const auto& u : m_users) {
                const QString sid = ntfsFold(u->profile.sid);
                if (first == sid) {
                    // HKU\<sid>\Software\Classes is the user's classes hive.
                    if (parts.size() >= 2 && ntfsFold(parts.at(0)) == QLatin1String("SOFTWARE")
                        && ntfsFold(parts.at(1)) == QLatin1String("CLASSES"))
                        return {userHive(*u, true), parts.mid(2)};
                    // Anything else of the user lies in NTUSER.DAT, including the key Software
                    // itself. By contrast, Software\Classes\.txt has two names cut off and is
                    // looked up as .txt in UsrClass.dat.
                    return {userHive(*u, false), parts};
                }
                if (first == sid + QStringLiteral("_CLASSES"))
                    return {userHive(*u, true), parts};
            }
            return {};
        }
        if (root != RegRoot::LocalMachine)
            return {};
        if (first == QLatin1String("SYSTEM")) {
            // CurrentControlSet is a link that a running Windows creates, so the hive on disk does
            // not contain it. The value Current of the key Select tells which control set it
            // stands for: 1 gives ControlSet001.
            if (!parts.isEmpty() && ntfsFold(parts.first()) == QLatin1String("CURRENTCONTROLSET")) {
                const auto node = m_system->find({QStringLiteral("Select")});
                uint32_t current = 0;
                if (node)
                    for (const RegValue& v : m_system->values(*node))
                        if (v.name.compare(QLatin1String("Current"), Qt::CaseInsensitive) == 0)
                            current = v.dword();
                // Without a usable number the path has no target. Going on would look for
                // ControlSet000.
                if (current == 0)
                    return {};
                parts[0] = QStringLiteral("ControlSet%1").arg(current, 3, 10, QLatin1Char('0'));
            }
            return {m_system.get(), parts};
        }
        if (first != QLatin1String("SOFTWARE"))
            return {};
        // Only the 32-bit view of a 64-bit installation is redirected. A path that already names
        // Wow6432Node is left alone, or the name would be added twice.
        if (view == RegView::Default32 && hasWow64()) {
            if (parts.isEmpty() || ntfsFold(parts.first()) != QLatin1String("WOW6432NODE")) {
                // Below Classes the redirection sits one level deeper, and only for the listed
                // subkeys: Classes\CLSID\X becomes Classes\Wow6432Node\CLSID\X, while Classes\.txt
                // and Classes itself stay as they are.
                if (!parts.isEmpty() && ntfsFold(parts.first()) == QLatin1String("CLASSES")) {
                    if (parts.size() > 1)
                        for (const char* redirected : kRedirectedClasses)
                            if (ntfsFold(parts.at(1)) == ntfsFold(QString::fromLatin1(redirected))) {
                                parts.insert(1, QStringLiteral("Wow6432Node"));
                                break;
                            }
                } else if (!isShared(parts)) {
                    // This also covers the empty path: the key SOFTWARE itself, seen from 32 bits,
                    // is the content of Wow6432Node.
                    parts.prepend(QStringLiteral("Wow6432Node"));
                }
            }
        }
        return {m_software.get(), parts};
    }

    // The presence of this key is the sign of a 64-bit installation. A 32-bit one has nothing to
    // redirect to, and its paths stay unchanged.
    bool hasWow64() const { return m_software->find({QStringLiteral("Wow6432Node")}).has_value(); }

    // Fills m_users once, from the constructor. An entry is kept only if its folder exists as a
    // directory on the mounted drive. Without a ProfileList the view has no users, and HKEY_USERS
    // and HKEY_CURRENT_USER stay empty.
    void findProfiles()
    {
        const auto list = m_software->find(splitKeyPath(kProfileList));
        if (!list)
            return;
        bool actingChosen = false;
        for (const QString& sid : m_software->subkeyNames(*list)) {
            if (sid.isEmpty() || sid.contains(QLatin1Char('/')))
                continue;
            const auto node = m_software->find(splitKeyPath(kProfileList) << sid);
            if (!node)
                continue;
            QString image;
            for (const RegValue& v : m_software->values(*node))
                if (v.name.compare(QLatin1String("ProfileImagePath"), Qt::CaseInsensitive) == 0)
                    image = v.text();
            ProfileInfo profile;
            profile.sid = sid;
            profile.profileFolder = expandVariables(image, defaultEnvironment(ProfileInfo(), QLatin1Char('C')));
            const auto split = splitWindowsPath(profile.profileFolder);
            // A bare drive root is refused too: it cannot be a profile, and last() below needs at
            // least one part.
            if (!split || split->parts.isEmpty())
                continue;
            profile.profileFolder = joinWindowsPath(split->drive, split->parts);
            // This is the name of the folder, which can differ from the account's logon name.
            profile.userName = split->parts.last();
            bool isDir = false;
            // A profile on another drive has no host path and is dropped here, as is one whose
            // folder was deleted while its registry entry stayed.
            const auto host = hostPath(profile.profileFolder);
            if (!host || !hostExists(*host, &isDir) || !isDir)
                continue;
            profile.hostHome = *host;
            // Nobody is logged on to an installation seen from outside: the first person's
            // profile (a domain or local account, not a service account) acts as the current user.
            if (!actingChosen && sid.startsWith(QLatin1String("S-1-5-21-"))) {
                profile.isActingUser = true;
                actingChosen = true;
            }
            auto u = std::make_unique<UserHives>();
            u->profile = profile;
            m_users.push_back(std::move(u));
        }
    }

    QString m_root;
    std::unique_ptr<HiveFile> m_software;
    std::unique_ptr<HiveFile> m_system;
    // Filled only by findProfiles(), so the order, and with it the acting user, does not change
    // during the life of the view.
    std::vector<std::unique_ptr<UserHives>> m_users;
};

} // namespace

// Both hives are needed, so failing to find or open either gives null. SYSTEM is opened only after
// SOFTWARE has opened, so a reason reported by HiveFile::open() belongs to the first hive that
// failed.
std::unique_ptr<InstallationView> windowsInstallation(const QString& rootFolder, QString* error)
{
    const auto config = resolveBelow(rootFolder, splitKeyPath(QStringLiteral("Windows\\System32\\config")));
    if (!config) {
        if (error)
            *error = QStringLiteral("%1: no Windows installation there").arg(rootFolder);
        return nullptr;
    }
    const auto software = resolveBelow(*config, {QStringLiteral("SOFTWARE")});
    const auto system = resolveBelow(*config, {QStringLiteral("SYSTEM")});
    std::unique_ptr<HiveFile> softwareHive = software ? HiveFile::open(*software, error) : nullptr;
    if (!softwareHive)
        return nullptr;
    std::unique_ptr<HiveFile> systemHive = system ? HiveFile::open(*system, error) : nullptr;
    if (!systemHive)
        return nullptr;
    return std::make_unique<WindowsInstallationView>(rootFolder, std::move(softwareHive), std::move(systemHive));
}

// Runs from cheap to costly tests and returns the first problem: the folder, the directories down
// to config, the two hive files, the opening of the hives, and last a profile with a user hive.
WindowsInstallationCheck checkWindowsInstallation(const QString& rootFolder)
{
    WindowsInstallationCheck check;
    auto missing = [&](const QString& what) {
        check.problem = WindowsInstallationCheck::Missing;
        check.missing = what;
        return check;
    };
    bool isDir = false;
    bool isLink = false;
    // The order of the conditions matters: isLink and isDir mean something only after hostExists()
    // has filled them. The empty and absolute tests come first, so a relative path never reaches
    // the disk.
    if (rootFolder.isEmpty() || !QDir::isAbsolutePath(rootFolder) || !hostExists(rootFolder, &isDir, &isLink)
        || isLink || !isDir) {
        check.problem = WindowsInstallationCheck::NotAFolder;
        return check;
    }
    const QString configPath = QStringLiteral("Windows\\System32\\config");
    QStringList parts;
    // Checks Windows, then Windows\System32, then Windows\System32\config, since a test of the
    // full path alone would miss a link in the middle. Whichever step fails, the whole path is
    // reported.
    for (const QString& part : splitKeyPath(configPath)) {
        parts << part;
        const auto host = resolveBelow(rootFolder, parts);
        if (!host || !hostExists(*host, &isDir, &isLink) || isLink || !isDir)
            return missing(configPath);
    }
    for (const char* name : {"SOFTWARE", "SYSTEM"}) {
        const QString hive = configPath + QLatin1Char('\\') + QLatin1String(name);
        const auto host = resolveBelow(rootFolder, splitKeyPath(hive));
        if (!host || !hostExists(*host, &isDir, &isLink) || isLink || isDir)
            return missing(hive);
    }
    QString error;
    // Only opening the hives shows whether they can be read. This view serves the check alone and
    // is closed on return.
    const std::unique_ptr<InstallationView> view = windowsInstallation(rootFolder, &error);
    if (!view) {
        check.problem = WindowsInstallationCheck::Unreadable;
        check.missing = configPath;
        check.reason = error;
        return check;
    }
    // A profile whose user hive is there: without one no registry trace of a person can be read.
    for (const ProfileInfo& profile : view->profiles()) {
        bool hiveIsDir = false;
        // One such file is enough, and it is looked for in the folder the registry names, wherever
        // on C: that is. It is not opened here, so its content remains unchecked.
        if (view->exists(profile.profileFolder + QStringLiteral("\\NTUSER.DAT"), &hiveIsDir) && !hiveIsDir)
            return check;
    }
    return missing(QStringLiteral("Users\\*\\NTUSER.DAT"));
}

} // namespace platform
