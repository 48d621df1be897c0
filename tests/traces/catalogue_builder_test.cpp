// The catalogue builder on a fake Windows installation: profile discovery from ProfileList, the
// eight categories in their order with their names, the 25 system traces with the generation, the
// drive types, the recycle bin's owner and the finders; and the same categories on this desktop.
#include "support/FakeInstallation.h"
#include "traces/CSystemTraces.h"
#include "traces/TraceCatalogueBuilder.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::RegRoot;

// Kept outside the anonymous namespace because Q_INIT_RESOURCE declares an external function and
// works only at global scope. The fixture calls it before each of its tests.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// Each subkey is named by a SID and holds that account's folder in ProfileImagePath.
const QString kProfileList = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
// The registry type for strings with %variables% that the reader has to expand; plain strings are
// added as type 1 below.
const uint32_t REG_EXPAND_SZ = 2;

// Flattens the linked path list in its order, so tests can compare it with a literal. An item
// without a list gives an empty vector, the same as an item with an empty list.
std::vector<QString> pathsOf(const TraceItem& item)
{
    std::vector<QString> out;
    // A non-zero rootKey marks a registry path. The "HKU\" prefix is fixed text and does not show
    // which root the path has.
    for (const TracePath* p = item.paths ? item.paths->head() : nullptr; p; p = p->next)
        out.push_back(p->rootKey ? "HKU\\" + p->keyPath : p->filePath);
    return out;
}

// Returns a pointer into the list, valid only while that list lives unchanged, or null when the id
// is absent. Several tests dereference it directly, after asserting the number of items.
const TraceItem* find(const TraceItemList& list, int id)
{
    for (const TraceItem& t : list)
        if (t.id == id)
            return &t;
    return nullptr;
}

class Builder : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Must come after dir, since members are initialised in order and this one uses dir.path().
    std::shared_ptr<FakeInstallation> inst = std::make_shared<FakeInstallation>(dir.path() + "/c");

    void SetUp() override
    {
        initResources();
        // A fatal failure in SetUp keeps the test body from running on a missing folder.
        ASSERT_TRUE(dir.isValid());
    }

    // Writes the registry entry only. The folder is made separately, which lets a test list a
    // profile whose folder no longer exists.
    void listProfile(const QString& sid, const QString& imagePath)
    {
        inst->addValue(RegRoot::LocalMachine, kProfileList + "\\" + sid, "ProfileImagePath", REG_EXPAND_SZ, imagePath);
    }

    // Scans the installation as it stands at the call, so files, folders and keys must be in place
    // before it.
    std::unique_ptr<TraceCatalogue> build(int language = 0)
    {
        TraceCatalogueOptions options;
        options.language = language;
        options.linuxDesktop = false;
        auto catalogue = std::make_unique<TraceCatalogue>(inst, options);
        catalogue->BuildTraceCatalogue();
        return catalogue;
    }
};

TEST_F(Builder, ProfileDiscovery)
{
    listProfile("S-1-5-18", "%systemroot%\\system32\\config\\systemprofile");
    // The system account gets a real folder, so its absence from the results cannot be put down to
    // a missing one.
    inst->makeFolder("C:\\Windows\\system32\\config\\systemprofile");
    const char* users[] = {"u1", "gone", "u2", "u3", "u4", "u5", "u6"};
    // Counts the deleted profile too: u1 gets SID ending 1000, gone 1001, u2 1002 and so on to u6
    // with 1006. That is why the second profile found is expected to end in 1002.
    int n = 0;
    for (const char* u : users) {
        const QString sid = QStringLiteral("S-1-5-21-7-%1").arg(1000 + n++);
        if (QString(u) != "gone")
            inst->makeFolder(QStringLiteral("C:\\Users\\%1").arg(u));
        // The third one is named through the system drive's variable.
        listProfile(sid, QString(u) == "u3" ? QStringLiteral("%SystemDrive%\\Users\\u3")
                                            : QStringLiteral("C:\\Users\\%1").arg(u));
    }
    std::vector<UserProfileInfo> profiles, all;
    DiscoverUserProfiles(*inst, profiles, all);
    // Seven people are listed, six have a folder, and the first five of those make up profiles;
    // all keeps the sixth.
    ASSERT_EQ(all.size(), 6u);
    ASSERT_EQ(profiles.size(), 5u);
    const char* expected[] = {"u1", "u2", "u3", "u4", "u5", "u6"};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].userName, expected[i]);
        EXPECT_EQ(all[i].profileFolder, QStringLiteral("C:\\Users\\%1").arg(expected[i]));
        EXPECT_EQ(all[i].roamingAppDataFolder, all[i].profileFolder + "\\AppData\\Roaming");
        EXPECT_EQ(all[i].localAppDataFolder, all[i].profileFolder + "\\AppData\\Local");
    }
    EXPECT_EQ(profiles[1].sid, "S-1-5-21-7-1002") << "the deleted profile takes no place";

    // The sixth person gets no user node.
    inst->addKey(RegRoot::LocalMachine, "SOFTWARE\\Classes\\FirefoxHTML\\shell\\open\\command");
    // User nodes need a detected program to hang from: in catalogue_data_test.cpp the missing
    // Chrome gets none. Detection here uses the quoted path in the open command and the executable
    // written below.
    inst->addValue(RegRoot::LocalMachine, "SOFTWARE\\Classes\\FirefoxHTML\\shell\\open\\command", "", 1,
                   "\"C:\\Program Files\\Mozilla Firefox\\firefox.exe\" -osint -url \"%1\"");
    inst->writeFile("C:\\Program Files\\Mozilla Firefox\\firefox.exe");
    const auto catalogue = build();
    int userNodes = 0;
    for (const TraceItem& t : catalogue->lists.TraceCatalogueList)
        userNodes += t.parentId == 2000 ? 1 : 0;
    EXPECT_EQ(userNodes, 5);
    EXPECT_EQ(catalogue->lists.AllUserProfiles.size(), 6u);
}

