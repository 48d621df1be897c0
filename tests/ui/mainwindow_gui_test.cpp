// The main window on Qt's offscreen platform: looks in both themes and two languages (written as
// screenshots to <build>/screenshots), mode navigation, the key filter, the guards of a run, the
// menu strip and the title-bar pictures; the shared fonts and the page scroller.

#include "support/TestSupport.h"

#include "app/MessageBox.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/CEraserSummaryDlg.h"
#include "engine/RunController.h"
#include "ui/CStaticControl.h"
#include "ui/ScrollHelper.h"
#include "ui/UiResourceSet.h"
#include "ui/VantrellFileEraserDlg.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>
#include <vector>

// The built-in images and string tables live in an object library that a test links only
// through an archive: referencing its initializer pulls it in.
static void initResources()
{
    // Qt wants this macro expanded outside any namespace, since it declares the init function
    // itself. That is why the helper stands before the anonymous namespace.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// googletest runs SetUp of a global environment once, before the first test, so the images and
// strings are registered before a window is built.
class ResourcesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initResources(); }
};
// The call runs during static initialisation, ahead of RUN_ALL_TESTS, and the constant exists only
// to make that happen. googletest owns the environment and deletes it.
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);

using Dlg = CVantrellFileEraserDlg;

// Every message box is answered at once and remembered.
struct MessageLog
{
    // Kept in the order the messages were raised. A test that counts them for several cases has to
    // clear the list before each case.
    std::vector<MessageRequest> requests;
    // Read at the moment a message is raised, so a test can still change it after the log is
    // built.
    int answer = IDCANCEL;
    MessageLog()
    {
        // The lambda keeps this pointer, so the log has to stay where it was built, and must not
        // be copied or moved while the presenter is set.
        SetMessagePresenter([this](const MessageRequest& r) {
            requests.push_back(r);
            return answer;
        });
    }
    // Takes the presenter out again, because it would otherwise call into a destroyed log.
    ~MessageLog() { SetMessagePresenter(nullptr); }
};

// The settings live in one application object that the tests share, so they are reset on both
// sides of a test and a failed test leaves no theme, language or running flag to the next.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& app = theApp();
        app.m_nTheme = 0;
        app.m_nLanguage = 0;
        // Deliberately not the files-and-folders mode: a check for that mode after start-up then
        // passes only if the window itself has switched to it.
        app.CurrentMode = EraseMode::Traces;
        app.SearchRunning = 0;
    }
    void TearDown() override
    {
        auto& app = theApp();
        app.m_nTheme = 0;
        app.m_nLanguage = 0;
        app.SearchRunning = 0;
        // The list belongs to the shared application object, so entries left in it would still be
        // there for the next test.
        app.FreeEraseItemList();
    }
    // A member, so it exists before SetUp and goes after TearDown, and each test gets its own with
    // its own fixture object.
    testsupport::ScratchHome home;
};

QString screenshotDir()
{
    // VANTRELL_BINARY_DIR has to be defined as a string literal by the build, as QStringLiteral
    // works on literals only.
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR) + QStringLiteral("/screenshots");
    // mkpath also succeeds when the directory is already there. Its result is not read here; a
    // directory that could not be made shows up when the caller saves into it.
    QDir().mkpath(dir);
    return dir;
}

} // namespace

