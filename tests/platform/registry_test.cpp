/*
 * Checks a registry that is stored as regedit-style UTF-16LE text in one hive file for the current
 * user and one for the machine. The tests change it through single calls or a batch, then call
 * resetForTests() so that the next read has to load the file again. Others write a hive by hand,
 * cut it short, delete its last-good copy or block its folder before such a read, and then look at
 * the values, the status and the recovery report. The load happens on the first access after a
 * reset, so takeRecovery() is asked only after a lookup. Further tests run threads, a second
 * process and timed loads against the same storage.
 */
#include "platform/Registry.h"
#include "support/Sanitizers.h"
#include "support/Skips.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QCoreApplication>
#include <QProcess>
#include <QtEndian>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace platform::registry;

using testsupport::writeFile;

namespace {

// Runs each test on its own scratch home with no registry state left in memory. The home member is
// built before SetUp and destroyed after TearDown, so both resets happen while the scratch folders
// are in place.
class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { resetForTests(); }
    void TearDown() override { resetForTests(); }

    // The hive file as text (UTF-16LE after the BOM).
    QString hiveText(Root root = Root::CurrentUser)
    {
        // A hive that can't be opened gives an empty string, so a comparison with expected text
        // fails instead of stopping the test.
        QFile f(hiveFile(root));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QByteArray b = f.readAll();
        QString s;
        // Starts at 2 to step over the byte-order mark. The test on i + 1 drops a lone last byte:
        // with 7 bytes, the pairs at 2 and 4 are read and byte 6 is left out.
        for (qsizetype i = 2; i + 1 < b.size(); i += 2)
            s.append(QChar(qFromLittleEndian<quint16>(b.constData() + i)));
        return s;
    }

    // Writes the byte-order mark and then each UTF-16 code unit, low byte first. QFile creates no
    // folders, so callers make a key through the API beforehand. The assertion inside returns only
    // from this helper; the calling test goes on.
    void writeHive(const QString& text, Root root = Root::CurrentUser)
    {
        QByteArray b("\xff\xfe", 2);
        for (QChar c : text) {
            char two[2];
            qToLittleEndian<quint16>(c.unicode(), two);
            b.append(two, 2);
        }
        QFile f(hiveFile(root));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }

    testsupport::ScratchHome home;
};

// Three levels deep, so a save of this key also has to write heading lines for its two parents.
const QString kKey = QStringLiteral("Software\\Morvane\\Vantrell File Erasure");

} // namespace

// Other tests put a plain file where the Morvane folder belongs to make writes fail, so they
// depend on these exact paths.
TEST_F(RegistryTest, HiveFilesFollowConfigHome)
{
    EXPECT_EQ(hiveFile(Root::CurrentUser), home.configHome() + "/Morvane/user.reg");
    EXPECT_EQ(hiveFile(Root::LocalMachine), home.configHome() + "/Morvane/machine.reg");
}

// Stores one value for each awkward case, drops the memory copy and compares name, type and raw
// bytes with what the file gives back. Comparing bytes rather than converted text is what tells a
// string with a terminator from one without.
TEST_F(RegistryTest, EveryValueTypeSurvivesSaveAndLoad)
{
    QByteArray binary;
    // The bytes step by 7 modulo 256, for example i = 37 gives 259, stored as 3. As 7 and 256
    // share no factor, the first 256 entries already cover every byte value, and 300 entries are
    // long enough to wrap in the file.
    for (int i = 0; i < 300; ++i)
        binary.append(char(i * 7));
    const QString longText = QString(400, QChar(u'é'));
    // The names must differ even when case is ignored, because a second value of the same name
    // would replace the first and upset the count and the index-by-index comparison below. The
    // last two entries hold data that doesn't fit their type, which must still come back
    // unchanged.
    const Value cases[] = {
        Value::fromString("Plain", "hello world", Type::Sz, true),
        Value::fromString("No terminator", "abc", Type::Sz, false),
        Value::fromString("Escapes", "C:\\Program Files\\\"x\" = y", Type::Sz, true),
        Value::fromString("Empty", "", Type::Sz, true),
        Value::fromString("Empty no terminator", "", Type::Sz, false),
        Value::fromString("Line break", "a\r\nb\tc", Type::Sz, true),
        Value::fromString("Long", longText, Type::Sz, true),
        Value::fromString("Expand", "%TEMP%\\x", Type::ExpandSz, true),
        Value::fromString("Non-ASCII ÄÖÜ 日本語", "データ ß", Type::Sz, true),
        Value::fromDword("Dword", 0x0000000a),
        Value::fromDword("Dword max", 0xffffffffu),
        Value::fromQword("Qword", 0x0123456789abcdefull),
        Value::fromBinary("Binary", binary),
        Value::fromBinary("Binary empty", QByteArray()),
        Value::fromMultiString("Multi", {"one", "two words", "drei ü"}),
        Value::fromMultiString("Multi empty", {}),
        Value::fromString("name with \\ back\\slash \"quote\" and = sign", "v", Type::Sz, true),
        Value::fromString("", "the default value", Type::Sz, true),
        Value{"None type", Type::None, QByteArray("\x01\x02", 2)},
        Value{"Odd dword", Type::Dword, QByteArray("\x01\x02\x03", 3)},
    };
    for (const Value& v : cases)
        ASSERT_EQ(setValue(Root::CurrentUser, kKey, v), Success) << v.name.toStdString();

    resetForTests(); // forget the memory copy: everything below comes from the file
    const QList<Value> back = values(Root::CurrentUser, kKey);
    // Stops here on a wrong count, since the loop below indexes both lists with the same i and
    // relies on values coming back in the order they were set.
    ASSERT_EQ(back.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < back.size(); ++i) {
        SCOPED_TRACE(cases[i].name.toStdString());
        EXPECT_EQ(back[i].name, cases[i].name);
        EXPECT_EQ(back[i].type, cases[i].type);
        EXPECT_EQ(back[i].data, cases[i].data);
    }
    // The typed views are read from the reloaded data too. %TEMP% stays as written: toString()
    // does not expand it.
    EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "Multi")->toStringList(),
              (QStringList{"one", "two words", "drei ü"}));
    EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "Qword")->toQword(), 0x0123456789abcdefull);
    EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "Dword")->toDword(), 10u);
    EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "Expand")->toString(), "%TEMP%\\x");
}

