// The file-manager list keeps names as bytes: what the action writes reads back to exactly the
// names it was given, older lists read as they always did, a line that cannot be read is refused
// by its number while the rest runs, and a path whose last name is "." or ".." is refused.
#include "platform/ByteNames.h"
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "launch_support.h"
#include "app/StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace launchtest;
namespace names = platform::names;

namespace {

const QByteArray kMarker("BYTE-LIST-MARKER-7a2f90-");

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool rawExists(const QString& path)
{
    struct stat st {};
    return ::lstat(names::toBytes(path).constData(), &st) == 0;
}

void writeRaw(const QString& path)
{
    QByteArray data;
    while (data.size() < 3000)
        data += kMarker;
    FILE* f = std::fopen(names::toBytes(path).constData(), "wb");
    ASSERT_TRUE(f) << names::toBytes(path).toHex().constData();
    std::fwrite(data.constData(), 1, size_t(data.size()), f);
    std::fclose(f);
}

} // namespace

TEST(ByteList, WrittenNamesReadBackAsTheSameBytes)
{
    QTemporaryDir dir;
    const QString list = dir.path() + QStringLiteral("/list.txt");
    const QStringList paths = {
        names::fromBytes("/tmp/bad\xff\xfe.txt"), names::fromBytes("/tmp/caf\xe9.txt"),
        QStringLiteral("/tmp/back\\slash"), QStringLiteral("/tmp/\\x41 literally"),
        QStringLiteral("/tmp/r\u00e9sum\u00e9 \u65e5\u672c"), QStringLiteral("/tmp/line\nbreak"),
    };
    ASSERT_TRUE(TaskFiles::WriteListFile(list, paths));
    const QByteArray bytes = readBytes(list);
    EXPECT_TRUE(bytes.startsWith(QByteArray(TaskFiles::kByteListMark) + '\n'));
    const TaskFiles::ReadResult read = TaskFiles::ReadPathFile(list, LanguageTexts::system());
    ASSERT_TRUE(read.ok) << read.reason.toStdString();
    ASSERT_EQ(read.lines, paths);
    for (int i = 0; i < paths.size(); ++i)
        EXPECT_EQ(names::toBytes(read.lines[i]), names::toBytes(paths[i])) << i;
    // The line break stays inside its line: the reader refuses that line, never splits it.
    EXPECT_TRUE(TaskFiles::HoldsControlCharacter(read.lines[5]));
}

TEST(ByteList, OlderListsReadAsBefore)
{
    QTemporaryDir dir;
    const QString list = dir.path() + QStringLiteral("/list.txt");
    // UTF-16 without the mark of a byte list: a backslash is a backslash.
    ASSERT_TRUE(TaskFiles::WriteTaskFile(list, {QStringLiteral("/tmp/a\\xff"), QStringLiteral("/tmp/b\\\\c")}));
    const TaskFiles::ReadResult read = TaskFiles::ReadPathFile(list, LanguageTexts::system());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.lines, (QStringList{QString(), QStringLiteral("/tmp/a\\xff"), QStringLiteral("/tmp/b\\\\c")}));
}

TEST(ByteList, ALineThatCannotBeReadIsRefusedByItsNumber)
{
    testsupport::ScratchHome home;
    seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1, QStringLiteral("nobody"),
                       QStringLiteral("pw-of-nobody"));
    const QString work = home.path() + QStringLiteral("/work");
    QDir().mkpath(work);
    const QString first = work + names::fromBytes("/first\xe9");
    const QString last = work + QStringLiteral("/last\\one");
    writeRaw(first);
    writeRaw(last);
    // A link, and a path through it whose last name is "..": the folder that holds the link's
    // target (and a sibling of the target) must stay.
    const QString target = work + QStringLiteral("/target");
    const QString sibling = work + QStringLiteral("/sibling");
    QDir().mkpath(target);
    writeRaw(sibling);
    ASSERT_TRUE(QFile::link(target, work + QStringLiteral("/lnk")));

    QByteArray bytes = QByteArray(TaskFiles::kByteListMark) + '\n';
    bytes += names::toBytes(names::toStoredText(first)) + '\n';
    bytes += work.toUtf8() + "/not\\qan escape\n";     // line 2: a backslash that starts nothing
    bytes += work.toUtf8() + "/raw\xff byte\n";         // line 3: bytes that are not UTF-8
    bytes += work.toUtf8() + "/lnk/..\n";               // line 4: ends in ".."
    bytes += names::toBytes(names::toStoredText(last)) + '\n';
    QFile f(TaskFiles::ExplorerListFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    const Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, 1) << o.output.toStdString();
    EXPECT_FALSE(rawExists(first)) << o.output.toStdString();
    EXPECT_FALSE(rawExists(last)) << o.output.toStdString();
    EXPECT_TRUE(rawExists(sibling));
    EXPECT_TRUE(rawExists(target));
    EXPECT_TRUE(rawExists(work));
    for (const char* line : {"Line 2 of the list was not used: it cannot be read as a path.",
                             "Line 3 of the list was not used: it cannot be read as a path."})
        EXPECT_TRUE(o.output.contains(line)) << line << "\n" << o.output.toStdString();
    EXPECT_FALSE(o.output.contains("Line 1 ")) << o.output.toStdString();
    EXPECT_FALSE(o.output.contains("Line 5 ")) << o.output.toStdString();
    const QString log = readLog(home.dataHome());
    EXPECT_TRUE(log.contains(QStringLiteral("\"..\""))) << log.toStdString();
}
