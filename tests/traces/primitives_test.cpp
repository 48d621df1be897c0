// The list primitives every trace scanner builds its nodes with, on a fake installation whose
// drive C: is a real folder: detection, forced and tested paths, sub-groups, shared path lists.
#include "support/FakeInstallation.h"
#include "traces/TraceScanner.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::RegRoot;

namespace {

const uint32_t HKLM = uint32_t(RegRoot::LocalMachine);
const uint32_t HKU = uint32_t(RegRoot::Users);

// The order of the members matters: inst takes its folder from dir, and scanner is built on inst.
// They are destroyed in reverse, so the folder outlives both.
class Primitives : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    FakeInstallation inst{dir.path() + "/c"};
    CBrowserTraces scanner{inst};

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        inst.addProfile("alice", "S-1-5-21-1-1001");
        inst.writeFile("C:\\Program Files\\App\\app.exe");
        inst.addKey(RegRoot::LocalMachine, "SOFTWARE\\App");
        // The last argument puts the key into the 64-bit view only, which the detection test
        // relies on.
        inst.addKey(RegRoot::LocalMachine, "SOFTWARE\\Only64", true);
    }

    // Flattens a path list for comparison. An entry with a registry root gives its key and any
    // other its file; a null list gives an empty vector.
    std::vector<QString> files(const TracePaths& paths)
    {
        std::vector<QString> out;
        for (const TracePath* p = paths ? paths->head() : nullptr; p; p = p->next)
            out.push_back(p->rootKey ? p->keyPath : p->filePath);
        return out;
    }
};

TEST_F(Primitives, AddTracePathForcedAndTested)
{
    struct Case
    {
        const char* what;
        uint32_t root;
        QString file;
        QString key;
        int force;
        int added;
    } cases[] = {
        {"tested, key empty, file exists", 0, "C:\\Program Files\\App\\app.exe", "", 0, 0},
        {"tested, both given, file exists", HKLM, "C:\\Program Files\\App\\app.exe", "SOFTWARE\\App", 0, 1},
        {"tested, file missing", HKLM, "C:\\Program Files\\App\\none.exe", "SOFTWARE\\App", 0, 0},
        {"forced, file missing", 0, "C:\\Users\\alice\\missing.db", "", 1, 1},
        {"forced registry value", HKU, "", "S-1-5-21-1-1001\\Software\\X\\v", 1, 1},
        {"forced whole key", HKU, "", "S-1-5-21-1-1001\\Software\\X\\*", 1, 1},
        {"relative path", 0, "Users\\alice\\x", "", 1, 0},
        {"UNC path", 0, "\\\\server\\share\\x", "", 1, 0},
        {"device path", 0, "\\\\?\\C:\\Users\\alice\\x", "", 1, 0},
        {"climbs with ..", 0, "C:\\Users\\alice\\..\\..\\etc\\passwd", "", 1, 0},
        {"drive root contents", 0, "C:\\*", "", 1, 0},
        {"empty file path", 0, "", "", 1, 0},
        {"key with .. component", HKU, "", "S-1-5-21-1-1001\\..\\S-1-5-18\\x", 1, 0},
        {"unknown root", 0x12345678u, "", "Software\\X", 1, 0},
        {"260 characters", 0, "C:\\Users\\alice\\" + QString(260 - 15, 'a'), "", 1, 0},
        {"259 characters", 0, "C:\\Users\\alice\\" + QString(259 - 15, 'a'), "", 1, 1},
    };
    for (const Case& c : cases) {
        // Each row starts without a list, so its size afterwards is 0 or 1 and must equal the
        // return value.
        scanner.currentPaths.reset();
        EXPECT_EQ(scanner.AddTracePath(c.root, c.file, c.key, nullptr, c.force), c.added) << c.what;
        EXPECT_EQ(scanner.currentPaths ? scanner.currentPaths->size() : 0, c.added) << c.what;
    }
}

