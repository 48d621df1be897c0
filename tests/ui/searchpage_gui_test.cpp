// The search page (its three messages, Browse taking the folder at once) and the file search of
// the files page on a real folder tree: rows for the hits, the end messages, the stop.
#include "support/TestSupport.h"

#include "app/MessageBox.h"
#include "app/ShellHelpers.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/settings/SearchPage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

// The tests click and call the real widgets, while the spots where a person would answer are
// replaced: message boxes land in a vector and return IDOK, the folder picker gives a preset
// answer, and the search page behind the files page's link becomes a lambda. The fixture lays out
// a small tree in a scratch home. Search page and files page hand over their input through the
// search folder and pattern kept in theApp(), which outlives a test, so SetUp clears both. A
// search may still run when the starting call returns, so a test waits for it before it counts
// rows.
static void initResources()
{
    // The macro must be used outside any namespace, so this helper stays above the anonymous one.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// Ignores the text it is given. An empty answer stands for a picker that was cancelled.
class FakePicker : public IFolderPicker
{
public:
    std::optional<QString> answer;
    std::optional<QString> pickFileOrFolder(const QString&) override { return answer; }
};

class SearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        auto& app = theApp();
        app.m_nLanguage = 0;
        app.m_strSearchFolder.clear();
        app.m_strSearchPattern.clear();
        app.m_bProtectedFolderMet = false;
        // The lambda holds this fixture's address, so TearDown has to take it out before the
        // fixture is gone; the same goes for the picker below.
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            return int(IDOK);
        });
        SetFolderPicker(&picker);
        root = QDir::cleanPath(home.path()) + QStringLiteral("/Data");
        // Three of the five names contain "report", each in another case and one of them two
        // folders down, so a hit proves both the case-blind match and the descent.
        for (const char* file : {"Report2020.docx", "old_report.txt", "notes.txt", "sub/deeper/REPORT.pdf",
                                 "sub/other.bin"}) {
            const QString path = root + QLatin1Char('/') + QLatin1String(file);
            QDir().mkpath(QFileInfo(path).path());
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
    }
    void TearDown() override
    {
        SetMessagePresenter(nullptr);
        SetFolderPicker(nullptr);
        // The runner is static and the tests' lambdas refer to their own locals; left in place it
        // would reach dead variables in the next test.
        CEraseFileFolderDlg::setSearchPageRunner(nullptr);
    }
    static bool waitForSearch(CEraseFileFolderDlg& page)
    {
        // qWaitFor keeps the event loop turning while it waits, and gives false after 20 seconds
        // instead of hanging the run.
        return QTest::qWaitFor([&] { return !page.isSearching(); }, 20000);
    }

    testsupport::ScratchHome home;
    QString root;
    FakePicker picker;
    std::vector<MessageRequest> messages;
};

TEST_F(SearchTest, SearchPageAsksForWhatIsMissing)
{
    struct Case
    {
        const char* pattern;
        bool folder;
        const char* text;   // empty: the page ends with Search
    };
    const Case cases[] = {
        {"", false, "Enter the file name and the location where you want to search for files."},
        {"", true, "Enter file name to search."},
        {"report", false, "Select the file path to perform search."},
        {"report", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        // Browse stores the folder in the application and a new page shows it again. Without this,
        // the folder of the second case would carry over and the third would not miss one.
        theApp().m_strSearchFolder.clear();
        SearchPage page(theApp());
        QSignalSpy finished(&page, &SearchPage::finished);
        if (c.folder) {
            picker.answer = root;
            QTest::mouseClick(page.browseButton(), Qt::LeftButton);
            EXPECT_EQ(page.folderEdit()->text(), root);
            EXPECT_FALSE(page.folderEdit()->isEnabled());
        }
        page.patternEdit()->setText(QString::fromUtf8(c.pattern));
        QTest::mouseClick(page.searchButton(), Qt::LeftButton);
        if (*c.text) {
            // ASSERT, because the next lines index the first message.
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].mainText.toStdString(), c.text);
            EXPECT_EQ(messages[0].caption, QStringLiteral("Search & Erase"));
            EXPECT_EQ(finished.count(), 0);
        } else {
            EXPECT_TRUE(messages.empty());
            ASSERT_EQ(finished.count(), 1);
            // First argument of the first emission: the result code the page ended with.
            EXPECT_EQ(finished.at(0).at(0).toInt(), SearchPage::kResultSearch);
        }
    }
}