// Compares the whole file with a literal, so that any change in headings, escaping, number format,
// blank lines or order shows up.
TEST_F(RegistryTest, FileIsRegeditExportFormat)
{
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromString("Log Folder", "C:\\Logs\\\"a\"", Type::Sz, true)), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromDword("Algorithm", 10)), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromQword("Q", 1)), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromString("", "def", Type::Sz, true)), Success);

    QFile f(hiveFile(Root::CurrentUser));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    ASSERT_TRUE(raw.startsWith("\xff\xfe"));
    EXPECT_EQ(raw.size() % 2, 0);

    const QString text = hiveText();
    // Each parent key gets its own heading, even without values. Values follow in the order they
    // were set, which puts the default value, written as @, last. Backslashes and quotes are
    // escaped once for the file and again for C++. The QWORD 1 is stored low byte first, hence 01
    // followed by seven 00.
    const QString expected =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Morvane]\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Morvane\\Vantrell File Erasure]\r\n"
        "\"Log Folder\"=\"C:\\\\Logs\\\\\\\"a\\\"\"\r\n"
        "\"Algorithm\"=dword:0000000a\r\n"
        "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
        "@=\"def\"\r\n"
        "\r\n";
    EXPECT_EQ(text, expected);
    // Qt's permission flags are hexadecimal digits, not octal: 0x0070 covers the group and 0x0007
    // the others.
    EXPECT_EQ(QFileInfo(hiveFile(Root::CurrentUser)).permissions() & 0x0077, 0) << "no group/other access";
}

// Follows one 100-byte value over its continued lines, checking width, indent and the trailing
// comma and backslash, and counting the bytes so that none is lost or doubled at a line change.
TEST_F(RegistryTest, LongHexDataIsWrappedLikeRegedit)
{
    ASSERT_EQ(setValue(Root::CurrentUser, "K", Value::fromBinary("Blob", QByteArray(100, '\x11'))), Success);
    const QStringList lines = hiveText().split("\r\n");
    qsizetype first = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith("\"Blob\"=hex:"))
            first = i;
    ASSERT_GE(first, 0);
    int bytes = 0;
    qsizetype i = first;
    // Runs until a line does not end in a backslash, so i stops on the value's last line.
    for (;; ++i) {
        const QString& l = lines[i];
        EXPECT_LE(l.size(), 80) << l.toStdString();
        if (i > first) {
            EXPECT_TRUE(l.startsWith("  ")) << l.toStdString();
        }
        // Commas separate the bytes, so each match of "11" is exactly one byte of the blob.
        bytes += l.count("11");
        if (!l.endsWith("\\"))
            break;
        EXPECT_TRUE(l.endsWith(",\\"));
    }
    // Since i is the index of the last line, more than first + 2 means at least four lines.
    EXPECT_GT(i, first + 2) << "100 bytes need several lines";
    EXPECT_EQ(bytes, 100);
    // The prefix takes 11 characters and 22 bytes take 66, which makes 78 with the backslash. A
    // 23rd byte would bring the line to 81, over the limit of 80.
    EXPECT_EQ(lines[first], "\"Blob\"=hex:" + QString("11,").repeated(22) + "\\");
}

// Feeds the reader things the writer's expected text above does not contain: a comment line,
// spaces around the equals sign, a deeper continuation indent, a section of another root and a key
// deletion.
TEST_F(RegistryTest, ReadsHandWrittenRegeditFile)
{
    ASSERT_EQ(createKey(Root::CurrentUser, "X"), Success); // creates the folder
    // The value M decodes to the units a, 0, b, 0, 0, which is the list of "a" and "b" with its
    // closing null. The last two lines create a key and delete it again, so they must be applied
    // in file order.
    writeHive("Windows Registry Editor Version 5.00\r\n\r\n"
              "; a comment\r\n"
              "[HKEY_CURRENT_USER\\Software\\A b]\r\n"
              "\"S\"=\"x\\\\y\"\r\n"
              "\"D\" = dword:00000100\r\n"
              "\"M\"=hex(7):61,00,00,00,62,00,\\\r\n"
              "   00,00,00,00\r\n"
              "@=\"dflt\"\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\Other]\r\n"
              "\"Ignored\"=dword:00000001\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Gone]\r\n"
              "[-HKEY_CURRENT_USER\\Software\\Gone]\r\n");
    resetForTests();
    // Key and value are asked for in a different case than the file uses.
    EXPECT_EQ(queryValue(Root::CurrentUser, "software\\a B", "s")->toString(), "x\\y");
    EXPECT_EQ(queryValue(Root::CurrentUser, "Software\\A b", "D")->toDword(), 256u);
    EXPECT_EQ(queryValue(Root::CurrentUser, "Software\\A b", "M")->toStringList(), (QStringList{"a", "b"}));
    EXPECT_EQ(queryValue(Root::CurrentUser, "Software\\A b", "")->toString(), "dflt");
    EXPECT_FALSE(keyExists(Root::CurrentUser, "Other"));
    EXPECT_FALSE(keyExists(Root::CurrentUser, "Software\\Gone"));
    EXPECT_EQ(subkeyNames(Root::CurrentUser, "Software"), (QStringList{"A b"}));
}

