// The other-applications and peer-to-peer scanners as their data files define them, run on a fake
// installation: each program detected the way it registers itself (and only that one), the
// candidate-key searches, user-node ids for five profiles, and the leaves that discovery shapes
// (version keys, listed folders, install folders and their VirtualStore mirror, a per-profile skip).
#include "app/StringTable.h"
#include "support/FakeInstallation.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceCatalogueData.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using platform::RegRoot;

namespace {

// The tests write registry values and files into a FakeInstallation, push every application of a
// data file through a TraceScanner with Scan::run, and compare the flattened Node list that comes
// back. Two tables of installers feed both the tests that install one program at a time and the
// leaf tests, which pick rows by index, so the order of the rows matters. Node ids carry the
// structure: the program's id, plus 100 for each profile, plus the leaf's number, so 501203 is
// leaf 3 of the second profile of program 501000. The last test goes through TraceCatalogue
// instead, to count registry listings over a whole build.
constexpr uint32_t kSz = 1;
constexpr uint32_t kBinary = 3;
constexpr uint32_t kDword = 4;

// A copy of one TraceItem with its linked list of paths flattened into strings, so that the result
// of a scan outlives the scanner, which is local to run().
struct Node
{
    int id;
    // The category (40 or 10) for a program, the program's id for a user node, and the user node's
    // id for a leaf.
    int parent;
    // 1 for a program that was detected, 0 for one that stays greyed.
    int found;
    int icon;
    QString name;
    // Registry paths start with "key:", file paths are kept as they are. The order is that of the
    // list in the item, and the tests compare it exactly.
    QStringList paths;
};

// Fixture for the TEST_F cases and also the base of the local One structs in the loops over the
// installer tables. Its members are public because the installer lambdas write through it from
// outside the class.
class Scan : public ::testing::Test
{
public:
    // Must stay above inst: members are constructed in the order of their declaration, and inst
    // takes its folder from dir.path().
    QTemporaryDir dir;
    FakeInstallation inst{dir.path() + "/c"};
    // The name of Alice's hive below Users, and so the start of the registry paths that her leaves
    // are expected to carry.
    QString aliceSid = "S-1-5-21-7-7-7-1001";
    QString bobSid = "S-1-5-21-7-7-7-1002";

    // Alice is added before any other profile, so her nodes are the ones at program id + 100; a
    // profile that a test adds later gets + 200 and so on.
    void SetUp() override { inst.addProfile("Alice", aliceSid); }

    // Every application of the data file through the interpreter, as the builder runs them.
    std::vector<Node> run(const QString& file, int language = 0)
    {
        QString error;
        const auto data = TraceCatalogueData::load(":/traces/" + file, &error);
        // EXPECT records the failure without leaving, and ASSERT cannot be used in a function that
        // returns a value, so the check below has to return before data is dereferenced.
        EXPECT_TRUE(data) << error.toStdString();
        if (!data)
            return {};
        // The scanner and the profiles are made anew on each call, so a test may change the
        // installation and call run() again to see the effect.
        TraceScanner scanner(inst, data->categoryId());
        std::vector<UserProfileInfo> profiles = MakeUserProfiles(inst);
        const TraceNameContext names = TraceNameContext::fromStringTables(language);
        // All applications add to the same scanner, one after the other, so the nodes come out in
        // the order of the data file.
        for (const TraceApplicationSpec& app : data->applications())
            data->ScanApplication(scanner, app, profiles, names);
        std::vector<Node> out;
        // An item without paths gives an empty list. The root of a registry path is not kept in
        // the string, only its key path, so the same path below two roots would look alike here.
        for (const TraceItem& item : scanner.items) {
            Node n{item.id, item.parentId, item.found, item.iconId, item.name, {}};
            for (const TracePath* p = item.paths ? item.paths->head() : nullptr; p; p = p->next)
                n.paths << (p->rootKey ? "key:" + p->keyPath : p->filePath);
            out.push_back(n);
        }
        return out;
    }

    // Returns the first node with the id, or null. The pointer leads into the caller's vector:
    // with a temporary, as in find(run(...), id)->found, it is good only until the end of that
    // full expression.
    static const Node* find(const std::vector<Node>& nodes, int id)
    {
        for (const Node& n : nodes)
            if (n.id == id)
                return &n;
        return nullptr;
    }

