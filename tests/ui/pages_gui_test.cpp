// Every page as a user meets it, in every language and both themes: volumes and disks are told
// apart (device, mount point, label, file system, size, model, serial, the system's mark and
// picture), the confirmation names what a job will erase, every label and button is wide enough
// for its text, and screenshots of every page, the confirmations and the summary are written to
// <build>/screenshots/pages for a person to look at.

#include "support/TestSupport.h"
#include "support/LoopVolume.h"
#include "support/TextFit.h"

#include "app/MessageBox.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "app/EraseJobList.h"
#include "ui/CEraserSummaryDlg.h"
#include "ui/EraseDeletedDataDlg.h"
#include "ui/EraseDiskDlg.h"
#include "ui/EraseVolumeDlg.h"
#include "ui/MessageBox.h"
#include "ui/ScrollHelper.h"
#include "ui/VantrellFileEraserDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Drives the main dialog through its commands and checks what each page shows, using real loop
// devices when the tests have root. The fixture resets the shared application object, and tests
// that vary language or theme set them on it before they build a dialog. Confirmations takes the
// place of the message box: it records each request and answers Cancel, so a test can order a job
// and read its confirmation without starting the erasure. Rows are located by device text with
// volumeRow and diskRow, and summary pages are filled with made-up results by fillSummary.
static void initResources()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, so this helper stands outside the
    // anonymous one below.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using Dlg = CVantrellFileEraserDlg;

// Indexed by the application's m_nLanguage, so the order must match its language numbers: 0 is
// English, 1 German, 3 Japanese. The codes end up in screenshot names and problem texts.
const char* const kLanguageCodes[] = {"en", "de", "fr", "ja", "es", "it", "nl"};

// Creates the folder on each call; mkpath also succeeds when the folder exists, so callers can
// save into the result straight away.
QString shotDir()
{
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/pages");
    QDir().mkpath(dir);
    return dir;
}

// Every message box is remembered; when `shotName` is set, it is also rendered to a file.
struct Confirmations
{
    std::vector<MessageRequest> requests;
    // Stays in force until it is changed: every box shown while it is set is saved under this one
    // name, and a later box replaces the earlier picture.
    QString shotName;
    // The presenter captures this object's address, so the object must stay where it is for as
    // long as the presenter is installed.
    Confirmations()
    {
        SetMessagePresenter([this](const MessageRequest& r) {
            requests.push_back(r);
            if (!shotName.isEmpty()) {
                // The box is shown, not executed, so no nested event loop waits for a click.
                // Handling the pending events lets it lay itself out before it is grabbed.
                CMessageBox box(r.caption, r.detailText, r.mainText, r.iconId, r.layout);
                box.show();
                QApplication::processEvents();
                box.grab().save(shotDir() + QLatin1Char('/') + shotName);
            }
            // Cancel is the answer to every request. Tests rely on it: they order erasures of real
            // volumes and disks, the system volume among them, just to read the text.
            return int(IDCANCEL);
        });
    }
    // Removes the presenter before the captured object dies; a later message would otherwise call
    // into freed memory.
    ~Confirmations() { SetMessagePresenter(nullptr); }
};