// With neither a readable hive nor a copy, the registry starts empty, moves the damaged file aside
// and reports the loss.
TEST_F(RegistryTest, UnreadableFileWithoutGoodCopyIsKeptAsideAndItsSettingsAreLost)
{
    ASSERT_EQ(createKey(Root::CurrentUser, "X"), Success);
    // With the copy still there, the hive would be restored from it and the outcome would not be
    // Lost.
    ASSERT_TRUE(QFile::remove(lastGoodFile(Root::CurrentUser)));
    {
        QFile f(hiveFile(Root::CurrentUser));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is not a registry file");
    }
    resetForTests();
    // This lookup is what loads the damaged file and produces the recovery taken next.
    EXPECT_FALSE(keyExists(Root::CurrentUser, "X"));
    const std::optional<Recovery> recovery = takeRecovery(Root::CurrentUser);
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->outcome, Recovery::Lost);
    EXPECT_EQ(recovery->keptAs, hiveFile(Root::CurrentUser) + ".unreadable");
    EXPECT_FALSE(takeRecovery(Root::CurrentUser)) << "a recovery is reported once";
    // A save after the loss writes a new hive file; the file set aside must keep its bytes.
    ASSERT_EQ(setValue(Root::CurrentUser, "Y", Value::fromDword("v", 1)), Success);
    QFile aside(hiveFile(Root::CurrentUser) + ".unreadable");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray("this is not a registry file"));
}

// The first spelling of a key or value is the one that stays. The second write, in other case,
// finds the same entry and changes only its data from 1 to 2.
TEST_F(RegistryTest, NamesAreCaseInsensitiveAndKeepTheirCase)
{
    ASSERT_EQ(setValue(Root::CurrentUser, "Software\\MixedCase", Value::fromDword("ValueName", 1)), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, "SOFTWARE\\mixedcase", Value::fromDword("VALUENAME", 2)), Success);
    EXPECT_TRUE(keyExists(Root::CurrentUser, "software\\MIXEDCASE"));
    EXPECT_EQ(subkeyNames(Root::CurrentUser, ""), (QStringList{"Software"}));
    EXPECT_EQ(subkeyNames(Root::CurrentUser, "software"), (QStringList{"MixedCase"}));
    const QList<Value> v = values(Root::CurrentUser, "Software\\MixedCase");
    ASSERT_EQ(v.size(), 1);
    EXPECT_EQ(v[0].name, "ValueName");
    EXPECT_EQ(v[0].toDword(), 2u);
}

TEST_F(RegistryTest, EnumerationKeepsCreationOrderAcrossReload)
{
    const QStringList names{"zeta", "Alpha", "mike", "Bravo", "a b\\c"};
    for (const QString& n : names) {
        // A backslash separates keys, so "a b\\c" makes "a b" with child "c".
        ASSERT_EQ(createKey(Root::CurrentUser, "Order\\" + n), Success);
        // In a value name the backslash is an ordinary character, so "a b\\c" stays one name here,
        // while the key path above splits on it. That is why the two expected lists below differ
        // in their last entry.
        ASSERT_EQ(setValue(Root::CurrentUser, "Order", Value::fromDword(n, 1)), Success);
    }
    resetForTests();
    EXPECT_EQ(subkeyNames(Root::CurrentUser, "Order"), (QStringList{"zeta", "Alpha", "mike", "Bravo", "a b"}));
    QStringList valueNames;
    for (const Value& v : values(Root::CurrentUser, "Order"))
        valueNames.append(v.name);
    EXPECT_EQ(valueNames, names);
}

// Covers the status codes of deletion: a second attempt or a missing key gives FileNotFound, and
// the empty path, which is the root itself, gives AccessDenied.
TEST_F(RegistryTest, DeleteKeyTreeAndValues)
{
    ASSERT_EQ(setValue(Root::CurrentUser, "T\\A\\B", Value::fromDword("x", 1)), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, "T\\A", Value::fromDword("y", 1)), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, "T", Value::fromDword("z", 1)), Success);
    EXPECT_EQ(deleteValue(Root::CurrentUser, "T", "Z"), Success);
    EXPECT_EQ(deleteValue(Root::CurrentUser, "T", "z"), FileNotFound);
    EXPECT_EQ(deleteValue(Root::CurrentUser, "Missing", "z"), FileNotFound);
    // Removes A together with its child B, again found in a different case.
    EXPECT_EQ(deleteKeyTree(Root::CurrentUser, "t\\a"), Success);
    EXPECT_EQ(deleteKeyTree(Root::CurrentUser, "T\\A"), FileNotFound);
    EXPECT_EQ(deleteKeyTree(Root::CurrentUser, ""), AccessDenied);
    resetForTests();
    EXPECT_TRUE(keyExists(Root::CurrentUser, "T"));
    EXPECT_FALSE(keyExists(Root::CurrentUser, "T\\A"));
    EXPECT_FALSE(keyExists(Root::CurrentUser, "T\\A\\B"));
    // Key T remains although its last value was deleted.
    EXPECT_TRUE(values(Root::CurrentUser, "T").isEmpty());
    EXPECT_FALSE(hiveText().contains("[HKEY_CURRENT_USER\\T\\A]"));
}

// The same path under the other root must not be found, and the machine's file uses its own root
// name in the headings.
TEST_F(RegistryTest, HivesAreSeparate)
{
    ASSERT_EQ(setValue(Root::LocalMachine, "SOFTWARE\\M", Value::fromDword("m", 1)), Success);
    EXPECT_FALSE(keyExists(Root::CurrentUser, "SOFTWARE\\M"));
    resetForTests();
    EXPECT_TRUE(keyExists(Root::LocalMachine, "SOFTWARE\\M"));
    EXPECT_TRUE(hiveText(Root::LocalMachine).contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\M]"));
}

