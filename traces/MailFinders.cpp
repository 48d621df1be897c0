/*
 * Looks up the accounts, profiles and identities that ICQ, Skype, Thunderbird, IncrediMail and
 * Eudora keep for one user, and adds a subgroup node to the scanner for each. The work comes in
 * pairs: a finder reads folders and registry keys through the installation view and stores its
 * result in the subgroup's text and number; the matching bases function later turns these two
 * values back into the folders that the leaves are built on. The format of the text is thus a
 * private agreement within each pair, and both halves must change together. FindMailSubgroupFinder
 * picks the pair by name. The finders share the scanner's name and subfolder lists, so they clear
 * them, fill them, copy the result and clear them again.
 */
#include "traces/MailFinders.h"

#include "app/StringIds.h"
#include "platform/InstallationPaths.h"

using platform::RegRoot;
using platform::RegView;

namespace {

// The cap for one user in the ICQ, Skype and IncrediMail finders. Their sources are read in a
// fixed order, so when there are more candidates than places the earlier sources win.
constexpr int kMaxSubgroups = 4;
constexpr int kCsidlProgramFiles = 0x26;
// Deeper than any mail client nests its folders; a bound for a folder tree that never ends.
constexpr int kMaxMailFolderDepth = 64;

const uint32_t kUsers = uint32_t(RegRoot::Users);

// A name read from the installation that may become one component of a path and of a key path.
bool plainName(const QString& name)
{
    // The folder here is a dummy: only whether childPath accepts the name counts, not the path it
    // builds. Wildcards are refused separately, so that a name such as "a*" cannot later match
    // more than one file.
    return platform::childPath(QStringLiteral("C:\\x"), name).has_value() && TraceScanner::IsRegistryComponent(name)
           && !name.contains(QLatin1Char('*')) && !name.contains(QLatin1Char('?'));
}

QString lastComponent(const QString& path)
{
    // Without a backslash lastIndexOf gives -1, so mid(0) returns the whole text; a trailing
    // backslash would give an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

std::optional<platform::ProfileInfo> viewProfile(const platform::InstallationView& view, const UserProfileInfo& profile)
{
    // The SID links the scanner's profile record to the platform's own, which specialFolder needs.
    // The caller must cope with a profile that has no counterpart.
    for (const platform::ProfileInfo& p : view.profiles())
        if (p.sid == profile.sid)
            return p;
    return std::nullopt;
}

// An existing program file named by a registry value (environment variables expanded).
bool programExists(const platform::InstallationView& view, const QString& file)
{
    // Without a machine profile the text is tested as it stands, unexpanded.
    const auto machine = TraceScanner::MachineProfile(view);
    const QString expanded = machine ? view.expandEnvironment(*machine, file) : file;
    bool isDirectory = false;
    // The form and length are tested before the view is asked, so a bare file name fails without a
    // lookup. A folder that bears the program's name does not count as the program.
    return TraceScanner::IsAbsoluteWindowsPath(expanded) && expanded.size() <= TraceScanner::kMaxPath
           && view.exists(expanded, &isDirectory) && !isDirectory;
}

// A full folder path without ".." and without trailing separators, or nothing.
std::optional<QString> fullFolder(const QString& text)
{
    const auto split = platform::installation::splitWindowsPath(text);
    // A bare drive root such as "C:\" has no parts and is refused, so a result names at least one
    // folder below the drive.
    if (!split || split->parts.isEmpty())
        return std::nullopt;
    const QString folder = platform::installation::joinWindowsPath(split->drive, split->parts);
    if (folder.size() > TraceScanner::kMaxPath)
        return std::nullopt;
    return folder;
}

void walk(const platform::InstallationView& view, const QString& folder, int depth, QSet<QString>& visited,
          QStringList& out)
{
    // The start folder has depth 0 and each call appends the children of its folder, so folders
    // down to 65 levels below the start are appended; the call for one at level 65 returns here
    // without listing it.
    if (depth > kMaxMailFolderDepth)
        return;
    for (const platform::FileEntry& entry : view.list(folder)) {
        // A link is never a door, whatever it points at: a link back up would make the walk
        // endless, a link elsewhere would lead the mail leaves out of the profile.
        if (!entry.isDirectory || entry.isLink)
            continue;
        // An entry whose name cannot form a path, or whose path is too long, is dropped together
        // with everything below it.
        const std::optional<QString> path = platform::childPath(folder, entry.name);
        if (!path || path->size() > TraceScanner::kMaxPath)
            continue;
        // The folded form serves only for comparison: two spellings that NTFS treats as equal
        // count once, while the list keeps the spelling that was read first.
        const QString key = platform::installation::ntfsFold(*path);
        if (visited.contains(key))
            continue;
        visited.insert(key);
        // Appended before the descent, so a parent stands ahead of its subfolders in the list.
        out.append(*path);
        walk(view, *path, depth + 1, visited, out);
    }
}

std::optional<TraceLeafBases> mozillaBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                           const QString& dataFolder, const TraceSubgroup& subgroup)
{
    TraceLeafBases bases;
    // Number 0 means a text relative to the data folder, any other number a full path. No
    // separator is put before a relative text, so it has to bring its own: "Thunderbird" and
    // "\Profiles\ab.default" give "...\Thunderbird\Profiles\ab.default".
    bases.R = subgroup.number == 0 ? profile.roamingAppDataFolder + QLatin1Char('\\') + dataFolder + subgroup.text
                                   : subgroup.text;
    // Applies to both forms, since a full path could name any folder on the machine. A refused
    // profile gets no bases at all.
    if (!IsInsideFolder(bases.R, profile.profileFolder) || bases.R.size() > TraceScanner::kMaxPath)
        return std::nullopt;
    // The cache of a profile lives under the local folder, by the profile folder's name.
    bases.L = profile.localAppDataFolder + QLatin1Char('\\') + dataFolder + QLatin1String("\\Profiles\\")
              + lastComponent(bases.R);
    bases.mailFolders = WalkMailFolders(scanner.view(), bases.R + QLatin1String("\\ImapMail"));
    return bases;
}

// --- Eudora's classic program -----------------------------------------------------------------

struct EudoraClassic
{
    bool found = false;
    // Holds the last path tried even when found is false, so found must be read first.
    QString exePath;
};

EudoraClassic detectEudoraClassic(const platform::InstallationView& view)
{
    EudoraClassic out;
    // The machine-wide registration is tried first; its program path is the key's default value,
    // hence the empty value name. The current user's command line is asked only when that path is
    // missing or names no existing program. Neither lookup uses the profile being scanned.
    const QString appPaths = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\eudora.exe");
    out.exePath = TraceScanner::RegistryText(view, RegRoot::LocalMachine, appPaths, QString());
    out.found = !out.exePath.isEmpty() && programExists(view, out.exePath);
    if (out.found)
        return out;
    const QString commandKey = QStringLiteral("Software\\Qualcomm\\Eudora\\CommandLine");
    // With no stored command line this yields just "Eudora.exe", which programExists refuses
    // because it is not a full path.
    out.exePath = CommandLineProgram(TraceScanner::RegistryText(view, RegRoot::CurrentUser, commandKey, QStringLiteral("current")),
                                     QStringLiteral("Eudora.exe"));
    out.found = view.keyExists(RegRoot::CurrentUser, commandKey) && programExists(view, out.exePath);
    return out;
}

// The classic data folder: the last "DataFolder" line of "deudora.ini" beside the program, when
// it names a folder inside the profile or inside the program's own folder below Program Files;
// else the default folder. *virtualStore: the folder Windows redirects writes below Program Files
// to, when the data folder is there.
QString eudoraDataFolder(const platform::InstallationView& view, const UserProfileInfo& profile,
                         const QString& exePath, QString* virtualStore)
{
    virtualStore->clear();
    const QString fallback = profile.roamingAppDataFolder + QLatin1String("\\Qualcomm\\Eudora");
    const int exe = exePath.indexOf(QLatin1String("Eudora.exe"));
    if (exe < 0)
        return fallback;
    // Keeps the trailing backslash, which is why the ini name is appended without one.
    const QString programFolder = exePath.left(exe);
    const std::optional<QByteArray> ini = view.readSmallFile(programFolder + QLatin1String("deudora.ini"), 1 << 20);
    if (!ini)
        return fallback;
    QString value;
    bool seen = false;
    for (QByteArray line : ini->split('\n')) {
        // With Windows line ends the split leaves a carriage return, which would otherwise become
        // the last character of the folder name.
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.startsWith("DataFolder"))
            continue;
        const int eq = line.indexOf('=');
        // A later match replaces an earlier one even when its value is unusable; the default
        // folder is then taken, not the earlier value.
        value = QString::fromLatin1(eq < 0 ? line : line.mid(eq + 1));
        seen = true;
    }
    const std::optional<QString> folder = seen ? fullFolder(value) : std::nullopt;
    if (!folder)
        return fallback;

