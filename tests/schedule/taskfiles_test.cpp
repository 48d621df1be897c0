// Task files and the file-manager list: their bytes on disk, what reading them yields, and which
// task names may name a file.
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "app/StringTable.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <sys/stat.h>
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
        {u"back\\slash", false}, {u"line\nbreak", false},
        {u"semi;colon", false}, {u"$(cmd)", false}, {u"~user", false},
        // Letters of every script are letters, also written with a combining mark.
        {u"\u00e9t\u00e9", true}, {u"Gr\u00fc\u00dfe_M\u00fcller", true}, {u"Gru\u0308sse", true},
        {u"\u591c\u9593\u6d88\u53bb", true}, {u"\u30bf\u30b9\u30af1", true},
        {u"\U00020000x", true}, {u"\u0308lead", false}, {u"\u00bdhalf", false},
        {u"no\u00a0break", false},
    };
    // A lone surrogate is no character at all.
    EXPECT_FALSE(TaskFiles::IsValidTaskName(QString(QChar(0xD800)) + QStringLiteral("lone")));
    for (const Case& c : cases)
        EXPECT_EQ(TaskFiles::IsValidTaskName(QString::fromUtf16(c.name)), c.ok)
            << QString::fromUtf16(c.name).toStdString();
    EXPECT_FALSE(TaskFiles::IsValidTaskName(QString(201, QLatin1Char('a'))));
    EXPECT_TRUE(TaskFiles::IsValidTaskName(QString(200, QLatin1Char('a'))));
}