// Reading something absent gives an empty optional or an empty list. A missing key and a missing
// value in an existing key look the same to queryValue().
TEST_F(RegistryTest, MissingKeysAndValues)
{
    EXPECT_FALSE(keyExists(Root::CurrentUser, "Nope"));
    EXPECT_FALSE(queryValue(Root::CurrentUser, "Nope", "x").has_value());
    ASSERT_EQ(createKey(Root::CurrentUser, "Yes"), Success);
    EXPECT_FALSE(queryValue(Root::CurrentUser, "Yes", "x").has_value());
    EXPECT_TRUE(subkeyNames(Root::CurrentUser, "Nope").isEmpty());
    EXPECT_TRUE(values(Root::CurrentUser, "Nope").isEmpty());
}

// No resetForTests() is called here: the memory copy is filled by the first query, and the library
// has to notice the replaced file by itself.
TEST_F(RegistryTest, ChangesOfAnotherWriterAreSeen)
{
    ASSERT_EQ(setValue(Root::CurrentUser, "K", Value::fromDword("v", 1)), Success);
    ASSERT_EQ(queryValue(Root::CurrentUser, "K", "v")->toDword(), 1u);
    // Another process replaces the file (as it does, through a rename).
    QString text = hiveText();
    // The new text is as long as the old one, so the file size alone would not reveal the change.
    text.replace("dword:00000001", "dword:00000002");
    // QSaveFile writes a temporary file and renames it over the hive on commit. writeHive() would
    // overwrite the file in place, which is not the case wanted here.
    QSaveFile f(hiveFile(Root::CurrentUser));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray b("\xff\xfe", 2);
    for (QChar c : text) {
        char two[2];
        qToLittleEndian<quint16>(c.unicode(), two);
        b.append(two, 2);
    }
    f.write(b);
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(queryValue(Root::CurrentUser, "K", "v")->toDword(), 2u);
}

TEST_F(RegistryTest, UnwritableHiveReportsIoError)
{
    // A plain file where the hive folder should be: no write can succeed, also for root.
    QFile blocker(home.configHome() + "/Morvane");
    // This works only while the folder does not exist yet, so no registry write may come before it
    // in this test.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(setValue(Root::CurrentUser, "K", Value::fromDword("v", 1)), IoError);
    EXPECT_EQ(createKey(Root::CurrentUser, "K2"), IoError);
}

// Four threads write to separate keys of one hive. Each save covers the whole hive, so a thread
// saving from an outdated state would wipe out another's values and leave a count below 25.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                setValue(Root::CurrentUser, QString("Threads\\T%1").arg(t),
                         Value::fromDword(QString("v%1").arg(i), uint32_t(i)));
        });
    for (auto& th : threads)
        th.join();
    // Done after the joins, so that no thread is still using the state being dropped, and the
    // counts come from the file.
    resetForTests();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(values(Root::CurrentUser, QString("Threads\\T%1").arg(t)).size(), 25);
}

// Needs no fixture, as it works on Value objects alone and touches no hive. Strings are held as
// UTF-16LE bytes: "abc" is 6 bytes, or 8 with its terminator.
TEST(RegistryValue, ConversionViews)
{
    EXPECT_EQ(Value::fromString("n", "abc", Type::Sz, true).data.size(), 8);
    EXPECT_EQ(Value::fromString("n", "abc", Type::Sz, false).data.size(), 6);
    // The explicit length keeps the nulls inside the literal. The text ends at the first null
    // unit, so the c behind it is not part of the result.
    Value v{"n", Type::Sz, QByteArray("a\0b\0\0\0c\0", 8)};
    EXPECT_EQ(v.toString(), "ab");
    EXPECT_EQ(Value::fromMultiString("m", {}).toStringList(), QStringList());
    // Each string has its own null and the list has one more: x, 0, y, 0, 0 are five units, or 10
    // bytes.
    EXPECT_EQ(Value::fromMultiString("m", {"x", "y"}).data, QByteArray("x\0\0\0y\0\0\0\0\0", 10));
    // Three bytes are too few for a DWORD, which reads as 0.
    EXPECT_EQ((Value{"d", Type::Dword, QByteArray(3, '\1')}).toDword(), 0u);
    EXPECT_EQ(Value::fromDword("d", 0x01020304).data, QByteArray("\x04\x03\x02\x01", 4));
}