    const auto p = viewProfile(view, profile);
    // The usual folder stands in when the view does not know the profile or has no Program Files
    // folder for it.
    QString programFiles = p ? view.specialFolder(*p, kCsidlProgramFiles) : QString();
    if (programFiles.isEmpty())
        programFiles = QStringLiteral("C:\\Program Files");
    const bool belowProgramFiles = value.startsWith(programFiles);
    const std::optional<QString> ownFolder = fullFolder(programFolder);
    // The ini may name any folder, so below Program Files only the program's own folder and those
    // under it are accepted. With the program in "C:\Program Files\Qualcomm\Eudora", a data folder
    // "C:\Program Files\Qualcomm\Eudora\Data" passes and "C:\Program Files\Other" does not.
    const bool programData = belowProgramFiles && ownFolder && IsInsideFolder(*ownFolder, programFiles)
                             && (*folder == *ownFolder || IsInsideFolder(*folder, *ownFolder));
    if (!IsInsideFolder(*folder, profile.profileFolder) && !programData)
        return fallback;
    if (belowProgramFiles) {
        // Cutting at the first backslash removes the drive, because the redirected tree repeats
        // the path without it: "C:\Program Files\Qualcomm\Eudora" becomes "<local
        // folder>\VirtualStore\Program Files\Qualcomm\Eudora\Eudora".
        const QString store = profile.localAppDataFolder + QLatin1String("\\VirtualStore")
                              + folder->mid(folder->indexOf(QLatin1Char('\\'))) + QLatin1String("\\Eudora");
        // A store path that is too long is left empty; the data folder itself is still returned.
        if (store.size() <= TraceScanner::kMaxPath)
            *virtualStore = store;
    }
    return *folder;
}

