// The Microsoft applications scanner on fake installations: which of the seventeen programs each
// installation shows as found (Office versions in either registry view, Click-to-Run, the rows
// read only in the 32-bit view, open commands and their spelling, class keys, special folders),
// and the version nodes and leaves the members add (ids, names, paths).
#include "support/FakeInstallation.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceCatalogueData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using platform::RegRoot;

namespace {

// Registry value types by number, as Windows defines them. The tests below also pass the bare
// numbers 3 (binary) and 4 (DWORD) for values that must not turn into paths.
constexpr uint32_t kSz = 1;
constexpr uint32_t kExpandSz = 2;
// Ends with a backslash, so a version such as "12.0" is appended directly.
const QString kOffice = QStringLiteral("SOFTWARE\\Microsoft\\Office\\");
// The SIDs of alice and bob. Each is also the first part of that person's key paths below
// RegRoot::Users.
const QString kSid = QStringLiteral("S-1-5-21-7-7-7-1001");
const QString kSid2 = QStringLiteral("S-1-5-21-7-7-7-1002");

// The seventeen application ids in the order of the data file. DetectionTable compares the order
// of the nodes with this list too, so moving an entry here fails every case.
const int kApplications[] = {301000, 302000, 303000, 304000, 305000, 306000, 307000, 308000, 309000,
                             310000, 311000, 312000, 313000, 314000, 315000, 316000, 317000};

// A plain copy of one scanned TraceItem. scan() returns these because the scanner that owns the
// items ends with that call.
struct Node
{
    // Built by adding offsets: application, plus 100 for each user, plus 20 for each version, plus
    // the leaf number. 311241 is application 311000, second user (+200), second version (+40),
    // leaf 1.
    int id;
    int parent;
    int found;
    QString name;
    // Registry paths carry the prefix "key:", file paths stand as they are. The registry root is
    // not kept, so a comparison of paths does not tell two roots apart.
    QStringList paths;
};

// A fake installation of its own, the scanner run over it.
struct Installation
{
    // Must stay before inst: members are initialised in the order of declaration, and inst takes
    // its folder from dir.path().
    QTemporaryDir dir;
    FakeInstallation inst{dir.path() + "/c"};
    // Index of the string table the node names are taken from; set it before scan().
    // MediaPlayerLeavesInGerman uses 1.
    int language = 0;

    // An Office version whose program's install root (and Common's, unless told otherwise) holds
    // the program file. view64: the values are in the 64-bit view only.
    void office(const QString& version, const QString& program, const QString& file, bool view64 = false,
                bool common = true)
    {
        // Only the first two characters of the version count, so "11.0" and "11.0a" both give the
        // folder Office11. The closing backslash lets the file name be appended directly.
        const QString folder = "C:\\Program Files\\Microsoft Office\\Office" + version.left(2) + "\\";
        inst.addKey(RegRoot::LocalMachine, kOffice + version, view64);
        inst.addValue(RegRoot::LocalMachine, kOffice + version + "\\" + program + "\\InstallRoot", "Path", kSz, folder,
                      view64);
        // With common false the version has only the program's own install root; the Click-to-Run
        // cases rely on Common's being absent.
        if (common)
            inst.addValue(RegRoot::LocalMachine, kOffice + version + "\\Common\\InstallRoot", "Path", kSz, folder,
                          view64);
        // The file is written once whatever view64 says: the view separates registry values, not
        // files.
        inst.writeFile(folder + file);
    }

