// Task files and the file-manager list: their bytes on disk, what reading them yields, and which
// task names may name a file.
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray utf16le(const QString& s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

TEST(TaskFiles, TaskNamesThatMayNameAFile)
{
    struct Case { const char16_t* name; bool ok; };
    const Case cases[] = {
        {u"some_task", true}, {u"Weekly-Cleanup.2", true}, {u"a", true}, {u"EraseTraces", true},
        {u"", false}, {u".", false}, {u"..", false}, {u"../x", false}, {u"a/b", false},
        {u"/etc/passwd", false}, {u"a..b", false}, {u"with blank", false}, {u"tab\there", false},
        {u"back\\slash", false}, {u"\u00e9t\u00e9", false}, {u"line\nbreak", false},
        {u"semi;colon", false}, {u"$(cmd)", false}, {u"~user", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskFiles::IsValidTaskName(QString::fromUtf16(c.name)), c.ok)
            << QString::fromUtf16(c.name).toStdString();
    EXPECT_FALSE(TaskFiles::IsValidTaskName(QString(201, QLatin1Char('a'))));
    EXPECT_TRUE(TaskFiles::IsValidTaskName(QString(200, QLatin1Char('a'))));
}

TEST(TaskFiles, TaskFileBytesAreUtf16WithMarkEmptyFirstLineAndCrLf)
{
    testsupport::ScratchHome home;
    const QString path = TaskFiles::TaskFilePath(home.path() + QStringLiteral("/app/"), QStringLiteral("t1"));
    EXPECT_EQ(path, home.path() + QStringLiteral("/app/VTFTask/t1"));
    ASSERT_TRUE(TaskFiles::WriteTaskFile(path, {QStringLiteral("/home/u/a.txt"),
                                                QStringLiteral("/home/u/\u00fcber dir")}));
    const QByteArray expected = QByteArray("\xFF\xFE", 2) + utf16le(QStringLiteral("\r\n/home/u/a.txt\r\n/home/u/\u00fcber dir\r\n"));
    EXPECT_EQ(readBytes(path), expected);
    // A new task of the same name replaces the old file.
    ASSERT_TRUE(TaskFiles::WriteTaskFile(path, {QStringLiteral("/only/one")}));
    EXPECT_EQ(TaskFiles::ReadTaskFile(path), QStringList{QStringLiteral("/only/one")});
}

TEST(TaskFiles, ReadingSkipsShortLinesAndKeepsOrder)
{
    testsupport::ScratchHome home;
    const QString path = home.path() + QStringLiteral("/VTFTask/t2");
    // Empty first line, a four-character line (skipped), a five-character line (kept), LF-only
    // line ends and no line end at the end.
    writeBytes(path, QByteArray("\xFF\xFE", 2)
                         + utf16le(QStringLiteral("\r\n/a/b\r\n/a/bc\n/z/last/file.txt\r\n/no/end")));
    EXPECT_EQ(TaskFiles::ReadTaskFile(path),
              (QStringList{QStringLiteral("/a/bc"), QStringLiteral("/z/last/file.txt"), QStringLiteral("/no/end")}));
    EXPECT_EQ(TaskFiles::ReadTaskFile(home.path() + QStringLiteral("/missing")), QStringList());
}

TEST(TaskFiles, ListFileHonoursByteOrderMarks)
{
    testsupport::ScratchHome home;
    const QString path = TaskFiles::ExplorerListFilePath();
    EXPECT_EQ(path, home.dataHome() + QStringLiteral("/Vantrell_Ext.txt"));
    QStringList lines;
    EXPECT_FALSE(TaskFiles::ReadListFile(path, lines));

    ASSERT_TRUE(TaskFiles::WriteListFile(path, {QStringLiteral("/x/\u65e5\u672c.txt"), QStringLiteral("/y")}));
    ASSERT_TRUE(TaskFiles::ReadListFile(path, lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("/x/\u65e5\u672c.txt"), QStringLiteral("/y")}));

    // Big-endian with its mark, and little-endian without a mark.
    QByteArray be("\xFE\xFF", 2);
    for (QChar c : QStringLiteral("/be/path\r\n\r\n/two")) {
        be.append(char(c.unicode() >> 8));
        be.append(char(c.unicode() & 0xFF));
    }
    writeBytes(path, be);
    ASSERT_TRUE(TaskFiles::ReadListFile(path, lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("/be/path"), QString(), QStringLiteral("/two")}));
    writeBytes(path, utf16le(QStringLiteral("/le/no/mark\r\n")));
    ASSERT_TRUE(TaskFiles::ReadListFile(path, lines));
    EXPECT_EQ(lines, QStringList{QStringLiteral("/le/no/mark")});
}

TEST(TaskFiles, PathsWithLineBreaksAreNotWrittenIntoOtherLines)
{
    testsupport::ScratchHome home;
    const QString path = home.path() + QStringLiteral("/list.txt");
    ASSERT_TRUE(TaskFiles::WriteListFile(path, {QStringLiteral("/a/ok"), QStringLiteral("/evil\n/home"),
                                                QStringLiteral("/b/ok")}));
    QStringList lines;
    ASSERT_TRUE(TaskFiles::ReadListFile(path, lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("/a/ok"), QStringLiteral("/b/ok")}));
}

} // namespace