constexpr int kEudoraClassicNumber = 2;   // the classic node among the profile nodes (0, 1)

} // namespace

QString CommandLineProgram(const QString& commandLine, const QString& exeName)
{
    // Cuts at the program's name and puts the name back, which drops the arguments and a closing
    // quote. For "Skype.exe", the line "C:\Apps\Skype.exe" "%1" becomes C:\Apps\Skype.exe. If the
    // name does not occur, the result is the bare name, so callers have to test that the program
    // exists.
    const int at = commandLine.indexOf(exeName);
    QString program = (at < 0 ? QString() : commandLine.left(at)) + exeName;
    // A quote left in the text is taken to be the opening one, so the first character is removed,
    // whatever it is.
    if (program.contains(QLatin1Char('"')))
        program.remove(0, 1);
    return program;
}

QStringList WalkMailFolders(const platform::InstallationView& view, const QString& folder)
{
    QStringList out;
    if (!TraceScanner::IsAbsoluteWindowsPath(folder) || folder.size() > TraceScanner::kMaxPath)
        return out;
    // The start folder is marked as visited but not returned: the result holds only folders below
    // it.
    QSet<QString> visited{platform::installation::ntfsFold(folder)};
    walk(view, folder, 0, visited, out);
    return out;
}

// --- ICQ -----------------------------------------------------------------------------------------

