// Browse dialog through a fake picker, path shortening, type names, the tree icon lookup.
#include "support/TestSupport.h"
#include "app/ShellHelpers.h"
#include "app/VantrellFileEraserApp.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

// The string tables are resources of an object library; referencing them keeps them linked in.
static const bool g_stringsLinked = [] {
    // The macro declares a function in the namespace around it, so this has to stay at global
    // scope, outside the unnamed namespace below.
    Q_INIT_RESOURCE(vantrell_resources);
    return true;
}();

namespace {

// Stands in for the file dialog: it gives the same answer on each call, with nullopt meaning
// cancel, and records the titles it was asked to show.
class FakePicker : public IFolderPicker
{
public:
    explicit FakePicker(std::optional<QString> answer) : m_answer(std::move(answer)) {}
    std::optional<QString> pickFileOrFolder(const QString& title) override
    {
        titles << title;
        return m_answer;
    }
    QStringList titles;

private:
    std::optional<QString> m_answer;
};

TEST(ShellBrowse, ChoiceIsWrittenAndCancelLeavesBuffer)
{
    FakePicker chooses(QStringLiteral("/home/u/Documents"));
    // A plain pointer to a local object is registered, so it has to be replaced before chooses
    // goes out of scope.
    SetFolderPicker(&chooses);
    QString path = QStringLiteral("before");
    EXPECT_TRUE(BrowseForFolder(&path, LanguageTexts::system()));
    EXPECT_EQ(path, QStringLiteral("/home/u/Documents"));
    ASSERT_EQ(chooses.titles.size(), 1);
    EXPECT_EQ(chooses.titles[0], QStringLiteral("Select File or Folder"));

    FakePicker cancels(std::nullopt);
    SetFolderPicker(&cancels);
    path = QStringLiteral("before");
    EXPECT_FALSE(BrowseForFolder(&path, LanguageTexts::system()));
    EXPECT_EQ(path, QStringLiteral("before"));

    // Clears the pointer before the local pickers are destroyed. Without a picker, browsing must
    // behave like a cancel.
    SetFolderPicker(nullptr);
    EXPECT_FALSE(BrowseForFolder(&path, LanguageTexts::system()));
    EXPECT_EQ(path, QStringLiteral("before"));
}

TEST(ShellPaths, ShortenPathWithEllipsis)
{
    const QString name = QStringLiteral("/report.pdf");
    // One slash, 288 letters and the 11 characters of the name make 300.
    const QString head = QStringLiteral("/") + QString(300 - 1 - name.size(), QLatin1Char('d'));
    const QString path = head + name;
    ASSERT_EQ(path.size(), 300);
    const QString shortened = ShortenPathWithEllipsis(path);
    EXPECT_EQ(shortened.size(), 258);
    // The file name is kept whole and the front is cut to fit: 244 + 3 + 11 = 258.
    EXPECT_EQ(shortened, path.left(244) + QStringLiteral("...") + name);

    const QString shortPath = QStringLiteral("/tmp/a.txt");
    EXPECT_EQ(ShortenPathWithEllipsis(shortPath), shortPath);

    // The last part alone is longer than the limit, so its beginning is lost too: three dots and
    // the final 255 characters remain.
    const QString longTail = QStringLiteral("/dir/") + QString(400, QLatin1Char('n'));
    const QString s2 = ShortenPathWithEllipsis(longTail);
    EXPECT_EQ(s2.size(), 258);
    EXPECT_TRUE(s2.startsWith(QStringLiteral("...")));
    EXPECT_TRUE(longTail.endsWith(s2.mid(3)));
}

TEST(ShellPaths, TypeNames)
{
    testsupport::ScratchHome home;
    const QString folder = home.path() + QStringLiteral("/folder");
    QDir().mkpath(folder);
    QFile f(home.path() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello\n");
    f.close();
    EXPECT_FALSE(GetShellTypeName(folder).isEmpty());
    EXPECT_FALSE(GetShellTypeName(f.fileName()).isEmpty());
    EXPECT_NE(GetShellTypeName(folder), GetShellTypeName(f.fileName()));
    EXPECT_EQ(GetShellTypeName(home.path() + QStringLiteral("/missing")), QString());
}

TEST(ShellIcons, HundredIconsInOrderAndLookup)
{
    const std::vector<int>& ids = TreeIconIds();
    ASSERT_EQ(ids.size(), 100u);
    EXPECT_EQ((std::vector<int>(ids.begin(), ids.begin() + 4)), (std::vector<int>{605, 604, 610, 603}));
    EXPECT_EQ(ids.back(), 558);
    // A repeated id would make the set smaller than the list, and the lookup by id below would be
    // ambiguous.
    EXPECT_EQ(QSet<int>(ids.begin(), ids.end()).size(), 100);

    CVantrellFileEraserApp& app = theApp();
    // theApp is shared by the whole process, so the icon list is cleared both before and after the
    // test.
    app.m_pIconImageList.reset();
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_TRUE(app.RecordIconImage(ids[i], int(i)));
    EXPECT_EQ(app.ImageIndexOfIcon(605), 0);
    // Each id was recorded with its position, so the expected index can be computed from the list.
    EXPECT_EQ(app.ImageIndexOfIcon(515), int(std::find(ids.begin(), ids.end(), 515) - ids.begin()));
    EXPECT_EQ(app.ImageIndexOfIcon(558), 99);
    // An id that was never recorded gives -1, since 0 is a valid index.
    EXPECT_EQ(app.ImageIndexOfIcon(1), -1);
    app.RecordIconImage(605, 42);  // a later record of the same id does not win
    EXPECT_EQ(app.ImageIndexOfIcon(605), 0);
    app.m_pIconImageList.reset();
}

} // namespace