    // Registers the program as the open command of a class, as "exe" "%1" in the key's default
    // value, and also creates the file. A test that wants a registration whose program is absent
    // uses value() instead.
    void command(RegRoot root, const QString& classKey, const QString& exe)
    {
        value(root, classKey + "\\shell\\open\\command", "", "\"" + exe + "\" \"%1\"");
        inst.writeFile(exe);
    }
    // HKEY_CURRENT_USER is the acting user's (Alice's) hive.
    void value(RegRoot root, const QString& key, const QString& name, const QString& text, bool native64 = false)
    {
        // HKCU\Software\Winamp, for example, is written as
        // Users\S-1-5-21-7-7-7-1001\Software\Winamp. native64 has no effect on this branch; it is
        // passed on for the other roots only.
        if (root == RegRoot::CurrentUser)
            inst.addValue(RegRoot::Users, aliceSid + "\\" + key, name, kSz, text);
        else
            inst.addValue(root, key, name, kSz, text, native64);
    }
};

// One program with the steps that make it look installed. The id is the program node expected to
// turn found, and the text goes into the failure message, since one test runs through all rows.
struct Installer
{
    int id;
    const char* what;
    std::function<void(Scan&, FakeInstallation&)> install;
};

const RegRoot HKLM = RegRoot::LocalMachine;
const RegRoot HKCU = RegRoot::CurrentUser;

// The rows are built once, on the first call, and stand in the order of their ids. Leaf tests
// address them by position (0 WinRAR, 2 OpenOffice, 9 Snagit, 20 Photoshop), so a row inserted in
// the middle shifts the indexes used further down.
const std::vector<Installer>& otherInstallers()
{
    static const std::vector<Installer> rows = {
        {501000, "WinRAR class command",
         [](Scan& s, FakeInstallation&) { s.command(HKLM, "SOFTWARE\\Classes\\WinRAR", "C:\\Program Files\\WinRAR\\WinRAR.exe"); }},
        {502000, "WinAce path of the user",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKCU, "Software\\e-merge\\WinAce", "Path", "C:\\Program Files\\WinAce\\winace.exe");
             i.writeFile("C:\\Program Files\\WinAce\\winace.exe");
         }},
        {504000, "OpenOffice: the first of two OpenOffice keys has no installation",
         [](Scan& s, FakeInstallation& i) {
             // No file is written for this first folder. The scan has to pass over it and go on to
             // the second key, whose folder does hold soffice.exe.
             s.value(HKLM, "SOFTWARE\\OpenOffice.org\\UNO\\InstallPath", "", "C:\\Program Files\\OpenOffice.org 3\\program");
             s.value(HKLM, "SOFTWARE\\OpenOffice\\UNO\\InstallPath", "", "C:\\Program Files\\OpenOffice 4\\program");
             i.writeFile("C:\\Program Files\\OpenOffice 4\\program\\soffice.exe");
         }},
        {505000, "Nero Vision below a Nero product key",
         [](Scan&, FakeInstallation& i) {
             // The key holds no value, so nothing in the registry states a path. The program lies
             // below Program Files under the same Nero\Nero 9\Nero Vision names as the key below
             // SOFTWARE.
             i.addKey(HKLM, "SOFTWARE\\Nero\\Nero 9\\Nero Vision");
             i.writeFile("C:\\Program Files\\Nero\\Nero 9\\Nero Vision\\NeroVision.exe");
         }},
        {506000, "Free Download Manager only in the user's class key",
         [](Scan& s, FakeInstallation&) {
             s.command(HKCU, "SOFTWARE\\Classes\\fdm", "C:\\Users\\Alice\\AppData\\Local\\Softdeluxe\\Free Download Manager\\fdm.exe");
         }},
        {507000, "IrfanView 64-bit",
         [](Scan& s, FakeInstallation&) { s.command(HKLM, "SOFTWARE\\Classes\\IrfanView", "C:\\Program Files\\IrfanView\\i_view64.exe"); }},
        {508000, "Java: the version the CurrentVersion value names",
         [](Scan& s, FakeInstallation& i) {
             const QString jre = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
             // Both versions have a RuntimeLib, but only the file of 1.8 is created. Taking the
             // first version key, 1.7, would lead to a missing jvm.dll and the program would stay
             // greyed.
             s.value(HKLM, jre, "CurrentVersion", "1.8");
             s.value(HKLM, jre + "\\1.7", "RuntimeLib", "C:\\Program Files\\Java\\jre7\\bin\\client\\jvm.dll");
             s.value(HKLM, jre + "\\1.8", "RuntimeLib", "C:\\Program Files\\Java\\jre8\\bin\\client\\jvm.dll");
             i.writeFile("C:\\Program Files\\Java\\jre8\\bin\\client\\jvm.dll");
         }},
        {509000, "Download Accelerator Plus",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKLM, "SOFTWARE\\SpeedBit\\Download Accelerator", "EXELOCATION", "C:\\Program Files\\DAP\\DAP.exe");
             i.writeFile("C:\\Program Files\\DAP\\DAP.exe");
         }},
        {510000, "Audacity class command",
         [](Scan& s, FakeInstallation&) { s.command(HKLM, "SOFTWARE\\Classes\\Audacity.Project", "C:\\Program Files\\Audacity\\audacity.exe"); }},
        {511000, "Snagit version key with an install path",
         [](Scan& s, FakeInstallation& i) {
             // A sibling of the version key without an install path: the search must not stop at
             // it but go on to the key 12.
             i.addKey(HKLM, "SOFTWARE\\TechSmith\\SnagIt\\Installer");
             s.value(HKLM, "SOFTWARE\\TechSmith\\SnagIt\\12", "GlobalInstallPath", "C:\\Program Files\\TechSmith\\Snagit 12\\Snagit32.exe");
             i.writeFile("C:\\Program Files\\TechSmith\\Snagit 12\\Snagit32.exe");
         }},
        {512000, "BSPlayer path of the user",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKCU, "Software\\BST\\bsplayerv1", "AppPath", "C:\\Program Files\\BSPlayer\\bsplayer.exe");
             i.writeFile("C:\\Program Files\\BSPlayer\\bsplayer.exe");
         }},
        {513000, "ACDSee: the program of its capabilities' resource text",
         [](Scan& s, FakeInstallation& i) {
             // The value is a resource reference, so the file is what stands between the "@" and
             // the ",-2". Only the .exe.dll is created; there is no plain ACDSee17.exe on the
             // disk.
             s.value(HKLM, "SOFTWARE\\ACD Systems\\ACDSee\\170\\Capabilities", "ApplicationDescription",
                     "@C:\\Program Files\\ACD Systems\\ACDSee\\17.0\\ACDSee17.exe.dll,-2");
             i.writeFile("C:\\Program Files\\ACD Systems\\ACDSee\\17.0\\ACDSee17.exe.dll");
         }},
        {515000, "Corel Paint Shop class command",
         [](Scan& s, FakeInstallation&) {
             // The class name ends in a version, 22 here, so the key is reached by searching the
             // names below Classes and not by one fixed path.
             s.command(HKLM, "Software\\Classes\\PaintShopPro.Image.22", "C:\\Program Files\\Corel\\PaintShop Pro 2020\\PaintShop Pro.exe");
         }},
        {516000, "SpeedCommander class command",
         [](Scan& s, FakeInstallation&) {
             s.command(HKLM, "Software\\Classes\\SpeedProject.SpeedCommander.19", "C:\\Program Files\\SpeedProject\\SpeedCommander 19\\SpeedCommander.exe");
         }},
        {518000, "iTunes class command",
         [](Scan& s, FakeInstallation&) { s.command(HKLM, "Software\\Classes\\iTunes.m4a", "C:\\Program Files\\iTunes\\iTunes.exe"); }},
        {519000, "DivX Player class command",
         [](Scan& s, FakeInstallation&) { s.command(HKLM, "Software\\Classes\\divx.avi", "C:\\Program Files\\DivX\\DivX Player\\DivX Player.exe"); }},
        {521000, "RealPlayer below HKLM",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKLM, "Software\\RealNetworks\\RealPlayer\\20.0\\Preferences\\MainApp", "", "C:\\Program Files\\Real\\RealPlayer\\realplay.exe");
             i.writeFile("C:\\Program Files\\Real\\RealPlayer\\realplay.exe");
         }},
        {522000, "Winamp folder of the user",
         [](Scan& s, FakeInstallation& i) {
             // The value names only the folder; winamp.exe has to be added to it before the file
             // can be found.
             s.value(HKCU, "Software\\Winamp", "", "C:\\Program Files\\Winamp");
             i.writeFile("C:\\Program Files\\Winamp\\winamp.exe");
         }},
        {524000, "Adobe Acrobat install path",
         [](Scan& s, FakeInstallation& i) {
             // This folder comes without a closing backslash and the one of Acrobat Reader below
             // comes with it. Both have to give a proper path once the program's name is joined
             // on.
             s.value(HKLM, "SOFTWARE\\Adobe\\Adobe Acrobat\\DC\\InstallPath", "", "C:\\Program Files\\Adobe\\Acrobat DC\\Acrobat");
             i.writeFile("C:\\Program Files\\Adobe\\Acrobat DC\\Acrobat\\Acrobat.exe");
         }},
        {525000, "Acrobat Reader install path",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKLM, "SOFTWARE\\Adobe\\Acrobat Reader\\DC\\InstallPath", "", "C:\\Program Files\\Adobe\\Acrobat Reader DC\\Reader\\");
             i.writeFile("C:\\Program Files\\Adobe\\Acrobat Reader DC\\Reader\\AcroRd32.exe");
         }},
        {526000, "Adobe Photoshop: the last Photoshop.SHHFile. class",
         [](Scan& s, FakeInstallation&) {
             // command() creates Missing.exe as well, so this class fails by the program's name
             // and not by an absent file. The row is found only if the search goes on to .140,
             // whose command does name Photoshop.exe.
             s.command(HKLM, "SOFTWARE\\Classes\\Photoshop.SHHFile.120", "C:\\Program Files\\Adobe\\Photoshop CS5\\Missing.exe");
             s.command(HKLM, "SOFTWARE\\Classes\\Photoshop.SHHFile.140", "C:\\Program Files\\Adobe\\Photoshop CC\\Photoshop.exe");
         }},
    };
    return rows;
}

