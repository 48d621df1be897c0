// The browser scanner's detection and profile discovery on a fake Windows installation, with the
// built-in data file: one fixture per detection attempt of the seven browsers, the Chromium-family
// profile folders, and profiles.ini in the forms the browsers and people write it.

#include "support/FakeInstallation.h"
#include "traces/TraceCatalogueData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <map>

using platform::RegRoot;

// Q_INIT_RESOURCE cannot be used inside a namespace, so this function stays outside the unnamed
// one below.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

constexpr uint32_t REG_SZ = 1;
// The SID that alice's profile is registered with; a key below RegRoot::Users has to start with it
// to count as hers.
const QString kSid = "S-1-5-21-7-1001";
const QString kPF = "C:\\Program Files";
const QString kLocal = "C:\\Users\\alice\\AppData\\Local";
const QString kRoaming = "C:\\Users\\alice\\AppData\\Roaming";
// The ids of the browsers' top nodes, in the order the scanner is expected to list them;
// NothingInstalledGivesTheSevenGreyedNodes compares them by position.
constexpr int kBrowsers[] = {1000, 2000, 3000, 5000, 6000, 7000, 8000};

// Scans every browser of the built-in file; the items of the scanner.
TraceItemList scanBrowsers(FakeInstallation& inst, int language = 0)
{
    // The data file is read from a ":/" path, so the resources have to be registered before
    // load().
    initResources();
    QString error;
    const auto data = TraceCatalogueData::load(":/traces/browser.tsv", &error);
    EXPECT_TRUE(data) << error.toStdString();
    // One scanner serves all the applications, so the nodes of all browsers end up in one list.
    CBrowserTraces scanner(inst);
    std::vector<UserProfileInfo> profiles = MakeUserProfiles(inst);
    for (const TraceApplicationSpec& app : data->applications())
        data->ScanApplication(scanner, app, profiles, TraceNameContext::fromStringTables(language));
    return scanner.items;
}

// Gives -1 for an id that is not in the list, so a missing node does not pass for a greyed one,
// whose flag is 0.
int foundFlag(const TraceItemList& items, int id)
{
    for (const TraceItem& t : items)
        if (t.id == id)
            return t.found;
    return -1;
}

struct DetectCase
{
    // Also becomes the last part of the test's name, so it must be unique and made of letters,
    // digits and underscores only.
    const char* name;
    int browser;    // the one browser the fixture installs (0: none)
    // When false, the fixture holds only part of what detection needs, or a misleading entry, and
    // all seven browsers are expected to be greyed, whatever browser says.
    bool found;
    std::function<void(FakeInstallation&)> setUp;
};