TEST_F(Builder, CategoriesInOrderWithTheirNames)
{
    inst->makeFolder("C:\\Users\\alice");
    listProfile("S-1-5-21-7-1001", "C:\\Users\\alice");
    for (int language : {0, 1, 3}) {
        const auto catalogue = build(language);
        const TraceItemList& list = catalogue->lists.TraceCatalogueList;
        std::vector<int> categories;
        for (const TraceItem& t : list)
            if (t.id < 1000)
                categories.push_back(t.id);
        // The order is the one of display, not of the numbers.
        EXPECT_EQ(categories, (std::vector<int>{5, 4, 50, 10, 20, 30, 40, 3}));
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(list.front().id, 5);
        // Node 4 right after the last browser node, the system traces last.
        size_t four = 0;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].id == 4)
                four = i;
        ASSERT_GT(four, 0u);
        // The node before 4 is either the browser category itself, when no browser node follows
        // it, or a node in the browser range from 1000 to 8999.
        EXPECT_TRUE(list[four - 1].id == 5 || (list[four - 1].id >= 1000 && list[four - 1].id < 9000));
        // The last system trace closes the whole list, so nothing may be appended after that
        // category.
        EXPECT_EQ(list.back().id, 626000);
        for (const TraceItem& t : list)
            EXPECT_EQ(t.checkState, TraceUnchecked);

        const char* expected[][3] = {{"Internet Activity", "Internet-Aktivität", "インターネット活動"},
                                     {"Other Applications", "Andere Anwendungen", "その他のアプリケーション"},
                                     {"System Traces", "Systemspuren", "システムトレース"}};
        const int ids[] = {5, 40, 3};
        // Maps the language index to the table's column: 0 is English, 1 German and 3 Japanese, so
        // 3 becomes column 2.
        const int column = language == 0 ? 0 : language == 1 ? 1 : 2;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(find(list, ids[i])->name, QString::fromUtf8(expected[i][column])) << language;
    }
}

TEST_F(Builder, TwentyFiveSystemTracesWithTheirNames)
{
    const auto catalogue = build();
    std::vector<int> ids;
    for (const TraceItem& t : catalogue->lists.TraceCatalogueList)
        if (t.parentId == traceids::kSystemTraces) {
            ids.push_back(t.id);
            // System traces count as found and shown even though this installation has no profiles
            // or files set up.
            EXPECT_EQ(t.found, 1);
            EXPECT_EQ(t.shown, 1);
        }
    std::vector<int> expected;
    // From 601000 to 626000 in steps of 1000 there are 26 ids; leaving out 608000, which has no
    // item, gives the 25.
    for (int id = 601000; id <= 626000; id += 1000)
        if (id != 608000)
            expected.push_back(id);
    EXPECT_EQ(ids, expected);
    // The trailing space is part of the name here and in the next two checks, while the Dutch name
    // at the end has none.
    EXPECT_EQ(find(catalogue->lists.TraceCatalogueList, 625000)->name, "System History ");
    EXPECT_EQ(find(catalogue->lists.TraceCatalogueList, 626000)->name, "Task View History ");
    EXPECT_EQ(CSystemTraces::ItemName(601000, 1), "Papierkorb ");
    EXPECT_EQ(CSystemTraces::ItemName(617000, 6), "Windows gebeurtenissenlogboek");
}

