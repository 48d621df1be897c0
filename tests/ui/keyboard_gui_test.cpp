// The main window driven with the keyboard alone: Tab reaches the mode list and shows where the
// focus is, the arrow keys change the mode, Tab goes on into the files page, Space on its picture
// opens the picker, Tab reaches Erase Now and Return presses it; the file is erased. Escape
// leaves the main window open. The volume page scrolls with its thumb, its track and the keys.

#include "support/TestSupport.h"
#include "support/LoopVolume.h"

#include "app/EraseJobList.h"
#include "app/MessageBox.h"
#include "app/ShellHelpers.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/CEraserSummaryDlg.h"
#include "ui/CStaticControl.h"
#include "ui/EraseVolumeDlg.h"
#include "ui/ScrollHelper.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/traces/CRightViewDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using Dlg = CVantrellFileEraserDlg;

class OnePathPicker : public IFolderPicker
{
public:
    QString path;
    int calls = 0;
    std::optional<QString> pickFileOrFolder(const QString&) override
    {
        ++calls;
        return path;
    }
};

class Keyboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        auto& app = theApp();
        app.m_nTheme = 0;
        app.m_nLanguage = 0;
        app.m_nAlgorithm = 0;
        app.m_nVerification = 0;
        app.SearchRunning = 0;
        app.m_strLogFolder = home.path() + QStringLiteral("/log/");
        app.FreeEraseItemList();
    }
    void TearDown() override { theApp().FreeEraseItemList(); }

    // A key as the user types it: to the widget that has the focus.
    static void type(Dlg& dlg, Qt::Key key)
    {
        QWidget* target = dlg.focusWidget() ? dlg.focusWidget() : &dlg;
        const QString text = key == Qt::Key_Space ? QStringLiteral(" ") : QString();
        const Qt::KeyboardModifiers mods = key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(target, &release);
        QApplication::processEvents();
    }

    testsupport::ScratchHome home;
};

// Arrowing through the mode list over the traces mode starts no scan; resting on it does, and a
// click starts it at once.
TEST_F(Keyboard, ArrowingOverTheTracesModeStartsItsScanOnlyWhenTheSelectionRests)
{
    Dlg dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    type(dlg, Qt::Key_Tab);
    ASSERT_EQ(dlg.focusWidget(), dlg.modeItem(Dlg::CmdEraseFilesFolders));
    type(dlg, Qt::Key_Down);
    type(dlg, Qt::Key_Down);
    ASSERT_EQ(theApp().CurrentMode, EraseMode::Traces);
    QPointer<CRightViewDlg> passed = qobject_cast<CRightViewDlg*>(dlg.currentPage());
    ASSERT_NE(passed, nullptr);
    EXPECT_FALSE(passed->isScanning()) << "a scan started while the user was arrowing through";
    type(dlg, Qt::Key_Down);
    EXPECT_EQ(theApp().CurrentMode, EraseMode::Volume);
    // The page left behind goes with its scan never started; a page that is gone starts none.
    EXPECT_TRUE(QTest::qWaitFor([&] { return passed.isNull(); }, 5000)) << "the page left behind stays";
    EXPECT_TRUE(passed.isNull() || !passed->isScanning()) << "its scan started";

    // Back up onto the traces mode and rest there: the scan starts.
    type(dlg, Qt::Key_Up);
    auto* page = qobject_cast<CRightViewDlg*>(dlg.currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isScanning());
    QSignalSpy scanned(page, &CRightViewDlg::scanFinished);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->isScanning() || scanned.count() > 0; }, 3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return scanned.count() > 0; }, 60000));

    // A click on the mode starts the scan at once.
    dlg.runCommand(Dlg::CmdEraseVolume);
    dlg.runCommand(Dlg::CmdEraseTraces);
    auto* clicked = qobject_cast<CRightViewDlg*>(dlg.currentPage());
    ASSERT_NE(clicked, nullptr);
    QSignalSpy clickedScan(clicked, &CRightViewDlg::scanFinished);
    EXPECT_TRUE(clicked->isScanning() || clickedScan.count() > 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clickedScan.count() > 0; }, 60000));
}