// Builds a new window for each theme and language pair, saves its picture, then reads single
// pixels and texts. The band colour in the table changes with the theme alone and the button text
// with the language alone, so a mix-up of the two settings fails a case.
TEST_F(MainWindowTest, ScreenshotsInBothThemesAndTwoLanguages)
{
    struct Case
    {
        int theme;
        int language;
        const char* name;
        QRgb band;            // colour of the title band behind the menu strip
        const char* eraseNow; // the Erase Now button in that language
    };
    const Case cases[] = {
        {0, 0, "mainwindow_light_en.png", qRgb(245, 245, 245), "Erase Now"},
        {1, 0, "mainwindow_dark_en.png", qRgb(30, 30, 30), "Erase Now"},
        {0, 3, "mainwindow_light_ja.png", qRgb(245, 245, 245), "今すぐ消去"},
        {1, 3, "mainwindow_dark_ja.png", qRgb(30, 30, 30), "今すぐ消去"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the window is constructed, so no change handler has to be called. A window
        // that already exists needs OnThemeChanged or OnLanguageChanged.
        theApp().m_nTheme = c.theme;
        theApp().m_nLanguage = c.language;
        Dlg dlg;
        dlg.show();
        // Fatal, because a window that was never exposed makes the picture and the visibility
        // checks below meaningless.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QApplication::processEvents();
        const QImage shot = dlg.grab().toImage();
        const QString file = screenshotDir() + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(shot.save(file));

        EXPECT_EQ(theApp().CurrentMode, EraseMode::FilesFolders) << "start-up enters the files-and-folders mode";
        EXPECT_EQ(dlg.button(Dlg::CmdEraseNow)->text(), QString::fromUtf8(c.eraseNow));
        EXPECT_TRUE(dlg.button(Dlg::CmdEraseNow)->isVisible());
        // A point of the title band away from every icon.
        const QPoint bandPoint(600, 57);
        // The point is in logical pixels but the image holds device pixels. With a ratio of 2,
        // (600, 57) is read at (1200, 114).
        EXPECT_EQ(shot.pixel(bandPoint * shot.devicePixelRatio()), c.band);
        // The picture of the selected mode differs from the others (it is highlighted).
        const QImage selected = dlg.modeItem(Dlg::CmdEraseFilesFolders)->pixmap().toImage();
        const QImage other = dlg.modeItem(Dlg::CmdEraseVolume)->pixmap().toImage();
        EXPECT_FALSE(selected.isNull());
        // Compares one point, as two whole pictures could differ by their drawing alone and would
        // say nothing about the highlight.
        EXPECT_NE(selected.pixel(100, 25), other.pixel(100, 25));
    }
}

// A plain QDialog rejects on Escape and clicks its default button on Return or Enter. The window
// has to swallow these keys, also when they come up from a child that ignored them.
TEST_F(MainWindowTest, EnterAndEscapeDoNotCloseTheWindow)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The keys go to the window itself, to the page and to a single control, because Qt hands a
    // key that a child ignores on to its parent.
    QWidget* focusTargets[] = {&dlg, dlg.filesPage(), dlg.control(1022)};
    for (QWidget* target : focusTargets) {
        ASSERT_NE(target, nullptr);
        // Qt has separate codes for the main Return key and the keypad's Enter, so both are sent.
        for (int key : {int(Qt::Key_Escape), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
            QTest::keyClick(target, Qt::Key(key));
            QApplication::processEvents();
            EXPECT_TRUE(dlg.isVisible()) << "key " << key;
        }
    }
    // The window manager's close request is refused only during a run.
    EXPECT_TRUE(dlg.isVisible());
}

// Clicks through the seven modes in an order where each click is a real change: start-up is in
// mode 2, the first case goes to 3, and the last one comes back to 2.
TEST_F(MainWindowTest, ModeItemsChangeModePageAndButtons)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    struct Case
    {
        int command;
        // The number that modeNumber gives for the mode; the table covers 0 to 6, each once.
        int mode;
        // True for modes 1, 2, 3 and 6. The traces, schedule and reports modes hide the button.
        bool eraseNowShown;
    };
    const Case cases[] = {
        {Dlg::CmdEraseVolume, 3, true},      {Dlg::CmdReports, 5, false},
        {Dlg::CmdEraseDeletedData, 1, true}, {Dlg::CmdScheduleErasure, 4, false},
        {Dlg::CmdEraseDisk, 6, true},        {Dlg::CmdEraseTraces, 0, false},
        {Dlg::CmdEraseFilesFolders, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        CStaticControl* item = dlg.modeItem(c.command);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(item, Qt::LeftButton);
        EXPECT_EQ(modeNumber(theApp().CurrentMode), c.mode);
        EXPECT_EQ(dlg.button(Dlg::CmdEraseNow)->isVisible(), c.eraseNowShown);
        EXPECT_FALSE(dlg.button(Dlg::CmdStop)->isVisible());
        // The schedule page opens on the traces task, whose only button is OK.
        EXPECT_EQ(dlg.button(Dlg::CmdOk)->isVisible(), c.mode == 4);
        // filesPage is null in the other modes, so code that calls it has to check the pointer or
        // the mode first.
        EXPECT_EQ(dlg.filesPage() != nullptr, c.mode == 2);
        QWidget* page = dlg.currentPage();
        ASSERT_NE(page, nullptr);
        // Whatever the mode, its page is a direct child of the right pane and fills the area
        // inside the pane's frame.
        EXPECT_EQ(page->parentWidget(), dlg.rightPane());
        EXPECT_EQ(page->geometry(), dlg.rightPane()->contentsRect());
        EXPECT_TRUE(item->property("selected").toBool());
    }
}

// The same during a real run: EraseNowTest.CommandsDuringARunChangeNothing.
TEST_F(MainWindowTest, CommandsDuringASearchChangeNothing)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CEraseFileFolderDlg* page = dlg.filesPage();
    ASSERT_NE(page, nullptr);
    MessageLog log;
    // Differs from the log's default, though no answer should be needed: the list of requests must
    // still be empty at the end.
    log.answer = IDNO;
    // No search is started. The guards look at this flag, so setting it is enough to put the
    // window into the guarded state.
    theApp().SearchRunning = 1;
    // Mode changes, OK and Close are all refused the same way: the mode stays, the page object
    // stays and the window stays open.
    for (int command : {int(Dlg::CmdEraseVolume), int(Dlg::CmdEraseTraces), int(Dlg::CmdReports),
                        int(Dlg::CmdEraseDisk), int(Dlg::CmdOk), int(Dlg::CmdClose)}) {
        dlg.runCommand(command);
        EXPECT_EQ(theApp().CurrentMode, EraseMode::FilesFolders) << command;
        EXPECT_EQ(dlg.filesPage(), page) << command;
        EXPECT_TRUE(dlg.isVisible()) << command;
    }
    // QWidget::close returns false when the close event was refused. This is the way a window
    // manager's request takes, apart from the Close command tried above.
    EXPECT_FALSE(dlg.close()) << "the window never closes under a running search";
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(log.requests.empty()) << "a search is not asked about";
    // Clearing the flag is all it takes to lift the guard, which shows that it is read again for
    // every command and not remembered.
    theApp().SearchRunning = 0;
    // Idle again: the same command works.
    dlg.runCommand(Dlg::CmdEraseVolume);
    EXPECT_EQ(theApp().CurrentMode, EraseMode::Volume);
}