TEST(SystemTraces, GenerationFromTheBuildNumber)
{
    // Pairs sit on both sides of each limit: builds below 2196 give 0, 2196 to 5999 give 41001,
    // and 6000 upwards give 41002.
    const std::pair<int, int> cases[] = {{1381, 0},     {2195, 0},     {2196, 41001}, {2600, 41001},
                                         {5999, 41001}, {6000, 41002}, {19045, 41002}};
    for (const auto& [buildNumber, generation] : cases)
        EXPECT_EQ(CSystemTraces::GenerationOf(buildNumber), generation) << buildNumber;
}

TEST_F(Builder, GenerationsAndDriveTypes)
{
    inst->makeFolder("C:\\Users\\alice");
    listProfile("S-1-5-21-7-1001", "C:\\Users\\alice");
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/d"));
    inst->extraDrives[QLatin1Char('D')] = dir.path() + "/d";
    // The types are those of the Windows GetDriveType call: 3 fixed, 2 removable, 4 network. The
    // expected recycle bin paths name only the fixed drives C: and D:.
    inst->driveList = {{"C:\\", 3}, {"D:\\", 3}, {"E:\\", 2}, {"F:\\", 4}};
    const std::vector<UserProfileInfo> profiles = {
        {"C:\\Users\\alice", "S-1-5-21-7-1001", "alice", "C:\\Users\\alice\\AppData\\Roaming",
         "C:\\Users\\alice\\AppData\\Local", 0, 0}};

    struct Case
    {
        int build;
        std::vector<QString> recycle;
        std::vector<QString> cryptnet;
        // Whether items 603000, 605000 and 613000 have paths; of the builds tried, only 19045
        // gives them some.
        bool feeds;
    } cases[] = {
        {19045, {"C:\\$Recycle.Bin\\*", "D:\\$Recycle.Bin\\*"},
         {"C:\\Users\\alice\\AppData\\LocalLow\\Microsoft\\CryptnetUrlCache\\*"}, true},
        {2600, {"C:\\RECYCLER\\*", "D:\\RECYCLER\\*"},
         {"C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\CryptnetUrlCache\\*"}, false},
        {2195, {}, {}, false},
    };
    for (const Case& c : cases) {
        // Set before the scanner is constructed, so that each round sees its own generation: 19045
        // gives 41002, 2600 gives 41001 and 2195 gives 0.
        inst->build = c.build;
        CSystemTraces scanner(*inst, profiles, 0, false);
        scanner.ScanTraces(3);
        // The number of items stays at 25 even for build 2195, where the generation leaves some
        // without paths. Asserting it first guards the dereferenced find() results below.
        ASSERT_EQ(scanner.items.size(), 25u);
        EXPECT_EQ(pathsOf(*find(scanner.items, 601000)), c.recycle) << c.build;
        EXPECT_EQ(pathsOf(*find(scanner.items, 604000)), c.cryptnet) << c.build;
        EXPECT_EQ(!pathsOf(*find(scanner.items, 603000)).empty(), c.feeds) << c.build;
        EXPECT_EQ(!pathsOf(*find(scanner.items, 605000)).empty(), c.feeds) << c.build;
        EXPECT_EQ(!pathsOf(*find(scanner.items, 613000)).empty(), c.feeds) << c.build;
        // Registry items do not depend on the generation.
        EXPECT_EQ(pathsOf(*find(scanner.items, 606000)),
                  (std::vector<QString>{"HKU\\S-1-5-21-7-1001\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Map Network Drive MRU\\*"}));
    }
}