class BrowserDetection : public ::testing::TestWithParam<DetectCase>
{
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DetectCase; without it a failure would show the parameter as raw bytes.
void PrintTo(const DetectCase& c, std::ostream* os)
{
    *os << c.name;
}

TEST_P(BrowserDetection, OneAttempt)
{
    const DetectCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FakeInstallation inst(dir.path() + "/c");
    // The profile comes before setUp, whose per-user keys and files belong to it.
    inst.addProfile("alice", kSid);
    c.setUp(inst);
    const TraceItemList items = scanBrowsers(inst);
    // Checks all seven browsers, so a fixture that also sets off a neighbour's detection fails.
    // For ChromePerUser, 3000 must give 1 and the other six 0.
    for (int id : kBrowsers)
        EXPECT_EQ(foundFlag(items, id), id == c.browser && c.found ? 1 : 0) << id;
    if (c.browser && c.found) {
        // A found browser has one user node per profile.
        EXPECT_EQ(foundFlag(items, c.browser + 100), 1);
    }
}

// The functions run in the test body, each on a fresh installation, so no case sees the keys or
// files of another.
const DetectCase kDetectCases[] = {
    {"NothingInstalled", 0, false, [](FakeInstallation&) {}},
    {"InternetExplorer", 1000, true, [](FakeInstallation& i) {
         // Key and program are both needed: the next two cases give one of them each and expect
         // nothing to be found.
         i.addKey(RegRoot::LocalMachine, "Software\\Microsoft\\Internet Explorer");
         i.writeFile(kPF + "\\Internet Explorer\\iexplore.exe");
     }},
    {"InternetExplorerKeyWithoutProgram", 1000, false, [](FakeInstallation& i) {
         i.addKey(RegRoot::LocalMachine, "Software\\Microsoft\\Internet Explorer");
     }},
    {"InternetExplorerProgramWithoutKey", 1000, false, [](FakeInstallation& i) {
         i.writeFile(kPF + "\\Internet Explorer\\iexplore.exe");
     }},
    {"FirefoxByCurrentVersion", 2000, true, [](FakeInstallation& i) {
         // The value is itself part of the next key's path: the version read here leads to "115.0
         // (x64 en-US)\Main", where PathToExe names the program.
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Mozilla Firefox", "CurrentVersion", REG_SZ, "115.0 (x64 en-US)");
         i.writeFile(kPF + "\\Mozilla Firefox\\firefox.exe");
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Mozilla Firefox\\115.0 (x64 en-US)\\Main", "PathToExe",
                    REG_SZ, kPF + "\\Mozilla Firefox\\firefox.exe");
     }},
    {"FirefoxEmptyVersionUnquotedCommand", 2000, true, [](FakeInstallation& i) {
         // An empty version leads to no version key, so the browser has to be found through the
         // class command instead. That command is unquoted and its path has spaces: cut at the
         // first one it would be "C:\Program", which does not exist.
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Mozilla Firefox", "CurrentVersion", REG_SZ, "");
         i.addValue(RegRoot::LocalMachine, "SOFTWARE\\Classes\\FirefoxHTML\\shell\\open\\command", "", REG_SZ,
                    kPF + "\\Mozilla Firefox\\firefox.exe -osint -url \"%1\"");
         i.writeFile(kPF + "\\Mozilla Firefox\\firefox.exe");
     }},
    {"FirefoxVersionThatClimbsOut", 2000, false, [](FakeInstallation& i) {
         // Taken as a path step, ".." would turn "Mozilla Firefox\..\Main" into
         // "Software\Mozilla\Main". The fixture fills that key and makes the program it names, so
         // a scanner that climbed out would report Firefox.
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Mozilla Firefox", "CurrentVersion", REG_SZ, "..");
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\Main", "PathToExe", REG_SZ, kPF + "\\x.exe");
         i.writeFile(kPF + "\\x.exe");
     }},
    {"ChromeMachineWide", 3000, true, [](FakeInstallation& i) {
         i.addKey(RegRoot::CurrentUser, "Software\\Google\\Chrome");
         i.addKey(RegRoot::Users, kSid + "\\Software\\Google\\Chrome");
         i.writeFile(kPF + "\\Google\\Chrome\\Application\\chrome.exe");
     }},
    {"ChromePerUser", 3000, true, [](FakeInstallation& i) {
         // Differs from the machine-wide case in having no CurrentUser key and in the program's
         // place, below the user's own AppData\Local.
         i.addKey(RegRoot::Users, kSid + "\\Software\\Google\\Chrome");
         i.writeFile(kLocal + "\\Google\\Chrome\\Application\\chrome.exe");
     }},
    {"ChromeAppPathOnlyIn64BitView", 3000, true, [](FakeInstallation& i) {
         // There is no Software\Google\Chrome key here and the program lies outside Program Files,
         // so the App Paths value alone has to lead to it.
         i.addValue(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe", "",
                    REG_SZ, "C:\\Chrome\\chrome.exe", true);
         i.writeFile("C:\\Chrome\\chrome.exe");
     }},
    {"SeaMonkey", 5000, true, [](FakeInstallation& i) {
         // The same two steps as for Firefox: CurrentVersion names the key whose Main\PathToExe
         // holds the program.
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\SeaMonkey", "CurrentVersion", REG_SZ, "2.53 (en-US)");
         i.addValue(RegRoot::LocalMachine, "Software\\Mozilla\\SeaMonkey\\2.53 (en-US)\\Main", "PathToExe", REG_SZ,
                    kPF + "\\SeaMonkey\\seamonkey.exe");
         i.writeFile(kPF + "\\SeaMonkey\\seamonkey.exe");
     }},
    {"Safari", 6000, true, [](FakeInstallation& i) {
         i.addValue(RegRoot::LocalMachine, "SOFTWARE\\Apple Computer, Inc.\\Safari", "BrowserExe", REG_SZ,
                    kPF + "\\Safari\\Safari.exe");
         i.writeFile(kPF + "\\Safari\\Safari.exe");
     }},
    {"OperaInstallPathWithBackslash", 7000, true, [](FakeInstallation& i) {
         i.addValue(RegRoot::Users, kSid + "\\SOFTWARE\\Opera Software", "Last Stable Install Path", REG_SZ,
                    kLocal + "\\Programs\\Opera\\");
         i.writeFile(kLocal + "\\Programs\\Opera\\launcher.exe");
     }},
    {"OperaInstallPathWithoutBackslash", 7000, false, [](FakeInstallation& i) {
         // The same file as in the case before; only the backslash at the end of the value is
         // gone. Value and program name put together as they are give
         // "Programs\Operalauncher.exe", which does not exist, so Opera is expected to stay
         // greyed.
         i.addValue(RegRoot::Users, kSid + "\\SOFTWARE\\Opera Software", "Last Stable Install Path", REG_SZ,
                    kLocal + "\\Programs\\Opera");
         i.writeFile(kLocal + "\\Programs\\Opera\\launcher.exe");
     }},
    {"OperaCommandLineV2", 7000, true, [](FakeInstallation& i) {
         // The value is a command line, so the argument after launcher.exe has to be cut off
         // before the file is looked for.
         i.addValue(RegRoot::Users, kSid + "\\SOFTWARE\\Opera Software", "Last CommandLine v2", REG_SZ,
                    kLocal + "\\Programs\\Opera\\launcher.exe --ran-launcher");
         i.writeFile(kLocal + "\\Programs\\Opera\\launcher.exe");
     }},
    {"OperaMachineCommandLine", 7000, true, [](FakeInstallation& i) {
         // Here the path itself has a space, in "Program Files", and the program is opera.exe
         // instead of launcher.exe.
         i.addValue(RegRoot::LocalMachine, "SOFTWARE\\Opera Software", "Last CommandLine", REG_SZ,
                    kPF + "\\Opera\\opera.exe -x");
         i.writeFile(kPF + "\\Opera\\opera.exe");
     }},
    {"OperaClassCommandQuoted", 7000, true, [](FakeInstallation& i) {
         // With quotes the path ends at the closing one, and the arguments after it do not matter.
         i.addValue(RegRoot::LocalMachine, "SOFTWARE\\Classes\\OperaStable\\shell\\open\\command", "", REG_SZ,
                    "\"" + kPF + "\\Opera\\launcher.exe\" -noautoupdate -- \"%1\"");
         i.writeFile(kPF + "\\Opera\\launcher.exe");
     }},
    {"EdgeChromium", 8000, true, [](FakeInstallation& i) {
         i.addKey(RegRoot::Users, kSid + "\\Software\\Microsoft\\Edge");
         i.writeFile(kPF + "\\Microsoft\\Edge\\Application\\msedge.exe");
     }},
    {"EdgePackageLoopTakesTheFirstThatHoldsTheProgram", 8000, true, [](FakeInstallation& i) {
         const QString p = "SOFTWARE\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\"
                           "PackageRepository\\Packages\\";
         // C:\Edge1 holds no program, so the search has to go on after a package whose name fits.
         // Other.App points to the folder that does hold it; that the name counts too is shown by
         // the next case.
         i.addValue(RegRoot::LocalMachine, p + "Microsoft.MicrosoftEdge_1_neutral", "Path", REG_SZ, "C:\\Edge1");
         i.addValue(RegRoot::LocalMachine, p + "Other.App", "Path", REG_SZ, "C:\\Edge2");
         i.addValue(RegRoot::LocalMachine, p + "Microsoft.MicrosoftEdge_2_neutral", "Path", REG_SZ, "C:\\Edge2");
         i.writeFile("C:\\Edge2\\MicrosoftEdge.exe");
     }},
    {"EdgePackageOfAnotherName", 8000, false, [](FakeInstallation& i) {
         const QString p = "SOFTWARE\\Classes\\Local Settings\\Software\\Microsoft\\Windows\\CurrentVersion\\AppModel\\"
                           "PackageRepository\\Packages\\";
         // The program exists, but the package name is in lower case, so the name has to be
         // compared with case.
         i.addValue(RegRoot::LocalMachine, p + "microsoft.microsoftedge_lower", "Path", REG_SZ, "C:\\Edge2");
         i.writeFile("C:\\Edge2\\MicrosoftEdge.exe");
     }},
};