// Same form and same rule as otherInstallers(): the leaf tests use positions 2 (Vuze), 4
// (BitSpirit), 7 (Shareaza) and 9 (Blubster).
const std::vector<Installer>& peerInstallers()
{
    static const std::vector<Installer> rows = {
        {201000, "uTorrent class command of the user",
         [](Scan& s, FakeInstallation&) {
             s.command(HKCU, "Software\\Classes\\uTorrent", "C:\\Users\\Alice\\AppData\\Roaming\\uTorrent\\uTorrent.exe");
         }},
        {202000, "Ares: the second Ares class names the program",
         [](Scan& s, FakeInstallation&) {
             // Written with value() and not command(), so C:\Old\Ares.exe does not exist. The
             // stale class has to be passed over for Ares.torrent, whose program is on the disk.
             s.value(HKLM, "Software\\Classes\\Ares.link\\shell\\open\\command", "", "\"C:\\Old\\Ares.exe\" \"%1\"");
             s.command(HKLM, "Software\\Classes\\Ares.torrent", "C:\\Program Files\\Ares\\Ares.exe");
         }},
        {203000, "Vuze exec value",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKCU, "Software\\Azureus", "exec", "C:\\Program Files\\Vuze\\Azureus.exe");
             i.writeFile("C:\\Program Files\\Vuze\\Azureus.exe");
         }},
        {204000, "BitComet folder",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKCU, "Software\\BitComet", "", "C:\\Program Files\\BitComet");
             i.writeFile("C:\\Program Files\\BitComet\\BitComet.exe");
         }},
        {205000, "BitSpirit folder with its closing backslash",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKCU, "Software\\ByteLinker\\BitSpirit", "AppPath", "C:\\Program Files\\BitSpirit\\");
             i.writeFile("C:\\Program Files\\BitSpirit\\BitSpirit.exe");
         }},
        {206000, "FrostWire only in the 64-bit view",
         [](Scan& s, FakeInstallation& i) {
             // The last argument puts the value into the 64-bit view alone; a scan that read just
             // the 32-bit view would leave the program greyed.
             s.value(HKLM, "SOFTWARE\\FrostWire 6\\command", "", "C:\\Program Files\\FrostWire 6\\FrostWire.exe", true);
             i.writeFile("C:\\Program Files\\FrostWire 6\\FrostWire.exe");
         }},
        {208000, "Mp3 Rocket folder",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKLM, "SOFTWARE\\MP3 Rocket", "", "C:\\Program Files\\MP3 Rocket");
             i.writeFile("C:\\Program Files\\MP3 Rocket\\MP3Rocket.exe");
         }},
        {209000, "Shareaza through its App Paths key",
         [](Scan& s, FakeInstallation& i) {
             // Nothing is written below Classes in this row, so the class search comes back empty
             // and the App Paths key alone has to be enough.
             s.value(HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Shareaza.exe", "", "C:\\Program Files\\Shareaza\\Shareaza.exe");
             i.writeFile("C:\\Program Files\\Shareaza\\Shareaza.exe");
         }},
        {210000, "Soulseek install path",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKCU, "Software\\Soulseek2", "InstallPath", "C:\\Program Files\\Soulseek");
             i.writeFile("C:\\Program Files\\Soulseek\\slsk.exe");
         }},
        {211000, "Blubster install folder",
         [](Scan& s, FakeInstallation& i) {
             s.value(HKLM, "SOFTWARE\\Blubster", "InstallDir", "C:\\Program Files\\Blubster");
             i.writeFile("C:\\Program Files\\Blubster\\Blubster.exe");
         }},
    };
    return rows;
}