// Makes a save fail after a good one, then checks that neither the refused 2 nor the earlier 1 is
// served from memory while the file is out of reach.
TEST_F(RegistryTest, FailedWriteLeavesNothingBehindInMemory)
{
    ASSERT_EQ(setValue(Root::CurrentUser, "K", Value::fromDword("v", 1)), Success);
    // Replace the folder by a file: the next write must fail and must not be seen.
    const QString dir = QFileInfo(hiveFile(Root::CurrentUser)).absolutePath();
    const QString moved = dir + ".moved";
    ASSERT_TRUE(QFile::rename(dir, moved));
    {
        QFile blocker(dir);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(setValue(Root::CurrentUser, "K", Value::fromDword("v", 2)), IoError);
    EXPECT_FALSE(queryValue(Root::CurrentUser, "K", "v").has_value()) << "no hive file is readable now";
    // QFile::rename() does not replace an existing target, so the blocking file has to go before
    // the folder can move back.
    QFile::remove(dir);
    ASSERT_TRUE(QFile::rename(moved, dir));
    EXPECT_EQ(queryValue(Root::CurrentUser, "K", "v")->toDword(), 1u) << "the stored value, not the failed one";
}

// A line break in a key path is refused for both creating a key and setting a value, and no part
// of the path is left behind. In a value name it is allowed and must survive a reload.
TEST_F(RegistryTest, KeyNamesWithLineBreaksAreRefusedValueNamesAreKept)
{
    EXPECT_EQ(createKey(Root::CurrentUser, "A\nB"), InvalidParameter);
    EXPECT_EQ(setValue(Root::CurrentUser, "A\rB", Value::fromDword("x", 1)), InvalidParameter);
    EXPECT_FALSE(keyExists(Root::CurrentUser, "A"));
    ASSERT_EQ(setValue(Root::CurrentUser, "K", Value::fromDword("two\r\nlines", 5)), Success);
    // Stands after the broken name in the file, so it also shows that reading continues correctly
    // past it.
    ASSERT_EQ(setValue(Root::CurrentUser, "K", Value::fromDword("after", 6)), Success);
    resetForTests();
    EXPECT_EQ(queryValue(Root::CurrentUser, "K", "two\r\nlines")->toDword(), 5u);
    EXPECT_EQ(queryValue(Root::CurrentUser, "K", "after")->toDword(), 6u);
}

// Parent and child each add 40 values to one key, so 80 must remain. If either saved without
// taking in the other's changes, some would be missing.
TEST_F(RegistryTest, TwoProcessesChangingOneHiveKeepBothChanges)
{
    // Another process (here: a child running the helper below) adds values while this one does.
    ASSERT_EQ(createKey(Root::CurrentUser, "Shared"), Success);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The marker lets the helper test run in the child. The rest of the environment is passed on
    // unchanged.
    env.insert("VANTRELL_REGISTRY_CHILD", "1");
    child.setProcessEnvironment(env);
    // Starts this same test program again with a filter that selects only the helper.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=RegistryChild.AddValues"});
    ASSERT_TRUE(child.waitForStarted(10000));
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(setValue(Root::CurrentUser, "Shared", Value::fromDword(QString("parent%1").arg(i), 1)), Success);
    ASSERT_TRUE(child.waitForFinished(60000));
    // A failed assertion in the child gives a non-zero exit code. A skipped helper exits with 0,
    // but then the count below would be 40.
    ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    resetForTests();
    EXPECT_EQ(values(Root::CurrentUser, "Shared").size(), 80);
}

// Uses no fixture, because a scratch home of its own would keep the child away from the parent's
// hive. In an ordinary run the marker variable is absent and the test skips itself.
TEST(RegistryChild, AddValues)
{
    if (qEnvironmentVariableIsEmpty("VANTRELL_REGISTRY_CHILD"))
        VANTRELL_SKIP_CHILD_ENTRY("helper of TwoProcessesChangingOneHiveKeepBothChanges, runs in its child process");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(setValue(Root::CurrentUser, "Shared", Value::fromDword(QString("child%1").arg(i), 1)), Success);
}

namespace {

// A file that can't be opened gives a marker text instead of no bytes, so it is not mistaken for
// the empty file that one of the cuts below produces.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A hive like the program's own: settings in one key, a blob long enough to wrap, a second key.
void fillSettings()
{
    // The cuts below search the saved text for pieces of these settings: the DWORDs 5 and 2, the
    // continued line of the 90-byte blob and the heading of the second key. Change a value here
    // and the cut that looks for it must change as well.
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromDword("Vantrell File Algorithm", 5)), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromDword("Vantrell File Verification", 2)), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromBinary("DataBase Password", QByteArray(90, '\x5a'))), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromString("Log file path", "/var/log/vt", Type::Sz, false)), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, "Software\\Morvane\\Vantrell File", Value::fromDword("Language", 3)), Success);
}

// Its first lookup after a reset loads the hive and does any recovery, which is why callers run it
// before takeRecovery().
void expectSettings()
{
    EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "Vantrell File Algorithm")->toDword(), 5u);
    EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "Vantrell File Verification")->toDword(), 2u);
    EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "DataBase Password")->data, QByteArray(90, '\x5a'));
    EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "Log file path")->toString(), "/var/log/vt");
    EXPECT_EQ(queryValue(Root::CurrentUser, "Software\\Morvane\\Vantrell File", "Language")->toDword(), 3u);
}

// Byte offsets at which a saved hive is cut, by what they leave.
struct Cut
{
    const char* what;
    // Gets the complete saved hive and returns how many of its bytes to keep.
    std::function<qsizetype(const QByteArray&)> at;
};

// Byte offset in a saved hive (UTF-16LE after its byte-order mark) of the text's first character
// (or of the first character after it), -1 when the text is not there.
qsizetype offsetOf(const QByteArray& hive, const QString& text, bool after = false)
{
    QString decoded;
    for (qsizetype i = 2; i + 1 < hive.size(); i += 2)
        decoded.append(QChar(qFromLittleEndian<quint16>(hive.constData() + i)));
    const qsizetype i = decoded.indexOf(text);
    // Two bytes for the mark plus two for each code unit: a three-letter text found at index 10
    // begins at byte 22, and the position after it is 28.
    return i < 0 ? -1 : 2 + 2 * (i + (after ? text.size() : 0));
}

// Some cuts break the encoding or a line, others leave text that still reads well but lacks
// settings. Adding 16 bytes to the DWORD's start keeps 8 characters, "dword:00", so six digits are
// gone. A saved hive has an even size, so taking off 5 bytes leaves an odd one. Taking off 4
// removes just the final line end.
const Cut kCuts[] = {
    {"empty file", [](const QByteArray&) { return qsizetype(0); }},
    {"byte-order mark only", [](const QByteArray&) { return qsizetype(2); }},
    {"odd byte count", [](const QByteArray& h) { return h.size() - 5; }},
    {"in the middle of a DWORD", [](const QByteArray& h) { return offsetOf(h, "dword:00000002") + 16; }},
    {"after a whole value line", [](const QByteArray& h) { return offsetOf(h, "dword:00000005\r\n", true); }},
    {"after a continued hex line", [](const QByteArray& h) { return offsetOf(h, ",\\\r\n", true); }},
    {"between two keys", [](const QByteArray& h) { return offsetOf(h, "[HKEY_CURRENT_USER\\Software\\Morvane\\Vantrell File]"); }},
    {"before the last line end", [](const QByteArray& h) { return h.size() - 4; }},
};

} // namespace