// Names the tests after their cases, as in Attempts/BrowserDetection.OneAttempt/Safari, which a
// test filter can pick.
INSTANTIATE_TEST_SUITE_P(Attempts, BrowserDetection, ::testing::ValuesIn(kDetectCases),
                         [](const ::testing::TestParamInfo<DetectCase>& i) { return std::string(i.param.name); });

TEST(BrowserScanner, NothingInstalledGivesTheSevenGreyedNodes)
{
    QTemporaryDir dir;
    FakeInstallation inst(dir.path() + "/c");
    inst.addProfile("alice", kSid);
    const TraceItemList items = scanBrowsers(inst);
    // Has to stop the test on a mismatch: the loop indexes kBrowsers, which has seven entries, by
    // the position in items. The exact count also shows that a browser that is not found gets no
    // user nodes.
    ASSERT_EQ(items.size(), 7u);
    for (size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].id, kBrowsers[k]);
        EXPECT_EQ(items[k].found, 0);
        EXPECT_EQ(items[k].parentId, 5);
    }
}

// The ids and names of the sub-groups below the first user node of browser app.
std::vector<std::pair<int, QString>> subgroupsOf(const TraceItemList& items, int app)
{
    std::vector<std::pair<int, QString>> out;
    // The first user's node is the browser's id plus 100, so for Chrome this gathers the children
    // of 3100. The icon separates sub-groups from other children, and the order of items is kept
    // because callers compare whole vectors.
    for (const TraceItem& t : items)
        if (t.parentId == app + 100 && t.iconId == traceids::kIconSubgroup)
            out.emplace_back(t.id, t.name);
    return out;
}