// Each program, installed alone, is found (its node with its icon, one user node, its leaves) and
// every other program of the scanner stays greyed with no children.
void expectOnlyFound(const std::vector<Node>& nodes, int foundId, int category, const char* what)
{
    int applications = 0;
    for (const Node& n : nodes) {
        if (n.parent != category)
            continue;
        ++applications;
        EXPECT_EQ(n.found, n.id == foundId ? 1 : 0) << what << ": node " << n.id;
    }
    // The number of programs in each data file. Adding a program there means changing this count,
    // the id and icon lists of NothingInstalledGivesGreyedNodesInOrder, and adding an installer
    // row.
    EXPECT_EQ(applications, category == 40 ? 21 : 10) << what;
    const Node* user = nullptr;
    // With Alice as the only profile the user node is the program's id + 100, for example 501100
    // for 501000.
    for (const Node& n : nodes)
        if (n.id == foundId + 100)
            user = &n;
    // Ends this function before the null pointer is used below. The calling loop goes on with its
    // next row.
    ASSERT_TRUE(user) << what;
    EXPECT_EQ(user->parent, foundId);
    EXPECT_EQ(user->icon, 515);
    EXPECT_EQ(user->name, QString("Alice"));
    // Whatever is neither a program nor the one user node must be a leaf of that user node. This
    // is also what shows that the greyed programs have no children: a stray 502100 below 502000
    // would fail here while 501000 is the program installed.
    for (const Node& n : nodes)
        if (n.parent != category && n.id != foundId + 100) {
            EXPECT_EQ(n.parent, foundId + 100) << what << ": leaf " << n.id;
        }
}

// Alice's profile exists here too, yet no user node appears: user nodes are made only below a
// program that was found.
TEST_F(Scan, NothingInstalledGivesGreyedNodesInOrder)
{
    const std::vector<Node> other = run("other.tsv");
    // The ids and the icons are parallel lists in the order of the data file. The numbers have
    // gaps, 503000 for example, so an id cannot be worked out from its position.
    const std::vector<int> otherIds = {501000, 502000, 504000, 505000, 506000, 507000, 508000, 509000, 510000, 511000, 512000,
                                       513000, 515000, 516000, 518000, 519000, 521000, 522000, 524000, 525000, 526000};
    const std::vector<int> otherIcons = {596, 594, 582, 609, 587, 588, 590, 586, 583, 592, 606, 579, 584, 593, 589, 585, 591, 595, 581, 580, 618};
    // Besides guarding the indexed loop, the equal sizes prove that the scan returned the program
    // nodes and nothing else.
    ASSERT_EQ(other.size(), otherIds.size());
    for (size_t i = 0; i < other.size(); ++i) {
        EXPECT_EQ(other[i].id, otherIds[i]);
        EXPECT_EQ(other[i].icon, otherIcons[i]);
        EXPECT_EQ(other[i].found, 0);
        EXPECT_EQ(other[i].parent, 40);
    }
    EXPECT_EQ(other[2].name, QString("Open Office"));
    const std::vector<Node> peer = run("peer.tsv");
    const std::vector<int> peerIds = {201000, 202000, 203000, 204000, 205000, 206000, 208000, 209000, 210000, 211000};
    const std::vector<int> peerIcons = {551, 544, 552, 553, 545, 547, 548, 549, 550, 546};
    ASSERT_EQ(peer.size(), peerIds.size());
    for (size_t i = 0; i < peer.size(); ++i) {
        EXPECT_EQ(peer[i].id, peerIds[i]);
        EXPECT_EQ(peer[i].icon, peerIcons[i]);
        EXPECT_EQ(peer[i].found, 0);
        EXPECT_EQ(peer[i].parent, 10);
    }
    // The greyed nodes carry the table's names.
    EXPECT_EQ(peer[3].name, QString("BitComet"));
    // The name while greyed; once found, the same node reads "Mp3Rocket", which
    // EachClientIsFoundAlone checks.
    EXPECT_EQ(peer[6].name, QString("Mp3 Rocket"));
    EXPECT_EQ(peer[0].name, QString::fromUtf8("µTorrent"));
}

TEST(OtherDetection, EachProgramIsFoundAlone)
{
    for (const Installer& row : otherInstallers()) {
        // Scan inherits the pure virtual TestBody from gtest, so it needs a subclass with a body
        // before it can be created by hand. Each row gets its own temporary folder and
        // installation, and so no program is left over from the row before.
        struct One : Scan { void TestBody() override {} } s;
        // gtest calls SetUp only on fixtures it creates itself. Without this call there would be
        // no profile and expectOnlyFound would miss the user node.
        s.SetUp();
        row.install(s, s.inst);
        expectOnlyFound(s.run("other.tsv"), row.id, 40, row.what);
    }
}

TEST(PeerDetection, EachClientIsFoundAlone)
{
    for (const Installer& row : peerInstallers()) {
        struct One : Scan { void TestBody() override {} } s;
        s.SetUp();
        row.install(s, s.inst);
        const std::vector<Node> nodes = s.run("peer.tsv");
        expectOnlyFound(nodes, row.id, 10, row.what);
        // Two clients' found nodes carry their own names.
        if (row.id == 204000) {
            // The spelling differs from the greyed name "BitComet" on purpose of the check: the
            // found node takes its name from another place than the greyed one, and this is the
            // text it carries.
            EXPECT_EQ(Scan::find(nodes, 204000)->name, QString("BitCommet"));
        }
        if (row.id == 208000) {
            EXPECT_EQ(Scan::find(nodes, 208000)->name, QString("Mp3Rocket"));
        }
    }
}

TEST_F(Scan, FiveProfilesGiveUserNodes100To500)
{
    // Five more profiles besides Alice make six, one above the limit. User2 gets the SID ending in
    // 1002, User6 the one ending in 1006.
    for (int k = 2; k <= 6; ++k)
        inst.addProfile(QString("User%1").arg(k), QString("S-1-5-21-7-7-7-100%1").arg(k));
    otherInstallers()[0].install(*this, inst);
    const std::vector<Node> nodes = run("other.tsv");
    for (int k = 1; k <= 5; ++k) {
        const Node* user = find(nodes, 501000 + 100 * k);
        ASSERT_TRUE(user) << k;
        EXPECT_EQ(user->parent, 501000);
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(find(nodes, 501000 + 100 * k + n)) << k << " " << n;
    }
    EXPECT_FALSE(find(nodes, 501600)) << "a sixth profile is not scanned";
    EXPECT_EQ(find(nodes, 501200)->name, QString("User2"));
    // Each profile's leaves point into its own hive: 501201 belongs to the second profile, so its
    // key starts with the SID ending in 1002 and not with Alice's.
    EXPECT_EQ(find(nodes, 501201)->paths, QStringList{"key:S-1-5-21-7-7-7-1002\\Software\\WinRAR\\ArcHistory\\*"});
    EXPECT_EQ(find(nodes, 501303)->paths,
              QStringList{"key:S-1-5-21-7-7-7-1003\\Software\\WinRAR\\DialogEditHistory\\ExtrPath\\*"});
}

