// The saved trace selection: the 10-byte records byte for byte, the first-run defaults, the
// loader's edge cases (empty file, duplicate pairs, partial record, new nodes) and a file that is
// not the user's own.
#include "support/TestSupport.h"
#include "traces/TraceSettingFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Checks how the saved trace selection is encoded, given defaults and loaded, using small
// hand-made node lists instead of a real catalogue. Nodes from this helper go with a file path to
// the loader, which fills a second list whose states are compared with the expected ones. A
// missing file is created with the defaults, an existing one is only read, and a refused one
// leaves the result empty. Each test works in its own temporary folder.
TraceItem node(int parent, int id, const char* name = "n")
{
    TraceItem t;
    t.parentId = parent;
    t.id = id;
    t.name = QString::fromUtf8(name);
    t.checkState = TraceUnchecked;
    return t;
}

// A small catalogue that touches every default rule.
TraceItemList catalogue()
{
    // The order matters: DefaultStatesFollowTheRules pairs these nodes with its expected states by
    // position.
    return {node(0, 5), node(5, 1000), node(1000, 1100), node(1100, 1101, "Cookies"), node(5, 8000),
            node(8000, 8100), node(0, 4), node(4, 50), node(50, 101000), node(4, 20),
            node(20, 301000), node(20, 317000), node(317000, 317100), node(317100, 317101),
            node(317100, 317102), node(0, 3), node(3, 601000), node(3, 616000)};
}

// Writes the bytes as they are, so a test can make files that the encoder would not produce. The
// file is closed on return, before the loader reads it.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(TraceSetting, RecordsAreTenBytesLittleEndian)
{
    // A record is parent id, node id and state in 4, 4 and 2 bytes, lowest byte first. So
    // 0x01020304 becomes 04 03 02 01, -2 becomes fe ff ff ff, and 601000, which is 0x00092BA8,
    // becomes a8 2b 09 00.
    const QByteArray bytes = tracesetting::encode({{0x01020304, -2, 3}, {5, 601000, 2}});
    EXPECT_EQ(bytes.toHex(), QByteArray("04030201" "feffffff" "0300" "05000000" "a82b0900" "0200"));
    EXPECT_EQ(tracesetting::decode(bytes),
              (std::vector<TraceSettingRecord>{{0x01020304, -2, 3}, {5, 601000, 2}}));
    // A trailing partial record and a file shorter than a record give nothing of them.
    EXPECT_EQ(tracesetting::decode(bytes + QByteArray("\x07\0\0\0\x08", 5)).size(), 2u);
    EXPECT_TRUE(tracesetting::decode(QByteArray(9, '\x01')).empty());
}

TEST(TraceSetting, DefaultStatesFollowTheRules)
{
    const TraceItemList list = catalogue();
    // One state for each node of catalogue(), in its order. At index 12, node 317100 is partly
    // checked (3), and its two leaves after it have 1 and 2.
    const int expected[] = {3, 2, 2, 2, 1, 1, 3, 1, 1, 3, 1, 3, 3, 1, 2, 3, 1, 2};
    // Stops the test before the loop could read past the end of expected.
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(DefaultTraceState(list[i]), expected[i]) << "node " << list[i].id;
}

TEST(TraceSetting, FirstRunWritesTheDefaultsPrivatelyAndLoadsThem)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Setting");
    const TraceItemList list = catalogue();
    TraceItemList settings;
    // No file exists yet, and that counts as Ok, not as an error.
    EXPECT_EQ(LoadTraceSettings(path, list, settings), tracesetting::ReadStatus::Ok);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes.size(), qsizetype(list.size()) * 10);
    EXPECT_EQ(tracesetting::decode(bytes), DefaultTraceSettings(list));
    // The mask keeps the read, write and execute bits of all four Qt groups. Owner and User both
    // appear because the file belongs to whoever runs the test; nothing may be set for group or
    // others.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777u,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    ASSERT_EQ(settings.size(), list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(settings[i].id, list[i].id);
        EXPECT_EQ(settings[i].checkState, DefaultTraceState(list[i]));
    }
}

TEST(TraceSetting, LoaderCases)
{
    // These cases differ from a first run: the file exists, so a node without a record gets 3 and
    // not its default state.
    const TraceItemList list = {node(0, 3), node(3, 601000), node(3, 602000)};
    struct Case
    {
        const char* what;
        QByteArray file;
        // Expected states in the order of list, not of the records. In the duplicate case the
        // records give 601000 first 2 and then 1, and node 3 comes after them, yet the result is
        // {1, 2, 1}.
        std::vector<int> states;
    } cases[] = {
        {"empty file: every node partly checked", QByteArray(), {3, 3, 3}},
        {"first record of a pair wins",
         tracesetting::encode({{3, 601000, 2}, {3, 601000, 1}, {0, 3, 1}, {3, 602000, 1}}), {1, 2, 1}},
        {"partial trailing record ignored",
         tracesetting::encode({{0, 3, 2}}) + QByteArray("\x03\0\0\0\x40\x2b\x09\0\x01", 9), {2, 3, 3}},
        {"a node added later has no record", tracesetting::encode({{0, 3, 1}, {3, 601000, 1}}), {1, 1, 3}},
        {"records of unknown nodes are ignored", tracesetting::encode({{7, 9, 2}, {3, 602000, 2}}), {3, 3, 2}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so no file is carried over from the one before.
        QTemporaryDir dir;
        const QString path = dir.filePath("Setting");
        writeBytes(path, c.file);
        TraceItemList settings;
        EXPECT_EQ(LoadTraceSettings(path, list, settings), tracesetting::ReadStatus::Ok) << c.what;
        std::vector<int> states;
        for (const TraceItem& t : settings)
            states.push_back(t.checkState);
        // Comparing whole vectors also catches a node too many or too few.
        EXPECT_EQ(states, c.states) << c.what;
        // An existing file is read, never rewritten.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.file) << c.what;
    }
}

TEST(TraceSetting, AFileThatIsNotTheUsersOwnIsRefused)
{
    QTemporaryDir dir;
    const TraceItemList list = {node(0, 3), node(3, 616000)};
    // The records are well formed and match the list, so a refusal can only be due to the file
    // itself.
    const QByteArray everything = tracesetting::encode({{0, 3, 2}, {3, 616000, 2}});

    // A link to a selection is not followed.
    writeBytes(dir.filePath("elsewhere"), everything);
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), dir.filePath("Setting")));
    TraceItemList settings;
    EXPECT_EQ(LoadTraceSettings(dir.filePath("Setting"), list, settings), tracesetting::ReadStatus::Refused);
    EXPECT_TRUE(settings.empty());

    // Only the second half is skipped; the link check above has already run.
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "another user's file needs root to make";
    const QString foreign = dir.filePath("Foreign");
    writeBytes(foreign, everything);
    // Root can still read the file after this, so the refusal must come from the owner check and
    // not from a failed open.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    QString reason;
    EXPECT_EQ(LoadTraceSettings(foreign, list, settings, &reason), tracesetting::ReadStatus::Refused);
    EXPECT_TRUE(settings.empty());
    EXPECT_EQ(reason, "owned by another user");
}

} // namespace
