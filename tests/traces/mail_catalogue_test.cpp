// The chat and e-mail scanners on a fake Windows installation: how each program is detected,
// the accounts, identities, profiles and mail folders their finders discover, the ids and names
// of the nodes and the paths of the leaves. And a hostile installation whose names try to lead the
// leaves out of the profile, or the mail-folder walk into a loop.
#include "support/FakeInstallation.h"
#include "traces/MailFinders.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <gtest/gtest.h>

using platform::RegRoot;

// GoogleTest looks this printer up through the namespace of QString, the global one, so it must
// stay outside the unnamed namespace below. The quotes make an empty name or a trailing blank
// visible in a failed comparison.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Q_INIT_RESOURCE declares a function of the resource file, which Qt requires to happen outside
// any namespace. That is why this small wrapper stands before the unnamed namespace, whose fixture
// and tests call it.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

const QString kProfileList = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// Ends in a backslash, so a program's key name is appended directly. kProfileList has none, and
// addUser puts the separator in.
const QString kAppPaths = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// The SID serves twice: as the subkey of kProfileList that names the profile folder, and as the
// name of the user's hive below RegRoot::Users. Both must agree for one person.
const QString kAlice = "S-1-5-21-7-1001";
const QString kBob = "S-1-5-21-7-1002";
const uint32_t REG_SZ = 1;

// Flattens the linked list of a leaf's paths into text that can be compared in one step, order
// included. Registry paths get the prefix "HKU\" whatever their root key is. A null item and an
// item without a path list both give an empty list, so an empty result alone does not prove that
// the node exists.
QStringList pathsOf(const TraceItem* item)
{
    QStringList out;
    for (const TracePath* p = item && item->paths ? item->paths->head() : nullptr; p; p = p->next)
        out.append(p->rootKey ? "HKU\\" + p->keyPath : p->filePath);
    return out;
}

// Each test fills the fake installation first, then calls build(), and only then asks node(),
// children() or paths(). Ids are positional: a program such as 101000 has its users at steps of
// 100 (101100, 101200), their accounts or profiles at steps of 20 (101120, 101140), and leaves
// counted from 1 below those (101141).
class MailCatalogue : public ::testing::Test
{
protected:
    // Must be declared before inst, whose initialiser uses its path. Members are destroyed in
    // reverse order, so the folder is removed after the catalogue and the fixture's hold on the
    // installation are gone.
    QTemporaryDir dir;
    std::shared_ptr<FakeInstallation> inst = std::make_shared<FakeInstallation>(dir.path() + "/c");
    // Null until build() runs, so the lookups below must not be called earlier. The pointers
    // node() returns point into this catalogue's list and die when build() replaces it.
    std::unique_ptr<TraceCatalogue> catalogue;

    void SetUp() override
    {
        initResources();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works on a
        // folder that was not created.
        ASSERT_TRUE(dir.isValid());
    }

    // A user needs all the parts together: the profile, its two AppData folders, the ProfileList
    // entry that ties the SID to the folder, and a hive of the same SID. A second user gets the
    // next block of ids, as bob does with 401200 after alice's 401100.
    void addUser(const QString& sid, const QString& name)
    {
        inst->addProfile(name, sid);
        inst->makeFolder("C:\\Users\\" + name + "\\AppData\\Roaming");
        inst->makeFolder("C:\\Users\\" + name + "\\AppData\\Local");
        inst->addValue(RegRoot::LocalMachine, kProfileList + "\\" + sid, "ProfileImagePath", 2, "C:\\Users\\" + name);
        inst->addKey(RegRoot::Users, sid + "\\Software");
    }

    // A detection attempt's program: the key, its value and the file.
    // HKEY_CURRENT_USER is the acting user's hive: alice's.
    void program(RegRoot root, const QString& key, const QString& value, const QString& data, const QString& file)
    {
        // The fake keeps per-user data under the SID in RegRoot::Users, so a current-user key is
        // written there with alice's SID in front: "Software\Skype\Phone" becomes
        // "S-1-5-21-7-1001\Software\Skype\Phone".
        if (root == RegRoot::CurrentUser)
            inst->addValue(RegRoot::Users, kAlice + "\\" + key, value, REG_SZ, data);
        else
            inst->addValue(root, key, value, REG_SZ, data);
        // A registration whose program is missing on disk can be set up by passing an empty file
        // name.
        if (!file.isEmpty())
            inst->writeFile(file);
    }
    void thunderbird() { program(RegRoot::LocalMachine, kAppPaths + "thunderbird.exe", "", "C:\\TB\\thunderbird.exe", "C:\\TB\\thunderbird.exe"); }
    // The key is named IncrediMail.exe while the program file is IncMail.exe. The two names differ
    // on purpose in this helper and must not be made equal.
    void incredimail() { program(RegRoot::LocalMachine, kAppPaths + "IncrediMail.exe", "", "C:\\IM\\IncMail.exe", "C:\\IM\\IncMail.exe"); }
    // The default lies below Program Files, which brings the VirtualStore copy of the data folder
    // into play. Tests that want a single data folder pass a program elsewhere, such as
    // C:\Apps\Eudora\Eudora.exe.
    void eudora(const QString& exe = "C:\\Program Files\\Eudora\\Eudora.exe")
    {
        program(RegRoot::LocalMachine, kAppPaths + "eudora.exe", "", exe, exe);
    }
    void skype() { program(RegRoot::CurrentUser, "Software\\Skype\\Phone", "SkypePath", "C:\\Skype\\Skype.exe", "C:\\Skype\\Skype.exe"); }
    void icq() { program(RegRoot::LocalMachine, kAppPaths + "ICQ.exe", "", "C:\\ICQ\\icq.exe", "C:\\ICQ\\icq.exe"); }

