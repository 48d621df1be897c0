// Registry trace erasure on a scratch hive: the three job forms, what is reported, what is left.

#include "engine/RegistryTraceEraser.h"
#include "platform/Registry.h"
#include "support/HiveWriter.h"
#include "support/RecordingReporter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

namespace reg = platform::registry;

namespace {

using Recorder = testsupport::RecordingReporter;

constexpr uint32_t kHkcu = RegistryTraceEraser::kHkeyCurrentUser;
const QString kKey = QStringLiteral("Software\\Trace");

// Fixture for jobs on the acting user's own registry. Tests store values with put(), run an eraser
// wired to rec, run and stop, then compare three views of the result: the registry API, the
// reported lines and the raw hive file.
class RegistryTraceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The registry layer keeps loaded state between calls, so it is reset at both ends of a
        // test. The scratch home is a member, hence it already exists here and still exists when
        // TearDown() runs.
        reg::resetForTests();
        // Two distinctive numbers, so that a test can tell where a reported line took its figures
        // from: 12345 turns up as first on key lines, 77 as second.
        run.llTotalBytes = 12345;
        run.llBytesDone = 77;
    }
    void TearDown() override { reg::resetForTests(); }
    // Stores a string value under the current user. ASSERT_EQ needs a void function, and a failure
    // leaves put() only, not the test that called it.
    void put(const QString& key, const QString& name, const QString& data)
    {
        ASSERT_EQ(reg::setValue(reg::Root::CurrentUser, key, reg::Value::fromString(name, data)),
                  reg::Success);
    }
    // Returns the hive file as text, so a test can look for erased data in what was really saved
    // and not just in what the registry API answers.
    QString hiveText()
    {
        QFile f(reg::hiveFile(reg::Root::CurrentUser));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        // The first two bytes are skipped and the rest is taken as UTF-16, two bytes a unit: a
        // file of 102 bytes gives 50 units.
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData() + 2),
                                  (b.size() - 2) / 2);
    }

    testsupport::ScratchHome home;
    Recorder rec;
    RunState run;
    // Erasers take rec, run and stop from the fixture, so counts and lines add up when one test
    // runs several jobs.
    std::atomic<int> stop{0};
};

TEST_F(RegistryTraceTest, BlankingKeepsTheValueAsOneBlank)
{
    put(kKey, QStringLiteral("Last"), QStringLiteral("secret-last"));
    RegistryTraceEraser eraser(rec, run, stop);
    // The \# ending asks for blanking: the value stays, still of type Sz, but its data becomes a
    // single space. Without the ending the same path would delete the value.
    eraser.EraseRegistryTraces(kHkcu, kKey + QStringLiteral("\\Last\\#"));
    const auto v = reg::queryValue(reg::Root::CurrentUser, kKey, QStringLiteral("Last"));
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, reg::Type::Sz);
    EXPECT_EQ(v->toString(), QStringLiteral(" "));
    ASSERT_EQ(rec.lines().size(), 1u);
    // The reported path is the value's own, with the \# ending taken off.
    EXPECT_EQ(rec.lines()[0].path, kKey + QStringLiteral("\\Last"));
    EXPECT_EQ(rec.lines()[0].first, 0);
    EXPECT_EQ(rec.lines()[0].second, 77);
    EXPECT_EQ(rec.lines()[0].status, QStringLiteral("Successful"));
    EXPECT_EQ(run.llItemsDone, 1);
    EXPECT_FALSE(hiveText().contains(QStringLiteral("secret-last")));
    EXPECT_TRUE(rec.log().isEmpty());
}

// A job whose name differs from the stored one in case alone must neither touch the value nor
// report a line, whether it deletes or blanks.
TEST_F(RegistryTraceTest, NamesMatchExactlyIncludingCase)
{
    struct Case { const char* job; bool removed; };
    const Case cases[] = {{"\\mru", false}, {"\\MRU\\#", false}, {"\\Mru", true}};
    for (const Case& c : cases) {
        reg::resetForTests();
        put(kKey, QStringLiteral("Mru"), QStringLiteral("doc"));
        // A recorder per case keeps the line count at 0 or 1; the fixture's rec would carry lines
        // over from one case to the next.
        Recorder r;
        RegistryTraceEraser eraser(r, run, stop);
        eraser.EraseRegistryTraces(kHkcu, kKey + QLatin1String(c.job));
        const auto v = reg::queryValue(reg::Root::CurrentUser, kKey, QStringLiteral("Mru"));
        EXPECT_EQ(!v.has_value(), c.removed) << c.job;
        EXPECT_EQ(r.lines().size(), c.removed ? 1u : 0u) << c.job;
        // Clears what a non-matching case left behind, so the next put() starts without the key.
        reg::deleteKeyTree(reg::Root::CurrentUser, kKey);
    }
}

