// The free-space, volume and disk pages in the main window: they list the loop volumes and
// disks of the machine, and a volume erased from the volume page ends on the summary page with
// equal total and erased sectors and every byte of the volume overwritten.

#include "support/TestSupport.h"
#include "support/LoopVolume.h"

#include "app/MessageBox.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "ui/CEraserSummaryDlg.h"
#include "ui/EraseDeletedDataDlg.h"
#include "ui/EraseDiskDlg.h"
#include "ui/EraseVolumeDlg.h"
#include "ui/VantrellFileEraserDlg.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Drives the main window over two 32 MiB loop volumes, one left unmounted and one mounted, and
// reads back what the pages list and what an erase leaves behind. The fixture formats both and
// refreshes the application's disk list before a test builds its window. Tests reach a page by
// running its command and casting the window's current page, then look rows up by device path or
// text. The erase test goes on through Erase Now, the end-of-run signal and the summary page to
// the raw image of the volume.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using Dlg = CVantrellFileEraserDlg;

// While this object lives, message boxes are answered with IDOK, so none can block a run. The
// presenter captures this, so the object has to stay in place and outlive the dialog; a test
// therefore declares it before the dialog.
struct AnswerOk
{
    std::vector<MessageRequest> requests;
    AnswerOk()
    {
        SetMessagePresenter([this](const MessageRequest& r) {
            requests.push_back(r);
            return int(IDOK);
        });
    }
    ~AnswerOk() { SetMessagePresenter(nullptr); }
};

class VolumePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        initResources();
        qputenv("VANTRELL_LIST_LOOP_DISKS", "1");
        auto& app = theApp();
        app.m_nTheme = 0;
        app.m_nLanguage = 0;
        app.m_nAlgorithm = 0;
        app.m_nVerification = 0;
        app.m_strLogFolder = home.path() + QStringLiteral("/log/");
        app.m_strDiskpartFolder = home.path() + QStringLiteral("/VTDISKPART/");
        app.FreeEraseItemList();

        // One unmounted ext4 volume (a whole loop device) and one mounted.
        loose = std::make_unique<testsupport::LoopVolume>(32LL << 20);
        ASSERT_TRUE(loose->attach());
        ASSERT_TRUE(loose->mkfs(loose->device(), QStringLiteral("LOOSEVOL")));
        mounted = std::make_unique<testsupport::LoopVolume>(32LL << 20);
        ASSERT_TRUE(mounted->attach());
        ASSERT_TRUE(mounted->mkfs(mounted->device(), QStringLiteral("MOUNTVOL")));
        ASSERT_TRUE(mounted->mount(mounted->device()));
        // Refreshed last, so the list is taken with both file systems, their labels and the one
        // mount in place.
        RefreshAppDisks(theApp());
    }
    void TearDown() override
    {
        theApp().FreeEraseItemList();
        qunsetenv("VANTRELL_LIST_LOOP_DISKS");
    }

    // Declared first and so destroyed last: both volumes are released before the scratch home
    // goes.
    testsupport::ScratchHome home;
    std::unique_ptr<testsupport::LoopVolume> loose;
    std::unique_ptr<testsupport::LoopVolume> mounted;
};

// Returns the first matching row, or -1 when there is none. The path must match whole, the text
// only in part, so a label finds its row whatever the device is called.
int rowOf(CEraseDeletedDataDlg* page, const QString& needle)
{
    for (int i = 0; i < page->rowCount(); ++i)
        if (page->rowPath(i) == needle || page->rowText(i).contains(needle))
            return i;
    return -1;
}

TEST_F(VolumePages, PagesListTheLoopVolumesAndDisks)
{
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    dlg.runCommand(Dlg::CmdEraseDeletedData);
    auto* freePage = qobject_cast<CEraseDeletedDataDlg*>(dlg.currentPage());
    ASSERT_NE(freePage, nullptr);
    EXPECT_GE(rowOf(freePage, QStringLiteral("MOUNTVOL")), 0);
    EXPECT_LT(rowOf(freePage, loose->device()), 0) << "an unmounted volume has no free space to erase";

    dlg.runCommand(Dlg::CmdEraseVolume);
    auto* volumePage = qobject_cast<CEraseVolumeDlg*>(dlg.currentPage());
    ASSERT_NE(volumePage, nullptr);
    EXPECT_GE(rowOf(volumePage, QStringLiteral("MOUNTVOL")), 0);
    EXPECT_GE(rowOf(volumePage, loose->device()), 0);

    dlg.runCommand(Dlg::CmdEraseDisk);
    auto* diskPage = qobject_cast<CEraseDiskDlg*>(dlg.currentPage());
    ASSERT_NE(diskPage, nullptr);
    int loops = 0;
    for (int i = 0; i < diskPage->rowCount(); ++i)
        if (diskPage->rowText(i).startsWith(QStringLiteral("Loop device")))
            ++loops;
    // A lower bound, because the machine may have other loop devices in use besides these two.
    EXPECT_GE(loops, 2);
    EXPECT_EQ(diskPage->rowCount(), int(AppDisks(theApp()).size()));
}

TEST_F(VolumePages, VolumeErasedFromThePageEndsOnTheSummaryWithEqualSectors)
{
    AnswerOk answers;
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.runCommand(Dlg::CmdEraseVolume);
    auto* page = qobject_cast<CEraseVolumeDlg*>(dlg.currentPage());
    ASSERT_NE(page, nullptr);
    const int row = rowOf(page, loose->device());
    ASSERT_GE(row, 0);
    page->setRowChecked(row, true);

    // The spy is connected before the click. A run that ends within the click is then already
    // counted, where wait() alone would sit out its 120 seconds for a second signal.
    QSignalSpy finished(&dlg, &Dlg::runFinished);
    QTest::mouseClick(dlg.button(Dlg::CmdEraseNow), Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000)) << "the run did not end";

    CEraserSummaryDlg* summary = dlg.summaryPage();
    ASSERT_NE(summary, nullptr);
    QTreeWidget* list = summary->resultList();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* line = list->topLevelItem(0);
    // The volume is 32 << 20 = 33,554,432 bytes, which makes 65,536 sectors of 512 bytes.
    EXPECT_EQ(line->text(2), QStringLiteral("65536"));
    EXPECT_EQ(line->text(3), line->text(2));
    EXPECT_EQ(line->text(4), QStringLiteral("Completed"));
    // The volume is named as the page showed it, although its label is erased now.
    EXPECT_EQ(line->text(1), QStringLiteral("LOOSEVOL (") + loose->device() + QLatin1Char(')'));
    EXPECT_EQ(summary->titleText(), QStringLiteral("Process Completed"));
    EXPECT_EQ(summary->messageText(), QStringLiteral("Everything from the selected volume erased"));

    loose->detach();
    // Checks the whole backing image, so file-system structures and the label must be zero too,
    // not just the space files could use.
    EXPECT_TRUE(testsupport::allZero(loose->readImage()));
}

} // namespace