// Gives each test a scratch home, a reset application object and, with root, two loop volumes in
// different states: one mounted and one not. Tests that need the volumes ask haveLoops first and
// skip without them.
class Pages : public ::testing::Test
{
protected:
    // Application state is reset before the devices are made, because theApp is shared by all
    // tests of the program and a previous test may have left a language, a theme or queued items
    // in it.
    void SetUp() override
    {
        initResources();
        auto& app = theApp();
        app.m_nTheme = 0;
        app.m_nLanguage = 0;
        app.SearchRunning = 0;
        app.m_strDiskpartFolder = home.path() + QStringLiteral("/VTDISKPART/");
        app.FreeEraseItemList();
        if (testsupport::haveRoot()) {
            // Set before any test builds a dialog, and unset in TearDown before the disks are read
            // again.
            qputenv("VANTRELL_LIST_LOOP_DISKS", "1");
            // 32LL << 20 is 33,554,432 bytes, which the pages must show as "32.00 MB". The mounted
            // volume gets another size, so the two rows cannot be mistaken for each other.
            loose = std::make_unique<testsupport::LoopVolume>(32LL << 20);
            mounted = std::make_unique<testsupport::LoopVolume>(48LL << 20);
            // The chain stops at the first step that fails, and each step needs the one before it:
            // a device must be attached to be formatted and formatted to be mounted.
            if (!loose->attach() || !loose->mkfs(loose->device(), QStringLiteral("LOOSEVOL"))
                || !mounted->attach() || !mounted->mkfs(mounted->device(), QStringLiteral("MOUNTVOL"))
                || !mounted->mount(mounted->device())) {
                // Both go when either fails, so haveLoops means that the whole set-up worked and
                // not just half of it.
                loose.reset();
                mounted.reset();
            }
        }
    }
    // The order matters: the variable is unset and the loop volumes are released first, and the
    // disk list is refreshed last, so that the shared application object does not keep entries for
    // devices that are gone.
    void TearDown() override
    {
        auto& app = theApp();
        app.FreeEraseItemList();
        app.m_nTheme = 0;
        app.m_nLanguage = 0;
        qunsetenv("VANTRELL_LIST_LOOP_DISKS");
        mounted.reset();
        loose.reset();
        RefreshAppDisks(theApp());
    }
    // Both pointers are null without root and after a failed set-up, so this one check covers
    // both.
    bool haveLoops() const { return loose && mounted; }

    // Declared before the volumes, so it is destroyed after them should they still exist.
    testsupport::ScratchHome home;
    // Attached and formatted but never mounted; its rows must say "not mounted".
    std::unique_ptr<testsupport::LoopVolume> loose;
    // Attached, formatted and mounted, so its rows must name the mount point.
    std::unique_ptr<testsupport::LoopVolume> mounted;
};

// Finds the first row whose path equals the needle or whose text contains it, or returns -1. The
// parameter type also accepts CEraseVolumeDlg, so one helper serves the volume page and the free
// space page.
int volumeRow(CEraseDeletedDataDlg* page, const QString& needle)
{
    for (int i = 0; i < page->rowCount(); ++i)
        if (page->rowPath(i) == needle || page->rowText(i).contains(needle))
            return i;
    return -1;
}

// Finds the first row whose text contains the needle, or returns -1. A bare device name is
// ambiguous here, as "/dev/loop1" is also part of "/dev/loop10"; callers therefore append the two
// blanks that follow the device in a row.
int diskRow(CEraseDiskDlg* page, const QString& needle)
{
    for (int i = 0; i < page->rowCount(); ++i)
        if (page->rowText(i).contains(needle))
            return i;
    return -1;
}

using testsupport::cutTexts;

// Pairs a dialog command with the short name its page gets in problem texts and screenshot files.
struct ModeCase
{
    int command;
    const char* name;
};
// The commands run one after another in the same dialog, so each page is also tested as the
// successor of the one before it.
const ModeCase kModes[] = {
    {Dlg::CmdEraseFilesFolders, "files"}, {Dlg::CmdEraseDeletedData, "freespace"},
    {Dlg::CmdEraseTraces, "traces"},      {Dlg::CmdEraseVolume, "volume"},
    {Dlg::CmdEraseDisk, "disk"},          {Dlg::CmdScheduleErasure, "schedule"},
    {Dlg::CmdReports, "reports"},
};