// In each mode that offers Erase Now, pressing it with nothing selected must give exactly one
// message and start no run.
TEST_F(MainWindowTest, EraseNowWithoutSelectionTellsTheUserAndStartsNothing)
{
    // Declared before the window and so destroyed after it, which keeps the presenter in place for
    // the window's whole life.
    MessageLog log;
    Dlg dlg;
    dlg.show();
    struct Case
    {
        int command;
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {Dlg::CmdEraseFilesFolders, "Select to Erase", "Select at least one item for erasure."},
        {Dlg::CmdEraseDeletedData, "Select to Erase", "Select a volume to erase free space."},
        {Dlg::CmdEraseVolume, "Select Volume", "Select at least one volume to start the erasure process."},
        {Dlg::CmdEraseDisk, "", "Select Disk to start the erasure process."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Cleared before the mode command, not after it, so a message raised by the mode change
        // itself would break the count of one as well.
        log.requests.clear();
        dlg.runCommand(c.command);
        dlg.runCommand(Dlg::CmdEraseNow);
        // Fatal, since the next lines read the first entry and an empty list has none.
        ASSERT_EQ(log.requests.size(), 1u);
        EXPECT_EQ(log.requests[0].caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(log.requests[0].mainText, QString::fromUtf8(c.text));
        // Neither page exists and Stop stays hidden, so the command ended at the message and did
        // not get as far as a run.
        EXPECT_EQ(dlg.summaryPage(), nullptr);
        EXPECT_EQ(dlg.progressPage(), nullptr);
        EXPECT_FALSE(dlg.button(Dlg::CmdStop)->isVisible());
    }
    // The disk message is English in every language.
    theApp().m_nLanguage = 1;
    // The window is already built, so changing the number alone is not enough and the handler has
    // to follow it.
    dlg.OnLanguageChanged();
    log.requests.clear();
    dlg.runCommand(Dlg::CmdEraseDisk);
    dlg.runCommand(Dlg::CmdEraseNow);
    ASSERT_EQ(log.requests.size(), 1u);
    EXPECT_EQ(log.requests[0].mainText, QStringLiteral("Select Disk to start the erasure process."));
    // Proves that the language really was switched, as the English disk message above could
    // otherwise come from a change that never took effect.
    EXPECT_EQ(dlg.button(Dlg::CmdEraseNow)->text(), QStringLiteral("Jetzt löschen"));
}

// One control, 1003, works both ways: the first click hides the seven controls of the strip and
// the second brings them back.
TEST_F(MainWindowTest, MenuToggleHidesAndShowsTheStrip)
{
    Dlg dlg;
    dlg.show();
    const int strip[] = {1005, 1007, 1009, 1011, 1008, 1016, 1006};
    for (int id : strip)
        ASSERT_TRUE(dlg.control(id)->isVisible()) << id;
    QTest::mouseClick(dlg.control(1003), Qt::LeftButton);
    EXPECT_FALSE(dlg.isStripExpanded());
    for (int id : strip)
        EXPECT_FALSE(dlg.control(id)->isVisible()) << id;
    // The toggle must not vanish with the strip, or there would be nothing left to click to get it
    // back.
    EXPECT_TRUE(dlg.control(1003)->isVisible());
    QTest::mouseClick(dlg.control(1003), Qt::LeftButton);
    EXPECT_TRUE(dlg.isStripExpanded());
    for (int id : strip)
        EXPECT_TRUE(dlg.control(id)->isVisible()) << id;
}

TEST_F(MainWindowTest, CloseButtonShowsItsHoverPictureAndBack)
{
    Dlg dlg;
    dlg.show();
    auto* close = qobject_cast<CStaticControl*>(dlg.control(1017));
    ASSERT_NE(close, nullptr);
    const QImage normal = close->pixmap().toImage();
    // Sent by hand, so the test depends on no real pointer position. The three points are the
    // local, scene and global ones, and only the entering matters here.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(close, &enter);
    EXPECT_TRUE(close->isHoverShown());
    const QImage hover = close->pixmap().toImage();
    // The size is checked while the hover picture shows, so swapping pictures must leave the
    // control at 45 by 29.
    EXPECT_EQ(close->size(), QSize(45, 29));
    // The hover picture is the white cross on red.
    EXPECT_EQ(QColor(hover.pixel(2 * hover.devicePixelRatio(), 2 * hover.devicePixelRatio())), QColor(232, 17, 35));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(close, &leave);
    EXPECT_FALSE(close->isHoverShown());
    // QImage compares the pixels, so this holds only if the normal picture comes back unchanged.
    EXPECT_EQ(close->pixmap().toImage(), normal);
    // A mode item has no hover picture: hovering changes nothing.
    CStaticControl* item = dlg.modeItem(Dlg::CmdEraseVolume);
    const QImage before = item->pixmap().toImage();
    // The same event object can be sent again, as sendEvent works at once and leaves the event
    // with the caller.
    QApplication::sendEvent(item, &enter);
    EXPECT_EQ(item->pixmap().toImage(), before);
}

TEST_F(MainWindowTest, CloseButtonEndsTheWindowWhenIdle)
{
    Dlg dlg;
    dlg.show();
    QTest::mouseClick(dlg.control(1017), Qt::LeftButton);
    // The window lives on the stack, so closing may hide it but must not delete it.
    EXPECT_FALSE(dlg.isVisible());
}

// The cell height grows with the factor: slot 8 goes from 18 to 27 at 1.5. It comes out as a whole
// number even where the factor leaves a fraction, as for slot 3, where 25 / 1.75 is not whole.
TEST(UiResourceSetTest, FontCellHeightsFollowTheScale)
{
    struct Case
    {
        double factor;
        int slot;
        int cell;
    };
    const Case cases[] = {{1.0, 8, 18}, {1.5, 8, 27}, {1.0, 1, 32}, {1.25, 10, 30}, {1.75, 3, 25}};
    for (const Case& c : cases) {
        // A new set for each case, so no height from an earlier factor can pass for the right one.
        UiResourceSet set;
        set.CreateFonts(c.factor);
        EXPECT_EQ(set.cellHeight(c.slot), c.cell) << c.factor << " slot " << c.slot;
        // QFont reports -1 here when it was sized in points, so a positive value shows the font
        // was given a pixel size.
        EXPECT_GT(set.font(c.slot).pixelSize(), 0);
    }
    UiResourceSet set;
    set.CreateFonts(1.0);
    // Slots 0 and 5 give 0 even after CreateFonts, so a layout cannot take a row height from them.
    EXPECT_EQ(set.cellHeight(0), 0);
    EXPECT_EQ(set.cellHeight(5), 0);
    EXPECT_EQ(set.color(7), QColor(214, 31, 38));
    EXPECT_EQ(set.color(4), QColor(30, 30, 30));
    EXPECT_EQ(set.font(9).weight(), QFont::DemiBold);
}

// ---- the page scroller ----------------------------------------------------------------------------

namespace {

// A bare page with one label and a scroller on it. The members are destroyed in reverse order, so
// the scroller goes while its page still exists; the label is a child of the page and is deleted
// by it.
struct ScrolledPage
{
    QWidget page;
    QLabel* first = nullptr;
    std::unique_ptr<ScrollHelper> helper;
    explicit ScrolledPage(int contentHeight, int visibleHeight)
    {
        page.resize(400, visibleHeight);
        first = new QLabel(QStringLiteral("row"), &page);
        // The label's top at 130 is the reference for the tests: with the content scrolled by s it
        // has to stand at 130 - s.
        first->setGeometry(10, 130, 300, 20);
        helper = std::make_unique<ScrollHelper>(&page, contentHeight, 1280);
        page.show();
        QApplication::processEvents();
    }
};

} // namespace

// A notch of 120 at 3 lines moves 60 px, so 600 becomes 660; 9 lines move 180. A half notch or a
// setting of 1 line still moves the full 60.
TEST(ScrollHelperTest, WheelStepsFollowTheWheelSetting)
{
    struct Case
    {
        int delta;
        // The value -1 means a page per notch: with 500 px visible, 600 goes to 1100 or back to
        // 100.
        int wheelLines;
        int expectedY;
    };
    // Content 2000 px in a 500 px page: plenty of room in both directions from 600.
    const Case cases[] = {
        {-120, 3, 660}, {-240, 3, 720}, {-120, 9, 780}, {-60, 3, 660}, {120, 3, 540},
        {-120, -1, 1100}, {120, -1, 100}, {-120, 1, 660},
    };
    for (const Case& c : cases) {
        // A fresh page starts at 0 and is then put at 600, so no case depends on where the one
        // before it stopped.
        ScrolledPage p(2000, 500);
        p.helper->Scroll(ScrollHelper::ThumbTrack, 600);
        ASSERT_EQ(p.helper->scrollPosition(), 600);
        EXPECT_TRUE(p.helper->OnMouseWheel(c.delta, c.wheelLines));
        EXPECT_EQ(p.helper->scrollPosition(), c.expectedY) << c.delta << "/" << c.wheelLines;
        // Children move with the content.
        EXPECT_EQ(p.first->y(), 130 - c.expectedY);
    }
}

TEST(ScrollHelperTest, ClampsAtBothEndsAndDisablesWhenEverythingFits)
{
    ScrolledPage p(2000, 500);
    p.helper->Scroll(ScrollHelper::PageUp);
    EXPECT_EQ(p.helper->scrollPosition(), 0) << "page up at the top does nothing";
    p.helper->Scroll(ScrollHelper::ThumbTrack, 5000);
    // 2000 px of content less 500 px visible leaves 1500 as the last position, so the request for
    // 5000 is cut to that.
    EXPECT_EQ(p.helper->scrollPosition(), 1500) << "stops at display height - page height";
    EXPECT_EQ(p.first->y(), 130 - 1500);
    p.helper->Scroll(ScrollHelper::LineDown);
    EXPECT_EQ(p.helper->scrollPosition(), 1500);
    EXPECT_TRUE(p.helper->scrollBar()->isEnabled());

    // Growing the page so that everything fits goes back to the top.
    p.page.resize(400, 2100);
    QApplication::processEvents();
    // 2100 px now show all 2000 px of content. The old offset of 1500 has to be taken off the
    // children too, or the label would stay at -1370, out of sight.
    EXPECT_EQ(p.helper->scrollPosition(), 0);
    EXPECT_EQ(p.first->y(), 130);
    EXPECT_FALSE(p.helper->scrollBar()->isEnabled());
    EXPECT_FALSE(p.helper->OnMouseWheel(-120, 3)) << "the wheel does nothing on a page that fits";
    EXPECT_EQ(p.first->y(), 130);

    ScrolledPage small(300, 500);
    EXPECT_FALSE(small.helper->scrollBar()->isEnabled());
    // The bar is switched off but not hidden when there is nothing to scroll.
    EXPECT_TRUE(small.helper->scrollBar()->isVisibleTo(&small.page));
    EXPECT_EQ(small.helper->displaySize().width(), 622);
}

// ---- the summary page -------------------------------------------------------------------------------

namespace {

// Builds a result as a run would report it. The two numbers depend on the mode: a files page shows
// the second as the file's size, while a volume page shows both, each in its own column.
ResultRecordPtr line(const QString& path, const QString& status, qint64 first, qint64 second)
{
    auto r = std::make_shared<ResultRecord>();
    r->strPath = path;
    r->strStatus = status;
    r->llFirst = first;
    r->llSecond = second;
    return r;
}

} // namespace

// Feeds the page directly, without a window or a run. The lists number rows from 1 while the names
// count from 0, so the first line is row "1 ." for f0.
TEST_F(MainWindowTest, SummaryOfAFilesRunNumbersLinesAndMapsStatuses)
{
    CEraserSummaryDlg page(EraseMode::FilesFolders);
    page.resize(658, 500);
    struct Case
    {
        const char* status;
        const char* shown;
    };
    const Case cases[] = {{"Successful", "Completed"}, {"Completed", "Completed"}, {"Stopped", "Aborted"},
                          {"Failed", "Failed"}, {"Ignored", "Ignored"}};
    qint64 runBytes = 0;
    qint64 removed = 0;
    int n = 0;
    for (const Case& c : cases) {
        // Grows by 1 MiB a line, far more than the 1536 bytes of a file, so a message built from
        // the wrong number would be noticed.
        runBytes += 1024 * 1024;
        page.OnResultLine(line(QStringLiteral("/home/u/f%1").arg(n), QString::fromUtf8(c.status), runBytes, 1536));
        ++n;
        QTreeWidgetItem* item = page.resultList()->topLevelItem(n - 1);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(0), QStringLiteral("%1 .").arg(n));
        EXPECT_EQ(item->text(1), QStringLiteral("/home/u/f%1").arg(n - 1));
        // 1536 / 1024 = 1.5, shown with two decimals.
        EXPECT_EQ(item->text(2), QStringLiteral("1.50 KB"));
        EXPECT_EQ(item->text(3), QStringLiteral("1"));
        EXPECT_EQ(item->text(4), QString::fromUtf8(c.shown)) << c.status;
        // Only what was erased is removed: the run's byte count includes stopped and failed files.
        if (QString::fromUtf8(c.shown) == QLatin1String("Completed"))
            removed += 1536;
        // The sum is 3072 after the two completed lines and stays there for the stopped, failed
        // and ignored ones.
        EXPECT_EQ(page.messageText(), FormatSize(removed) + QStringLiteral(" removed"));
    }
    // A stopped line alone does not change the title. It takes a run, given through SetRun, that
    // was asked to stop, and this page has none.
    EXPECT_EQ(page.titleText(), QStringLiteral("Process Completed"));
    EXPECT_EQ(page.resultList()->objectName(), QStringLiteral("summaryFileList"));
}

TEST_F(MainWindowTest, SummaryTitleTurnsAbortedOnlyWithALineAfterTheStop)
{
    CEraserSummaryDlg page(EraseMode::FilesFolders);
    RunController run;
    page.SetRun(&run);
    run.requestStop();
    EXPECT_EQ(page.titleText(), QStringLiteral("Process Completed")) << "a stop before the first line";
    // The page looks at the stop request when a line arrives, so this line is what turns the
    // title.
    page.OnResultLine(line(QStringLiteral("/x"), QStringLiteral("Stopped"), 0, 10));
    EXPECT_EQ(page.titleText(), QStringLiteral("Erasure process aborted"));

    CEraserSummaryDlg volumes(EraseMode::Volume);
    RunController volumesRun;
    volumes.SetRun(&volumesRun);
    volumes.OnResultLine(line(QStringLiteral("Q:\\"), QStringLiteral("Completed"), 2048, 1024));
    EXPECT_EQ(volumes.titleText(), QStringLiteral("Process Completed"));
    EXPECT_TRUE(volumes.messageText().isEmpty()) << "the outcome is told when the run has ended";
    volumesRun.requestStop();
    volumes.OnResultLine(line(QStringLiteral("Q:\\"), QStringLiteral("Stopped"), 2048, 512));
    // The volume page has its own wording for the title and also fills the message, which was
    // empty until the stop.
    EXPECT_EQ(volumes.titleText(), QStringLiteral("Process Aborted"));
    EXPECT_EQ(volumes.messageText(), QStringLiteral("Erasure process aborted by the user"));
    // One line per result, the stopped one included; read them only when both are there.
    ASSERT_EQ(volumes.resultList()->topLevelItemCount(), 2);
    QTreeWidgetItem* first = volumes.resultList()->topLevelItem(0);
    EXPECT_EQ(volumes.resultList()->objectName(), QStringLiteral("summaryVolumeList"));
    EXPECT_EQ(first->text(1), QStringLiteral("Local Disk  (Q:)")) << "two blanks before the parenthesis";
    // Volume rows show the plain byte counts, unlike the formatted size in a files row.
    EXPECT_EQ(first->text(2), QStringLiteral("2048"));
    EXPECT_EQ(first->text(3), QStringLiteral("1024"));
    EXPECT_EQ(volumes.resultList()->topLevelItem(1)->text(4), QStringLiteral("Aborted"));

    // A disk run shows the disk's caption once.
    theApp().m_strDiskCaption = QStringLiteral("WDC WD10EZEX");
    // While this flag is set, the next disk line shows the stored caption in place of the drive
    // and clears the flag, which is what makes it appear once.
    theApp().m_bDiskCaptionPending = 1;
    CEraserSummaryDlg disk(EraseMode::Disk);
    disk.OnResultLine(line(QStringLiteral("Q:\\"), QStringLiteral("Completed"), 100, 100));
    ASSERT_EQ(disk.resultList()->topLevelItemCount(), 1);
    EXPECT_EQ(disk.resultList()->topLevelItem(0)->text(1), QStringLiteral("WDC WD10EZEX"));
    EXPECT_EQ(theApp().m_bDiskCaptionPending.load(), 0);

    // Schedule and reports runs have no lines.
    CEraserSummaryDlg schedule(EraseMode::Schedule);
    schedule.OnResultLine(line(QStringLiteral("/x"), QStringLiteral("Completed"), 1, 1));
    EXPECT_EQ(schedule.lineCount(), 0);
}

// Changes the theme of a living window. The page is not recoloured but destroyed and made again,
// so pointers to it or its children must not be kept across the change.
TEST_F(MainWindowTest, ThemeChangeRestylesAndRebuildsThePage)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // The old page is gone and a new one shows (a raw address may be reused by the new page).
    QPointer<QWidget> before = dlg.currentPage();
    ASSERT_FALSE(before.isNull());
    // The number and the handler go together: the setting is changed first, then the window is
    // told.
    theApp().m_nTheme = 1;
    dlg.OnThemeChanged(1);
    QApplication::processEvents();
    EXPECT_NE(dlg.currentPage(), nullptr);
    EXPECT_TRUE(before.isNull()) << "the page is built again";
    const QImage shot = dlg.grab().toImage();
    EXPECT_EQ(shot.pixel(QPoint(600, 57) * shot.devicePixelRatio()), qRgb(30, 30, 30));
    // Erase Now takes the accent blue of the dark theme; Stop stays red.
    EXPECT_TRUE(dlg.button(Dlg::CmdEraseNow)->styleSheet().contains(QStringLiteral("#0c82e4")));
    EXPECT_TRUE(dlg.button(Dlg::CmdStop)->styleSheet().contains(QStringLiteral("#d61f26")));
}