void FindIcqAccounts(TraceScanner& scanner, const UserProfileInfo& profile, const QString&)
{
    const platform::InstallationView& view = scanner.view();
    const int u = profile.userNodeId;
    int m = 0;
    // A refused account uses up no place, so node numbers run from 1 without gaps. The number
    // tells the leaves where the account came from: 0 for a folder, 1 for a login key.
    auto add = [&](const QString& name, const QString& account, int number) {
        if (!plainName(account) || m >= kMaxSubgroups)
            return;
        ++m;
        scanner.AddTraceSubgroup(name, account, u, traceids::subgroupNodeId(u, m), number);
    };

    scanner.ClearSubfolderNames();
    scanner.ListSubfolders(profile.roamingAppDataFolder + QLatin1String("\\ICQ"));
    // A copy, because the scanner's list is shared working space and is emptied before the folders
    // are visited twice below.
    const std::vector<SubfolderName> folders = scanner.subfolderNames;
    scanner.ClearSubfolderNames();
    // First source: a folder holding this database is an account, named after the folder.
    for (const SubfolderName& f : folders)
        if (view.exists(f.path + QLatin1String("\\Owner.qdb")))
            add(lastComponent(f.path), lastComponent(f.path), 0);
    for (const SubfolderName& f : folders) {
        const QString fetchPath = f.path + QLatin1String("\\key\\fetch");
        bool isDirectory = false;
        if (!view.exists(fetchPath, &isDirectory) || isDirectory)
            continue;
        const std::optional<QByteArray> bytes = view.readSmallFile(fetchPath, 1 << 20);
        QByteArray kept = bytes ? *bytes : QByteArray();
        // Text stored with two bytes per character has a zero byte beside each Latin letter;
        // without the zeros it reads as plain Latin-1, like text stored with one byte.
        kept.replace('\0', QByteArray());
        QString text = QString::fromLatin1(kept);
        if (text.isEmpty())
            continue;
        const int rnd = text.indexOf(QLatin1String("&rnd"));
        // The display name lies between the last colon before "&rnd" and "&rnd" itself:
        // "a:b:anna&rnd=7" is cut to "a:b:anna" and then to "anna". The account text stays the
        // folder's name.
        text = rnd < 0 ? QString() : text.left(rnd);
        text = text.mid(text.lastIndexOf(QLatin1Char(':')) + 1);
        add(text, lastComponent(f.path), 0);
    }

    const QString logins = profile.sid + QLatin1String("\\Software\\ICQ\\ICQ\\magent_logins3");
    // The SID becomes the first component of the key path, so it is checked before the registry is
    // asked. The accounts found in folders are kept either way.
    if (!TraceScanner::IsRegistryComponent(profile.sid))
        return;
    scanner.ClearNameList();
    scanner.EnumerateSubkeys(kUsers, logins);
    const QStringList keys = scanner.nameList;
    scanner.ClearNameList();
    for (const QString& key : keys) {
        // Only the part after the first '#' names the login: "3#anna" gives "anna". A key without
        // '#' is used whole.
        const int hash = key.indexOf(QLatin1Char('#'));
        const QString name = hash < 0 ? key : key.mid(hash + 1);
        add(name, name, 1);
    }
}

std::optional<TraceLeafBases> IcqAccountBases(const TraceScanner&, const UserProfileInfo& profile, const QString&,
                                              const TraceSubgroup& subgroup)
{
    TraceLeafBases bases;
    // The bases are the application data folders as a whole; the account is passed on as text for
    // the leaves to use. This function does not fail.
    bases.R = profile.roamingAppDataFolder;
    bases.L = profile.localAppDataFolder;
    bases.text = subgroup.text;
    bases.group = subgroup.number;
    return bases;
}

// --- Skype ---------------------------------------------------------------------------------------

void FindSkypeAccounts(TraceScanner& scanner, const UserProfileInfo& profile, const QString&)
{
    const platform::InstallationView& view = scanner.view();
    const int u = profile.userNodeId;
    int m = 0;
    scanner.ClearSubfolderNames();
    scanner.ListSubfolders(profile.roamingAppDataFolder + QLatin1String("\\Skype"));
    const std::vector<SubfolderName> folders = scanner.subfolderNames;
    scanner.ClearSubfolderNames();
    for (const SubfolderName& f : folders) {
        if (m >= kMaxSubgroups || !view.exists(f.path + QLatin1String("\\config.xml")))
            continue;
        ++m;
        // Group 0: a classic account, its folder the text.
        scanner.AddTraceSubgroup(lastComponent(f.path), f.path, u, traceids::subgroupNodeId(u, m), 0);
    }
    // The registry entry takes a place only if the folders left one free.
    if (m >= kMaxSubgroups || !TraceScanner::IsRegistryComponent(profile.sid))
        return;
    const QString command = TraceScanner::RegistryText(view, RegRoot::Users,
                                      profile.sid + QLatin1String("\\Software\\Classes\\skype\\shell\\open\\command"),
                                      QString());
    // A command left in the registry without its program adds no node.
    if (!programExists(view, CommandLineProgram(command, QStringLiteral("Skype.exe"))))
        return;
    TraceNameSpec name;
    name.stringId = ids::kChatSkype;
    name.systemLanguage = true;
    name.literals[0] = QStringLiteral("Skype");
    // An empty text with number 1 tells SkypeAccountBases to use the roaming folder. This is the
    // last node added, so m + 1 is used without counting it.
    scanner.AddTraceSubgroup(CurrentTraceNames().text(name), QString(), u, traceids::subgroupNodeId(u, m + 1), 1);
}