TEST_F(Keyboard, ModeChangeFilesPageAndEraseNowWithKeysOnly)
{
    const QString secret = home.path() + QStringLiteral("/secret.txt");
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(20000, 'k'));
    }
    OnePathPicker picker;
    picker.path = secret;
    SetFolderPicker(&picker);
    int confirmations = 0;
    SetMessagePresenter([&](const MessageRequest&) {
        ++confirmations;
        return int(IDOK);
    });

    Dlg dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));

    // Tab reaches the mode list on the current mode, and the focus can be seen there.
    CStaticControl* files = dlg.modeItem(Dlg::CmdEraseFilesFolders);
    const QImage unfocused = files->grab().toImage();
    type(dlg, Qt::Key_Tab);
    ASSERT_EQ(dlg.focusWidget(), files);
    EXPECT_NE(files->grab().toImage(), unfocused) << "no focus frame on the mode item";

    // Down and Up change the mode; the focus stays in the list.
    type(dlg, Qt::Key_Down);
    EXPECT_EQ(theApp().CurrentMode, EraseMode::FreeSpace);
    EXPECT_EQ(dlg.focusWidget(), dlg.modeItem(Dlg::CmdEraseDeletedData));
    type(dlg, Qt::Key_Up);
    EXPECT_EQ(theApp().CurrentMode, EraseMode::FilesFolders);
    ASSERT_NE(dlg.filesPage(), nullptr);
    EXPECT_EQ(dlg.focusWidget(), files);

    // Tab goes on into the page: its picture takes Space and opens the picker.
    type(dlg, Qt::Key_Tab);
    ASSERT_NE(dlg.focusWidget(), nullptr);
    EXPECT_TRUE(dlg.filesPage()->isAncestorOf(dlg.focusWidget()));
    EXPECT_EQ(dlg.focusWidget()->objectName(), QStringLiteral("ctl30011")) << "the page's first stop is its picture";
    type(dlg, Qt::Key_Space);
    EXPECT_EQ(picker.calls, 1);
    ASSERT_EQ(dlg.filesPage()->rowCount(), 1);

    // Every stop of Tab is visible and enabled; Erase Now is among them.
    QPushButton* eraseNow = dlg.button(Dlg::CmdEraseNow);
    for (int i = 0; i < 20 && dlg.focusWidget() != eraseNow; ++i) {
        type(dlg, Qt::Key_Tab);
        ASSERT_TRUE(dlg.focusWidget() && dlg.focusWidget()->isVisible());
    }
    ASSERT_EQ(dlg.focusWidget(), eraseNow);

    // Escape does not close the main window; Return presses Erase Now.
    type(dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(confirmations, 0);
    QSignalSpy finished(&dlg, &Dlg::runFinished);
    type(dlg, Qt::Key_Return);
    EXPECT_EQ(confirmations, 1);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000)) << "the run did not end";
    EXPECT_FALSE(QFileInfo::exists(secret));
    EXPECT_TRUE(dlg.isVisible());

    // Shift+Tab goes backwards, Tab forwards through the same stops.
    const QList<QWidget*> order = dlg.tabOrder();
    ASSERT_GE(order.size(), 2);
    order.first()->setFocus();
    type(dlg, Qt::Key_Backtab);
    EXPECT_EQ(dlg.focusWidget(), order.last());
    type(dlg, Qt::Key_Tab);
    EXPECT_EQ(dlg.focusWidget(), order.first());

    SetMessagePresenter(nullptr);
    SetFolderPicker(nullptr);
}

// The rectangle of the bar's thumb.
QRect thumbRect(QScrollBar* bar)
{
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.subControls = QStyle::SC_All;
    opt.orientation = bar->orientation();
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.singleStep = bar->singleStep();
    opt.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
}

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
    QApplication::processEvents();
}

TEST_F(Keyboard, VolumePageWithTwelveVolumesScrollsByThumbTrackAndKeys)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    qputenv("VANTRELL_LIST_LOOP_DISKS", "1");
    std::vector<std::unique_ptr<testsupport::LoopVolume>> volumes;
    for (int i = 0; i < 12; ++i) {
        volumes.push_back(std::make_unique<testsupport::LoopVolume>(4LL << 20));
        ASSERT_TRUE(volumes.back()->attach());
        ASSERT_TRUE(volumes.back()->mkfs(volumes.back()->device(), QStringLiteral("SCROLL%1").arg(i)));
    }
    Dlg dlg;
    dlg.show();
    QApplication::setActiveWindow(&dlg);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    dlg.runCommand(Dlg::CmdEraseVolume);
    auto* page = qobject_cast<CEraseVolumeDlg*>(dlg.currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_GE(page->rowCount(), 12);
    auto* bar = page->findChild<QScrollBar*>(QStringLiteral("pageScrollBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isEnabled());
    QLabel* title = page->findChildren<QLabel*>().first();
    const int top = title->y();

    // Dragging the thumb down moves the rows up with it.
    const QRect thumb = thumbRect(bar);
    ASSERT_TRUE(thumb.isValid());
    mouse(bar, QEvent::MouseButtonPress, thumb.center(), Qt::LeftButton);
    mouse(bar, QEvent::MouseMove, thumb.center() + QPoint(0, 40), Qt::LeftButton);
    mouse(bar, QEvent::MouseMove, thumb.center() + QPoint(0, 80), Qt::LeftButton);
    mouse(bar, QEvent::MouseButtonRelease, thumb.center() + QPoint(0, 80), Qt::NoButton);
    const int dragged = bar->value();
    EXPECT_GT(dragged, 0);
    EXPECT_EQ(title->y(), top - dragged) << "the rows did not follow the thumb";

    // A click on the track below the thumb goes down a page.
    const QRect after = thumbRect(bar);
    mouse(bar, QEvent::MouseButtonPress, QPoint(after.center().x(), after.bottom() + 4), Qt::LeftButton);
    mouse(bar, QEvent::MouseButtonRelease, QPoint(after.center().x(), after.bottom() + 4), Qt::NoButton);
    EXPECT_GT(bar->value(), dragged);
    EXPECT_EQ(title->y(), top - bar->value());

    // Home, Page Down and End on a row's check box (the keys it leaves to its page).
    QCheckBox* firstCheck = page->findChildren<QCheckBox*>().first();
    firstCheck->setFocus();
    type(dlg, Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(title->y(), top);
    type(dlg, Qt::Key_PageDown);
    EXPECT_EQ(bar->value(), bar->pageStep());
    EXPECT_EQ(title->y(), top - bar->value());
    type(dlg, Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(title->y(), top - bar->maximum());

    // Tab to a row out of sight scrolls it into view.
    type(dlg, Qt::Key_Home);
    QCheckBox* lastCheck = page->findChildren<QCheckBox*>().last();
    lastCheck->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QRect seen(lastCheck->mapTo(page, QPoint(0, 0)), lastCheck->size());
    EXPECT_TRUE(page->rect().contains(seen)) << seen.y() << " not within " << page->height();

    dlg.runCommand(Dlg::CmdEraseFilesFolders);
    qunsetenv("VANTRELL_LIST_LOOP_DISKS");
}

} // namespace