TEST_F(Scan, CommandsWithoutAFullProgramPathAreNotFound)
{
    // A command that lacks the program's name gives the bare name; one without a quoted path
    // names the program relative to nothing. Neither is an installation.
    inst.writeFile("C:\\WinRAR.exe");
    // C:\WinRAR.exe above and C:\Users\Alice\audacity.exe below are decoys. They exist so that a
    // scan which accepted a bare or relative name, and tried it against the drive or the user's
    // folder, would find a file and fail the test.
    value(HKLM, "SOFTWARE\\Classes\\WinRAR\\shell\\open\\command", "", "\"C:\\Tools\\rar.exe\" \"%1\"");
    value(HKLM, "SOFTWARE\\Classes\\Audacity.Project\\shell\\open\\command", "", "audacity.exe \"%1\"");
    inst.writeFile("C:\\Users\\Alice\\audacity.exe");
    // No class contains "Photoshop.SHHFile.": the bare "Photoshop.exe" finds nothing.
    command(HKLM, "SOFTWARE\\Classes\\Photoshop.Image.140", "C:\\Program Files\\Adobe\\Photoshop\\Photoshop.exe");
    const std::vector<Node> nodes = run("other.tsv");
    EXPECT_EQ(find(nodes, 501000)->found, 0);
    EXPECT_EQ(find(nodes, 510000)->found, 0);
    EXPECT_EQ(find(nodes, 526000)->found, 0);
}

TEST_F(Scan, RealPlayerBelowClassesRootIsNotAnInstallation)
{
    // The same key path and default value as in the RealPlayer installer row, with only the root
    // changed from the machine to ClassesRoot.
    inst.addValue(RegRoot::ClassesRoot, "Software\\RealNetworks\\RealPlayer\\20.0\\Preferences\\MainApp", "", kSz,
                  "C:\\Program Files\\Real\\realplay.exe");
    inst.writeFile("C:\\Program Files\\Real\\realplay.exe");
    EXPECT_EQ(find(run("other.tsv"), 521000)->found, 0);
}

TEST_F(Scan, AresUnderBothRootsIsFoundOnceFromTheMachine)
{
    command(HKLM, "Software\\Classes\\Ares.torrent", "C:\\Program Files\\Ares\\Ares.exe");
    command(HKCU, "Software\\Classes\\Ares.link", "C:\\Users\\Alice\\Ares\\Ares.exe");
    const std::vector<Node> nodes = run("peer.tsv");
    // Counted by hand because find() stops at the first match and would hide a second node with
    // the same id.
    int aresNodes = 0;
    for (const Node& n : nodes)
        aresNodes += n.id == 202000;
    EXPECT_EQ(aresNodes, 1);
    EXPECT_EQ(find(nodes, 202000)->found, 1);
}

// --- leaves that discovery shapes -------------------------------------------------------------

TEST_F(Scan, OpenOfficeFoldersInOrder)
{
    otherInstallers()[2].install(*this, inst);
    const QString r = "C:\\Users\\Alice\\AppData\\Roaming";
    inst.makeFolder(r + "\\OpenOffice\\4");
    inst.makeFolder(r + "\\OpenOffice.org\\3");
    const std::vector<Node> nodes = run("other.tsv");
    // The OpenOffice.org2 path is listed although that folder was never created, while the version
    // folders 4 and 3 are there because they were found on the disk. OpenOffice comes before
    // OpenOffice.org.
    EXPECT_EQ(find(nodes, 504101)->paths, (QStringList{r + "\\OpenOffice.org2\\user\\registrymodifications.xcu",
                                                       r + "\\OpenOffice\\4\\user\\registrymodifications.xcu",
                                                       r + "\\OpenOffice.org\\3\\user\\registrymodifications.xcu"}));
    EXPECT_EQ(find(nodes, 504103)->paths,
              (QStringList{r + "\\OpenOffice.org2\\user\\registrymodifications.xcu", r + "\\OpenOffice.org2\\user\\config\\*",
                           r + "\\OpenOffice\\4\\user\\registrymodifications.xcu", r + "\\OpenOffice\\4\\user\\config\\*",
                           r + "\\OpenOffice.org\\3\\user\\registrymodifications.xcu", r + "\\OpenOffice.org\\3\\user\\config\\*"}));
    // The ninth leaf is there and the tenth is not, which fixes the number of leaves. Other tests
    // below use the same pair of checks.
    EXPECT_TRUE(find(nodes, 504109));
    EXPECT_FALSE(find(nodes, 504110));
}

TEST_F(Scan, NeroVisionVersionKeys)
{
    otherInstallers()[3].install(*this, inst);
    const QString user = aliceSid + "\\Software\\Nero";
    // Nero 8 has no Application key and therefore gives no registry path, but it still counts as a
    // version for the cache folders. Common\Vision matches neither and must not show up in any of
    // the lists.
    inst.addKey(RegRoot::Users, user + "\\Nero 8\\Nero Vision");
    inst.addKey(RegRoot::Users, user + "\\Nero 9\\Nero Vision\\Application");
    inst.addValue(RegRoot::Users, user + "\\Nero 9\\Nero Vision\\Application", "LastDir", kSz, "C:\\x");
    inst.addValue(RegRoot::Users, user + "\\Nero 9\\Nero Vision\\Application", "Other", kSz, "y");
    inst.addKey(RegRoot::Users, user + "\\Common\\Vision");
    const std::vector<Node> nodes = run("other.tsv");
    EXPECT_EQ(find(nodes, 505101)->paths, QStringList{"key:" + user + "\\Nero 9\\Nero Vision\\Application\\LastDir"});
    const QString r = "C:\\Users\\Alice\\AppData\\Roaming\\Software\\Nero\\";
    const QString l = "C:\\Users\\Alice\\AppData\\Local\\Software\\Nero\\";
    // Every version key gives a roaming folder and then a local one, although none of these
    // folders exist on the disk.
    EXPECT_EQ(find(nodes, 505102)->paths, (QStringList{r + "Nero 8\\Nero Vision\\NVFACache\\*", l + "Nero 8\\Nero Vision\\Cache\\*",
                                                       r + "Nero 9\\Nero Vision\\NVFACache\\*", l + "Nero 9\\Nero Vision\\Cache\\*"}));
    EXPECT_TRUE(find(nodes, 505105));
}