TEST_F(SearchTest, BrowseTakesTheFolderAtOnceAndACancelledPickerChangesNothing)
{
    {
        SearchPage page(theApp());
        picker.answer = root;
        QTest::mouseClick(page.browseButton(), Qt::LeftButton);
        page.patternEdit()->setText(QStringLiteral("never searched"));
        // Closed without Search: the folder stays, the pattern is not taken.
    }
    EXPECT_EQ(theApp().m_strSearchFolder, root);
    EXPECT_TRUE(theApp().m_strSearchPattern.isEmpty());

    SearchPage page(theApp());
    EXPECT_EQ(page.folderEdit()->text(), root);
    // From here the picker answers as if cancelled; the folder stored by the first page must stay.
    picker.answer.reset();
    QTest::mouseClick(page.browseButton(), Qt::LeftButton);
    EXPECT_EQ(theApp().m_strSearchFolder, root);
}

TEST_F(SearchTest, TheSearchLinkListsEveryHitAsARowAndEmptiesTheInputs)
{
    CEraseFileFolderDlg page;
    page.resize(700, 500);
    page.show();
    int pageRuns = 0;
    CEraseFileFolderDlg::setSearchPageRunner([&](QWidget*) {
        ++pageRuns;
        theApp().m_strSearchFolder = root;
        theApp().m_strSearchPattern = QStringLiteral("report");
        return 1;
    });
    page.OnSearchLinkClick();
    EXPECT_EQ(pageRuns, 1);
    // So small a search may be over by now, so the counter is compared with the page's own state,
    // not with a fixed 1.
    EXPECT_EQ(theApp().SearchRunning.load(), page.isSearching() ? 1 : 0);
    ASSERT_TRUE(waitForSearch(page));
    QStringList rows;
    for (int i = 0; i < page.rowCount(); ++i)
        rows << page.list()->topLevelItem(i)->text(1);
    // The walk's order is not part of the promise. Sorting is by character code, which puts
    // "Report2020" before "old_report".
    rows.sort();
    EXPECT_EQ(rows, (QStringList{root + "/Report2020.docx", root + "/old_report.txt",
                                 root + "/sub/deeper/REPORT.pdf"}));
    EXPECT_EQ(theApp().m_selectedPaths.size(), 3);
    EXPECT_TRUE(page.isListView());
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(theApp().SearchRunning.load(), 0);
    EXPECT_TRUE(theApp().m_strSearchFolder.isEmpty());
    EXPECT_TRUE(theApp().m_strSearchPattern.isEmpty());

    // A second search adds below the rows that are there; a search that finds nothing new
    // leaves them.
    CEraseFileFolderDlg::setSearchPageRunner([&](QWidget*) {
        theApp().m_strSearchFolder = root;
        theApp().m_strSearchPattern = QStringLiteral("*.bin");
        return 1;
    });
    page.OnSearchLinkClick();
    ASSERT_TRUE(waitForSearch(page));
    EXPECT_EQ(page.rowCount(), 4);
    // Row 3 is the fourth: the new hit went below the three old ones.
    EXPECT_EQ(page.list()->topLevelItem(3)->text(1), root + "/sub/other.bin");
}

TEST_F(SearchTest, NothingFoundOnAnEmptyListSaysSo)
{
    CEraseFileFolderDlg page;
    page.show();
    // Called directly, so neither the link nor the search page takes part.
    page.StartSearch(root, QStringLiteral("no-such-name"));
    ASSERT_TRUE(waitForSearch(page));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mainText, QStringLiteral("            No files found"));
    EXPECT_EQ(page.rowCount(), 0);
}

TEST_F(SearchTest, ALeftOutInputStartsNoSearch)
{
    CEraseFileFolderDlg page;
    CEraseFileFolderDlg::setSearchPageRunner([&](QWidget*) {
        theApp().m_strSearchFolder = root;   // the folder was browsed, then the page was closed
        return 2;
    });
    page.OnSearchLinkClick();
    EXPECT_FALSE(page.isSearching());
    EXPECT_EQ(page.rowCount(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SearchTest, TheStopPictureEndsTheSearchWithTheRowsSoFar)
{
    // Enough files that the walk is still going when the stop arrives.
    const QString big = root + QStringLiteral("/big");
    // 40 folders of 50 files make 2000 names that all match, so any count below 2000 shows the
    // walk was cut short. Empty files do, since the name is what is searched.
    for (int d = 0; d < 40; ++d) {
        const QString folder = big + QStringLiteral("/d%1").arg(d);
        QDir().mkpath(folder);
        for (int i = 0; i < 50; ++i) {
            QFile f(folder + QStringLiteral("/report-%1.txt").arg(i));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
    }
    CEraseFileFolderDlg page;
    page.show();
    page.OnStopSearch();   // set before the walk: it ends at its first entry
    // The stop asked for above must survive this call: if starting cleared the flag, all 2000 rows
    // would come in.
    page.StartSearch(big, QStringLiteral("report"));
    ASSERT_TRUE(waitForSearch(page));
    EXPECT_LT(page.rowCount(), 2000);
    EXPECT_FALSE(page.stopSearchRequested()) << "the stop flag is cleared when the search ends";
    EXPECT_EQ(theApp().SearchRunning.load(), 0);
}

} // namespace