std::optional<TraceLeafBases> SkypeAccountBases(const TraceScanner&, const UserProfileInfo& profile, const QString&,
                                                const TraceSubgroup& subgroup)
{
    TraceLeafBases bases;
    bases.group = subgroup.number;
    bases.R = subgroup.number == 0 ? subgroup.text : profile.roamingAppDataFolder;
    bases.L = profile.localAppDataFolder;
    // The text of a classic account is a full path, so it is checked against the profile again
    // before leaves are built on it.
    if (!IsInsideFolder(bases.R, profile.profileFolder))
        return std::nullopt;
    return bases;
}

// --- Thunderbird ---------------------------------------------------------------------------------

void FindMozillaMailProfiles(TraceScanner& scanner, const UserProfileInfo& profile, const QString& dataFolder)
{
    FindMozillaProfiles(scanner, profile, dataFolder);
}

std::optional<TraceLeafBases> MozillaMailProfileBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                                      const QString& dataFolder, const TraceSubgroup& subgroup)
{
    return mozillaBases(scanner, profile, dataFolder, subgroup);
}

// --- IncrediMail ---------------------------------------------------------------------------------

void FindIncrediMailIdentities(TraceScanner& scanner, const UserProfileInfo& profile, const QString&)
{
    if (!TraceScanner::IsRegistryComponent(profile.sid))
        return;
    const platform::InstallationView& view = scanner.view();
    const int u = profile.userNodeId;
    const QString software = profile.sid + QLatin1String("\\Software\\IncrediMail");
    const QString identities = software + QLatin1String("\\Identities");
    scanner.ClearNameList();
    scanner.EnumerateSubkeys(kUsers, identities);
    const QStringList names = scanner.nameList;
    scanner.ClearNameList();

    // The identity folders: below "ApplicationPath", which must be a full folder of this profile.
    const std::optional<QString> application = fullFolder(TraceScanner::RegistryText(view, RegRoot::Users, software,
                                                                    QStringLiteral("ApplicationPath")));
    TraceNameSpec defaultName;
    defaultName.stringId = ids::kMailDefault;
    defaultName.literals = {QStringLiteral("Default"), QStringLiteral("Standard"), QStringLiteral("par défaut"),
                            QStringLiteral("デフォルト"), QStringLiteral("Por defecto"), QStringLiteral("Predefinito"),
                            QStringLiteral("Standaard")};
    int j = 0;
    for (const QString& identity : names) {
        if (!plainName(identity) || j >= kMaxSubgroups)
            continue;
        ++j;
        // Stays empty when there is no usable application folder, or the identity's path is too
        // long or outside the profile. The text is then "|<key name>", and the registry leaves can
        // still use the key name.
        QString folder;
        if (application) {
            const QString f = *application + QLatin1String("\\Identities\\") + identity;
            if (f.size() <= TraceScanner::kMaxPath && IsInsideFolder(f, profile.profileFolder))
                folder = f;
        }
        QString display = TraceScanner::RegistryText(view, RegRoot::Users, identities + QLatin1Char('\\') + identity,
                                    QStringLiteral("Identity"));
        // An identity without a stored name is shown under the default name in the user's
        // language.
        if (display.isEmpty())
            display = CurrentTraceNames().text(defaultName);
        // The text carries the folder and the key name: "<folder>|<key name>" (neither holds '|'
        // once checked: the folder is built from plain components, and '|' ends the folder).
        scanner.AddTraceSubgroup(display, folder + QLatin1Char('|') + identity, u, traceids::subgroupNodeId(u, j), 1);
    }
}