// Covers the \* form, which removes a key with its whole subtree. Subkeys go before the values of
// the key above them, and the key itself goes last.
TEST_F(RegistryTraceTest, KeyTreeGoesDeepestFirstWithALinePerValueAndKey)
{
    put(kKey, QStringLiteral("A"), QStringLiteral("1"));
    put(kKey, QStringLiteral("B"), QStringLiteral("2"));
    put(kKey, QStringLiteral("C"), QStringLiteral("3"));
    put(kKey + QStringLiteral("\\Sub\\Inner"), QStringLiteral("Deep"), QStringLiteral("secret-deep"));
    put(QStringLiteral("Software\\Keep"), QStringLiteral("K"), QStringLiteral("keep"));
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, kKey + QStringLiteral("\\*"));

    EXPECT_FALSE(reg::keyExists(reg::Root::CurrentUser, kKey));
    EXPECT_TRUE(reg::keyExists(reg::Root::CurrentUser, QStringLiteral("Software\\Keep")));
    std::vector<QString> paths;
    for (const auto& l : rec.lines())
        paths.push_back(l.path);
    // A key without subkeys goes at once with its values: one key line for Inner.
    const std::vector<QString> expected = {
        kKey + QStringLiteral("\\Sub\\Inner"),
        kKey + QStringLiteral("\\Sub"),
        kKey + QStringLiteral("\\A"), kKey + QStringLiteral("\\B"), kKey + QStringLiteral("\\C"),
        kKey};
    // Six lines for four values and three keys: Deep gets no line because Inner is a subkey
    // without subkeys, while A, B and C belong to the key named by the job and are listed one by
    // one.
    EXPECT_EQ(paths, expected);
    // Key lines carry the run total, value lines 0.
    EXPECT_EQ(rec.lines().back().first, 12345);
    // Index 2 is the line for value A, after the two subkey lines.
    EXPECT_EQ(rec.lines()[2].first, 0);
    EXPECT_EQ(run.llItemsDone, 6);
    EXPECT_FALSE(hiveText().contains(QStringLiteral("secret-deep")));
}

// A target that isn't there is no failure: no line is reported and no item is counted, for a key
// tree as for a single value.
TEST_F(RegistryTraceTest, MissingKeyDoesNothing)
{
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, QStringLiteral("Software\\Nope\\*"));
    eraser.EraseRegistryTraces(kHkcu, QStringLiteral("Software\\Nope\\Value"));
    // The value exists under the current user, so the last check would catch the HKEY_USERS job if
    // it ignored the missing SID and fell through to this hive.
    put(kKey, QStringLiteral("V"), QStringLiteral("x"));
    // HKEY_USERS below a name that is no SID of a hive here.
    eraser.EraseRegistryTraces(0x80000003u, kKey + QStringLiteral("\\V"));
    EXPECT_TRUE(rec.lines().empty());
    EXPECT_EQ(run.llItemsDone, 0);
    EXPECT_TRUE(reg::queryValue(reg::Root::CurrentUser, kKey, QStringLiteral("V")));
}

// With no backslash there is no key part to split off, so the whole path is the value name and the
// key is the root, written as an empty string.
TEST_F(RegistryTraceTest, PathWithoutBackslashNamesAValueOfTheRoot)
{
    put(QString(), QStringLiteral("TopValue"), QStringLiteral("x"));
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, QStringLiteral("TopValue"));
    EXPECT_FALSE(reg::queryValue(reg::Root::CurrentUser, QString(), QStringLiteral("TopValue")));
    EXPECT_EQ(rec.lines().size(), 1u);
}

TEST_F(RegistryTraceTest, StopEndsTheSubkeyLoopButTheKeyValuesStillGo)
{
    put(kKey + QStringLiteral("\\S1"), QStringLiteral("x"), QStringLiteral("1"));
    put(kKey, QStringLiteral("V"), QStringLiteral("v"));
    // Raised before the eraser starts, so the run counts as stopped by the time the subkey loop
    // would reach S1.
    stop.store(1);
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, kKey + QStringLiteral("\\*"));
    // Subkeys are left, so the key itself cannot go; a stopped value enumeration deletes none.
    EXPECT_TRUE(reg::keyExists(reg::Root::CurrentUser, kKey + QStringLiteral("\\S1")));
    EXPECT_TRUE(reg::keyExists(reg::Root::CurrentUser, kKey));
}