    // The language picks the names of the leaves: the tests below use 1 for German and 6 for
    // Dutch, and 0 gives English. The Linux desktop is switched off so that the result depends on
    // the Windows fixture. Every call makes a new catalogue.
    void build(int language = 0)
    {
        TraceCatalogueOptions options;
        options.language = language;
        options.linuxDesktop = false;
        catalogue = std::make_unique<TraceCatalogue>(inst, options);
        catalogue->BuildTraceCatalogue();
    }
    // Searches the whole list instead of stopping at the first hit, so that an id given out twice
    // is reported. It returns null for an unknown id, and callers that dereference the result rely
    // on the node being there.
    const TraceItem* node(int id) const
    {
        const TraceItem* found = nullptr;
        for (const TraceItem& t : catalogue->lists.TraceCatalogueList)
            if (t.id == id) {
                // Checked before the assignment, while found still holds an earlier match. The
                // failure is not fatal, and the later of two nodes is returned.
                EXPECT_EQ(found, nullptr) << "two nodes with id " << id;
                found = &t;
            }
        return found;
    }
    // Entries keep the order of the catalogue, so a comparison with an expected list also checks
    // the order of the nodes. Id and name are joined by one blank, hence an unnamed node reads
    // "101120 " with the blank at its end.
    QStringList children(int parentId) const
    {
        QStringList out;
        for (const TraceItem& t : catalogue->lists.TraceCatalogueList)
            if (t.parentId == parentId)
                out.append(QString::number(t.id) + " " + t.name);
        return out;
    }
    QStringList paths(int id) const { return pathsOf(node(id)); }
};

// --- detection ---------------------------------------------------------------------------------

struct DetectionCase
{
    // Becomes part of the GoogleTest test name, so it must be unique in the table and consist of
    // letters, digits and underscores.
    const char* name;
    // Runs after alice was added and before the catalogue is built, so a case may write into her
    // hive as well as the machine's.
    std::function<void(FakeInstallation&)> setUp;
    // The expected found flags of nodes 101000, 102000 and 103000: 1 for a detected program, 0 for
    // a greyed one. Checking all three in every case also shows that one program's keys do not
    // turn on another.
    int thunderbird, incredimail, eudora;
};

class MailDetection : public MailCatalogue, public ::testing::WithParamInterface<DetectionCase>
{
};

TEST_P(MailDetection, FoundFlags)
{
    addUser(kAlice, "alice");
    GetParam().setUp(*inst);
    build();
    ASSERT_NE(node(101000), nullptr);
    EXPECT_EQ(node(101000)->found, GetParam().thunderbird);
    EXPECT_EQ(node(102000)->found, GetParam().incredimail);
    EXPECT_EQ(node(103000)->found, GetParam().eudora);
    // A found program has one user node per profile; a greyed one has none.
    for (int app : {101000, 102000, 103000})
        EXPECT_EQ(node(app + 100) != nullptr, node(app)->found == 1) << app;
}