std::optional<TraceLeafBases> IncrediMailIdentityBases(const TraceScanner&, const UserProfileInfo&, const QString&,
                                                       const TraceSubgroup& subgroup)
{
    const int bar = subgroup.text.lastIndexOf(QLatin1Char('|'));
    // A bar at position 0 is valid and means an empty folder; only a text with no bar is refused.
    if (bar < 0)
        return std::nullopt;
    TraceLeafBases bases;
    bases.R = subgroup.text.left(bar);   // empty: the identity's file leaves get no path
    bases.text = subgroup.text.mid(bar + 1);
    return bases;
}

// --- Eudora --------------------------------------------------------------------------------------

void FindEudoraFolders(TraceScanner& scanner, const UserProfileInfo& profile, const QString& dataFolder)
{
    const EudoraClassic classic = detectEudoraClassic(scanner.view());
    QString name;
    int first = 0;
    if (classic.found) {
        TraceNameSpec profileName;
        profileName.stringId = ids::kMailProfile;
        profileName.systemLanguage = true;
        profileName.literals[0] = QStringLiteral("Profile");
        // This node has the number 1 in its name and in its id. Both first and name are handed to
        // AddMozillaProfiles below, so that it knows of the classic node; without a classic
        // program it gets 0 and an empty name.
        name = CurrentTraceNames().text(profileName) + QLatin1String(" 1");
        QString store;
        const QString folder = eudoraDataFolder(scanner.view(), profile, classic.exePath, &store);
        // The text is "<data folder>|<redirected folder>", with nothing after the bar when no
        // redirected folder applies. EudoraFolderBases splits it again.
        scanner.AddTraceSubgroup(name, folder + QLatin1Char('|') + store, profile.userNodeId,
                                 traceids::subgroupNodeId(profile.userNodeId, 1), kEudoraClassicNumber);
        first = 1;
    }
    AddMozillaProfiles(scanner, profile, dataFolder, first, name);
}

std::optional<TraceLeafBases> EudoraFolderBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                                const QString& dataFolder, const TraceSubgroup& subgroup)
{
    if (subgroup.number != kEudoraClassicNumber) {
        std::optional<TraceLeafBases> bases = mozillaBases(scanner, profile, dataFolder, subgroup);
        // Group 1 marks the Mozilla-style profiles and group 0 the classic folder, so that the
        // leaves of the two programs can be told apart.
        if (bases)
            bases->group = 1;
        return bases;
    }
    // Relies on the bar that FindEudoraFolders always writes; there is no check for a text without
    // one.
    const int bar = subgroup.text.indexOf(QLatin1Char('|'));
    TraceLeafBases bases;
    bases.group = 0;
    bases.R = subgroup.text.left(bar);
    // For the classic program L is the redirected folder, not the local application data folder,
    // and it may be empty.
    bases.L = subgroup.text.mid(bar + 1);
    // True when the data lies in the program's own folder, outside the profile, so that R counts
    // as a place of the machine and not of the user.
    bases.machineR = !IsInsideFolder(bases.R, profile.profileFolder);
    return bases;
}

const SubgroupFinder* FindMailSubgroupFinder(const QString& name)
{
    // Static, so the pointers returned stay valid until the program ends and the caller does not
    // own them. Names are compared exactly, and an unknown one gives a null pointer that the
    // caller must test for.
    static const SubgroupFinder icq{&FindIcqAccounts, &IcqAccountBases};
    static const SubgroupFinder skype{&FindSkypeAccounts, &SkypeAccountBases};
    static const SubgroupFinder thunderbird{&FindMozillaMailProfiles, &MozillaMailProfileBases};
    static const SubgroupFinder incredimail{&FindIncrediMailIdentities, &IncrediMailIdentityBases};
    static const SubgroupFinder eudora{&FindEudoraFolders, &EudoraFolderBases};
    if (name == QLatin1String("icq-accounts"))
        return &icq;
    if (name == QLatin1String("skype-accounts"))
        return &skype;
    if (name == QLatin1String("mozilla-mail-profiles"))
        return &thunderbird;
    if (name == QLatin1String("incredimail-identities"))
        return &incredimail;
    if (name == QLatin1String("eudora-folders"))
        return &eudora;
    return nullptr;
}