TEST(TaskFiles, RefusedCharactersAreNamedOnceEach)
{
    struct Case { const char16_t* name; const char16_t* refused; };
    const Case cases[] = {
        {u"nightly", u""},
        {u"a/b/c", u"'/'"},
        {u"semi;colon$and;dollar", u"';' '$'"},
        {u"with blank\ttab", u"U+0020 U+0009"},
        {u"\u591c\u9593 \u00fc", u"U+0020"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TaskFiles::RefusedNameCharacters(QString::fromUtf16(c.name)), QString::fromUtf16(c.refused))
            << QString::fromUtf16(c.name).toStdString();
}

TEST(TaskFiles, NoTaskFileTakesTheTracesTaskName)
{
    testsupport::ScratchHome home;
    const QString app = home.path() + QStringLiteral("/app");
    const QString path = TaskFiles::TaskFilePath(app, QStringLiteral("EraseTraces"));
    EXPECT_FALSE(TaskFiles::WriteTaskFile(path, {QStringLiteral("/home/u/a.txt")}));
    EXPECT_FALSE(QFileInfo::exists(path));
    // The name is compared exactly: another case is another task.
    EXPECT_TRUE(TaskFiles::WriteTaskFile(TaskFiles::TaskFilePath(app, QStringLiteral("erasetraces")),
                                         {QStringLiteral("/home/u/a.txt")}));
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

QByteArray utf16be(const QString& s)
{
    QByteArray b;
    for (QChar c : s) {
        b.append(char(c.unicode() >> 8));
        b.append(char(c.unicode() & 0xFF));
    }
    return b;
}

QStringList readLines(const QString& path)
{
    const TaskFiles::ReadResult r = TaskFiles::ReadPathFile(path, LanguageTexts::system());
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    return r.lines;
}

TEST(TaskFiles, ReadingSkipsShortLinesAndKeepsOrder)
{
    testsupport::ScratchHome home;
    const QString path = home.path() + QStringLiteral("/VTFTask/t2");
    // Empty first line, a four-character line (skipped), a five-character line (kept) and no
    // line end at the end.
    writeBytes(path, QByteArray("\xFF\xFE", 2)
                         + utf16le(QStringLiteral("\r\n/a/b\r\n/a/bc\r\n/z/last/file.txt\r\n/no/end")));
    EXPECT_EQ(TaskFiles::ReadTaskFile(path),
              (QStringList{QStringLiteral("/a/bc"), QStringLiteral("/z/last/file.txt"), QStringLiteral("/no/end")}));
    EXPECT_EQ(TaskFiles::ReadTaskFile(home.path() + QStringLiteral("/missing")), QStringList());
}

// Every accepted encoding gives the same paths; lines end only at CR LF (UTF-16) or at LF with an
// optional CR before it (UTF-8), so a lone LF or CR inside a UTF-16 line stays in that line, where
// the caller refuses it.
TEST(TaskFiles, ListEncodingsAndLineEnds)
{
    testsupport::ScratchHome home;
    const QString path = TaskFiles::ExplorerListFilePath();
    EXPECT_EQ(path, home.dataHome() + QStringLiteral("/Vantrell_Ext.txt"));
    const QString text = QStringLiteral("/x/\u65e5\u672c.txt\r\n/y/r\u00e9sum\u00e9\r\n\r\n/z");
    const QStringList expected{QStringLiteral("/x/\u65e5\u672c.txt"), QStringLiteral("/y/r\u00e9sum\u00e9"),
                               QString(), QStringLiteral("/z")};
    struct Case { const char* name; QByteArray bytes; QStringList lines; };
    const Case cases[] = {
        {"utf-16le with mark", QByteArray("\xFF\xFE", 2) + utf16le(text), expected},
        {"utf-16be with mark", QByteArray("\xFE\xFF", 2) + utf16be(text), expected},
        {"utf-16le without mark", utf16le(text), expected},
        {"utf-16be without mark", utf16be(text), expected},
        {"utf-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8(), expected},
        {"utf-8 without mark", text.toUtf8(), expected},
        {"utf-8 with LF only", QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).toUtf8(), expected},
        // A lone LF or CR in UTF-16 is part of its line, never a line end.
        {"utf-16 lone LF", QByteArray("\xFF\xFE", 2) + utf16le(QStringLiteral("/home/u/a\n/etc\r\n/b")),
         {QStringLiteral("/home/u/a\n/etc"), QStringLiteral("/b")}},
        {"utf-16 lone CR", QByteArray("\xFF\xFE", 2) + utf16le(QStringLiteral("/home/u/a\r/etc\r\n")),
         {QStringLiteral("/home/u/a\r/etc")}},
        // A CR that does not end a UTF-8 line stays in it.
        {"utf-8 lone CR", QByteArray("/a\r/etc\n/b\r\n"), {QStringLiteral("/a\r/etc"), QStringLiteral("/b")}},
    };
    for (const Case& c : cases) {
        writeBytes(path, c.bytes);
        EXPECT_EQ(readLines(path), c.lines) << c.name;
    }
    // The writer's own form reads back whole.
    ASSERT_TRUE(TaskFiles::WriteListFile(path, {QStringLiteral("/x/\u65e5\u672c.txt"), QStringLiteral("/y")}));
    EXPECT_EQ(readLines(path), (QStringList{QStringLiteral("/x/\u65e5\u672c.txt"), QStringLiteral("/y")}));
}

TEST(TaskFiles, LinesWithControlCharactersAreMarked)
{
    for (const char16_t* bad : {u"/a\nb", u"/a\rb", u"/a\tb", u"/a\x1b[31m", u"/a\x7f", u"/a\u0085b", u"\0"})
        EXPECT_TRUE(TaskFiles::HoldsControlCharacter(QString::fromUtf16(bad, bad[0] ? -1 : 1)));
    for (const char16_t* good : {u"/a b", u"/r\u00e9sum\u00e9", u"/\u65e5\u672c", u" /lead and trail ", u"/emoji \U0001F600"})
        EXPECT_FALSE(TaskFiles::HoldsControlCharacter(QString::fromUtf16(good)));
}

// A file that is not text, not a regular file, a link or too large is refused whole, with a
// reason, and nothing of its content is read.
TEST(TaskFiles, FilesThatAreRefusedWhole)
{
    testsupport::ScratchHome home;
    const QString dir = home.path() + QStringLiteral("/lists");
    QDir().mkpath(dir);
    const QString secret = dir + QStringLiteral("/secret.txt");
    writeBytes(secret, "/root/secret-content\n");

    struct Case { const char* name; std::function<QString()> make; const char* reason; };
    const Case cases[] = {
        {"invalid utf-8", [&] { writeBytes(dir + "/bad8", "/a/\xff\xfe\xfd\x80garbage\n"); return dir + "/bad8"; },
         "neither UTF-8 nor UTF-16"},
        {"odd utf-16", [&] { writeBytes(dir + "/odd16", QByteArray("\xFF\xFE/\0a", 5)); return dir + "/odd16"; },
         "neither UTF-8 nor UTF-16"},
        {"lone surrogate", [&] { writeBytes(dir + "/sur", QByteArray("\xFF\xFE/\0\x00\xD8", 6)); return dir + "/sur"; },
         "neither UTF-8 nor UTF-16"},
        {"link", [&] { QFile::link(secret, dir + "/link"); return dir + "/link"; }, "symbolic link"},
        {"fifo", [&] { ::mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0600); return dir + "/fifo"; },
         "not a regular file"},
        {"folder", [&] { QDir().mkpath(dir + "/folder"); return dir + "/folder"; }, "not a regular file"},
        {"too large", [&] {
             QFile f(dir + "/big");
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             EXPECT_TRUE(f.resize(TaskFiles::kMaxFileBytes + 1));   // sparse: costs no space
             return dir + "/big";
         }, "larger than 64 MiB"},
        {"missing", [&] { return dir + "/missing"; }, "does not exist"},
    };
    for (const Case& c : cases) {
        const QString path = c.make();
        const TaskFiles::ReadResult r = TaskFiles::ReadPathFile(path, LanguageTexts::system());
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(r.reason.contains(QLatin1String(c.reason))) << c.name << ": " << r.reason.toStdString();
        EXPECT_TRUE(r.lines.isEmpty()) << c.name;
        EXPECT_FALSE(r.reason.contains(QLatin1String("secret-content"))) << c.name;
    }
}

TEST(TaskFiles, WrittenFilesArePrivate)
{
    testsupport::ScratchHome home;
    const QString list = home.path() + QStringLiteral("/list.txt");
    const QString task = TaskFiles::TaskFilePath(home.path() + QStringLiteral("/app"), QStringLiteral("t"));
    ASSERT_TRUE(TaskFiles::WriteListFile(list, {QStringLiteral("/a")}));
    ASSERT_TRUE(TaskFiles::WriteTaskFile(task, {QStringLiteral("/a/bcdef")}));
    for (const QString& path : {list, task}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path.toStdString();
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(TaskFiles::TaskFolder(home.path() + QStringLiteral("/app"))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(TaskFiles, PathsWithLineBreaksAreNotWrittenIntoOtherLines)
{
    testsupport::ScratchHome home;
    const QString path = home.path() + QStringLiteral("/list.txt");
    ASSERT_TRUE(TaskFiles::WriteListFile(path, {QStringLiteral("/a/ok"), QStringLiteral("/evil\n/home"),
                                                QStringLiteral("/b/ok")}));
    // The list keeps names as bytes: the line break stays inside its own line (escaped), which
    // the launch then refuses for its control character; "/home" never becomes a line.
    const QStringList lines = readLines(path);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("/a/ok"), QStringLiteral("/evil\n/home"), QStringLiteral("/b/ok")}));
    EXPECT_FALSE(lines.contains(QStringLiteral("/home")));
    EXPECT_TRUE(TaskFiles::HoldsControlCharacter(lines.value(1)));
}

} // namespace