TEST_F(Scan, WinAceLogAndItsVirtualStoreMirror)
{
    otherInstallers()[1].install(*this, inst);
    std::vector<Node> nodes = run("other.tsv");
    // The mirror is the path without its drive, put below the profile's Local\VirtualStore. Both
    // paths are listed without action.log being present.
    EXPECT_EQ(find(nodes, 502101)->paths,
              (QStringList{"C:\\Program Files\\WinAce\\action.log",
                           "C:\\Users\\Alice\\AppData\\Local\\VirtualStore\\Program Files\\WinAce\\action.log"}));
}

TEST_F(Scan, IrfanViewFolders)
{
    otherInstallers()[5].install(*this, inst);
    inst.addProfile("Bob", bobSid);
    // Without an ini file there is nothing to erase for any profile.
    std::vector<Node> nodes = run("other.tsv");
    // The program itself is found from its class command; the ini file decides only whether the
    // profiles get leaves.
    EXPECT_EQ(find(nodes, 507000)->found, 1);
    EXPECT_FALSE(find(nodes, 507101));

    // Installed below Program Files without INI_Folder: the program folder and its mirror.
    inst.writeFile("C:\\Program Files\\IrfanView\\i_view64.ini", "[Others]\r\n INI_Folder=C:\\Elsewhere\r\n");
    nodes = run("other.tsv");
    // The ini text written above has a space before INI_Folder, and the line is not taken as a
    // setting: C:\Elsewhere appears in none of the lists.
    const QString f = "C:\\Program Files\\IrfanView";
    const QString v = "C:\\Users\\Bob\\AppData\\Local\\VirtualStore\\Program Files\\IrfanView";
    EXPECT_EQ(find(nodes, 507201)->paths,
              (QStringList{f + "\\i_view32.ini", f + "\\i_view64.ini", v + "\\i_view32.ini", v + "\\i_view64.ini"}));
    EXPECT_EQ(find(nodes, 507202)->paths.size(), 6);
    // The wallpapers are looked for in the profile's roaming folder even while the ini files are
    // in the program's folder.
    EXPECT_EQ(find(nodes, 507203)->paths,
              (QStringList{"C:\\Users\\Bob\\AppData\\Roaming\\IrfanView\\IrfanView_Wallpaper.bmp",
                           "C:\\Users\\Bob\\AppData\\Roaming\\IrfanView\\IrfanView_Wallpaper.png"}));

    // INI_Folder in the acting user's roaming folder: the same folder in every profile.
    inst.writeFile("C:\\Program Files\\IrfanView\\i_view64.ini", "[Others]\r\nINI_Folder=%APPDATA%\\IrfanView\r\n");
    inst.writeFile("C:\\Users\\Bob\\AppData\\Roaming\\IrfanView\\IrfanView_Wallpaper.bmp");
    nodes = run("other.tsv");
    const QString bob = "C:\\Users\\Bob\\AppData\\Roaming\\IrfanView";
    // %APPDATA% is resolved for each profile, so Bob's leaves name his own folder and not Alice's.
    // The program folder and its VirtualStore mirror are gone from the list.
    EXPECT_EQ(find(nodes, 507201)->paths, (QStringList{bob + "\\i_view32.ini", bob + "\\i_view64.ini"}));
    // Bob's .bmp now exists on the disk, and the Themes folder has joined the list, between the
    // two wallpaper files.
    EXPECT_EQ(find(nodes, 507203)->paths,
              (QStringList{bob + "\\IrfanView_Wallpaper.bmp", "C:\\Users\\Bob\\AppData\\Roaming\\Microsoft\\Windows\\Themes\\*",
                           bob + "\\IrfanView_Wallpaper.png"}));
}

TEST_F(Scan, JavaDeploymentFolderByWindowsGeneration)
{
    otherInstallers()[6].install(*this, inst);
    struct Case
    {
        int build;
        QStringList paths;
    } cases[] = {
        {7601, {"C:\\Users\\Alice\\AppData\\LocalLow\\Sun\\Java\\Deployment\\*"}},
        {2600, {"C:\\Users\\Alice\\AppData\\Local\\Sun\\Java\\Deployment\\*"}},
        {1381, {}},
    };
    for (const Case& c : cases) {
        // The same installation is scanned again with another build number. In the last case the
        // leaf is still there but has no paths, so find() does not return null.
        inst.build = c.build;
        EXPECT_EQ(find(run("other.tsv"), 508101)->paths, c.paths) << c.build;
    }
}