// After single saves and after setValues() alike, the copy must match the hive byte for byte and
// be just as closed to group and others.
TEST_F(RegistryTest, EverySaveKeepsAPrivateLastGoodCopy)
{
    fillSettings();
    const QByteArray hive = readFile(hiveFile(Root::CurrentUser));
    EXPECT_EQ(lastGoodFile(Root::CurrentUser), hiveFile(Root::CurrentUser) + ".lastgood");
    EXPECT_EQ(readFile(lastGoodFile(Root::CurrentUser)), hive);
    EXPECT_EQ(QFileInfo(lastGoodFile(Root::CurrentUser)).permissions() & 0x0077, 0) << "no group/other access";
    EXPECT_EQ(QFileInfo(hiveFile(Root::CurrentUser)).permissions() & 0x0077, 0) << "no group/other access";
    ASSERT_EQ(setValues(Root::CurrentUser, kKey, {Value::fromDword("A", 1), Value::fromDword("B", 2)}), Success);
    EXPECT_EQ(readFile(lastGoodFile(Root::CurrentUser)), readFile(hiveFile(Root::CurrentUser)));
    EXPECT_FALSE(takeRecovery(Root::CurrentUser)) << "nothing was damaged";
}

// A readable hive whose copy is missing gets a new copy on loading. That is not a recovery, so
// none is reported.
TEST_F(RegistryTest, HiveWithoutCopyGetsOneWhenRead)
{
    fillSettings();
    ASSERT_TRUE(QFile::remove(lastGoodFile(Root::CurrentUser)));
    resetForTests();
    expectSettings();
    EXPECT_EQ(readFile(lastGoodFile(Root::CurrentUser)), readFile(hiveFile(Root::CurrentUser)));
    EXPECT_FALSE(takeRecovery(Root::CurrentUser));
}

// For each cut, only the hive is damaged and the last-good copy stays whole. Loading must then
// return all settings, keep the damaged bytes aside and put the complete hive back.
TEST_F(RegistryTest, HiveCutShortIsRefusedAndRestoredFromItsLastGoodCopy)
{
    fillSettings();
    const QByteArray whole = readFile(hiveFile(Root::CurrentUser));
    for (const Cut& cut : kCuts) {
        SCOPED_TRACE(cut.what);
        const qsizetype at = cut.at(whole);
        // The cut has to fall inside the file, otherwise nothing would be damaged and the round
        // would prove nothing.
        ASSERT_GE(at, 0);
        ASSERT_LT(at, whole.size());
        writeFile(hiveFile(Root::CurrentUser), whole.left(at));
        resetForTests();

        expectSettings();
        const std::optional<Recovery> recovery = takeRecovery(Root::CurrentUser);
        ASSERT_TRUE(recovery);
        EXPECT_EQ(recovery->outcome, Recovery::RestoredFromCopy);
        EXPECT_EQ(recovery->hiveFile, hiveFile(Root::CurrentUser));
        EXPECT_EQ(readFile(recovery->keptAs), whole.left(at)) << "the damaged file is kept as it was";
        EXPECT_EQ(readFile(hiveFile(Root::CurrentUser)), whole) << "the hive file is whole again";
        // A save after the recovery writes everything, never the cut file.
        ASSERT_EQ(setValue(Root::CurrentUser, "Other", Value::fromDword("v", 1)), Success);
        resetForTests();
        expectSettings();
        // Brings the hive back to its first content. The copy follows each save, so with "Other"
        // still in it the next round would be restored to something different from whole.
        ASSERT_EQ(deleteKeyTree(Root::CurrentUser, "Other"), Success);
        EXPECT_EQ(readFile(hiveFile(Root::CurrentUser)), whole);
    }
}

TEST_F(RegistryTest, HiveCutShortWithoutGoodCopyIsNeverSavedBack)
{
    fillSettings();
    const QByteArray whole = readFile(hiveFile(Root::CurrentUser));
    // Keeps the algorithm's line complete and breaks the verification line after "dword:00", so a
    // lenient reader could still have picked up the 5.
    const qsizetype at = offsetOf(whole, "dword:00000002") + 16;
    writeFile(hiveFile(Root::CurrentUser), whole.left(at));
    writeFile(lastGoodFile(Root::CurrentUser), "damaged too");
    resetForTests();

    // Nothing of the cut file is taken for the settings: the algorithm alone, without the
    // verification that went with it, is not what the user chose.
    EXPECT_FALSE(queryValue(Root::CurrentUser, kKey, "Vantrell File Algorithm"));
    const std::optional<Recovery> recovery = takeRecovery(Root::CurrentUser);
    ASSERT_TRUE(recovery);
    EXPECT_EQ(recovery->outcome, Recovery::Lost);
    EXPECT_EQ(readFile(recovery->keptAs), whole.left(at));
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromDword("Theme", 1)), Success);
    EXPECT_EQ(readFile(recovery->keptAs), whole.left(at)) << "the damaged file is never saved over";
    // Looks for "Algo" in UTF-16LE. The literal spells seven bytes, and its own terminating null
    // supplies the eighth.
    EXPECT_FALSE(readFile(hiveFile(Root::CurrentUser)).contains(QByteArray("A\0l\0g\0o", 8)));
}