TEST_F(Builder, RecycleBinOwnerAndUserAssistAndRecentDocuments)
{
    inst->addProfile("alice", "S-1-5-21-7-1001");
    inst->addProfile("bob", "S-1-5-21-7-1002");
    // Needed besides addProfile: the owner is looked up through ProfileList, as the carol case at
    // the end shows.
    listProfile("S-1-5-21-7-1001", "C:\\Users\\alice");
    listProfile("S-1-5-21-7-1002", "C:\\Users\\bob");
    const QString assist = "S-1-5-21-7-1001\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\UserAssist";
    // Only alice has UserAssist subkeys, so bob adds no path to item 607000; each subkey found
    // contributes its own Count key.
    inst->addKey(RegRoot::Users, assist + "\\A");
    inst->addKey(RegRoot::Users, assist + "\\B");
    std::vector<UserProfileInfo> profiles, all;
    DiscoverUserProfiles(*inst, profiles, all);
    ASSERT_EQ(profiles.size(), 2u);
    CSystemTraces scanner(*inst, profiles, 0, false);
    scanner.ScanTraces(3);
    EXPECT_EQ(scanner.recycleBinSid, "S-1-5-21-7-1001");
    EXPECT_EQ(pathsOf(*find(scanner.items, 607000)),
              (std::vector<QString>{"HKU\\" + assist + "\\A\\Count\\*", "HKU\\" + assist + "\\B\\Count\\*"}));
    const std::vector<QString> recent = pathsOf(*find(scanner.items, 620000));
    // Two profiles with a folder and a registry path each, grouped by profile and not by kind.
    ASSERT_EQ(recent.size(), 4u);
    EXPECT_EQ(recent[0], "C:\\Users\\alice\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\*");
    EXPECT_TRUE(recent[1].startsWith("HKU\\S-1-5-21-7-1001\\"));
    EXPECT_EQ(recent[2], "C:\\Users\\bob\\AppData\\Roaming\\Microsoft\\Windows\\Recent\\*");
    EXPECT_TRUE(recent[3].startsWith("HKU\\S-1-5-21-7-1002\\"));

    // No ProfileList entry names the acting user's folder: no owner.
    FakeInstallation other(dir.path() + "/c2");
    // Carol exists as a profile but has no ProfileList entry, and the only entry present names
    // another folder.
    other.addProfile("carol", "S-1-5-21-7-1003");
    other.addValue(RegRoot::LocalMachine, kProfileList + "\\S-1-5-21-7-1009", "ProfileImagePath", REG_EXPAND_SZ,
                   "C:\\Users\\someone");
    // The empty profile list removes the per-profile paths, while the items themselves and the
    // machine-wide paths remain.
    CSystemTraces none(other, {}, 0, false);
    none.ScanTraces(3);
    EXPECT_TRUE(none.recycleBinSid.isEmpty());
    EXPECT_EQ(none.items.size(), 25u);
    EXPECT_TRUE(pathsOf(*find(none.items, 606000)).empty()) << "no profiles: no per-profile paths";
    EXPECT_FALSE(pathsOf(*find(none.items, 616000)).empty()) << "machine items keep theirs";
}

TEST_F(Builder, Finders)
{
    inst->writeFile("C:\\Windows\\setupapi.dev.log");
    inst->writeFile("C:\\Windows\\SETUP.LOG");
    // Must not match: its extension is .old. The next file has no extension at all, and the one
    // after it is reachable only through a recursive search.
    inst->writeFile("C:\\Windows\\trace.log.old");
    inst->writeFile("C:\\Windows\\log");
    inst->writeFile("C:\\Windows\\sub\\deep.log");
    inst->writeFile("C:\\Windows\\cdp\\ActivitiesCache.db-wal");
    inst->writeFile("C:\\Windows\\cdp\\ActivitiesCache.DB");
    inst->writeFile("C:\\Windows\\cdp\\x\\a.db");
    CSystemTraces scanner(*inst, {}, 0, false);
    scanner.FindFilesByExtension("C:\\Windows", false, ".log");
    QStringList flat = scanner.foundPaths;
    // The order of a folder listing is not relied on. The sort is case-sensitive, which puts
    // SETUP.LOG before setupapi.dev.log.
    flat.sort();
    EXPECT_EQ(flat, (QStringList{"C:\\Windows\\SETUP.LOG", "C:\\Windows\\setupapi.dev.log"}));
    // The finders append to foundPaths, so without clearing it the earlier hits would be counted
    // again.
    scanner.foundPaths.clear();
    scanner.FindFilesByExtension("C:\\Windows", true, ".log");
    EXPECT_TRUE(scanner.foundPaths.contains("C:\\Windows\\sub\\deep.log"));
    // The two files of the flat search plus deep.log.
    EXPECT_EQ(scanner.foundPaths.size(), 3);
    scanner.foundPaths.clear();
    // Matches extensions that begin with the given text, so .db-wal counts as well as .db. Unlike
    // the search for .log, it respects case: ActivitiesCache.DB is left out.
    scanner.FindFilesByExtensionPrefix("C:\\Windows\\cdp", true, ".db");
    QStringList db = scanner.foundPaths;
    db.sort();
    EXPECT_EQ(db, (QStringList{"C:\\Windows\\cdp\\ActivitiesCache.db-wal", "C:\\Windows\\cdp\\x\\a.db"}));
}

} // namespace