TEST_F(Scan, VersionKeysOfCorelRealPlayerSnagitAndPhotoshop)
{
    // Snagit, Corel Paint Shop, RealPlayer and Photoshop, by their positions in otherInstallers().
    for (int row : {9, 12, 16, 20})
        otherInstallers()[size_t(row)].install(*this, inst);
    const QString hive = aliceSid + "\\Software\\";
    const QString local = "C:\\Users\\Alice\\AppData\\Local\\Corel PaintShop Pro\\";
    inst.makeFolder(local + "2019");
    inst.makeFolder(local + "2020");
    inst.writeFile(local + "2020\\Database\\main.DB");
    inst.writeFile(local + "2020\\Database\\notes.txt");
    inst.addKey(RegRoot::Users, hive + "Corel\\PaintShop Pro\\22");
    for (const char* v : {"6.0", "Install", ".old", "20.0"})
        inst.addKey(RegRoot::Users, hive + "RealNetworks\\RealPlayer\\" + v + "\\Preferences");
    inst.addKey(RegRoot::Users, hive + "RealNetworks\\RealPlayer\\6.0\\Preferences\\MostRecentClips1");
    // Differs from the key above only in case, and it is missing from the expected paths of
    // 521109: the start of the name is compared with regard to case.
    inst.addKey(RegRoot::Users, hive + "RealNetworks\\RealPlayer\\6.0\\Preferences\\mostrecentclips2");
    inst.addKey(RegRoot::Users, hive + "RealNetworks\\RealPlayer\\20.0\\Preferences\\MostRecentClips");
    for (const char* v : {"12", "13", "Installer"})
        inst.addKey(RegRoot::Users, hive + "TechSmith\\SnagIt\\" + v);
    // Only 140.0 has a settings path, so 526101 gets a single folder, while 526102 lists
    // VisitedDirs for both version keys.
    inst.addValue(RegRoot::Users, hive + "Adobe\\Photoshop\\140.0", "SettingsFilePath", kSz,
                  "C:\\Users\\Alice\\AppData\\Roaming\\Adobe\\Photoshop CC\\Settings\\");
    inst.addKey(RegRoot::Users, hive + "Adobe\\Photoshop\\120.0");

    const std::vector<Node> nodes = run("other.tsv");
    EXPECT_EQ(find(nodes, 515101)->paths, (QStringList{local + "2019\\Cache\\*", local + "2019\\HDRCache\\*",
                                                       local + "2020\\Cache\\*", local + "2020\\HDRCache\\*"}));
    EXPECT_EQ(find(nodes, 515102)->paths, QStringList{local + "2020\\Database\\main.DB"});
    EXPECT_EQ(find(nodes, 515104)->paths, QStringList{"key:" + hive + "Corel\\PaintShop Pro\\22\\ScriptMRU\\*"});
    // The keys appear in the order in which they were added here, 6.0 before 20.0; sorting the
    // names as text would turn them round. The same holds for 140.0 and 120.0 of Photoshop below.
    EXPECT_EQ(find(nodes, 521109)->paths,
              (QStringList{"key:" + hive + "RealNetworks\\RealPlayer\\6.0\\Preferences\\MostRecentClips1\\*",
                           "key:" + hive + "RealNetworks\\RealPlayer\\20.0\\Preferences\\MostRecentClips\\*"}));
    const QStringList snagit = find(nodes, 511102)->paths;
    // "Installer" lies beside the keys 12 and 13 but is not a version, so it gives no path.
    EXPECT_EQ(snagit, (QStringList{"key:" + hive + "TechSmith\\SnagIt\\12\\Profiles\\*",
                                   "key:" + hive + "TechSmith\\SnagIt\\13\\Profiles\\*"}));
    // Leaves out the first four paths and requires the Documents folder to be the fifth and last.
    EXPECT_EQ(find(nodes, 511101)->paths.mid(4), QStringList{"C:\\Users\\Alice\\Documents\\Snagit\\*"});
    EXPECT_EQ(find(nodes, 526101)->paths, QStringList{"C:\\Users\\Alice\\AppData\\Roaming\\Adobe\\Photoshop CC\\Settings\\*"});
    EXPECT_EQ(find(nodes, 526102)->paths, (QStringList{"key:" + hive + "Adobe\\Photoshop\\140.0\\VisitedDirs\\*",
                                                       "key:" + hive + "Adobe\\Photoshop\\120.0\\VisitedDirs\\*"}));
}

TEST_F(Scan, BitSpiritSkipsAProfileWithoutItsFolder)
{
    inst.addProfile("Bob", bobSid);
    peerInstallers()[4].install(*this, inst);
    const std::vector<Node> nodes = run("peer.tsv");
    ASSERT_TRUE(find(nodes, 205200)) << "Bob's user node is there";
    EXPECT_FALSE(find(nodes, 205201)) << "but he has no BitSpirit folder, so no leaves";
    // The AppPath value already ends in a backslash, and the expected path has just one at the
    // joint.
    EXPECT_EQ(find(nodes, 205101)->paths, QStringList{"C:\\Program Files\\BitSpirit\\Torrent\\*"});
    EXPECT_EQ(find(nodes, 205105)->paths, QStringList{"C:\\Program Files\\BitSpirit\\config\\password.bs2"});
    EXPECT_TRUE(find(nodes, 205106));
    EXPECT_FALSE(find(nodes, 205107));
}

TEST_F(Scan, ShareazaListsItsSearchValues)
{
    peerInstallers()[7].install(*this, inst);
    const QString search = aliceSid + "\\Software\\Shareaza\\Shareaza\\Search";
    // Four values that separate the conditions: "Search." may stand anywhere in the name but its
    // case counts, and binary values are left out. So "Search.1" and "Old Search.3" are listed,
    // while "search.2" fails by case and "Search.Blob" by type.
    inst.addValue(RegRoot::Users, search, "Search.1", kSz, "a");
    inst.addValue(RegRoot::Users, search, "search.2", kSz, "b");
    inst.addValue(RegRoot::Users, search, "Search.Blob", kBinary, "c");
    inst.addValue(RegRoot::Users, search, "Old Search.3", kDword, "3");
    std::vector<Node> nodes = run("peer.tsv");
    EXPECT_EQ(find(nodes, 209101)->paths, (QStringList{"C:\\Users\\Alice\\AppData\\Local\\Shareaza\\shistory.im",
                                                       "key:" + search + "\\Search.1", "key:" + search + "\\Old Search.3"}));
    EXPECT_EQ(find(nodes, 209107)->paths, QStringList{"C:\\Users\\Alice\\AppData\\Local\\Shareaza\\Partials\\*"});
    // A download folder set by the user is added after the default Partials folder and does not
    // replace it.
    inst.addValue(RegRoot::Users, aliceSid + "\\Software\\Shareaza\\Shareaza\\Downloads", "IncompletePath", kSz,
                  "C:\\Shareaza Incomplete");
    nodes = run("peer.tsv");
    EXPECT_EQ(find(nodes, 209107)->paths, (QStringList{"C:\\Users\\Alice\\AppData\\Local\\Shareaza\\Partials\\*",
                                                       "C:\\Shareaza Incomplete\\*"}));
    EXPECT_TRUE(find(nodes, 209110));
}