// Writes a very large hive by hand, times its first load and then checks lookups and a deletion in
// it. Searching all earlier names for each new value would take about 20 billion comparisons for
// 200,000 values, far beyond the time allowed.
TEST_F(RegistryTest, LoadingIsLinearInTheNumberOfValues)
{
    // 200,000 values in one key and 20,000 keys, the way a hive file holds them.
    QString text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Big]\r\n";
    // The number is written as eight hexadecimal digits, so 199999 becomes 00030d3f.
    for (int i = 0; i < 200000; ++i)
        text += QString("\"value %1\"=dword:%2\r\n").arg(i).arg(i, 8, 16, QChar('0'));
    text += "\r\n";
    // The parent key "Many" has no heading of its own, so the reader has to create it from the
    // paths of its children.
    for (int i = 0; i < 20000; ++i)
        text += QString("[HKEY_CURRENT_USER\\Many\\key %1]\r\n\"v\"=\"%1\"\r\n\r\n").arg(i);
    ASSERT_EQ(createKey(Root::CurrentUser, "X"), Success); // the folder
    writeHive(text);
    resetForTests();

    // Processor time of this thread: what the loading costs, whatever else the machine runs.
    const auto cpuMs = [] {
        // Counts only the calling thread, so work done on another thread would not be part of the
        // measured time.
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    };
    const qint64 before = cpuMs();
    // The first access after the reset, so the entire load falls between the two clock readings.
    ASSERT_TRUE(keyExists(Root::CurrentUser, "Big"));
    const qint64 loadMs = cpuMs() - before;
    // The bound is the normal build's: the sanitizer's checks slow the loading down several times.
    if (!testsupport::kSanitizerBuild) {
        EXPECT_LT(loadMs, 2000) << "loading took " << loadMs << " ms";
    }
    EXPECT_EQ(queryValue(Root::CurrentUser, "BIG", "Value 199999")->toDword(), 199999u);
    EXPECT_EQ(values(Root::CurrentUser, "Big").size(), 200000);
    EXPECT_EQ(subkeyNames(Root::CurrentUser, "Many").size(), 20000);
    EXPECT_EQ(queryValue(Root::CurrentUser, "Many\\KEY 19999", "v")->toString(), "19999");
    // Removing values keeps every other one reachable by its name.
    ASSERT_EQ(deleteValue(Root::CurrentUser, "Big", "value 10"), Success);
    EXPECT_FALSE(queryValue(Root::CurrentUser, "Big", "value 10"));
    // "value 11" stands behind the removed entry and "value 9" before it, so the lookup is checked
    // on both sides of the gap.
    EXPECT_EQ(queryValue(Root::CurrentUser, "Big", "value 11")->toDword(), 11u);
    EXPECT_EQ(queryValue(Root::CurrentUser, "Big", "value 9")->toDword(), 9u);
}

// Mixes sets and deletions in one batch and checks the result after a reload. Deleting something
// absent is accepted, and missing parent keys are created on the way.
TEST_F(RegistryTest, BatchIsAppliedInOrderAndStoredWhole)
{
    ASSERT_EQ(setValues(Root::CurrentUser, kKey, {Value::fromDword("Gone", 1), Value::fromDword("Kept", 2)}), Success);
    ASSERT_EQ(setValue(Root::CurrentUser, "Software\\Old\\Deep", Value::fromString("s", "secret-old")), Success);

    Batch batch;
    batch.setValue(kKey, Value::fromDword("New", 3));
    batch.setValue(kKey, Value::fromDword("KEPT", 4));     // names compare case-insensitively
    batch.deleteValue(kKey, "gone");
    batch.deleteValue(kKey, "Never There");                 // nothing to do, not an error
    batch.deleteKey("Software\\Old");
    batch.deleteKey("Software\\Never There");
    batch.setValue("Software\\Made\\By\\Batch", Value::fromString("t", "x"));
    // Counts the recorded steps, including the two that will find nothing to delete.
    EXPECT_EQ(batch.size(), 7);
    ASSERT_EQ(commit(Root::CurrentUser, batch), Success);

    resetForTests(); // what the file holds
    // Starting from Gone and Kept, New is added at the end, KEPT changes the existing entry to 4
    // and Gone is removed. What remains is Kept, then New.
    const QList<Value> vs = values(Root::CurrentUser, kKey);
    ASSERT_EQ(vs.size(), 2);
    EXPECT_EQ(vs[0].name, "Kept");
    EXPECT_EQ(vs[0].toDword(), 4u);
    EXPECT_EQ(vs[1].name, "New");
    EXPECT_FALSE(keyExists(Root::CurrentUser, "Software\\Old"));
    EXPECT_FALSE(hiveText().contains("secret-old"));
    EXPECT_EQ(queryValue(Root::CurrentUser, "Software\\Made\\By\\Batch", "t")->toString(), "x");
    EXPECT_EQ(readFile(lastGoodFile(Root::CurrentUser)), readFile(hiveFile(Root::CurrentUser)));
}

// The bad step comes last, behind two valid ones, so a commit that applied steps as it went would
// leave "v" deleted and "w" set. Both the file and the lookups must show the old state.
TEST_F(RegistryTest, RefusedBatchChangesNothing)
{
    ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromDword("v", 1)), Success);
    const QByteArray before = readFile(hiveFile(Root::CurrentUser));
    struct Case { const char* what; std::function<void(Batch&)> last; long status; };
    const Case cases[] = {
        {"key path with a line break", [](Batch& b) { b.setValue("Bad\nKey", Value::fromDword("x", 1)); }, InvalidParameter},
        {"root of the hive", [](Batch& b) { b.deleteKey("\\"); }, AccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Batch batch;
        batch.deleteValue(kKey, "v");
        batch.setValue(kKey, Value::fromDword("w", 2));
        c.last(batch);
        EXPECT_EQ(commit(Root::CurrentUser, batch), c.status);
        EXPECT_EQ(readFile(hiveFile(Root::CurrentUser)), before);
        EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "v")->toDword(), 1u);
        EXPECT_FALSE(queryValue(Root::CurrentUser, kKey, "w"));
    }
    // A batch without steps succeeds and leaves the file's bytes as they were.
    Batch empty;
    EXPECT_EQ(commit(Root::CurrentUser, empty), Success);
    EXPECT_EQ(readFile(hiveFile(Root::CurrentUser)), before);
}