// Feeds a summary page the way a run would: result lines first, then the end of the run. Mode 2
// gets two file rows, one successful and one failed; the other modes get a single failed volume
// row. Returns the page it was given.
CEraserSummaryDlg* fillSummary(CEraserSummaryDlg* page, int mode)
{
    // Every line gets a record of its own, held by a shared pointer, so rows never share data even
    // if the page keeps the pointer.
    auto add = [page](const QString& path, const QString& status, qint64 a, qint64 b, const QString& reason) {
        auto r = std::make_shared<ResultRecord>();
        r->strPath = path;
        r->strStatus = status;
        r->llFirst = a;
        r->llSecond = b;
        r->strReason = reason;
        page->OnResultLine(r);
    };
    if (mode == 2) {
        // Longer than the path column on purpose, so that the fit check and the screenshots cover
        // a row that has to be shortened.
        add(QStringLiteral("/home/user/Documents/2026/Quarterly reports/final/very long name of a "
                           "spreadsheet that does not fit the column.ods"),
            QStringLiteral("Successful"), 4096, 4096, QString());
        add(QStringLiteral("/home/user/.cache/thumbnails/large/0a1b2c3d.png"), QStringLiteral("Failed"), 8192,
            1200, QStringLiteral("The path lies in a protected location."));
    } else {
        add(QStringLiteral("C:\\"), QStringLiteral("Failed"), 100, 0,
            QStringLiteral("A mounted volume cannot be overwritten."));
    }
    page->FinishRun(false);
    return page;
}

} // namespace