TEST_F(Scan, BlubsterMirrorsItsProgramFilesFolder)
{
    peerInstallers()[9].install(*this, inst);
    const QString i = "C:\\Program Files\\Blubster";
    const QString v = "C:\\Users\\Alice\\AppData\\Local\\VirtualStore\\Program Files\\Blubster";
    // The first two names are matched and the last two are not. myfiles3.dat.bak shows that text
    // may follow the name, while OldMyFiles3.dat shows that none may come before it.
    for (const char* name : {"MyFiles3.dat", "myfiles3.dat.bak", "OldMyFiles3.dat", "other.dat"})
        inst.writeFile(i + "\\" + name);
    inst.writeFile(v + "\\MyFiles3.dat");
    std::vector<Node> nodes = run("peer.tsv");
    EXPECT_EQ(find(nodes, 211101)->paths, (QStringList{i + "\\My Shared Folder\\*", v + "\\My Shared Folder\\*"}));
    // Whole names, case ignored: "OldMyFiles3.dat" is another file.
    EXPECT_EQ(find(nodes, 211102)->paths,
              (QStringList{i + "\\MyFiles3.dat", i + "\\myfiles3.dat.bak", v + "\\MyFiles3.dat"}));
    // downloads.dat was created on neither side: a fixed name is listed in both folders without a
    // look at the disk, unlike the MyFiles3.dat files, which are found by listing the folders.
    EXPECT_EQ(find(nodes, 211106)->paths, (QStringList{i + "\\downloads.dat", v + "\\downloads.dat"}));

    // Installed outside Program Files: no mirror.
    value(HKLM, "SOFTWARE\\Blubster", "InstallDir", "C:\\Blubster");
    inst.writeFile("C:\\Blubster\\Blubster.exe");
    nodes = run("peer.tsv");
    EXPECT_EQ(find(nodes, 211101)->paths, QStringList{"C:\\Blubster\\My Shared Folder\\*"});
}

TEST_F(Scan, DocumentsAndMusicAreEachProfilesOwn)
{
    inst.addProfile("Bob", bobSid);
    // Vuze is registered in Alice's hive alone, yet Bob gets leaves as well, and they name his own
    // Documents folder.
    peerInstallers()[2].install(*this, inst);
    peerInstallers()[7].install(*this, inst);
    const std::vector<Node> nodes = run("peer.tsv");
    EXPECT_EQ(find(nodes, 203101)->paths, QStringList{"C:\\Users\\Alice\\Documents\\Vuze Downloads\\*"});
    EXPECT_EQ(find(nodes, 203201)->paths, QStringList{"C:\\Users\\Bob\\Documents\\Vuze Downloads\\*"});
    EXPECT_EQ(find(nodes, 209202)->paths, QStringList{"C:\\Users\\Bob\\Music\\Shareaza\\*"});
}

TEST_F(Scan, LeafNamesInTheLanguagesWithTheirExceptions)
{
    // A leaf exists only below a program that was found, so each program whose leaf names are
    // checked has to be installed first.
    otherInstallers()[0].install(*this, inst);    // WinRAR
    otherInstallers()[14].install(*this, inst);   // iTunes
    otherInstallers()[12].install(*this, inst);   // Corel Paint Shop
    otherInstallers()[17].install(*this, inst);   // Winamp
    peerInstallers()[4].install(*this, inst);     // BitSpirit
    peerInstallers()[2].install(*this, inst);     // Vuze
    peerInstallers()[9].install(*this, inst);     // Blubster
    // The trailing blanks in some of the names are part of the expected text, as in "Database"
    // against "Datenbank ". Trimming them would break the comparison.
    struct Case
    {
        const char* file;
        int language;
        int id;
        QString name;
    } cases[] = {
        {"other.tsv", 0, 518101, "Cache"},
        {"other.tsv", 4, 518101, QString::fromUtf8("Caché ")},
        {"other.tsv", 3, 518106, "Plugins"},
        {"other.tsv", 5, 518106, "Plugins"},
        {"other.tsv", 3, 515104, "Script MRU"},
        {"other.tsv", 1, 515104, "Skript MRU"},
        {"other.tsv", 2, 515102, "Database"},
        {"other.tsv", 1, 515102, "Datenbank "},
        {"other.tsv", 2, 522104, "Art"},
        {"other.tsv", 1, 501101, "Liste zuletzt verwendeter Dateien"},
        {"peer.tsv", 4, 205101, "Torrentes "},
        {"peer.tsv", 0, 205101, "Torrents"},
        {"peer.tsv", 1, 203104, "Torrent-Download-Informationen"},
        {"peer.tsv", 1, 203102, "Torrents"},
        {"peer.tsv", 1, 211101, "Herunterladen von Ordnern"},
        {"peer.tsv", 0, 211101, "Download Folder "},
    };
    // The names are chosen while scanning, so each case needs a scan of its own with its language.
    for (const Case& c : cases) {
        const std::vector<Node> nodes = run(c.file, c.language);
        const Node* n = find(nodes, c.id);
        ASSERT_TRUE(n) << c.id;
        EXPECT_EQ(n->name, c.name) << c.file << " " << c.language << " " << c.id;
    }
}

// An installation that counts how often the machine's class registrations are listed.
class CountingInstallation : public FakeInstallation
{
public:
    using FakeInstallation::FakeInstallation;
    // Mutable because subkeyNames() is const in the base class and has to stay so to override it.
    mutable int classListings = 0;
    QStringList subkeyNames(RegRoot root, const QString& keyPath, platform::RegView view) const override
    {
        // Only a listing of the Classes key itself counts, in either registry view and in any case
        // of its letters; listings of its subkeys or of the user's classes do not.
        if (root == RegRoot::LocalMachine && keyPath.compare("SOFTWARE\\Classes", Qt::CaseInsensitive) == 0)
            ++classListings;
        return FakeInstallation::subkeyNames(root, keyPath, view);
    }
};

TEST(OtherDetection, MachineClassesAreListedOncePerBuild)
{
    QTemporaryDir dir;
    auto inst = std::make_shared<CountingInstallation>(dir.path() + "/c");
    inst->addProfile("Alice", "S-1-5-21-7-7-7-1001");
    // None of these names is one that a scanner looks for, so every search goes through the whole
    // list without a match, which would make repeated listings show up in the count.
    for (int i = 0; i < 50; ++i)
        inst->addKey(RegRoot::LocalMachine, QString("SOFTWARE\\Classes\\.x%1").arg(i));
    TraceCatalogueOptions options;
    options.linuxDesktop = false;
    options.dataFiles = {":/traces/other.tsv", ":/traces/peer.tsv"};
    TraceCatalogue catalogue(inst, options);
    catalogue.BuildTraceCatalogue();
    // Corel Paint Shop, SpeedCommander, iTunes, DivX Player, Adobe Photoshop, Ares and Shareaza
    // all search them.
    EXPECT_EQ(inst->classListings, 1);
    // A second build reads them afresh.
    TraceCatalogue again(inst, options);
    // The count has to rise to 2: the list belongs to one build, so a program installed between
    // two builds is not missed because of an old list.
    again.BuildTraceCatalogue();
    EXPECT_EQ(inst->classListings, 2);
}

} // namespace