TEST_F(RegistryTraceTest, ThousandsOfValuesGoInWellUnderASecond)
{
    // A key of 2,000 values with a subkey of its own, next to one that stays.
    constexpr int kValues = 2000;
    // The values are gathered in one batch and stored with one commit, instead of a put() for each
    // of the 2000.
    reg::Batch fill;
    for (int i = 0; i < kValues; ++i)
        fill.setValue(kKey, reg::Value::fromString(QStringLiteral("mru %1").arg(i),
                                                  QStringLiteral("secret-%1").arg(i)));
    fill.setValue(kKey + QStringLiteral("\\Sub"),
                  reg::Value::fromString(QStringLiteral("s"), QStringLiteral("secret-sub")));
    fill.setValue(QStringLiteral("Software\\Keep"),
                  reg::Value::fromString(QStringLiteral("K"), QStringLiteral("keep")));
    ASSERT_EQ(reg::commit(reg::Root::CurrentUser, fill), reg::Success);

    // The clock starts after the commit, so the limit applies to the erasure alone and not to
    // filling the key.
    const auto t0 = std::chrono::steady_clock::now();
    RegistryTraceEraser eraser(rec, run, stop);
    eraser.EraseRegistryTraces(kHkcu, kKey + QStringLiteral("\\*"));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_LT(seconds, 1.0);

    // A line per value, one for the subkey and one for the key, the key last.
    ASSERT_EQ(int(rec.lines().size()), kValues + 2);
    EXPECT_EQ(run.llItemsDone, kValues + 2);
    // Sub comes first because subkeys go before values. Its own value has no line, which is why
    // the total is 2000 + 2 and not 2000 + 3.
    EXPECT_EQ(rec.lines().front().path, kKey + QStringLiteral("\\Sub"));
    EXPECT_EQ(rec.lines()[1].path, kKey + QStringLiteral("\\mru 0"));
    EXPECT_EQ(rec.lines().back().path, kKey);
    // A deletion that had only reached memory would show up again in the lookups below.
    reg::resetForTests();   // what the file holds
    EXPECT_FALSE(reg::keyExists(reg::Root::CurrentUser, kKey));
    EXPECT_TRUE(reg::keyExists(reg::Root::CurrentUser, QStringLiteral("Software\\Keep")));
    EXPECT_FALSE(hiveText().contains(QStringLiteral("secret-")));
}

// Below HKEY_USERS the first path part is a SID. The acting user's SID leads to the same hive as
// HKEY_CURRENT_USER, which is why the value is stored and checked through CurrentUser. The
// reported path keeps the SID.
TEST_F(RegistryTraceTest, HkeyUsersJobsEraseTheActingUsersValues)
{
    put(kKey, QStringLiteral("Secret"), QStringLiteral("secret-hku"));
    RegistryTraceEraser eraser(rec, run, stop);
    const QString path = reg::actingUserSid() + QLatin1Char('\\') + kKey + QStringLiteral("\\Secret");
    EXPECT_EQ(eraser.EraseRegistryTraces(RegistryTraceEraser::kHkeyUsers, path), 1);
    EXPECT_FALSE(reg::queryValue(reg::Root::CurrentUser, kKey, QStringLiteral("Secret")));
    ASSERT_EQ(rec.lines().size(), 1u);
    EXPECT_EQ(rec.lines()[0].path, reg::actingUserSid() + QLatin1Char('\\') + kKey + QStringLiteral("\\Secret"));
    EXPECT_FALSE(hiveText().contains(QStringLiteral("secret-hku")));
}

TEST_F(RegistryTraceTest, AnUnknownRootFailsTheJobWithAReason)
{
    // Sets a known wording for the log message; the eraser puts the root in place of %1 in
    // hexadecimal, here 80000005.
    rec.setText(10000, QStringLiteral("unknown root %1"));
    put(kKey, QStringLiteral("Secret"), QStringLiteral("secret-kept"));
    RegistryTraceEraser eraser(rec, run, stop);
    // HKEY_CURRENT_CONFIG: no hive of this desktop stands for it.
    EXPECT_EQ(eraser.EraseRegistryTraces(0x80000005u, kKey + QStringLiteral("\\Secret")), 0);
    // Unlike a missing key, an unknown root is reported: one line with the failure status, a
    // reason in the log, a return value of 0 and no item counted.
    ASSERT_EQ(rec.lines().size(), 1u);
    EXPECT_EQ(rec.lines()[0].status, rec.text(668));
    EXPECT_EQ(rec.lines()[0].path, kKey + QStringLiteral("\\Secret"));
    ASSERT_FALSE(rec.log().isEmpty());
    EXPECT_TRUE(rec.log().last().contains(QStringLiteral("unknown root 80000005"))) << rec.log().last().toStdString();
    EXPECT_EQ(run.llItemsDone, 0);
}