// Collects every text that does not fit and fails once at the end, so a single run reports all
// languages and pages.
TEST_F(Pages, EveryPageAndMessageFitsItsTextsInEveryLanguage)
{
    Confirmations confirmations;
    QStringList problems;
    // The bound is the number of entries in kLanguageCodes; a language added there is tested only
    // when this number grows too.
    for (int language = 0; language < 7; ++language) {
        // Set before the dialog is built, so that its texts are loaded in this language from the
        // start.
        theApp().m_nLanguage = language;
        Dlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        for (const ModeCase& m : kModes) {
            dlg.runCommand(m.command);
            QApplication::processEvents();
            // Looks at the whole dialog and not just the page, so the frame's own labels and
            // buttons are checked with each page.
            for (const QString& p : cutTexts(&dlg))
                problems << QStringLiteral("%1/%2: %3").arg(QLatin1String(kLanguageCodes[language]),
                                                            QLatin1String(m.name), p);
        }
        // The summary of each kind of run.
        for (int mode : {1, 2, 3}) {
            CEraserSummaryDlg summary(static_cast<EraseMode>(mode));
            // Gives the free-standing page the size it would have inside the dialog; at any other
            // width the fit check would say nothing about real use.
            summary.resize(dlg.paneRect().size());
            fillSummary(&summary, mode);
            summary.show();
            QApplication::processEvents();
            for (const QString& p : cutTexts(&summary))
                problems << QStringLiteral("%1/summary%2: %3").arg(QLatin1String(kLanguageCodes[language])).arg(mode).arg(p);
        }
        // The confirmations, with a volume ticked.
        dlg.runCommand(Dlg::CmdEraseVolume);
        auto* page = qobject_cast<CEraseVolumeDlg*>(dlg.currentPage());
        // The cast yields null if the command opened a page of another type, and the test stops
        // here before using it.
        ASSERT_NE(page, nullptr);
        // A machine may list no volume at all, for instance without root; then there is nothing to
        // tick and no confirmation to check.
        if (page->rowCount() > 0) {
            page->setRowChecked(0, true);
            // Requests pile up over the languages, so the list is emptied to make the count below
            // mean this command alone.
            confirmations.requests.clear();
            dlg.runCommand(Dlg::CmdEraseNow);
            ASSERT_EQ(confirmations.requests.size(), 1u);
            const MessageRequest& r = confirmations.requests.back();
            // shotName is empty in this test, so the presenter built no box. The recorded request
            // is turned into one here to measure its texts.
            CMessageBox box(r.caption, r.detailText, r.mainText, r.iconId, r.layout);
            box.show();
            QApplication::processEvents();
            for (const QString& p : cutTexts(&box))
                problems << QStringLiteral("%1/confirmation: %2").arg(QLatin1String(kLanguageCodes[language]), p);
        }
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST_F(Pages, ScreenshotsOfEveryPageConfirmationAndSummary)
{
    Confirmations confirmations;
    struct Look { int theme; const char* name; };
    const Look looks[] = {{0, "light"}, {1, "dark"}};
    // English, Japanese and German, by their numbers in kLanguageCodes.
    for (int language : {0, 3, 1}) {
        for (const Look& look : looks) {
            theApp().m_nLanguage = language;
            theApp().m_nTheme = look.theme;
            Dlg dlg;
            dlg.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
            // Completes every file name of this round: page "files" in the light theme and English
            // becomes "files_light_en.png".
            const QString suffix = QStringLiteral("_%1_%2.png").arg(QLatin1String(look.name),
                                                                   QLatin1String(kLanguageCodes[language]));
            for (const ModeCase& m : kModes) {
                dlg.runCommand(m.command);
                QApplication::processEvents();
                ASSERT_TRUE(dlg.grab().save(shotDir() + QLatin1Char('/') + QLatin1String(m.name) + suffix));
            }
            // Confirmations of a volume (the system volume and another), a disk and free space.
            dlg.runCommand(Dlg::CmdEraseVolume);
            auto* volumes = qobject_cast<CEraseVolumeDlg*>(dlg.currentPage());
            ASSERT_NE(volumes, nullptr);
            // Sets every row explicitly, ticking the system volume and those whose path starts
            // with "/", and clearing the rest.
            for (int i = 0; i < volumes->rowCount(); ++i)
                volumes->setRowChecked(i, volumes->rowIsSystem(i) || volumes->rowPath(i).startsWith(QLatin1Char('/')));
            // Must be set before the command runs, because the presenter renders the box while
            // runCommand is still at work.
            confirmations.shotName = QStringLiteral("confirm_volume") + suffix;
            dlg.runCommand(Dlg::CmdEraseNow);
            dlg.runCommand(Dlg::CmdEraseDisk);
            auto* disks = qobject_cast<CEraseDiskDlg*>(dlg.currentPage());
            ASSERT_NE(disks, nullptr);
            if (disks->rowCount() > 0) {
                disks->selectRow(disks->rowCount() - 1);
                confirmations.shotName = QStringLiteral("confirm_disk") + suffix;
                dlg.runCommand(Dlg::CmdEraseNow);
            }
            dlg.runCommand(Dlg::CmdEraseDeletedData);
            auto* free = qobject_cast<CEraseDeletedDataDlg*>(dlg.currentPage());
            ASSERT_NE(free, nullptr);
            if (free->rowCount() > 0) {
                free->setRowChecked(0, true);
                confirmations.shotName = QStringLiteral("confirm_freespace") + suffix;
                dlg.runCommand(Dlg::CmdEraseNow);
            }
            // Without this, any later message would overwrite the last confirmation's picture.
            confirmations.shotName.clear();
            for (int mode : {1, 2, 3}) {
                CEraserSummaryDlg summary(static_cast<EraseMode>(mode));
                summary.resize(dlg.paneRect().size());
                fillSummary(&summary, mode);
                summary.show();
                QApplication::processEvents();
                ASSERT_TRUE(summary.grab().save(shotDir() + QStringLiteral("/summary%1").arg(mode) + suffix));
            }
        }
    }
}

TEST_F(Pages, VolumeRowsTellWhereEachVolumeLives)
{
    if (!haveLoops())
        GTEST_SKIP() << "needs root and loop devices";
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.runCommand(Dlg::CmdEraseVolume);
    auto* page = qobject_cast<CEraseVolumeDlg*>(dlg.currentPage());
    ASSERT_NE(page, nullptr);

    struct Case
    {
        QString device;
        QStringList expected;
    };
    // The two states differ in how the space is told: the unmounted volume shows only its size,
    // while the mounted one also shows how much of it is free.
    const Case cases[] = {
        {loose->device(), {QStringLiteral("LOOSEVOL"), loose->device(), QStringLiteral("not mounted"),
                           QStringLiteral("ext4"), QStringLiteral("Size: 32.00 MB")}},
        {mounted->device(), {QStringLiteral("MOUNTVOL"), mounted->device(),
                             QStringLiteral("mounted on ") + mounted->mountPoint(), QStringLiteral("ext4"),
                             QStringLiteral(" Free of ")}},
    };
    for (const Case& c : cases) {
        const int row = volumeRow(page, c.device);
        ASSERT_GE(row, 0) << c.device.toStdString();
        const QString text = page->rowText(row);
        for (const QString& e : c.expected)
            EXPECT_TRUE(text.contains(e)) << text.toStdString() << " lacks " << e.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("System volume")));
        EXPECT_EQ(page->rowPicture(row), QStringLiteral("drive"));
    }
    // The volume of "/" carries the system mark and picture.
    for (int i = 0; i < page->rowCount(); ++i) {
        // The volume of "/" goes by the path "C:\" in the rows, so that is what identifies it
        // here.
        if (page->rowPath(i) != QLatin1String("C:\\"))
            continue;
        EXPECT_TRUE(page->rowIsSystem(i));
        EXPECT_TRUE(page->rowText(i).contains(QStringLiteral("System volume"))) << page->rowText(i).toStdString();
        EXPECT_TRUE(page->rowText(i).contains(QStringLiteral("mounted on /")));
        EXPECT_EQ(page->rowPicture(i), QStringLiteral("drive_system"));
    }
}

