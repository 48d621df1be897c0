/*
 * Checks how the list of ignored paths is read from its file and written back. The fixture creates
 * the data folder in a scratch home and points the application at it; most tests then write raw
 * bytes to the file, call LoadIgnoreFileList and compare m_ignoreList. An entry is one line, a
 * flag character followed by the path, and the files start with an empty line. The reading and
 * writing functions are also called directly, without the application.
 */
#include "app/IgnoreList.h"
#include "app/VantrellFileEraserApp.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>

using testsupport::writeFile;

namespace {

// The file as the settings page writes it: BOM, UTF-16LE, CR LF.
QByteArray utf16File(const QString& text)
{
    QByteArray b("\xff\xfe", 2);
    for (QChar c : text) {
        // Low byte first: ü (U+00FC) becomes FC 00 and 日 (U+65E5) becomes E5 65.
        b.append(char(c.unicode() & 0xff));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

// home is declared before app, so the scratch folders exist when the application object is built
// and outlast it.
class IgnoreList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = home.dataHome() + "/Vantrell/";
        QDir().mkpath(folder);
        file = folder + "IgnoreFileList";
        app.m_strAppFolder = folder;
    }
    testsupport::ScratchHome home;
    QString folder;
    QString file;
    CVantrellFileEraserApp app;
};

} // namespace

TEST_F(IgnoreList, ReadsEveryEntryAfterTheEmptyFirstLine)
{
    // The blank line in the middle is skipped and does not end the list.
    writeFile(file, utf16File("\r\n1/home/u/Keep this\r\n0/home/u/notes.txt\r\n\r\n0/home/u/after-blank.txt\r\n"));
    app.LoadIgnoreFileList();
    EXPECT_EQ(app.m_ignoreList,
              (QStringList{"/home/u/Keep this", "/home/u/notes.txt", "/home/u/after-blank.txt"}));
}

TEST_F(IgnoreList, LineLengthRule)
{
    struct Case
    {
        QString line;
        QStringList entries;
    } cases[] = {
        {"1C:\\", {}},            // flag and a bare drive root: 4 characters, skipped
        {"0C:\\a", {"C:\\a"}},   // 5 characters
        {"1/", {}},
        {"0/abc", {"/abc"}},
        {"x/srv/data", {"/srv/data"}}, // the flag is dropped whatever it is
        {"0/pfad/mit/ümlaut/日本", {"/pfad/mit/ümlaut/日本"}},
    };
    for (const Case& c : cases) {
        // The leading line end supplies the empty first line, so the tested entry stands on the
        // second.
        writeFile(file, utf16File("\r\n" + c.line + "\r\n"));
        app.LoadIgnoreFileList();
        EXPECT_EQ(app.m_ignoreList, c.entries) << c.line.toStdString();
    }
}

TEST_F(IgnoreList, MissingFileKeepsTheListUnreadableFileEmptiesIt)
{
    app.m_ignoreList = {"/kept/entry"};
    // SetUp makes only the folder, so there is no file yet and the load must leave the list alone.
    app.LoadIgnoreFileList();
    EXPECT_EQ(app.m_ignoreList, QStringList{"/kept/entry"});

    // A directory of that name fails to open as a file even for root, whom permission bits would
    // not stop.
    QDir().mkpath(file); // exists, but cannot be read as a file
    app.LoadIgnoreFileList();
    EXPECT_TRUE(app.m_ignoreList.isEmpty());
}

TEST_F(IgnoreList, ReplacesTheListOnEveryLoad)
{
    writeFile(file, utf16File("\r\n0/first/file\r\n"));
    app.LoadIgnoreFileList();
    writeFile(file, utf16File("\r\n0/second/file\r\n1/second/dir\r\n"));
    // The second load must drop /first/file, not add to it.
    app.LoadIgnoreFileList();
    EXPECT_EQ(app.m_ignoreList, (QStringList{"/second/file", "/second/dir"}));
}

TEST_F(IgnoreList, ReadOnlyFileIsReadLikeAnyOther)
{
    writeFile(file, utf16File("\r\n0/home/u/secret.txt\r\n"));
    // Mode 0400 leaves the owner only read access, so a load that asked for write access as well
    // would fail here.
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0400), 0);
    app.LoadIgnoreFileList();
    EXPECT_EQ(app.m_ignoreList, QStringList{"/home/u/secret.txt"});
}

TEST_F(IgnoreList, LastLineWithoutLineEndAndOtherEncodings)
{
    writeFile(file, utf16File("\r\n0/no/line/end"));
    app.LoadIgnoreFileList();
    EXPECT_EQ(app.m_ignoreList, QStringList{"/no/line/end"});

    // EF BB BF is the UTF-8 byte order mark; this file also ends its lines with a bare LF.
    writeFile(file, QByteArray("\xef\xbb\xbf\n0/utf8/größe\n"));
    app.LoadIgnoreFileList();
    EXPECT_EQ(app.m_ignoreList, QStringList{"/utf8/größe"});
}

TEST_F(IgnoreList, WithoutProgramFolderTheDataFolderIsUsed)
{
    // With no program folder set, the load has to find the same file through the data home.
    app.m_strAppFolder.clear();
    writeFile(file, utf16File("\r\n1/from/the/data/folder\r\n"));
    app.LoadIgnoreFileList();
    EXPECT_EQ(app.m_ignoreList, QStringList{"/from/the/data/folder"});
}

TEST(IgnoreListFile, NoFileIsNotAnEmptyList)
{
    testsupport::ScratchHome home;
    // No value, as opposed to an empty list, tells an absent file from one without entries.
    EXPECT_FALSE(ReadIgnoreFileList(home.path() + "/none").has_value());
}

TEST_F(IgnoreList, WrittenFileIsPrivateAndReadsBack)
{
    // Also when an older file was readable by others.
    writeFile(file, utf16File(QStringLiteral("\r\n/home/u/old\r\n")));
    // Opening an existing file keeps its old mode, so a creation mode of 0600 alone would leave
    // 0644 here.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    const QStringList entries{home.path() + "/keep me", home.path() + "/also"};
    ASSERT_TRUE(WriteIgnoreFileList(file, entries));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    // The mask removes the file type bits, leaving the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The paths come back in order, without flags, and the space in "keep me" survives.
    EXPECT_EQ(ReadIgnoreFileList(file), std::optional<QStringList>(entries));
}