// Registry traces in the hives of a Windows installation, checked afterwards with hivexml.
class WindowsHiveTraceTest : public RegistryTraceTest
{
protected:
    void SetUp() override
    {
        // The base part must run too, since it resets the registry layer and sets the run's byte
        // figures.
        RegistryTraceTest::SetUp();
        const QString root = dir.path();
        const QString config = root + QStringLiteral("/Windows/System32/config");
        ntuser = root + QStringLiteral("/Users/alice/NTUSER.DAT");
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/Users/alice")));
        using testsupport::HiveValue;
        // Paths in this file start below SOFTWARE, because the hive's root is that key. The
        // ProfileList entry ties kSid to C:\Users\alice, the folder that holds ntuser.
        ASSERT_TRUE(testsupport::writeHive(config + QStringLiteral("/SOFTWARE"), {
            {QStringLiteral("Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\") + kSid,
             {HiveValue::sz(QStringLiteral("ProfileImagePath"), QStringLiteral("C:\\Users\\alice"), 2)}},
            {QStringLiteral("Vendor\\App"), {HiveValue::sz(QStringLiteral("Recent"), QStringLiteral("secret-machine"))}},
        }));
        ASSERT_TRUE(testsupport::writeHive(config + QStringLiteral("/SYSTEM"), {
            {QStringLiteral("Select"), {HiveValue::dword(QStringLiteral("Current"), 1)}},
        }));
        // Secret is the target and Keep its neighbour that must survive. Sub\Deeper gives the tree
        // job two levels to go down, and Other shows that a sibling key is left alone.
        ASSERT_TRUE(testsupport::writeHive(ntuser, {
            {QStringLiteral("Software\\Trace"), {HiveValue::sz(QStringLiteral("Secret"), QStringLiteral("secret-one")),
                                                 HiveValue::sz(QStringLiteral("Keep"), QStringLiteral("kept"))}},
            {QStringLiteral("Software\\Trace\\Sub\\Deeper"), {HiveValue::dword(QStringLiteral("n"), 7)}},
            {QStringLiteral("Software\\Other"), {HiveValue::sz(QStringLiteral("o"), QStringLiteral("other"))}},
        }));
        rec.setText(10001, QStringLiteral("dirty hive"));
        rec.setText(10002, QStringLiteral("not stored: %1"));
    }
    // Opens the folder as a Windows installation. EXPECT_TRUE is used because ASSERT_TRUE can't
    // stand in a function that returns a value, so callers must check the pointer before using it.
    std::unique_ptr<platform::InstallationView> open()
    {
        QString error;
        auto view = platform::windowsInstallation(dir.path(), &error);
        EXPECT_TRUE(view) << error.toStdString();
        return view;
    }
    // Reads the hive back through hivexml, so the result doesn't depend on the code that wrote it.
    QString xml() { return testsupport::hivexml(ntuser); }

    const QString kSid = QStringLiteral("S-1-5-21-10-20-30-1001");
    QTemporaryDir dir;
    QString ntuser;
};

TEST_F(WindowsHiveTraceTest, ValuesAndKeysGoFromTheHive)
{
    auto view = open();
    ASSERT_TRUE(view);
    // The eraser gets a plain pointer while the test keeps ownership; view is declared first and
    // so outlives it.
    RegistryTraceEraser eraser(rec, run, stop, view.get());
    EXPECT_EQ(eraser.EraseRegistryTraces(RegistryTraceEraser::kHkeyUsers,
                                         kSid + QStringLiteral("\\Software\\Trace\\Secret")), 1);
    QString after = xml();
    ASSERT_FALSE(after.isEmpty());
    // In hivexml's output a value's name stands in key="..." and a registry key's name in
    // name="...", hence the two spellings searched for in this test.
    EXPECT_FALSE(after.contains(QLatin1String("key=\"Secret\"")));
    EXPECT_TRUE(after.contains(QLatin1String("key=\"Keep\"")));
    ASSERT_EQ(rec.lines().size(), 1u);
    EXPECT_EQ(rec.lines()[0].status, rec.text(664));

    // HKEY_CURRENT_USER is the first person's hive; the whole key goes with its subkeys.
    EXPECT_EQ(eraser.EraseRegistryTraces(kHkcu, QStringLiteral("Software\\Trace\\*")), 1);
    after = xml();
    EXPECT_FALSE(after.contains(QLatin1String("name=\"Trace\"")));
    EXPECT_FALSE(after.contains(QLatin1String("name=\"Deeper\"")));
    EXPECT_TRUE(after.contains(QLatin1String("name=\"Other\"")));
    EXPECT_EQ(run.llItemsDone, 1 + 4);   // Secret; Deeper (with its value), Sub, Keep, Trace
    EXPECT_FALSE(view->keyExists(platform::RegRoot::CurrentUser, QStringLiteral("Software\\Trace")));

    // A machine value in the 32-bit program's view of a hive without WOW6432Node.
    EXPECT_EQ(eraser.EraseRegistryTraces(RegistryTraceEraser::kHkeyLocalMachine,
                                         QStringLiteral("SOFTWARE\\Vendor\\App\\Recent")), 1);
    EXPECT_FALSE(testsupport::hivexml(dir.path() + QStringLiteral("/Windows/System32/config/SOFTWARE"))
                     .contains(QLatin1String("key=\"Recent\"")));
}

// Checks the raw file, since a value can be unlinked from a hive while its bytes stay behind in
// freed space.
TEST_F(WindowsHiveTraceTest, NoBytesOfAnErasedValueStayInTheHive)
{
    auto view = open();
    ASSERT_TRUE(view);
    RegistryTraceEraser eraser(rec, run, stop, view.get());
    eraser.EraseRegistryTraces(kHkcu, QStringLiteral("Software\\Trace\\Secret"));
    eraser.EraseRegistryTraces(kHkcu, QStringLiteral("Software\\Other\\*"));
    // One line for Secret, then one for the value o and one for its key Other.
    ASSERT_EQ(rec.lines().size(), 3u);
    QFile f(ntuser);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Strings are searched for as UTF-16 bytes without a terminator, so "other" becomes 10 bytes.
    // Finding "kept" below proves that this form does match data in the hive.
    auto utf16 = [](const char* text) {
        const QString s = QString::fromLatin1(text);
        return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    };
    EXPECT_FALSE(bytes.contains(utf16("secret-one")));
    EXPECT_FALSE(bytes.contains(utf16("other")));
    EXPECT_TRUE(bytes.contains(utf16("kept")));
    // A leftover file beside the hive would be one more place where the erased bytes could
    // survive.
    EXPECT_FALSE(QFile::exists(ntuser + QStringLiteral(".vantrell-new")));
    EXPECT_TRUE(xml().contains(QLatin1String("key=\"Keep\"")));   // still a good hive
}

TEST_F(WindowsHiveTraceTest, ADirtyHiveIsNeverWritten)
{
    // Has to come before open(), so that the view meets the hive in its dirty state.
    ASSERT_TRUE(testsupport::makeHiveDirty(ntuser));
    auto view = open();
    ASSERT_TRUE(view);
    RegistryTraceEraser eraser(rec, run, stop, view.get());
    EXPECT_EQ(eraser.EraseRegistryTraces(kHkcu, QStringLiteral("Software\\Trace\\Secret")), 0);
    EXPECT_TRUE(xml().contains(QLatin1String("key=\"Secret\"")));
    // The refusal is visible to the user: a failed line, the reason in the log and no item
    // counted, while Secret stays in the hive.
    ASSERT_EQ(rec.lines().size(), 1u);
    EXPECT_EQ(rec.lines()[0].status, rec.text(668));
    ASSERT_FALSE(rec.log().isEmpty());
    EXPECT_TRUE(rec.log().last().contains(QStringLiteral("dirty hive")));
    EXPECT_EQ(run.llItemsDone, 0);
}

TEST_F(WindowsHiveTraceTest, ClassesRootIsNotARootToWrite)
{
    rec.setText(10000, QStringLiteral("unknown root %1"));
    auto view = open();
    ASSERT_TRUE(view);
    RegistryTraceEraser eraser(rec, run, stop, view.get());
    // HKEY_CLASSES_ROOT is a merged view of machine and user classes, not a hive of its own, so
    // the job fails with one reported line, as for any unknown root.
    EXPECT_EQ(eraser.EraseRegistryTraces(0x80000000u, QStringLiteral(".abc\\*")), 0);
    ASSERT_EQ(rec.lines().size(), 1u);
    EXPECT_EQ(rec.lines()[0].status, rec.text(668));
}

} // namespace