TEST_F(Pages, DiskRowsShowDeviceSizeAndTheSystemDiskMark)
{
    if (!haveLoops())
        GTEST_SKIP() << "needs root and loop devices";
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.runCommand(Dlg::CmdEraseDisk);
    auto* page = qobject_cast<CEraseDiskDlg*>(dlg.currentPage());
    ASSERT_NE(page, nullptr);
    // The two blanks end the device name, so loop1 does not match the row of loop10.
    const int looseRow = diskRow(page, loose->device() + QStringLiteral("  "));
    ASSERT_GE(looseRow, 0);
    const QString text = page->rowText(looseRow);
    // The first line stands where a disk's model would; a loop device shows this fixed text and
    // its image file further on.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Loop device\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(loose->imagePath())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("not mounted")));
    EXPECT_TRUE(text.contains(QStringLiteral("Size: 32.00 MB")));
    const int mountedRow = diskRow(page, mounted->device() + QStringLiteral("  "));
    ASSERT_GE(mountedRow, 0);
    EXPECT_TRUE(page->rowText(mountedRow).contains(QStringLiteral("mounted on ") + mounted->mountPoint()));
    // Shortening a long row never cuts the mount away: it stands whole on its own line.
    // Shortening a long row never cuts the mount away: it stands on its own line, shortened in
    // its middle only when the mount point alone is too long.
    const QStringList shown = page->rowShownText(mountedRow).split(QLatin1Char('\n'));
    // Four lines are expected, and index 2 is the mount line. Its start and its end are checked
    // separately because the middle may be left out.
    ASSERT_EQ(shown.size(), 4) << page->rowShownText(mountedRow).toStdString();
    EXPECT_TRUE(shown.at(2).startsWith(QStringLiteral("mounted on "))) << shown.at(2).toStdString();
    EXPECT_TRUE(shown.at(2).endsWith(QStringLiteral("/mnt"))) << shown.at(2).toStdString();
    // The disk of the running system is marked, with its own picture.
    for (int i = 0; i < int(AppDisks(theApp()).size()); ++i) {
        const DiskInfo& d = AppDisks(theApp())[size_t(i)];
        // Compares both ways: the mark must be there on a boot disk and missing on any other.
        EXPECT_EQ(page->rowText(i).contains(QStringLiteral("System disk")), d.bBootDisk != 0) << page->rowText(i).toStdString();
        EXPECT_EQ(page->rowPicture(i), d.bBootDisk ? QStringLiteral("drive_system") : QStringLiteral("drive"));
        EXPECT_FALSE(page->rowText(i).contains(QStringLiteral(" | "))) << "no empty model or serial parts";
    }
}