TEST_F(Primitives, PathsAppendInOrderAndSharedListsNeverChange)
{
    // A null list starts a new one; the later calls pass currentPaths to extend it.
    scanner.AddTracePath(0, "C:\\Users\\alice\\a", "", nullptr, 1);
    scanner.AddTracePath(0, "C:\\Users\\alice\\b", "", scanner.currentPaths, 1);
    scanner.AddFoundTraceItem("Leaf", scanner.currentPaths, 2100, 2101, 558, 1);
    // Continuing the list after a node took it must not change the node's paths.
    scanner.AddTracePath(0, "C:\\Users\\alice\\c", "", scanner.currentPaths, 1);
    // The third path appears in the scanner's list but not in the node's: adding to a list that a
    // node holds gives the scanner a different list.
    EXPECT_EQ(files(scanner.items[0].paths), (std::vector<QString>{"C:\\Users\\alice\\a", "C:\\Users\\alice\\b"}));
    EXPECT_EQ(files(scanner.currentPaths),
              (std::vector<QString>{"C:\\Users\\alice\\a", "C:\\Users\\alice\\b", "C:\\Users\\alice\\c"}));

    // A copy of the node shares the list; dropping the scanner's nodes leaves the copy's paths.
    TraceItemList catalogue;
    CopyTraceItems(scanner.items, catalogue, TraceUnchecked);
    // Equal pointers show that the copy shares the path list instead of duplicating it; the check
    // state belongs to the copied node.
    EXPECT_EQ(catalogue[0].paths.get(), scanner.items[0].paths.get());
    EXPECT_EQ(catalogue[0].checkState, TraceUnchecked);
    scanner.ClearTraceItems();
    EXPECT_EQ(files(catalogue[0].paths).size(), 2u);
}

// The last entry of the detection list decides. With app.exe followed by gone.exe the result is 0,
// and in the reverse order it is 1. An empty list gives 0, and a key that exists only in the
// 64-bit view is enough.
TEST_F(Primitives, RegisterApplicationDetection)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<QString, QString>> detection;   // key, file (tested with force 1)
        int found;
    } cases[] = {
        {"key and file", {{"SOFTWARE\\App", "C:\\Program Files\\App\\app.exe"}}, 1},
        {"key only in the 64-bit view", {{"SOFTWARE\\Only64", "C:\\Program Files\\App\\app.exe"}}, 1},
        {"no key", {{"SOFTWARE\\None", "C:\\Program Files\\App\\app.exe"}}, 0},
        {"first exists, last missing",
         {{"SOFTWARE\\App", "C:\\Program Files\\App\\app.exe"}, {"SOFTWARE\\App", "C:\\Program Files\\App\\gone.exe"}}, 0},
        {"first missing, last exists",
         {{"SOFTWARE\\App", "C:\\Program Files\\App\\gone.exe"}, {"SOFTWARE\\App", "C:\\Program Files\\App\\app.exe"}}, 1},
        {"empty list", {}, 0},
    };
    int id = 1000;
    for (const Case& c : cases) {
        scanner.ClearTraceItems();
        scanner.currentPaths.reset();
        // Force 1 lets the missing gone.exe into the list. A tested add would refuse it, leaving
        // app.exe as the last entry, and the "first exists, last missing" row would then be found.
        for (const auto& [key, file] : c.detection)
            scanner.AddTracePath(HKLM, file, key, scanner.currentPaths, 1);
        const TracePaths detection = scanner.currentPaths;
        EXPECT_EQ(scanner.RegisterApplication(HKLM, "App", detection, 5, id, 512, 1), c.found) << c.what;
        // An application that is not found adds no node at all. The check must stop the test on
        // failure because items[0] is read next.
        ASSERT_EQ(scanner.items.size(), size_t(c.found)) << c.what;
        if (c.found) {
            EXPECT_EQ(scanner.items[0].id, id);
            EXPECT_EQ(scanner.items[0].found, 1);
            EXPECT_FALSE(scanner.items[0].paths) << "a found application node carries no paths";
        }
        // The id also advances after a row that found nothing, so the third row uses 3000.
        id += 1000;
    }
}

// A sub-group is recorded twice, in subgroups and as a node in items. Only a to z are raised, so
// the "ä" stays as it is; a full Unicode conversion would turn it into "Ä".
TEST_F(Primitives, SubgroupNamesUpperCasedAsciiOnly)
{
    scanner.AddTraceSubgroup("default-release 2ä", "\\Profiles\\x", 2100, 2120, 0);
    ASSERT_EQ(scanner.subgroups.size(), 1u);
    EXPECT_EQ(scanner.subgroups[0].name, QString("DEFAULT-RELEASE 2ä"));
    ASSERT_EQ(scanner.items.size(), 1u);
    EXPECT_EQ(scanner.items[0].name, QString("DEFAULT-RELEASE 2ä"));
    // The icon is not among the arguments: AddTraceSubgroup() sets it itself.
    EXPECT_EQ(scanner.items[0].iconId, 557);
    EXPECT_EQ(scanner.items[0].id, 2120);
    EXPECT_EQ(scanner.items[0].parentId, 2100);
    // Clearing the sub-groups empties only that list; the node already added stays in items.
    scanner.ClearTraceSubgroups();
    EXPECT_TRUE(scanner.subgroups.empty());
    EXPECT_EQ(scanner.items.size(), 1u);
}

} // namespace