// The window is never shown, so the geometry checked is the one set while it is built.
TEST_F(MainWindowTest, FrenchAndItalianWidenEraseNow)
{
    for (int language : {2, 5, 0}) {
        theApp().m_nLanguage = language;
        Dlg dlg;
        const QRect r = dlg.button(Dlg::CmdEraseNow)->geometry();
        if (language == 0) {
            EXPECT_EQ(r, QRect(759, 616, 118, 34));
        } else {
            // At least the wide button, grown to the left when the text needs more.
            const QRect wide(715, 615, 169, 35);
            // QRect::right is x + width - 1, here 715 + 169 - 1 = 883. A longer text moves the
            // left edge and leaves this one in place.
            EXPECT_EQ(r.right(), wide.right()) << language;
            EXPECT_EQ(r.top(), wide.top()) << language;
            EXPECT_EQ(r.height(), wide.height()) << language;
            EXPECT_GE(r.width(), wide.width()) << language;
            QPushButton* b = dlg.button(Dlg::CmdEraseNow);
            EXPECT_GT(r.width(), QFontMetrics(b->font()).horizontalAdvance(b->text())) << language;
        }
    }
}

TEST_F(MainWindowTest, DraggingTheTitleBandMovesTheWindow)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const QPoint start = dlg.pos();
    QWidget* band = dlg.control(1000);
    ASSERT_NE(band, nullptr);
    // The press fixes the grip point. Moving from (500, 20) to (530, 31) then gives the offset of
    // (30, 11) expected at the end.
    QTest::mousePress(band, Qt::LeftButton, Qt::NoModifier, QPoint(500, 20));
    // In a move event the held button belongs in the buttons set and the button itself is
    // NoButton. The global point is worked out before the window moves.
    QMouseEvent move(QEvent::MouseMove, QPointF(530, 31), dlg.mapToGlobal(QPointF(band->mapTo(&dlg, QPoint(530, 31)))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(band, &move);
    QTest::mouseRelease(band, Qt::LeftButton, Qt::NoModifier, QPoint(530, 31));
    // Checked after the release, so letting go must neither undo the move nor add to it.
    EXPECT_EQ(dlg.pos() - start, QPoint(30, 11));
}