TEST_F(Pages, DisksAttachedLaterAppearWhenThePageIsOpenedAgain)
{
    if (!haveLoops())
        GTEST_SKIP() << "needs root and loop devices";
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.runCommand(Dlg::CmdEraseDisk);
    auto* before = qobject_cast<CEraseDiskDlg*>(dlg.currentPage());
    ASSERT_NE(before, nullptr);
    // Attached while the disk page is already open. It is declared after the dialog and so would
    // be destroyed first, which is why the test leaves the page and detaches it by hand at the
    // end.
    testsupport::LoopVolume later(16LL << 20);
    ASSERT_TRUE(later.attach());
    ASSERT_TRUE(later.mkfs(later.device(), QStringLiteral("LATERVOL")));
    // The open page keeps the list it was built with; only opening a page again reads the devices
    // anew.
    EXPECT_LT(diskRow(before, later.device() + QStringLiteral("  ")), 0);

    dlg.runCommand(Dlg::CmdEraseVolume);
    auto* volumes = qobject_cast<CEraseVolumeDlg*>(dlg.currentPage());
    ASSERT_NE(volumes, nullptr);
    EXPECT_GE(volumeRow(volumes, later.device()), 0) << "the volume page lists the new volume";
    dlg.runCommand(Dlg::CmdEraseDisk);
    auto* after = qobject_cast<CEraseDiskDlg*>(dlg.currentPage());
    ASSERT_NE(after, nullptr);
    EXPECT_GE(diskRow(after, later.device() + QStringLiteral("  ")), 0) << "the disk page lists the new disk";
    dlg.runCommand(Dlg::CmdEraseFilesFolders);   // the pages go before the device does
    later.detach();
}

TEST_F(Pages, ConfirmationNamesWhatTheJobErases)
{
    if (!haveLoops())
        GTEST_SKIP() << "needs root and loop devices";
    Confirmations confirmations;
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    // Volume: the unmounted loop volume and the system volume.
    dlg.runCommand(Dlg::CmdEraseVolume);
    auto* volumes = qobject_cast<CEraseVolumeDlg*>(dlg.currentPage());
    ASSERT_NE(volumes, nullptr);
    const int looseRow = volumeRow(volumes, loose->device());
    ASSERT_GE(looseRow, 0);
    volumes->setRowChecked(looseRow, true);
    dlg.runCommand(Dlg::CmdEraseNow);
    // Exactly one request shows that the command asked once and that nothing else raised a
    // message.
    ASSERT_EQ(confirmations.requests.size(), 1u);
    QString text = confirmations.requests.back().mainText;
    for (const QString& e : {loose->device(), QStringLiteral("LOOSEVOL"), QStringLiteral("not mounted"),
                             QStringLiteral("32.00 MB"), QStringLiteral("This job erases:")})
        EXPECT_TRUE(text.contains(e)) << text.toStdString() << " lacks " << e.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("user files of this system")));
    EXPECT_TRUE(theApp().EraseList().isEmpty()) << "Cancel leaves nothing behind";

    // The loop volume stays ticked, so this second confirmation covers two volumes, and the
    // sentence about user files comes from the system volume alone.
    for (int i = 0; i < volumes->rowCount(); ++i)
        if (volumes->rowIsSystem(i))
            volumes->setRowChecked(i, true);
    dlg.runCommand(Dlg::CmdEraseNow);
    text = confirmations.requests.back().mainText;
    EXPECT_TRUE(text.contains(QStringLiteral("the job deletes the user files of this system and then erases its "
                                             "free space")))
        << text.toStdString();

    // Disk: model, device and size.
    dlg.runCommand(Dlg::CmdEraseDisk);
    auto* disks = qobject_cast<CEraseDiskDlg*>(dlg.currentPage());
    ASSERT_NE(disks, nullptr);
    const int diskIndex = diskRow(disks, loose->device() + QStringLiteral("  "));
    ASSERT_GE(diskIndex, 0);
    disks->selectRow(diskIndex);
    dlg.runCommand(Dlg::CmdEraseNow);
    text = confirmations.requests.back().mainText;
    for (const QString& e : {loose->device(), QStringLiteral("Loop device"), QStringLiteral("32.00 MB"),
                             loose->imagePath()})
        EXPECT_TRUE(text.contains(e)) << text.toStdString() << " lacks " << e.toStdString();

    // Free space: the mounted volume by its mount point.
    dlg.runCommand(Dlg::CmdEraseDeletedData);
    auto* free = qobject_cast<CEraseDeletedDataDlg*>(dlg.currentPage());
    ASSERT_NE(free, nullptr);
    // The row is found by its device, while the confirmation must also name the label and the
    // mount point.
    const int freeRow = volumeRow(free, mounted->device());
    ASSERT_GE(freeRow, 0);
    free->setRowChecked(freeRow, true);
    dlg.runCommand(Dlg::CmdEraseNow);
    text = confirmations.requests.back().mainText;
    for (const QString& e : {mounted->device(), QStringLiteral("MOUNTVOL"), mounted->mountPoint()})
        EXPECT_TRUE(text.contains(e)) << text.toStdString() << " lacks " << e.toStdString();
}