const DetectionCase kDetectionCases[] = {
    {"nothing_installed", [](FakeInstallation&) {}, 0, 0, 0},
    {"thunderbird_by_version_key",
     [](FakeInstallation& i) {
         // Detection takes two steps: the text of CurrentVersion is used whole, language suffix
         // included, as the name of the subkey whose Main key holds PathToExe. Cutting "115.0
         // (en-US)" down to "115.0" would lead to a key that is not there.
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Mozilla Thunderbird", "CurrentVersion", REG_SZ, "115.0 (en-US)");
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Mozilla Thunderbird\\115.0 (en-US)\\Main", "PathToExe",
                    REG_SZ, "C:\\T\\thunderbird.exe");
         i.writeFile("C:\\T\\thunderbird.exe");
     },
     1, 0, 0},
    {"thunderbird_version_key_names_missing_file",
     [](FakeInstallation& i) {
         // The keys are complete but no file is written at C:\T\thunderbird.exe. A registration
         // alone must not count as an installed program.
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Mozilla Thunderbird", "CurrentVersion", REG_SZ, "115.0");
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Mozilla Thunderbird\\115.0\\Main", "PathToExe", REG_SZ,
                    "C:\\T\\thunderbird.exe");
     },
     0, 0, 0},
    {"incredimail_path_without_backslash_alone",
     [](FakeInstallation& i) {
         // The folder value is joined to the rest without adding a separator, so "C:\IM" leads to
         // "C:\IMBin\IncMail.exe". The file that exists at C:\IM\Bin is therefore not seen.
         i.addValue(RegRoot::LocalMachine, "SOFTWARE\\IncrediMail", "InstallationPath", REG_SZ, "C:\\IM");
         // Creates the folder C:\IMBin with a file whose name merely begins like the program's, so
         // a match on the folder or on a prefix would show up as a wrong hit.
         i.writeFile("C:\\IMBin\\IncMail.exe.missing");
         i.writeFile("C:\\IM\\Bin\\IncMail.exe");
     },
     0, 0, 0},
    {"incredimail_path_with_backslash",
     [](FakeInstallation& i) {
         // With the closing backslash the same joining gives "C:\IM\Bin\IncMail.exe", which
         // exists.
         i.addValue(RegRoot::LocalMachine, "SOFTWARE\\IncrediMail", "InstallationPath", REG_SZ, "C:\\IM\\");
         i.writeFile("C:\\IM\\Bin\\IncMail.exe");
     },
     0, 1, 0},
    {"incredimail_app_paths_decides",
     [](FakeInstallation& i) {
         // This value fails as in the case without a backslash, yet the program is found through
         // its App Paths key: a failed attempt does not end the detection.
         i.addValue(RegRoot::LocalMachine, "SOFTWARE\\IncrediMail", "InstallationPath", REG_SZ, "C:\\IM");
         i.addValue(RegRoot::LocalMachine, kAppPaths + "IncrediMail.exe", "", REG_SZ, "C:\\IM\\IncMail.exe");
         i.writeFile("C:\\IM\\IncMail.exe");
     },
     0, 1, 0},
    {"eudora_classic_by_command_line",
     [](FakeInstallation& i) {
         // The value is a whole command line, a quoted program followed by a settings file. The
         // program has to be cut out of it before its existence can be tested.
         i.addValue(RegRoot::Users, kAlice + "\\Software\\Qualcomm\\Eudora\\CommandLine", "current", REG_SZ,
                    "\"C:\\E\\Eudora.exe\" C:\\E\\x.ini");
         i.writeFile("C:\\E\\Eudora.exe");
     },
     0, 0, 1},
    {"eudora_command_line_without_program_name",
     [](FakeInstallation& i) {
         // The file named in the command exists, but the command does not contain Eudora.exe, so
         // it does not count as Eudora.
         i.addValue(RegRoot::Users, kAlice + "\\Software\\Qualcomm\\Eudora\\CommandLine", "current", REG_SZ, "\"C:\\E\\mail.exe\"");
         i.writeFile("C:\\E\\mail.exe");
     },
     0, 0, 0},
    {"eudora_mozilla_based",
     [](FakeInstallation& i) {
         // The Mozilla-based edition is found through the same two steps as Thunderbird, version
         // and then Main\PathToExe. It must raise Eudora's flag and leave Thunderbird's at 0.
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Eudora", "CurrentVersion", REG_SZ, "8.0");
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Eudora\\8.0\\Main", "PathToExe", REG_SZ, "C:\\EU\\eudora.exe");
         i.writeFile("C:\\EU\\eudora.exe");
     },
     0, 0, 1},
};
INSTANTIATE_TEST_SUITE_P(Table, MailDetection, ::testing::ValuesIn(kDetectionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailCatalogue, FoundProgramWithoutProfilesHasNoUserNode)
{
    // No user is added, so the program is found through its machine-wide key while there is no
    // profile to make a node from.
    thunderbird();
    build();
    ASSERT_NE(node(101000), nullptr);
    EXPECT_EQ(node(101000)->found, 1);
    EXPECT_TRUE(children(101000).isEmpty());
}

// --- Thunderbird -------------------------------------------------------------------------------

TEST_F(MailCatalogue, ThunderbirdProfilesAndNestedImapFolders)
{
    addUser(kAlice, "alice");
    thunderbird();
    const QString tb = "C:\\Users\\alice\\AppData\\Roaming\\Thunderbird";
    // The first section has a Path and no Name, the second has both. The slashes in Path become
    // backslashes in the expected leaf paths.
    inst->writeFile(tb + "\\profiles.ini", "[Profile1]\r\nPath=Profiles/early.x\r\n[Profile0]\r\nName=main\r\n"
                                           "IsRelative=1\r\nPath=Profiles/xyz.default\r\n");
    const QString r = tb + "\\Profiles\\xyz.default";
    const QString imap = r + "\\ImapMail\\imap.example.com";
    // The names probe the patterns: Inbox.msf differs in case from INBOX, and "Unsent Messages"
    // contains "sent" without starting with it.
    for (const char* f : {"INBOX", "Inbox.msf", "Sent-1", "Unsent Messages", "Trash", "msgFilterRules.dat", "Drafts"})
        inst->writeFile(imap + "\\" + f);
    // Thunderbird keeps the subfolders of a mail folder in a sibling folder ending in .sbd. These
    // two files create one such level and a second one inside it, so the walk has to go down
    // twice.
    inst->writeFile(imap + "\\INBOX.sbd\\Sent Archive");
    inst->writeFile(imap + "\\INBOX.sbd\\Projects.sbd\\INBOX-old");
    build();

    // A Path= line before any Name= gives a node with an empty name; then the second profile.
    EXPECT_EQ(children(101100), QStringList({"101120 ", "101140 MAIN"}));
    EXPECT_EQ(children(101140).size(), 9);
    EXPECT_EQ(node(101141)->name, "Address Book");
    // None of these files was written: paths with a fixed name are listed whether or not they
    // exist. The inbox and sent leaves differ, since their patterns are matched against what lies
    // on disk.
    EXPECT_EQ(paths(101141), QStringList({r + "\\abook.mab", r + "\\history.mab", r + "\\abook.sqlite", r + "\\history.sqlite"}));
    EXPECT_EQ(paths(101143), QStringList({r + "\\prefs.js"}));
    // The INBOX* pattern takes Inbox.msf too; nested folders contribute their own entries.
    EXPECT_EQ(paths(101144), QStringList({imap + "\\INBOX", imap + "\\Inbox.msf", imap + "\\INBOX.sbd",
                                          imap + "\\INBOX.sbd\\Projects.sbd\\INBOX-old"}));
    // "Sent*" matches whole names: the nested Sent Archive, never the Unsent Messages (the outbox).
    EXPECT_EQ(paths(101145), QStringList({imap + "\\Sent-1", imap + "\\INBOX.sbd\\Sent Archive"}));
    // One entry for each folder the walk visits, parents before children. Only the topmost rule
    // file exists here, so the leaf names the file per folder without looking for it.
    EXPECT_EQ(paths(101147), QStringList({imap + "\\msgFilterRules.dat", imap + "\\INBOX.sbd\\msgFilterRules.dat",
                                          imap + "\\INBOX.sbd\\Projects.sbd\\msgFilterRules.dat"}));
    EXPECT_EQ(paths(101148), QStringList({imap + "\\*", imap + "\\INBOX.sbd\\*", imap + "\\INBOX.sbd\\Projects.sbd\\*",
                                          r + "\\Mail\\*"}));
    // The cache lies under Local while the profile lies under Roaming. The relative part,
    // Profiles\xyz.default, is the same in both.
    EXPECT_EQ(paths(101149), QStringList({"C:\\Users\\alice\\AppData\\Local\\Thunderbird\\Profiles\\xyz.default\\cache2\\*",
                                          "C:\\Users\\alice\\AppData\\Local\\Thunderbird\\Profiles\\xyz.default\\startupCache\\*"}));
    // Without an ImapMail folder the mail leaves hold nothing but the local folders.
    EXPECT_TRUE(paths(101124).isEmpty());
    EXPECT_EQ(paths(101128), QStringList({tb + "\\Profiles\\early.x\\Mail\\*"}));
}

TEST_F(MailCatalogue, ThunderbirdLeafNamesInGerman)
{
    addUser(kAlice, "alice");
    thunderbird();
    // There are no section headers at all, and the profile is still recognised from its Name and
    // Path lines.
    inst->writeFile("C:\\Users\\alice\\AppData\\Roaming\\Thunderbird\\profiles.ini", "Name=a\r\nPath=Profiles/a\r\n");
    build(1);
    QStringList names;
    // Leaf numbers start at 1 below the profile node, so the nine names come from ids 101121 to
    // 101129.
    for (int n = 1; n <= 9; ++n)
        names.append(node(101120 + n)->name);
    EXPECT_EQ(names, QStringList({"Adressbuch", "Gespeichertes Login-Passwort", "Konto-Einstellung", "Posteingang EMail",
                                  "Gesendete EMail", "Papierkorb E-Mail", "Mail-Filter", "Alle Mails", "Zwischenspeicher"}));
}

// --- IncrediMail -------------------------------------------------------------------------------

TEST_F(MailCatalogue, IncrediMailIdentities)
{
    addUser(kAlice, "alice");
    addUser(kBob, "bob");
    incredimail();
    // Each user's ApplicationPath points into that user's own profile. The identities' file paths
    // are built from it, and a folder outside the profile would leave them without file paths.
    for (const auto& [sid, user] : {std::pair{kAlice, QString("alice")}, std::pair{kBob, QString("bob")}})
        inst->addValue(RegRoot::Users, sid + "\\Software\\IncrediMail", "ApplicationPath", REG_SZ,
                       "C:\\Users\\" + user + "\\AppData\\Local\\IM");
    const QString ids = kAlice + "\\Software\\IncrediMail\\Identities\\";
    // Alice's identity has a display name, which the node shows in capitals. Bob's {B1} gets no
    // Identity value and so appears as DEFAULT.
    inst->addValue(RegRoot::Users, ids + "{A1}", "Identity", REG_SZ, "Main Identity");
    inst->addKey(RegRoot::Users, ids + "{A1}\\Signatures\\Sig1");
    inst->addKey(RegRoot::Users, ids + "{A1}\\Rules\\R1");
    inst->addKey(RegRoot::Users, kBob + "\\Software\\IncrediMail\\Identities\\{B1}");
    const QString f = "C:\\Users\\alice\\AppData\\Local\\IM\\Identities\\{A1}";
    // Every folder below Messages adds one path to a mail leaf, so the inbox leaf has four:
    // Inbox.imm and one wildcard each for m1, m2 and m3.
    for (const char* m : {"m1", "m2", "m3"})
        inst->makeFolder(f + "\\Message Store\\Messages\\" + m);
    build();

    EXPECT_EQ(children(102100), QStringList({"102120 MAIN IDENTITY"}));
    EXPECT_EQ(children(102200), QStringList({"102220 DEFAULT"}));
    EXPECT_EQ(children(102120).size(), 12);
    EXPECT_EQ(children(102220).size(), 12);
    const QString msgs = f + "\\Message Store\\Messages\\";
    EXPECT_EQ(paths(102121), QStringList({f + "\\Message Store\\Inbox.imm", msgs + "m1\\*", msgs + "m2\\*", msgs + "m3\\*"}));
    EXPECT_EQ(paths(102123).size(), 4);
    // The registry subkey Sig1 provides the name of the folder on disk. The key is called
    // Signatures and the folder Signature, so the two paths are not interchangeable.
    EXPECT_EQ(paths(102126), QStringList({f + "\\Signature\\Sig1\\*", "HKU\\" + ids + "{A1}\\Signatures\\*"}));
    EXPECT_EQ(paths(102127), QStringList({"HKU\\" + ids + "{A1}\\*"}));
    EXPECT_EQ(paths(102131), QStringList({"HKU\\" + ids + "{A1}\\Rules\\R1\\*"}));
    // No rule, no signature: the leaves are there; the rules leaf has no path.
    EXPECT_TRUE(paths(102231).isEmpty());
    // Alice's leaf has two paths with her one signature. Without a signature the folder path drops
    // out and one path remains.
    EXPECT_EQ(paths(102226).size(), 1);
}

TEST_F(MailCatalogue, IncrediMailDefaultNameInDutch)
{
    addUser(kAlice, "alice");
    incredimail();
    inst->addKey(RegRoot::Users, kAlice + "\\Software\\IncrediMail\\Identities\\{A1}");
    build(6);
    // The fallback name of an unnamed identity is translated and then put in capitals like any
    // other.
    EXPECT_EQ(children(102100), QStringList({"102120 STANDAARD"}));
    EXPECT_EQ(node(102122)->name, "JunkMail");
}

// --- Eudora ------------------------------------------------------------------------------------

TEST_F(MailCatalogue, EudoraDataFolderBelowProgramFilesAddsTheVirtualStore)
{
    addUser(kAlice, "alice");
    eudora();
    // Two DataFolder lines stand in the file and the later one wins: C:\Old appears in none of the
    // expected paths.
    inst->writeFile("C:\\Program Files\\Eudora\\deudora.ini", "[Settings]\r\nDataFolder=C:\\Old\r\nDataFolder=C:\\Program Files\\Eudora\\Data\r\n");
    build();
    EXPECT_EQ(children(103100), QStringList({"103120 PROFILE 1"}));
    EXPECT_EQ(children(103120).size(), 13);
    const QString d = "C:\\Program Files\\Eudora\\Data";
    // Windows redirects writes below Program Files to the user's VirtualStore. The expected folder
    // is the data folder without its drive, put below VirtualStore, with a further \Eudora at the
    // end.
    const QString s = "C:\\Users\\alice\\AppData\\Local\\VirtualStore\\Program Files\\Eudora\\Data\\Eudora";
    EXPECT_EQ(paths(103121), QStringList({d + "\\In.mbx", d + "\\In.toc", s + "\\In.mbx", s + "\\In.toc"}));
}

struct EudoraFolderCase
{
    const char* name;
    const char* exe;
    const char* ini;   // deudora.ini beside the program; null: none
    // The folder the inbox must end up in: the one from the settings file if it is accepted,
    // otherwise the default in alice's Roaming folder.
    const char* dataFolder;
};

class EudoraFolder : public MailCatalogue, public ::testing::WithParamInterface<EudoraFolderCase>
{
};

TEST_P(EudoraFolder, ClassicInbox)
{
    addUser(kAlice, "alice");
    const EudoraFolderCase& c = GetParam();
    eudora(c.exe);
    // Cuts the program path at its last backslash, so C:\Apps\Eudora\Eudora.exe puts the settings
    // at C:\Apps\Eudora\deudora.ini. A null ini writes no file, which is a different case from a
    // file without a DataFolder line.
    if (c.ini)
        inst->writeFile(QString(c.exe).left(QString(c.exe).lastIndexOf('\\')) + "\\deudora.ini", c.ini);
    build();
    const QString d = c.dataFolder;
    // Exactly two paths are expected, so a refused folder may not appear next to the default, nor
    // may a VirtualStore copy be added.
    EXPECT_EQ(paths(103121), QStringList({d + "\\In.mbx", d + "\\In.toc"}));
}

// Only the first row has its folder accepted; the others fall back to the default. The climb row
// begins with C:\Users\alice yet resolves to C:\Windows, so comparing the beginning of the text
// would not be enough to refuse it.
const EudoraFolderCase kEudoraFolders[] = {
    {"profile_folder", "C:\\Apps\\Eudora\\Eudora.exe", "DataFolder=C:\\Users\\alice\\Mail\r\n", "C:\\Users\\alice\\Mail"},
    {"no_settings_file", "C:\\Apps\\Eudora\\Eudora.exe", nullptr, "C:\\Users\\alice\\AppData\\Roaming\\Qualcomm\\Eudora"},
    {"no_data_folder_line", "C:\\Apps\\Eudora\\Eudora.exe", "[Settings]\r\n", "C:\\Users\\alice\\AppData\\Roaming\\Qualcomm\\Eudora"},
    // The program name written in another case: the settings file is not found.
    {"lower_case_program", "C:\\Apps\\Eudora\\eudora.exe", "DataFolder=C:\\Users\\alice\\Mail\r\n",
     "C:\\Users\\alice\\AppData\\Roaming\\Qualcomm\\Eudora"},
    // Folders that are not the user's: another drive's folder, another person's, the system's, a
    // relative or empty value, a climb.
    {"folder_outside_profile", "C:\\Apps\\Eudora\\Eudora.exe", "DataFolder=C:\\Mail\r\n",
     "C:\\Users\\alice\\AppData\\Roaming\\Qualcomm\\Eudora"},
    {"other_profile", "C:\\Apps\\Eudora\\Eudora.exe", "DataFolder=C:\\Users\\bob\\Mail\r\n",
     "C:\\Users\\alice\\AppData\\Roaming\\Qualcomm\\Eudora"},
    {"program_files_not_the_program", "C:\\Program Files\\Eudora\\Eudora.exe", "DataFolder=C:\\Program Files\\Other\r\n",
     "C:\\Users\\alice\\AppData\\Roaming\\Qualcomm\\Eudora"},
    {"relative", "C:\\Apps\\Eudora\\Eudora.exe", "DataFolder=Mail\r\n", "C:\\Users\\alice\\AppData\\Roaming\\Qualcomm\\Eudora"},
    {"empty", "C:\\Apps\\Eudora\\Eudora.exe", "DataFolder=\r\n", "C:\\Users\\alice\\AppData\\Roaming\\Qualcomm\\Eudora"},
    {"climb", "C:\\Apps\\Eudora\\Eudora.exe", "DataFolder=C:\\Users\\alice\\..\\..\\Windows\r\n",
     "C:\\Users\\alice\\AppData\\Roaming\\Qualcomm\\Eudora"},
};
INSTANTIATE_TEST_SUITE_P(Table, EudoraFolder, ::testing::ValuesIn(kEudoraFolders),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailCatalogue, EudoraClassicAndMozillaProfiles)
{
    addUser(kAlice, "alice");
    eudora("C:\\Apps\\Eudora\\Eudora.exe");
    const QString tb = "C:\\Users\\alice\\AppData\\Roaming\\Thunderbird";
    inst->writeFile(tb + "\\profiles.ini", "[Profile0]\r\nPath=Profiles/abc.default\r\n[Profile1]\r\nName=work\r\nPath=Profiles/w\r\n");
    inst->writeFile(tb + "\\Profiles\\abc.default\\ImapMail\\srv\\INBOX");
    build();
    // The classic node first; a Path= line before any Name= carries the classic node's name.
    EXPECT_EQ(children(103100), QStringList({"103120 PROFILE 1", "103140 PROFILE 1", "103160 WORK"}));
    // A Mozilla profile below Eudora has 8 leaves and the classic node 13, so the count tells
    // which kind of node was made.
    EXPECT_EQ(children(103140).size(), 8);
    EXPECT_EQ(node(103142)->name, "Saved Password");
    // Unlike Thunderbird's own address book leaf, this one names the two .mab files and no .sqlite
    // files.
    EXPECT_EQ(paths(103141), QStringList({tb + "\\Profiles\\abc.default\\abook.mab", tb + "\\Profiles\\abc.default\\history.mab"}));
    EXPECT_EQ(paths(103144), QStringList({tb + "\\Profiles\\abc.default\\ImapMail\\srv\\INBOX"}));
}

TEST_F(MailCatalogue, EudoraMozillaOnly)
{
    addUser(kAlice, "alice");
    inst->addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Eudora", "CurrentVersion", REG_SZ, "8.0");
    inst->addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Eudora\\8.0\\Main", "PathToExe", REG_SZ, "C:\\EU\\eudora.exe");
    inst->writeFile("C:\\EU\\eudora.exe");
    inst->writeFile("C:\\Users\\alice\\AppData\\Roaming\\Thunderbird\\profiles.ini", "Name=x\r\nPath=Profiles/abc.default\r\n");
    build();
    // Without a classic Eudora there is no "PROFILE 1" node, so the Mozilla profile moves up to
    // the first slot, 103120.
    EXPECT_EQ(children(103100), QStringList({"103120 X"}));
    EXPECT_EQ(children(103120).size(), 8);
}

// --- chat --------------------------------------------------------------------------------------

TEST_F(MailCatalogue, PidginLeavesForTwoProfiles)
{
    addUser(kAlice, "alice");
    addUser(kBob, "bob");
    program(RegRoot::LocalMachine, kAppPaths + "pidgin.exe", "", "C:\\P\\pidgin.exe", "C:\\P\\pidgin.exe");
    build();
    EXPECT_EQ(node(401000)->found, 1);
    EXPECT_EQ(children(401000), QStringList({"401100 alice", "401200 bob"}));
    // Pidgin has no account level: its six leaves hang directly below the user, numbered u + 1 to
    // u + 6.
    for (int u : {401100, 401200}) {
        QStringList ids;
        // children() gives "id name", so the part before the first blank is the id.
        for (const QString& c : children(u))
            ids.append(c.section(' ', 0, 0));
        EXPECT_EQ(ids.size(), 6);
        EXPECT_EQ(ids.first().toInt(), u + 1);
        EXPECT_EQ(ids.last().toInt(), u + 6);
    }
    const QString purple = "C:\\Users\\bob\\AppData\\Roaming\\.purple";
    EXPECT_EQ(paths(401205), QStringList({purple + "\\icon\\*", purple + "\\icons\\*"}));
}

TEST_F(MailCatalogue, IcqFallsThroughItsDetectionAttempts)
{
    addUser(kAlice, "alice");
    // This attempt fails because no ICQ program is written below C:\ICQ. The icq.desktop key names
    // a file that exists, so detection has to go on to it.
    inst->addValue(RegRoot::Users, kAlice + "\\Software\\ICQ\\ICQ", "InstallPath", REG_SZ, "C:\\ICQ");
    inst->addValue(RegRoot::Users, kAlice + "\\Software\\icq.desktop", "path", REG_SZ, "C:\\Desk\\icq.exe");
    inst->writeFile("C:\\Desk\\icq.exe");
    build();
    EXPECT_EQ(node(403000)->found, 1);
}

TEST_F(MailCatalogue, IcqAccounts)
{
    addUser(kAlice, "alice");
    icq();
    const QString r = "C:\\Users\\alice\\AppData\\Roaming";
    inst->writeFile(r + "\\ICQ\\acct1\\Owner.qdb");
    // The length is given because the text holds a zero byte, at which a plain C string would end.
    // The 19 bytes are 17 characters, the written zero and the literal's own terminator. The
    // account name is the part between the colon and "&rnd": 12345.
    inst->writeFile(r + "\\ICQ\\acct1\\key\\fetch", QByteArray("uin=x:12345&rnd=9\0", 19));
    inst->writeFile(r + "\\ICQ\\acct2\\key\\fetch", "no random part");
    // A folder with neither Owner.qdb nor key\fetch makes no account and uses up no id.
    inst->makeFolder(r + "\\ICQ\\empty");
    const QString logins = kAlice + "\\Software\\ICQ\\ICQ\\magent_logins3";
    inst->addKey(RegRoot::Users, logins + "\\mra#777");
    inst->addKey(RegRoot::Users, logins + "\\777_old");
    build();
    // A folder with both files gives two accounts; a fetch text without "&rnd" an empty name; a
    // registry account is named after the text behind the first "#", and a key without one whole.
    EXPECT_EQ(children(403100), QStringList({"403120 ACCT1", "403140 12345", "403160 ", "403180 777"}));
    EXPECT_EQ(paths(403121), QStringList({r + "\\ICQ\\acct1\\contacts\\*"}));
    EXPECT_EQ(paths(403124), QStringList({r + "\\ICQ\\acct1\\Owner.qdb", r + "\\ICQ\\acct1\\*"}));
    // The paths use the folder name acct2 although the account's shown name is empty, so a missing
    // name does not widen the path to the whole ICQ Files folder.
    EXPECT_EQ(paths(403163), QStringList({"C:\\Users\\alice\\Documents\\ICQ Files\\acct2\\ReceivedFiles\\*",
                                          "C:\\Users\\alice\\Downloads\\ICQ\\*"}));
    // The registry account's login keys: every key holding its name, in one leaf.
    EXPECT_EQ(paths(403181), QStringList({r + "\\ICQ-Profile\\777\\clist6.txt"}));
    EXPECT_EQ(paths(403184), QStringList({"HKU\\" + logins + "\\mra#777\\*", "HKU\\" + logins + "\\777_old\\*"}));
    // A fifth account would take the next user's id: it is left out.
    EXPECT_EQ(node(403200), nullptr);
}

TEST_F(MailCatalogue, SkypeWithoutDataHasTheUserLevelLeaves)
{
    addUser(kAlice, "alice");
    skype();
    build();
    EXPECT_EQ(children(404100), QStringList({"404101 Cache", "404102 Settings", "404103 Cookies"}));
    EXPECT_TRUE(paths(404103).isEmpty());
    // The settings leaf has its paths even without any Skype data on disk, whereas the cookies
    // leaf needs the cookie files to be there.
    EXPECT_EQ(paths(404102).size(), 3);
}

TEST_F(MailCatalogue, SkypeAccountsAndDesktopEdition)
{
    addUser(kAlice, "alice");
    skype();
    const QString r = "C:\\Users\\alice\\AppData\\Roaming";
    inst->writeFile(r + "\\Skype\\alice.live\\config.xml");
    inst->writeFile(r + "\\Skype\\bob_2\\config.xml");
    // A folder next to the accounts but without a config.xml; it must not turn up as an account.
    inst->makeFolder(r + "\\Skype\\shared_data");
    inst->writeFile(r + "\\Microsoft\\Skype for Desktop\\Cookies");
    inst->writeFile(r + "\\Microsoft\\Skype for Desktop\\Cookies-journal");
    inst->addValue(RegRoot::Users, kAlice + "\\Software\\Classes\\skype\\shell\\open\\command", "", REG_SZ,
                   "\"C:\\Skype\\Skype.exe\" \"%1\"");
    build();
    // The desktop edition takes the slot after the two accounts, 404160. The user-level leaves
    // come last in the list although their ids are lower, so the list must not be assumed to be
    // sorted by id.
    EXPECT_EQ(children(404100), QStringList({"404120 ALICE.LIVE", "404140 BOB_2", "404160 SKYPE", "404101 Cache",
                                             "404102 Settings", "404103 Cookies"}));
    EXPECT_EQ(children(404120).size(), 7);
    EXPECT_EQ(paths(404122), QStringList({r + "\\Skype\\alice.live\\ecache\\*", r + "\\Skype\\alice.live\\eascache.db",
                                          r + "\\Skype\\alice.live\\media_messaging\\*"}));
    // Leaf 5 holds the same paths for both accounts, so its data is shared and not kept per
    // account.
    EXPECT_EQ(paths(404125), paths(404145));
    EXPECT_EQ(children(404160).size(), 3);
    EXPECT_EQ(paths(404162).size(), 2);
    EXPECT_EQ(paths(404163), QStringList({r + "\\Microsoft\\Skype for Desktop\\Cookies",
                                          r + "\\Microsoft\\Skype for Desktop\\Cookies-journal"}));
}

// --- a hostile installation --------------------------------------------------------------------

TEST_F(MailCatalogue, HostileNamesStayInsideTheProfile)
{
    addUser(kAlice, "alice");
    thunderbird();
    incredimail();
    icq();
    skype();
    eudora("C:\\Apps\\Eudora\\Eudora.exe");
    const QString r = "C:\\Users\\alice\\AppData\\Roaming";
    inst->writeFile("C:\\Apps\\Eudora\\deudora.ini", "DataFolder=C:\\Windows\r\n");
    // The target really exists, so an inbox path pointing there would not be dropped merely for
    // lack of a file.
    inst->writeFile("C:\\Windows\\In.mbx", "system");
    // Key names that climb, as ICQ logins and IncrediMail identities.
    inst->addKey(RegRoot::Users, kAlice + "\\Software\\ICQ\\ICQ\\magent_logins3\\x#x/../../../../Windows");
    inst->addKey(RegRoot::Users, kAlice + "\\Software\\ICQ\\ICQ\\magent_logins3\\a#..");
    inst->addKey(RegRoot::Users, kAlice + "\\Software\\IncrediMail\\Identities\\x/../../../../Windows");
    inst->addKey(RegRoot::Users, kAlice + "\\Software\\IncrediMail\\Identities\\{ok}");
    // An ApplicationPath outside the profile.
    inst->addValue(RegRoot::Users, kAlice + "\\Software\\IncrediMail", "ApplicationPath", REG_SZ, "C:\\Windows");
    // profiles.ini values that lead out.
    inst->writeFile(r + "\\Thunderbird\\profiles.ini",
                    "Path=Profiles/../../../../../Windows\r\nPath=C:\\Windows\r\nPath=..\\x\r\nPath=Profiles/ok\r\n");
    // A link loop in ImapMail, and a link out of it.
    const QString imap = r + "\\Thunderbird\\Profiles\\ok\\ImapMail";
    inst->writeFile(imap + "\\srv\\INBOX");
    // The link leads back to the ImapMail folder it lies in, so a walk that followed it would
    // never run out of folders.
    inst->makeLink(imap + "\\srv\\loop", inst->host(imap));
    inst->makeLink(imap + "\\out", inst->host("C:\\Windows"));
    build();

    int filePaths = 0;
    for (const TraceItem& t : catalogue->lists.TraceCatalogueList) {
        // Keeps the ids from 101000 to 104999 and from 401000 to 404999, the ranges of the mail
        // and chat programs tested here. Leaves of other scanners may rightly lie outside a
        // profile.
        if (t.id < 101000 || (t.id >= 105000 && t.id < 401000) || t.id >= 405000)
            continue;
        for (const TracePath* p = t.paths ? t.paths->head() : nullptr; p; p = p->next) {
            if (p->rootKey) {
                EXPECT_TRUE(p->keyPath.startsWith(kAlice + "\\")) << p->keyPath.toStdString();
                EXPECT_FALSE(p->keyPath.contains("..")) << p->keyPath.toStdString();
                continue;
            }
            ++filePaths;
            // Being inside the folder and being free of ".." are checked separately, because a
            // path may begin correctly and still climb out further on.
            EXPECT_TRUE(IsInsideFolder(p->filePath, "C:\\Users\\alice")) << t.id << " " << p->filePath.toStdString();
            EXPECT_FALSE(p->filePath.contains("..")) << p->filePath.toStdString();
        }
    }
    // Keeps the loop above from passing on an empty catalogue, where there would be no path to
    // check.
    EXPECT_GT(filePaths, 20);
    // The identity with a plain name is there, without file paths; the climbing one is not.
    EXPECT_EQ(children(102100), QStringList({"102120 DEFAULT"}));
    EXPECT_TRUE(paths(102121).isEmpty());
    // The registry path does not depend on ApplicationPath, so it stays when the file paths are
    // dropped.
    EXPECT_EQ(paths(102127).size(), 1);
    // Only the plain profile of profiles.ini; its walk ends and took no link.
    EXPECT_EQ(children(101100), QStringList({"101180 "}));
    EXPECT_EQ(paths(101188), QStringList({imap + "\\srv\\*", r + "\\Thunderbird\\Profiles\\ok\\Mail\\*"}));
    // Eudora falls back to its default data folder.
    EXPECT_EQ(paths(103121).first(), r + "\\Qualcomm\\Eudora\\In.mbx");
    // No ICQ account was made of the climbing names.
    EXPECT_TRUE(children(403100).isEmpty());
}

// --- this desktop -------------------------------------------------------------------------------

void put(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A fatal assertion leaves this helper only; the calling test is marked as failed but goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(MailLinuxDesktop, ProgramsFoundWhereTheyLive)
{
    initResources();
    QTemporaryDir dir;
    const QString home = dir.path() + "/home/alice";
    const uint32_t uid = 4242;
    // Both %1 are replaced by the one arg(uid), giving user and group the same number:
    // alice:x:4242:4242::<home>:/bin/sh. The uid must equal viewOptions.uid below, which is how
    // the view picks alice.
    put(dir.path() + "/passwd", QStringLiteral("alice:x:%1:%1::%2:/bin/sh\n").arg(uid).arg(home).toUtf8());
    put(home + "/.purple/accounts.xml");
    put(home + "/.thunderbird/profiles.ini", "[Profile0]\nName=default-esr\nIsRelative=1\nPath=k3x.default-esr\n");
    put(home + "/.thunderbird/k3x.default-esr/prefs.js");
    put(home + "/.thunderbird/k3x.default-esr/ImapMail/imap.example.org/INBOX");
    put(home + "/.cache/thunderbird/k3x.default-esr/cache2/entries/A1");
    put(home + "/.config/skypeforlinux/Cookies");
    // An empty folder stands in for the machine's root, so programs installed on the computer
    // running the test do not change the result. The view and the catalogue options both have to
    // be given it.
    QDir().mkpath(dir.path() + "/machine");
    platform::LinuxDesktopOptions viewOptions;
    viewOptions.passwdFile = dir.path() + "/passwd";
    viewOptions.uid = uid;
    viewOptions.homeBases = {dir.path() + "/home"};
    viewOptions.machineRoot = dir.path() + "/machine";
    std::shared_ptr<const platform::InstallationView> view = platform::linuxDesktop(viewOptions);
    TraceCatalogueOptions options;
    options.linux.machineRoot = dir.path() + "/machine";
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();

    std::map<int, const TraceItem*> byId;
    for (const TraceItem& t : catalogue.lists.TraceCatalogueList)
        byId[t.id] = &t;
    // Catalogue paths are in the installation's own form; HostTracePaths turns them into paths on
    // this machine. An unknown id, a node without paths and a null result all give an empty list,
    // and the count() test comes first so that byId[id] does not insert a null entry.
    auto hostPaths = [&](int id) {
        QStringList out;
        if (!byId.count(id) || !byId[id]->paths)
            return out;
        const auto host = HostTracePaths(*view, *byId[id]->paths, true);
        for (const TracePath* p = host ? host->head() : nullptr; p; p = p->next)
            out.append(p->filePath);
        return out;
    };
    // Found where the Linux builds keep their data; the Windows-only programs are not installed.
    for (int app : {401000, 404000, 101000})
        EXPECT_EQ(byId.at(app)->found, 1) << app;
    for (int app : {403000, 102000, 103000})
        EXPECT_EQ(byId.at(app)->found, 0) << app;
    EXPECT_EQ(hostPaths(401101), QStringList({home + "/.purple/accounts.xml"}));
    EXPECT_EQ(hostPaths(401103), QStringList({home + "/.purple/logs/*"}));
    ASSERT_EQ(byId.count(101120), 1u);
    EXPECT_EQ(byId.at(101120)->name, "DEFAULT-ESR");
    EXPECT_EQ(hostPaths(101123), QStringList({home + "/.thunderbird/k3x.default-esr/prefs.js"}));
    EXPECT_EQ(hostPaths(101124), QStringList({home + "/.thunderbird/k3x.default-esr/ImapMail/imap.example.org/INBOX"}));
    // On Linux the cache lies below .cache/thunderbird and the profile below .thunderbird, joined
    // by the profile's folder name. startupCache was not created and is listed all the same.
    EXPECT_EQ(hostPaths(101129), QStringList({home + "/.cache/thunderbird/k3x.default-esr/cache2/*",
                                              home + "/.cache/thunderbird/k3x.default-esr/startupCache/*"}));
    // Skype for Linux: the desktop edition's leaves in its folder.
    EXPECT_EQ(hostPaths(404103), QStringList({home + "/.config/skypeforlinux/Cookies"}));
    // With no accounts present the desktop edition has the first slot, 404120. Its cookies leaf
    // names the same file as the user-level leaf 404103.
    EXPECT_EQ(hostPaths(404123), QStringList({home + "/.config/skypeforlinux/Cookies"}));
}

// The records the chat and e-mail files use, refused where they would be meaningless.
TEST(MailCatalogueData, RefusedRecords)
{
    initResources();
    // Each text is a small tab-separated catalogue with one broken rule, so its refusal can be
    // traced to that rule. The last three cases together show that "then" must name a member that
    // comes later.
    const struct
    {
        const char* why;
        const char* text;
    } cases[] = {
        {"group without finder", "scanner\tchat\nmember\tm\nleaf\t1\tgroup=0\ten=x\n"},
        {"group not a number", "scanner\tchat\nmember\tm\nsubgroups\ticq-accounts\tICQ\nleaf\t1\tgroup=a\ten=x\n"},
        {"M without finder", "scanner\tchat\nmember\tm\nleaf\t1\ten=x\npath\tM\tx\n"},
        {"{text} without finder", "scanner\tchat\nmember\tm\nleaf\t1\ten=x\npath\troaming\t{text}\\x\n"},
        {"keyfolders without {key}",
         "scanner\tchat\nmember\tm\nsubgroups\ticq-accounts\tICQ\nleaf\t1\ten=x\nkeyfolders\tR\tx\tSoftware\n"},
        {"then names no member", "scanner\tchat\nmember\tm\nthen\tnone\n"},
        {"then names an earlier member", "scanner\tchat\nmember\ta\nmember\tm\nthen\ta\n"},
        {"then names itself", "scanner\tchat\nmember\tm\nthen\tm\n"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(TraceCatalogueData::parse(c.text, &error)) << c.why;
        // A refusal has to come with a message, not just a false result.
        EXPECT_FALSE(error.isEmpty()) << c.why;
    }
    QString error;
    // The counterpart of the refusals: the two catalogues built into the program must pass the
    // same rules.
    for (const char* file : {":/traces/chat.tsv", ":/traces/email.tsv"})
        EXPECT_TRUE(TraceCatalogueData::load(file, &error)) << error.toStdString();
}

TEST(MailFolderWalk, LinkLoopEnds)
{
    QTemporaryDir dir;
    FakeInstallation inst(dir.path() + "/c");
    const QString imap = "C:\\Users\\a\\ImapMail";
    inst.makeFolder(imap + "\\s\\INBOX.sbd\\x");
    // Two kinds of loop: this link leads from the deepest folder back to the start of the walk,
    // and the next one makes a folder contain itself.
    inst.makeLink(imap + "\\s\\INBOX.sbd\\x\\up", inst.host(imap));
    inst.makeLink(imap + "\\s\\self", inst.host(imap + "\\s"));
    // Each real folder comes once, the parent before its children. The starting folder itself is
    // not in the list, and neither link is.
    EXPECT_EQ(WalkMailFolders(inst, imap), QStringList({imap + "\\s", imap + "\\s\\INBOX.sbd", imap + "\\s\\INBOX.sbd\\x"}));
}

TEST(MailCommandLine, ProgramOfACommand)
{
    // The result is the command up to and including the program name, without the opening quote.
    // If the name does not occur, the bare name comes back, as for the empty command. The third
    // case shows that the search minds upper and lower case: skype.exe does not match Skype.exe.
    const struct
    {
        const char* command;
        const char* program;
    } cases[] = {
        {"\"C:\\Program Files\\Skype\\Skype.exe\" /uri:%1", "C:\\Program Files\\Skype\\Skype.exe"},
        {"C:\\S\\Skype.exe", "C:\\S\\Skype.exe"},
        {"\"C:\\S\\skype.exe\" %1", "Skype.exe"},
        {"", "Skype.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CommandLineProgram(c.command, "Skype.exe"), c.program) << c.command;
}

} // namespace