TEST(BrowserScanner, ChromiumProfiles)
{
    using Groups = std::vector<std::pair<int, QString>>;
    struct Case
    {
        QStringList folders;
        // Plain files with the names of profile folders, which must not be taken for profiles.
        QStringList files;
        int language;
        Groups expected;
    };
    // Ids follow the order of the profiles found, not the number in the folder's name: "Profile 1"
    // is 3140 after Default, but 3120 in the second case, where Default is only a file. The guest
    // and system folders take no id, and language 1 changes only the name shown for Default.
    const Case cases[] = {
        {{"Default", "Profile 1", "Profile 2", "Guest Profile", "System Profile"}, {"Profile 3"}, 0,
         {{3120, "DEFAULT"}, {3140, "PROFILE 1"}, {3160, "PROFILE 2"}}},
        {{"Profile 1", "PROFILE 2"}, {"Default"}, 0, {{3120, "PROFILE 1"}, {3140, "PROFILE 2"}}},
        {{"Default"}, {}, 1, {{3120, "STANDARD"}}},
        // Ids step by 20 inside the user's block of 100: a fifth profile would be the next user's.
        {{"Default", "Profile 1", "Profile 2", "Profile 3", "Profile 4"}, {}, 0,
         {{3120, "DEFAULT"}, {3140, "PROFILE 1"}, {3160, "PROFILE 2"}, {3180, "PROFILE 3"}}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        FakeInstallation inst(dir.path() + "/c");
        inst.addProfile("alice", kSid);
        // This key and the program below make Chrome count as found; without them there would be
        // no user node and no sub-groups to compare.
        inst.addKey(RegRoot::Users, kSid + "\\Software\\Google\\Chrome");
        inst.writeFile(kPF + "\\Google\\Chrome\\Application\\chrome.exe");
        const QString userData = kLocal + "\\Google\\Chrome\\User Data";
        for (const QString& f : c.folders)
            inst.makeFolder(userData + "\\" + f);
        for (const QString& f : c.files)
            inst.writeFile(userData + "\\" + f);
        if (c.folders.contains("Default"))
            inst.writeFile(userData + "\\Default\\Cookies");
        const TraceItemList items = scanBrowsers(inst, c.language);
        EXPECT_EQ(subgroupsOf(items, 3000), c.expected) << c.folders.join(",").toStdString();
        // True for the first and last case; the others start with "PROFILE 1" or "STANDARD" and
        // check the sub-groups only.
        if (!c.expected.empty() && c.expected.front().second == "DEFAULT") {
            // The leaves of a profile: nine, ids profile + 1 ... + 9.
            int leaves = 0;
            for (const TraceItem& t : items)
                leaves += t.parentId == 3120;
            EXPECT_EQ(leaves, 9);
        }
    }
}

TEST(BrowserScanner, ProfilesIni)
{
    using Groups = std::vector<std::pair<int, QString>>;
    struct Case
    {
        const char* name;
        // Kept as bytes, so that the file gets exactly the line ends written in each case.
        QByteArray ini;
        Groups expected;
        QString cookiesBase;   // the folder of the first profile's cookie pattern, "" for none
    };
    const QString ff = kRoaming + "\\Mozilla\\Firefox";
    // A profile is taken at each Path line with the last Name read before it, and section headers
    // play no part. In PathBeforeName the first Path therefore has an empty name, and "late" goes
    // to the Path of the next section. A relative path that climbs out yields no node but uses up
    // its id, so the profile after it is 2140 and not 2120.
    const Case cases[] = {
        {"RelativeAndAbsolute",
         "[Profile0]\r\nName=default\r\nIsRelative=1\r\nPath=Profiles/abcd.default\r\n\r\n"
         "[Profile1]\r\nName=work\r\nIsRelative=0\r\nPath=C:\\Users\\alice\\FF\\work\r\n",
         {{2120, "DEFAULT"}, {2140, "WORK"}}, ff + "\\Profiles\\abcd.default"},
        {"LinuxRelativeFolder", "[Profile0]\nName=default-esr\nIsRelative=1\nPath=k3v9.default-esr\n",
         {{2120, "DEFAULT-ESR"}}, ff + "\\k3v9.default-esr"},
        {"PathBeforeName", "[Profile0]\r\nPath=Profiles/a\r\nName=late\r\n[Profile1]\r\nPath=Profiles/b\r\n",
         {{2120, ""}, {2140, "LATE"}}, ff + "\\Profiles\\a"},
        {"LfOnlyAndNoLastLineEnd", "Name=one\nPath=Profiles/one\nName=two\nPath=Profiles/two",
         {{2120, "ONE"}, {2140, "TWO"}}, ff + "\\Profiles\\one"},
        {"ClimbingOutCountsButGivesNone", "Name=up\r\nPath=Profiles/../../x\r\nName=ok\r\nPath=Profiles/ok\r\n",
         {{2140, "OK"}}, ""},
        {"AbsoluteOutsideTheUsersProfile", "Name=evil\r\nPath=C:\\Windows\r\nName=other\r\nPath=C:\\Users\\bob\\p\r\n",
         {}, ""},
        {"KeysAreCaseSensitive", "name=x\r\npath=Profiles/x\r\n", {}, ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        FakeInstallation inst(dir.path() + "/c");
        inst.addProfile("alice", kSid);
        // Makes C:\Users\bob\p a path in a profile that exists but is not alice's, which must be
        // refused like C:\Windows.
        inst.addProfile("bob", "S-1-5-21-7-1002");
        inst.writeFile(kPF + "\\Mozilla Firefox\\firefox.exe");
        inst.addValue(RegRoot::LocalMachine, "SOFTWARE\\Classes\\FirefoxHTML\\shell\\open\\command", "", REG_SZ,
                      "\"" + kPF + "\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"");
        inst.writeFile(ff + "\\profiles.ini", c.ini);
        inst.makeFolder("C:\\Users\\alice\\FF\\work");
        // Only the first profile gets a file. Others, such as Profiles/two or Profiles/ok, have no
        // folder at all and are still expected as nodes, since profiles.ini alone decides what is
        // listed.
        if (!c.cookiesBase.isEmpty())
            inst.writeFile(c.cookiesBase + "\\cookies.sqlite");
        // A Qt message handler is a plain function pointer, so the lambda cannot capture; it can
        // reach this list only because it is static. Being static, the list outlives a case and
        // has to be cleared for each one.
        static QStringList warnings;
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                // Messages of other types are dropped while this handler is installed.
                if (type == QtWarningMsg)
                    warnings << text;
            });
        const TraceItemList items = scanBrowsers(inst);
        // Put back before the checks, because an ASSERT below can leave the test early and the
        // handler would otherwise stay installed.
        qInstallMessageHandler(previous);
        EXPECT_EQ(subgroupsOf(items, 2000), c.expected) << c.name;
        // A full path outside the person's profile is skipped, and the skip is logged.
        const bool outside = QByteArray(c.name) == "AbsoluteOutsideTheUsersProfile";
        // Two warnings in the one case, for C:\Windows and for bob's folder; in the other cases a
        // warning with this word is a failure.
        EXPECT_EQ(warnings.filter("outside").size(), outside ? 2 : 0) << c.name << " " << warnings.join("|").toStdString();
        if (!c.cookiesBase.isEmpty()) {
            // The cookie leaf is the profile's id plus 1, so 2121 for a first profile 2120.
            const TraceItem* cookies = nullptr;
            for (const TraceItem& t : items)
                if (t.id == c.expected.front().first + 1)
                    cookies = &t;
            ASSERT_TRUE(cookies && cookies->paths) << c.name;
            // Shows that the path from profiles.ini was resolved to the right folder, with its
            // forward slashes turned into backslashes: "Profiles/a" gives
            // "Profiles\a\cookies.sqlite" below the Firefox folder.
            EXPECT_EQ(cookies->paths->head()->filePath, c.cookiesBase + "\\cookies.sqlite") << c.name;
        }
    }
}

} // namespace