// Tests ScrollHelper on a bare widget, without the dialog, so the positions can be computed
// exactly: the row must stand at 200 minus the bar's value after every move.
TEST_F(Pages, PageScrollBarAndWheelMoveTheRowsTheWayTheyPoint)
{
    QWidget page;
    page.resize(600, 300);
    auto* row = new QLabel(QStringLiteral("row"), &page);
    row->setGeometry(20, 200, 100, 20);
    ScrollHelper scroll(&page, 1000, 1280);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = scroll.scrollBar();
    ASSERT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->value(), 0);

    // The down arrow: the bar's thumb goes down and the rows go up.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), ScrollHelper::kLineStep);
    EXPECT_EQ(row->y(), 200 - ScrollHelper::kLineStep);
    // Dragging the thumb further down moves the rows further up.
    bar->setSliderPosition(300);
    EXPECT_EQ(bar->value(), 300);
    // The row ends at -100, above the visible area: content is moved, not clamped to the page.
    EXPECT_EQ(row->y(), 200 - 300);
    // The wheel turned towards the user scrolls down as well.
    QWheelEvent wheel(QPointF(50, 50), page.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&page, &wheel);
    // Only the direction of the wheel step is fixed, not its length, but the row must still match
    // whatever value the bar took.
    EXPECT_GT(bar->value(), 300);
    EXPECT_EQ(row->y(), 200 - bar->value());
}

TEST_F(Pages, DiskPageScrollsDownWhenItsBarGoesDown)
{
    if (!haveLoops())
        GTEST_SKIP() << "needs root and loop devices";
    // Enough disks that the page must scroll.
    std::vector<std::unique_ptr<testsupport::LoopVolume>> more;
    // Together with the two volumes of the fixture this makes at least eight disk rows. The vector
    // is declared before the dialog, so the devices outlive the page that lists them.
    for (int i = 0; i < 6; ++i) {
        more.push_back(std::make_unique<testsupport::LoopVolume>(1LL << 20));
        ASSERT_TRUE(more.back()->attach());
    }
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.runCommand(Dlg::CmdEraseDisk);
    auto* page = qobject_cast<CEraseDiskDlg*>(dlg.currentPage());
    ASSERT_NE(page, nullptr);
    auto* bar = page->findChild<QScrollBar*>(QStringLiteral("pageScrollBar"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isEnabled()) << page->rowCount() << " rows";
    // Any label that scrolls with the content would do; it serves as a marker for the movement.
    auto* title = page->findChildren<QLabel*>().first();
    const int before = title->y();
    // Three pixels above the lower end lies inside the bar's down arrow, so the click goes through
    // the same path as a user's.
    const QPoint arrowDown(bar->width() / 2, bar->height() - 3);
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, arrowDown);
    EXPECT_GT(bar->value(), 0);
    EXPECT_LT(title->y(), before) << "the page's content moves up when the bar goes down";
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() / 2, 3));
    // One click down and one click up must cancel out exactly, for the bar and for the content.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(title->y(), before);
    dlg.runCommand(Dlg::CmdEraseFilesFolders);
}