    // Runs the real data file over what the test has set up, for no profile, alice, or alice and
    // bob. Call it last and once per installation, since it adds the profiles itself and reads the
    // keys and files as they are then.
    std::vector<Node> scan(int profiles = 1)
    {
        if (profiles >= 1)
            inst.addProfile("alice", kSid);
        if (profiles >= 2)
            inst.addProfile("bob", kSid2);
        QString error;
        const auto data = TraceCatalogueData::load(":/traces/microsoft.tsv", &error);
        EXPECT_TRUE(data) << error.toStdString();
        // EXPECT_TRUE does not leave the function, and ASSERT_TRUE cannot be used in one that
        // returns a value, so this return keeps the null data from being used below.
        if (!data)
            return {};
        // foundApplications and DetectionTable recognise application nodes by this parent id.
        EXPECT_EQ(data->categoryId(), 20);
        CMicrosoftAppTraces scanner(inst);
        // Has to follow the addProfile calls, or the scan would run without users.
        std::vector<UserProfileInfo> users = MakeUserProfiles(inst);
        // One scanner serves all applications, so its items pile up in the order of the data file.
        // The order check in DetectionTable depends on that.
        for (const TraceApplicationSpec& app : data->applications())
            data->ScanApplication(scanner, app, users, TraceNameContext::fromStringTables(language));
        std::vector<Node> out;
        for (const TraceItem& item : scanner.items) {
            Node n{item.id, item.parentId, item.found, item.name, {}};
            // A path with a root key is a registry path, one without is a file path. An item
            // without paths gives an empty list, as the user and version nodes do.
            for (const TracePath* p = item.paths ? item.paths->head() : nullptr; p; p = p->next)
                n.paths << (p->rootKey ? QStringLiteral("key:") + p->keyPath : p->filePath);
            out.push_back(n);
        }
        return out;
    }
};

using Arrange = std::function<void(Installation&)>;

// The ids of the application nodes marked found. Users, versions and leaves have other parents and
// are left out.
std::set<int> foundApplications(const std::vector<Node>& nodes)
{
    std::set<int> out;
    for (const Node& n : nodes)
        if (n.parent == 20 && n.found)
            out.insert(n.id);
    return out;
}

// Points into nodes, so the vector must outlive the result. With a duplicate id the first node
// wins, which is why VersionNodesStayInsideTheirUserNode counts the ids itself.
const Node* find(const std::vector<Node>& nodes, int id)
{
    for (const Node& n : nodes)
        if (n.id == id)
            return &n;
    return nullptr;
}

// Each case compares the exact set of found programs, so a program found by mistake fails as
// surely as one that is missed.
TEST(MicrosoftScanner, DetectionTable)
{
    const std::set<int> office2003 = {301000, 302000, 303000, 304000, 305000, 306000, 307000, 308000, 309000,
                                      310000, 311000};
    // Seven programs get their own install root. All of them name the same Office11 folder, and so
    // does Common's.
    auto office2003All = [](Installation& t, bool view64) {
        for (const auto& [program, file] : std::map<QString, QString>{
                 {"Access", "MSACCESS.EXE"}, {"Excel", "EXCEL.EXE"}, {"InfoPath", "INFOPATH.EXE"},
                 {"OneNote", "ONENOTE.EXE"}, {"PowerPoint", "POWERPNT.EXE"}, {"Publisher", "MSPUB.EXE"},
                 {"Word", "WINWORD.EXE"}})
            t.office("11.0", program, file, view64);
        // These three files get no program key of their own; they only lie in the folder that the
        // install roots name.
        for (const char* file : {"MSTORE.EXE", "REFIEBAR.DLL", "OIS.EXE"})
            t.inst.writeFile(QString("C:\\Program Files\\Microsoft Office\\Office11\\") + file);
    };
    struct Case
    {
        // Shown by SCOPED_TRACE when a check of this case fails.
        const char* what;
        Arrange setUp;
        std::set<int> found;
    } cases[] = {
        {"nothing installed", [](Installation&) {}, {}},
        {"Office 2003 in the 32-bit view: the eleven Office rows",
         [&](Installation& t) { office2003All(t, false); }, office2003},
        {"Office 2003 in the 64-bit view: not the rows read only in the 32-bit view",
         [&](Installation& t) { office2003All(t, true); },
         {301000, 302000, 303000, 304000, 305000, 306000, 307000, 308000, 311000}},
        {"a version named 11.0 and more is no 2003 for the 32-bit-only rows",
         [](Installation& t) {
             // The folder is still Office11 and the files exist, so the name of the version key is
             // all that differs from a real 11.0. Access accepts it, the 32-bit-only rows do not.
             t.office("11.0a", "Access", "MSACCESS.EXE");
             // Here Common is the program itself, so REFIEBAR.DLL lies in the folder of Common's
             // install root.
             t.office("11.0a", "Common", "REFIEBAR.DLL");
         },
         {301000}},
        {"Click-to-Run 16.0 in the 64-bit view: listed through its Click-to-Run folder alone",
         [](Installation& t) {
             // The last argument leaves out Common's install root. The case further down without
             // the Click-to-Run value shows that 16.0 does not count as a version then.
             t.office("16.0", "Word", "WINWORD.EXE", true, false);
             // This value makes 16.0 count. The folder it names holds no file here; WINWORD.EXE
             // lies in the folder of Word's own install root.
             t.inst.addValue(RegRoot::LocalMachine, kOffice + "16.0\\ClickToRunStore\\Applications", "", kSz,
                             "C:\\Program Files\\Microsoft Office\\root\\Office16", true);
         },
         {307000}},
        {"Click-to-Run 16.0 in the 32-bit view",
         [](Installation& t) {
             t.office("16.0", "Excel", "EXCEL.EXE", false, false);
             // The same arrangement without the 64-bit argument, so both the install root and the
             // Click-to-Run folder are in the 32-bit view.
             t.inst.addValue(RegRoot::LocalMachine, kOffice + "16.0\\ClickToRunStore\\Applications", "", kSz,
                             "C:\\Program Files (x86)\\Microsoft Office\\root\\Office16");
         },
         {302000}},
        {"16.0 without Click-to-Run folder nor install root is not a version",
         [](Installation& t) { t.office("16.0", "Word", "WINWORD.EXE", false, false); }, {}},
        {"a program missing under the first version is found under the next",
         [](Installation& t) {
             t.office("12.0", "Word", "WINWORD.EXE");
             // Set after office(), which writes the same value with the real folder. C:\Elsewhere
             // holds no WINWORD.EXE, so the search has to go on to 14.0.
             t.inst.addValue(RegRoot::LocalMachine, kOffice + "12.0\\Word\\InstallRoot", "Path", kSz,
                             "C:\\Elsewhere\\");
             t.office("14.0", "Word", "WINWORD.EXE");
         },
         {307000}},
        {"WordPad with the upper-case command",
         [](Installation& t) {
             // The command spells WORDPAD.EXE while the file is wordpad.exe. The program is found
             // all the same, so the case of the file name does not matter once the path is
             // complete.
             t.inst.addValue(RegRoot::ClassesRoot, "Applications\\wordpad.exe\\shell\\open\\command", "", kExpandSz,
                             "\"%ProgramFiles%\\Windows NT\\Accessories\\WORDPAD.EXE\" \"%1\"");
             t.inst.writeFile("C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe");
         },
         {312000}},
        {"WordPad's lower-case command gives a bare name: not found",
         [](Installation& t) {
             t.inst.addValue(RegRoot::ClassesRoot, "Applications\\wordpad.exe\\shell\\open\\command", "", kExpandSz,
                             "\"%ProgramFiles%\\Windows NT\\Accessories\\wordpad.exe\" \"%1\"");
             t.inst.writeFile("C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe");
             // A bare wordpad.exe looked up from the root of the drive would hit this file.
             // Expecting nothing found shows that it is not looked up there.
             t.inst.writeFile("C:\\wordpad.exe");
         },
         {}},
        {"Paint through its edit command, expanded",
         [](Installation& t) {
             // Only the edit verb is present, and %SystemRoot% must become C:\Windows for the file
             // below to be hit.
             t.inst.addValue(RegRoot::ClassesRoot, "Applications\\mspaint.exe\\shell\\edit\\command", "", kExpandSz,
                             "\"%SystemRoot%\\System32\\mspaint.exe\" \"%1\"");
             t.inst.writeFile("C:\\Windows\\System32\\mspaint.exe");
         },
         {313000}},
        {"the Management Console: its key and the system folder's mmc.exe",
         [](Installation& t) {
             t.inst.addKey(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\MMC");
             // Key and file are both needed; the next case has the key alone and finds nothing.
             t.inst.writeFile("C:\\Windows\\System32\\mmc.exe");
         },
         {314000}},
        {"the Management Console's key without the program",
         [](Installation& t) { t.inst.addKey(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\MMC"); }, {}},
        {"Movie Maker through the second key, an unquoted command",
         [](Installation& t) {
             // Without quotes the path itself contains spaces. Cutting at the first one would
             // leave "C:\Program", so the command must be split after the program name and " %1"
             // dropped.
             t.inst.addValue(RegRoot::LocalMachine,
                             "SOFTWARE\\Classes\\WindowsLive.MovieMaker.WLMP\\Shell\\Open\\Command", "", kSz,
                             "C:\\Program Files\\Windows Live\\Photo Gallery\\MovieMaker.exe %1");
             t.inst.writeFile("C:\\Program Files\\Windows Live\\Photo Gallery\\MovieMaker.exe");
         },
         {315000}},
        {"Photo Gallery through the last class key that names it",
         [](Installation& t) {
             // Fifty class keys that do not name the program, which the search has to pass over.
             for (int i = 0; i < 50; ++i)
                 t.inst.addKey(RegRoot::LocalMachine, QString("SOFTWARE\\Classes\\.ext%1").arg(i));
             // This key matches by name but has no open command. The 16.4 key after it has one, so
             // the result depends on the last match being used.
             t.inst.addKey(RegRoot::LocalMachine, "SOFTWARE\\Classes\\WindowsLive.PhotoGallery.jpg.15.4");
             t.inst.addValue(RegRoot::LocalMachine,
                             "SOFTWARE\\Classes\\WindowsLive.PhotoGallery.jpg.16.4\\Shell\\Open\\Command", "", kSz,
                             "\"C:\\Program Files\\Windows Live\\Photo Gallery\\WLXPhotoGallery.exe\" \"%1\"");
             t.inst.writeFile("C:\\Program Files\\Windows Live\\Photo Gallery\\WLXPhotoGallery.exe");
         },
         {316000}},
        {"Photo Gallery through the photo viewer's description",
         [](Installation& t) {
             // The path is the part between the at sign and the comma; both ends must be cut off
             // and %ProgramFiles% expanded before the file can be found.
             t.inst.addValue(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows Photo Viewer\\Capabilities",
                             "ApplicationDescription", kSz,
                             "@%ProgramFiles%\\Windows Photo Viewer\\photoviewer.dll,-3069");
             t.inst.writeFile("C:\\Program Files\\Windows Photo Viewer\\photoviewer.dll");
         },
         {316000}},
        {"Windows Media Player from its installation folder",
         [](Installation& t) {
             // The stored folder has no closing backslash, so one has to be put between it and
             // wmplayer.exe.
             t.inst.addValue(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\MediaPlayer", "Installation Directory",
                             kExpandSz, "%ProgramFiles%\\Windows Media Player");
             t.inst.writeFile("C:\\Program Files\\Windows Media Player\\wmplayer.exe");
         },
         {317000}},
        {"a relative installation folder finds nothing",
         [](Installation& t) {
             t.inst.addValue(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\MediaPlayer", "Installation Directory",
                             kSz, "Windows Media Player");
             // The file lies where the relative folder would lead from the root of the drive, so a
             // lookup that completed the path that way would wrongly find the player.
             t.inst.writeFile("C:\\Windows Media Player\\wmplayer.exe");
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh installation for each case, so that no key or file of an earlier case is seen.
        Installation t;
        c.setUp(t);
        const std::vector<Node> nodes = t.scan();
        EXPECT_EQ(foundApplications(nodes), c.found);
        // Every program has exactly one application node, in the order of the table.
        std::vector<int> order;
        // Programs that are not found count here as well: an application node exists either way
        // and only its found mark differs.
        for (const Node& n : nodes)
            if (n.parent == 20)
                order.push_back(n.id);
        EXPECT_EQ(order, std::vector<int>(std::begin(kApplications), std::end(kApplications)));
    }
}

} // namespace

namespace {

// The nodes below an application, in the order they were added.
std::vector<Node> below(const std::vector<Node>& nodes, int applicationId)
{
    std::vector<Node> out;
    // Selects by id, not by parent, so users, versions and leaves come together. For 307000 that
    // is 307001 to 307999; the application node itself is left out.
    for (const Node& n : nodes)
        if (n.id > applicationId && n.id < applicationId + 1000)
            out.push_back(n);
    return out;
}

// Compares the lists position by position, so the order of the nodes matters as well as their
// content.
void expectNodes(const std::vector<Node>& got, const std::vector<Node>& expected)
{
    // Keeps the loop from reading past the shorter list. It leaves only this function; the calling
    // test goes on.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].id, expected[i].id);
        EXPECT_EQ(got[i].parent, expected[i].parent);
        // Each node below an application must be marked found; the found member of the expected
        // node is not read.
        EXPECT_EQ(got[i].found, 1);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].paths, expected[i].paths);
    }
}

const QString kAlice = QStringLiteral("C:\\Users\\alice");
// Must stay below kSid: objects at namespace scope in one file are initialised in the order they
// are written.
const QString kAliceKey = kSid + QStringLiteral("\\SOFTWARE\\Microsoft\\Office\\");

TEST(MicrosoftScanner, WordOf2007And365)
{
    Installation t;
    t.office("12.0", "Word", "WINWORD.EXE");
    t.office("16.0", "Word", "WINWORD.EXE");
    t.inst.addValue(RegRoot::Users, kAliceKey + "12.0\\Word\\File MRU", "Item 1", kSz, "[F00000000]*C:\\a.doc");
    // Lies in the same key as Item 1 but does not fit the Item pattern, so it must not appear
    // among the paths of 307121.
    t.inst.addValue(RegRoot::Users, kAliceKey + "12.0\\Word\\File MRU", "Max Display", 4, "25");
    t.inst.addValue(RegRoot::Users, kAliceKey + "16.0\\Word\\File MRU", "Item 1", kSz, "x");
    t.inst.addValue(RegRoot::Users, kAliceKey + "16.0\\Word\\File MRU", "Item 2", kSz, "y");
    t.inst.addValue(RegRoot::Users, kAliceKey + "16.0\\Word\\Place MRU", "Item 1", kSz, "z");
    // Its name begins with Item too, yet the expected Recent Place List holds Item 1 alone.
    t.inst.addValue(RegRoot::Users, kAliceKey + "16.0\\Word\\Place MRU", "Item Binary", 3, "bin");
    const std::vector<Node> nodes = t.scan();
    ASSERT_EQ(foundApplications(nodes), (std::set<int>{307000}));
    const QString v12 = "key:" + kAliceKey + "12.0\\Word\\";
    const QString v16 = "key:" + kAliceKey + "16.0\\Word\\";
    // Both version nodes come before the leaves of either. Item patterns are resolved to the
    // values present, while a path ending in \* stays as written: the Recent Templates and User
    // MRU keys were never added, yet their leaves are there.
    expectNodes(below(nodes, 307000), {
        {307100, 307000, 1, "alice", {}},
        {307120, 307100, 1, "WORD 2007", {}},
        {307140, 307100, 1, "WORD", {}},
        {307121, 307120, 1, "Recent File List", {v12 + "File MRU\\Item 1"}},
        {307141, 307140, 1, "Recent File List", {v16 + "File MRU\\Item 1", v16 + "File MRU\\Item 2"}},
        {307142, 307140, 1, "Recent Place List", {v16 + "Place MRU\\Item 1"}},
        {307143, 307140, 1, "Recent Template List", {v16 + "Recent Templates\\*"}},
        {307144, 307140, 1, "User MRU List", {v16 + "User MRU\\*"}},
    });
}

TEST(MicrosoftScanner, ClickToRunFolderHoldsTheMembersProgram)
{
    // The Click-to-Run folder decides for Excel; the install root of Common holds no EXCEL.EXE.
    Installation t;
    t.office("16.0", "Excel", "EXCEL.EXE", true, false);
    // Office's 16.0 key now names three folders: Excel's own root, this empty one for Common, and
    // the Click-to-Run folder that holds the program.
    t.inst.addValue(RegRoot::LocalMachine, kOffice + "16.0\\Common\\InstallRoot", "Path", kSz, "C:\\Empty\\", true);
    t.inst.addValue(RegRoot::LocalMachine, kOffice + "16.0\\ClickToRunStore\\Applications", "", kSz,
                    "C:\\Program Files\\Microsoft Office\\root\\Office16", true);
    t.inst.writeFile("C:\\Program Files\\Microsoft Office\\root\\Office16\\EXCEL.EXE");
    const std::vector<Node> nodes = t.scan();
    // 302000 for Excel, +100 for alice, +20 for the first version.
    const Node* version = find(nodes, 302120);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->name, "EXCEL");
    EXPECT_TRUE(find(nodes, 302124));
}

TEST(MicrosoftScanner, InfoPath365CountsWithoutANode)
{
    // 16.0 is enumerated first; InfoPath knows no 16.0 and looks in Common's install root only
    // (its Click-to-Run folder lacks the program), yet the version counts: 2010 takes +40.
    Installation t;
    t.office("16.0", "InfoPath", "INFOPATH.EXE");
    t.inst.addValue(RegRoot::LocalMachine, kOffice + "16.0\\ClickToRunStore\\Applications", "", kSz, "C:\\Empty");
    t.office("14.0", "InfoPath", "INFOPATH.EXE");
    t.inst.addValue(RegRoot::Users, kAliceKey + "14.0\\InfoPath\\Recent Templates", "Template1", kSz, "t");
    // Lies beside Template1 but does not fit the template pattern, so 303142 lists Template1
    // alone.
    t.inst.addValue(RegRoot::Users, kAliceKey + "14.0\\InfoPath\\Recent Templates", "Item1", kSz, "i");
    const std::vector<Node> nodes = t.scan();
    const QString v14 = "key:" + kAliceKey + "14.0\\InfoPath\\";
    // Version 16.0 has used up +20, so nothing is expected at 303120. Leaf 303141 has no matching
    // value and is still kept, with an empty list of paths.
    expectNodes(below(nodes, 303000), {
        {303100, 303000, 1, "alice", {}},
        {303140, 303100, 1, "INFOPATH 2010", {}},
        {303141, 303140, 1, "Recent File List", {}},
        {303142, 303140, 1, "Recent Template List", {v14 + "Recent Templates\\Template1"}},
    });
}

TEST(MicrosoftScanner, OneNoteValuesThenFile)
{
    Installation t;
    t.office("12.0", "OneNote", "ONENOTE.EXE");
    t.office("14.0", "OneNote", "ONENOTE.EXE");
    // Added for 14.0 alone, so the 2007 leaf has just its file.
    t.inst.addValue(RegRoot::Users, kAliceKey + "14.0\\OneNote\\RecentNotebooks", "Item1", kSz, "nb");
    const std::vector<Node> nodes = t.scan();
    const QString roaming = kAlice + "\\AppData\\Roaming\\Microsoft\\OneNote\\";
    // Registry values come before the file within a leaf. Preferences.dat is never written here,
    // so a file path is listed whether or not the file exists.
    expectNodes(below(nodes, 304000), {
        {304100, 304000, 1, "alice", {}},
        {304120, 304100, 1, "ONENOTE 2007", {}},
        {304140, 304100, 1, "ONENOTE 2010", {}},
        {304121, 304120, 1, "Recent File List", {roaming + "12.0\\Preferences.dat"}},
        {304141, 304140, 1, "Recent File List",
         {"key:" + kAliceKey + "14.0\\OneNote\\RecentNotebooks\\Item1", roaming + "14.0\\Preferences.dat"}},
    });
}

TEST(MicrosoftScanner, PictureManagerVersionsForEachProfile)
{
    Installation t;
    t.office("11.0", "Common", "OIS.EXE");
    t.office("12.0", "Common", "OIS.EXE");
    // Versions are numbered in the order they are added here: 11.0 takes +20, 12.0 +40, 15.0 +60
    // without a node, and 14.0 +80. That makes 2010 node 311180 for alice.
    t.office("15.0", "Common", "OIS.EXE");   // no Picture Manager 2013: no node, the id moves on
    t.office("14.0", "Common", "OIS.EXE");
    const std::vector<Node> nodes = t.scan(2);
    ASSERT_EQ(foundApplications(nodes), (std::set<int>{311000}));
    // The catalogue file has no version in its path, so each version node of a person lists the
    // same file.
    const QString cag = "\\AppData\\Local\\Microsoft\\OIS\\OIScatalog.cag";
    auto settings = [](const QString& sid, const char* v) {
        return "key:" + sid + "\\SOFTWARE\\Microsoft\\Office\\" + v
               + "\\Common\\Open Find\\Microsoft Office Picture Manager\\Settings\\*";
    };
    // Both user nodes come first, then alice's versions and leaves, then bob's. The 2010 nodes
    // have only the folder leaf.
    expectNodes(below(nodes, 311000), {
        {311100, 311000, 1, "alice", {}},
        {311200, 311000, 1, "bob", {}},
        {311120, 311100, 1, "PICTURE MANAGER 2003", {}},
        {311140, 311100, 1, "PICTURE MANAGER 2007", {}},
        {311180, 311100, 1, "PICTURE MANAGER 2010", {}},
        {311121, 311120, 1, "Recent Folder List", {kAlice + cag}},
        {311122, 311120, 1, "Recent Added Picture", {settings(kSid, "11.0")}},
        {311141, 311140, 1, "Recent Folder List", {kAlice + cag}},
        {311142, 311140, 1, "Recent Added Picture", {settings(kSid, "12.0")}},
        {311181, 311180, 1, "Recent Folder List", {kAlice + cag}},
        {311220, 311200, 1, "PICTURE MANAGER 2003", {}},
        {311240, 311200, 1, "PICTURE MANAGER 2007", {}},
        {311280, 311200, 1, "PICTURE MANAGER 2010", {}},
        {311221, 311220, 1, "Recent Folder List", {"C:\\Users\\bob" + cag}},
        {311222, 311220, 1, "Recent Added Picture", {settings(kSid2, "11.0")}},
        {311241, 311240, 1, "Recent Folder List", {"C:\\Users\\bob" + cag}},
        {311242, 311240, 1, "Recent Added Picture", {settings(kSid2, "12.0")}},
        {311281, 311280, 1, "Recent Folder List", {"C:\\Users\\bob" + cag}},
    });
}

TEST(MicrosoftScanner, PhotoGalleryNumbersItsLeavesOneToSix)
{
    Installation t;
    t.inst.addValue(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows Photo Viewer\\Capabilities",
                    "ApplicationDescription", kSz, "@%ProgramFiles%\\Windows Photo Viewer\\photoviewer.dll,-3069");
    t.inst.writeFile("C:\\Program Files\\Windows Photo Viewer\\photoviewer.dll");
    const QString camera = "Software\\Microsoft\\Windows\\CurrentVersion\\Photo Acquisition\\Camera";
    // Added in another order than the one expected below, so the paths must follow the patterns
    // and not the key. No pattern takes "Other".
    for (const char* name : {"RootDirectory", "Filename", "Other", "Template", "FilenameMRU"})
        t.inst.addValue(RegRoot::Users, kSid + "\\" + camera, name, kSz, "v");
    const std::vector<Node> nodes = t.scan();
    std::vector<int> ids;
    for (const Node& n : below(nodes, 316000))
        ids.push_back(n.id);
    // There are no version nodes here, so the leaves stand directly below alice. 316106 comes
    // before 316105: the number belongs to the leaf and does not follow its position.
    EXPECT_EQ(ids, (std::vector<int>{316100, 316101, 316102, 316103, 316104, 316106, 316105}));
    const Node* cameraPath = find(nodes, 316103);
    ASSERT_TRUE(cameraPath);
    EXPECT_EQ(cameraPath->name, "Camera Path");
    const QString k = "key:" + kSid + "\\" + camera + "\\";
    // Each pattern in turn over the same key, then the key of the newer program.
    EXPECT_EQ(cameraPath->paths,
              (QStringList{k + "Filename", k + "FilenameMRU", k + "Template", k + "RootDirectory",
                           "key:" + kSid + "\\Software\\Microsoft\\Windows Live\\Photo Acquisition\\Camera\\*"}));
    // The closing space is part of the name; trimming names would break this check.
    EXPECT_EQ(find(nodes, 316105)->name, "Destination Path ");
}

TEST(MicrosoftScanner, MediaPlayerLeavesInGerman)
{
    Installation t;
    t.language = 1;
    t.inst.addValue(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\MediaPlayer", "Installation Directory", kExpandSz,
                    "%ProgramFiles%\\Windows Media Player");
    t.inst.writeFile("C:\\Program Files\\Windows Media Player\\wmplayer.exe");
    t.inst.addValue(RegRoot::Users, kSid + "\\Software\\Microsoft\\MediaPlayer\\Player\\RecentFileList", "File0", kSz,
                    "C:\\m.mp3");
    const std::vector<Node> nodes = t.scan();
    expectNodes(below(nodes, 317000), {
        {317100, 317000, 1, "alice", {}},
        {317101, 317100, 1, "Letzte Datei",
         {"key:" + kSid + "\\Software\\Microsoft\\MediaPlayer\\Player\\RecentFileList\\File0"}},
        // The recent URLs are the values of their own key, apart from the recent files.
        {317102, 317100, 1, "Letzte URL", {"key:" + kSid + "\\Software\\Microsoft\\MediaPlayer\\Player\\RecentURLList\\*"}},
        {317103, 317100, 1, "Datenbank ", {kAlice + "\\AppData\\Local\\Microsoft\\Media Player\\*"}},
    });
}

TEST(MicrosoftScanner, VersionNodesStayInsideTheirUserNode)
{
    // Five versions with Word: the fifth version node's id would be bob's user node id.
    Installation t;
    // The fifth version would get 307100 + 5 * 20 = 307200, the id of bob's node. It must be
    // dropped, not moved.
    for (const char* v : {"11.0", "12.0", "14.0", "15.0", "16.0"})
        t.office(v, "Word", "WINWORD.EXE");
    const std::vector<Node> nodes = t.scan(2);
    // find() returns the first match and would hide a doubled id, so the ids are counted.
    std::map<int, int> count;
    for (const Node& n : nodes)
        ++count[n.id];
    for (const auto& [id, n] : count)
        EXPECT_EQ(n, 1) << id;
    EXPECT_EQ(find(nodes, 307180)->name, "WORD 2013");
    // A parent of 307000 shows that this id belongs to bob's user node and not to a fifth version
    // below alice.
    EXPECT_EQ(find(nodes, 307200)->parent, 307000);
    EXPECT_EQ(find(nodes, 307280)->name, "WORD 2013");
    // 307201 would be the first leaf of the dropped fifth version.
    EXPECT_FALSE(find(nodes, 307201));
}

TEST(MicrosoftScanner, NoProfileNoUserNodes)
{
    Installation t;
    t.office("14.0", "Word", "WINWORD.EXE");
    const std::vector<Node> nodes = t.scan(0);
    // Just the seventeen application nodes. Word still counts as found, because detection does not
    // need a user.
    EXPECT_EQ(nodes.size(), 17u);
    EXPECT_EQ(foundApplications(nodes), (std::set<int>{307000}));
}

} // namespace

namespace {

TEST(MicrosoftScanner, FormatOfVersionedLeavesAndDetectionFinders)
{
    // Each text is a small data file: one record per line, fields divided by tabs. The third has a
    // word where a version number belongs, the fourth names a finder that is not known.
    const char* refused[] = {
        "scanner\tmicrosoft\nmember\tm\nwhen\t11\n",                                      // no sub-groups
        "scanner\tmicrosoft\nmember\tm\nleaf\t1\ten=x\nkey\tK\tWord\\*\n",                // K without sub-groups
        "scanner\tmicrosoft\nmember\tm\nsubgroups\toffice-versions\tA.EXE|-|11.0=A\nwhen\televen\n",
        "scanner\tmicrosoft\napplication\t301000\t20\t533\ten=x\ndetect\tHKLM\tSOFTWARE\tfinder:guess:x\n",
    };
    for (const char* text : refused) {
        QString error;
        EXPECT_FALSE(TraceCatalogueData::parse(text, &error)) << text;
        // A refusal must also give its reason, which scan() prints when loading fails.
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    QString error;
    // Adjacent literals join into one text. The finder field splits into the finder's name and an
    // argument, and the bar stays inside the argument.
    const auto data = TraceCatalogueData::parse(
        "scanner\tmicrosoft\n"
        "application\t301000\t20\t533\ten=x\n"
        "detect\tHKLM\tSOFTWARE\\Microsoft\\Office\tfinder:office-program:Word\\InstallRoot|WINWORD.EXE\n"
        "member\tm\nsubgroups\toffice-versions\tWINWORD.EXE|c2r|11.0=Word 2003\n"
        "when\t11\t12\nleaf\t1\ten=x\nvalues\tK\tWord\\File MRU\\Item*\n",
        &error);
    ASSERT_TRUE(data) << error.toStdString();
    ASSERT_EQ(data->applications().size(), 1u);
    EXPECT_EQ(data->applications()[0].detect[0].finder, "office-program");
    EXPECT_EQ(data->applications()[0].detect[0].argument, "Word\\InstallRoot|WINWORD.EXE");
    // The numbers of the "when" line pass to the leaf after it. 12 is accepted although the
    // sub-groups line names 11.0 alone.
    EXPECT_EQ(data->member("m")->leaves[0].subgroupNumbers, (std::vector<int>{11, 12}));
}

} // namespace

namespace {

// Counts the enumerations of every key.
class CountingInstallation : public FakeInstallation
{
public:
    using FakeInstallation::FakeInstallation;
    // Mutable because subkeyNames is const in the base class and still has to count.
    mutable std::map<QString, int> enumerations;
    QStringList subkeyNames(RegRoot root, const QString& keyPath, platform::RegView view) const override
    {
        // One counter for each root, view and path. The path is put in upper case so that two
        // spellings of the same key share a counter.
        ++enumerations[QString::number(uint32_t(root), 16) + (view == platform::RegView::Native64 ? "/64:" : "/32:")
                       + keyPath.toUpper()];
        return FakeInstallation::subkeyNames(root, keyPath, view);
    }
};

TEST(MicrosoftScanner, LargeKeysAreEnumeratedOncePerBuild)
{
    QTemporaryDir dir;
    auto inst = std::make_shared<CountingInstallation>(dir.path() + "/c");
    inst->addProfile("alice", kSid);
    inst->addProfile("bob", kSid2);
    // A thousand class keys, so that enumerating the classes again for each program would show in
    // the counter.
    for (int i = 0; i < 1000; ++i)
        inst->addKey(RegRoot::LocalMachine, QString("SOFTWARE\\Classes\\.x%1").arg(i));
    for (const char* v : {"12.0", "14.0", "16.0"}) {
        const QString folder = QString("C:\\Office\\") + v + "\\";
        // Common and the four programs of a version share one folder, so the six files below serve
        // every row that looks there.
        for (const char* program : {"Common", "Word", "Excel", "Access", "OneNote"})
            inst->addValue(RegRoot::LocalMachine, kOffice + v + "\\" + program + "\\InstallRoot", "Path", kSz, folder);
        for (const char* file : {"WINWORD.EXE", "EXCEL.EXE", "MSACCESS.EXE", "ONENOTE.EXE", "OIS.EXE", "MSTORE.EXE"})
            inst->writeFile(folder + file);
    }
    TraceCatalogueOptions options;
    // With the desktop part off and a single data file, the counted enumerations come from the
    // Microsoft rows.
    options.linuxDesktop = false;
    options.dataFiles = {":/traces/microsoft.tsv"};
    TraceCatalogue catalogue(inst, options);
    catalogue.BuildTraceCatalogue();

    int versionNodes = 0;
    // Version nodes are told apart by their icon id, since the number of an id alone does not say
    // whether it is a version or a leaf.
    for (const TraceItem& item : catalogue.lists.TraceCatalogueList)
        versionNodes += item.iconId == 557 ? 1 : 0;
    // Word, Excel, Access, OneNote: three versions each; Clip Organizer and Picture Manager two
    // (they know no 16.0); for both profiles.
    EXPECT_EQ(versionNodes, 2 * (4 * 3 + 2 * 2));
    const QString hklm = QString::number(uint32_t(RegRoot::LocalMachine), 16);
    // Looking up a key that was never enumerated gives 0, so 1 means read exactly once: neither
    // skipped nor repeated for another program or profile.
    EXPECT_EQ(inst->enumerations[hklm + "/32:SOFTWARE\\CLASSES"], 1);
    EXPECT_EQ(inst->enumerations[hklm + "/32:SOFTWARE\\MICROSOFT\\OFFICE"], 1);
    // The two views are separate keys with their own counters, and each may be read once.
    EXPECT_EQ(inst->enumerations[hklm + "/64:SOFTWARE\\MICROSOFT\\OFFICE"], 1);
}

} // namespace