// Compares a batch with a single change on the same hive instead of using a fixed time, so the
// speed of the machine largely cancels out. Writing the file for each of the 2,000 steps would
// cost about 2,000 single changes, where 10 are allowed.
TEST_F(RegistryTest, ABatchOfManyChangesCostsAboutOneWrite)
{
    // A hive of 2,000 values, as a full settings dialog and the trace lists make it.
    constexpr int kValues = 2000;
    Batch fill;
    for (int i = 0; i < kValues; ++i)
        fill.setValue(kKey, Value::fromString(QString("value %1").arg(i), QString("data %1").arg(i)));
    ASSERT_EQ(commit(Root::CurrentUser, fill), Success);

    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    // One change: the median of several, so that one slow write does not set the bound.
    std::vector<double> single;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        ASSERT_EQ(setValue(Root::CurrentUser, kKey, Value::fromDword("single", uint32_t(i))), Success);
        single.push_back(ms(Clock::now() - t0));
    }
    std::sort(single.begin(), single.end());
    // With five sorted times, index 2 is the middle one.
    const double oneChange = single[single.size() / 2];

    Batch batch;
    for (int i = 0; i < kValues; ++i) {
        // Odd numbers are deleted and even ones turned from strings into DWORDs, 1,000 of each.
        if (i % 2)
            batch.deleteValue(kKey, QString("value %1").arg(i));
        else
            batch.setValue(kKey, Value::fromDword(QString("value %1").arg(i), uint32_t(i)));
    }
    const auto t0 = Clock::now();
    ASSERT_EQ(commit(Root::CurrentUser, batch), Success);
    const double batchMs = ms(Clock::now() - t0);
    EXPECT_LT(batchMs, 10 * oneChange) << "batch " << batchMs << " ms, one change " << oneChange << " ms";

    resetForTests();
    const QList<Value> vs = values(Root::CurrentUser, kKey);
    // The 1,000 even values plus "single" from the timing loop make 1,001.
    ASSERT_EQ(vs.size(), kValues / 2 + 1);
    EXPECT_EQ(queryValue(Root::CurrentUser, kKey, "value 1998")->toDword(), 1998u);
    EXPECT_FALSE(queryValue(Root::CurrentUser, kKey, "value 1999"));
}

namespace {

// Under the Users root, the first part of a path is a SID and the rest is a path in that user's
// hive. The acting user's SID leads to the same data as CurrentUser, so each side must see what
// the other wrote.
TEST_F(RegistryTest, HkeyUsersHoldsTheActingUsersHiveUnderHisSid)
{
    testsupport::ScratchHome home;
    const QString sid = actingUserSid();
    EXPECT_EQ(sid, userSid(uint32_t(::getuid())));
    EXPECT_TRUE(sid.startsWith(QLatin1String("S-1-5-21-")));
    EXPECT_EQ(subkeyNames(Root::Users, QString()), QStringList{sid});
    EXPECT_TRUE(keyExists(Root::Users, QString()));

    // Written through HKEY_USERS, read through HKEY_CURRENT_USER, and back.
    ASSERT_EQ(setValue(Root::Users, sid + QStringLiteral("\\Software\\Trace"),
                       Value::fromString(QStringLiteral("a"), QStringLiteral("one"))), Success);
    EXPECT_EQ(queryValue(Root::CurrentUser, QStringLiteral("Software\\Trace"), QStringLiteral("a"))->toString(),
              QStringLiteral("one"));
    // The SID is matched without regard to case, like other key names.
    EXPECT_TRUE(keyExists(Root::Users, sid.toLower() + QStringLiteral("\\software\\trace")));
    Batch batch;
    batch.deleteValue(sid + QStringLiteral("\\Software\\Trace"), QStringLiteral("a"));
    batch.setValue(sid + QStringLiteral("\\Software\\Trace"), Value::fromString(QStringLiteral("b"), QStringLiteral("two")));
    ASSERT_EQ(commit(Root::Users, batch), Success);
    EXPECT_FALSE(queryValue(Root::CurrentUser, QStringLiteral("Software\\Trace"), QStringLiteral("a")));
    EXPECT_EQ(values(Root::Users, sid + QStringLiteral("\\Software\\Trace")).size(), 1);

    // Another user's SID names no hive here; the top of HKEY_USERS cannot be changed.
    const QString other = userSid(uint32_t(::getuid()) + 1);
    EXPECT_FALSE(keyExists(Root::Users, other));
    EXPECT_EQ(setValue(Root::Users, other + QStringLiteral("\\X"), Value::fromDword(QStringLiteral("n"), 1)), AccessDenied);
    // The SID key is the top of the user's hive, so it is refused just as deleting the root is
    // elsewhere.
    EXPECT_EQ(deleteKeyTree(Root::Users, sid), AccessDenied);
    EXPECT_EQ(deleteKeyTree(Root::Users, QString()), AccessDenied);
    // The first step alone would be allowed. The second names another user's hive, so the whole
    // batch is refused and the key from the first step must still exist.
    Batch mixed;
    mixed.deleteKey(sid + QStringLiteral("\\Software\\Trace"));
    mixed.deleteKey(other + QStringLiteral("\\Software"));
    EXPECT_EQ(commit(Root::Users, mixed), AccessDenied);
    EXPECT_TRUE(keyExists(Root::CurrentUser, QStringLiteral("Software\\Trace")));
}

} // namespace
