// The summary page tells what happened: its title and message follow the outcome of the run
// (completed, completed with failures, stopped), the removed total counts only erased items,
// every item that was not erased shows its reason, and the worker's refusal box outlives the
// progress page that received it.

#include "support/TestSupport.h"

#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "engine/RunRecorder.h"
#include "platform/ByteNames.h"
#include "ui/CEraserSummaryDlg.h"
#include "engine/RunController.h"
#include "ui/WipingWizard.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

// Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands outside the
// unnamed one below. The macro makes resources from a static library available.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// Fixes language and theme on the global application object, because the tests compare texts word
// for word.
class SummaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initResources();
        auto& app = theApp();
        app.m_nLanguage = 0;
        app.m_wUiLangId = 9;
        app.m_nTheme = 0;
    }
    void TearDown() override
    {
        // The disk list is global; the made-up disk of the refusal test must not reach later
        // tests.
        theApp().m_disks.reset();
    }
    testsupport::ScratchHome home;
};

// Builds a result record as the page receives it from a run. For the stopped file further down,
// first is 900 MB and second is 1000 MB.
ResultRecordPtr line(const QString& path, const QString& status, qint64 first, qint64 second,
                     const QString& reason = QString())
{
    auto r = std::make_shared<ResultRecord>();
    r->strPath = path;
    r->strStatus = status;
    r->llFirst = first;
    r->llSecond = second;
    r->strReason = reason;
    return r;
}

// One result row to feed in; both texts are UTF-8 literals, and an empty reason means that none is
// expected in the list.
struct Line
{
    const char* status;
    const char* reason;
};

struct OutcomeCase
{
    const char* name;
    EraseMode mode;
    std::vector<Line> lines;
    // Decides both whether a stop is requested on the controller and what FinishRun is told, so
    // the two always agree.
    bool stopped;
    const char* title;
    const char* message;   // the message, or for file runs its second line
};

TEST_F(SummaryTest, TitleAndMessageFollowTheOutcome)
{
    // The counts in the messages follow from the rows: one Completed and one Failed give "1 of 2".
    // An Ignored row is not a failure, so that file run still counts as completed.
    const OutcomeCase cases[] = {
        {"volume completed", EraseMode::Volume, {{"Completed", ""}}, false, "Process Completed",
         "Everything from the selected volume erased"},
        {"volume refused", EraseMode::Volume, {{"Failed", "The volume is mounted"}}, false,
         "Process Completed with Failures", "1 of 1 items could not be erased. The reasons are listed below."},
        {"free space partly failed", EraseMode::FreeSpace, {{"Completed", ""}, {"Failed", "Not run as root"}}, false,
         "Process Completed with Failures", "1 of 2 items could not be erased. The reasons are listed below."},
        {"free space completed", EraseMode::FreeSpace, {{"Completed", ""}}, false, "Process Completed",
         "Process to erase free space in the selected volume completed"},
        {"disk refused", EraseMode::Disk, {{"Failed", "system disk"}}, false, "Process Completed with Failures",
         "1 of 1 items could not be erased. The reasons are listed below."},
        {"volume stopped", EraseMode::Volume, {{"Aborted", ""}}, true, "Process Aborted", "Erasure process aborted by the user"},
        {"files with a failure", EraseMode::FilesFolders, {{"Successful", ""}, {"Failed", "Permission denied"}}, false,
         "Process Completed with Failures", "1 of 2 items could not be erased. The reasons are listed below."},
        {"files completed", EraseMode::FilesFolders, {{"Successful", ""}, {"Ignored", ""}}, false, "Process Completed", ""},
        {"files stopped", EraseMode::FilesFolders, {{"Successful", ""}, {"Aborted", ""}}, true, "Erasure process aborted", ""},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page and controller for each case, so no rows or counts carry over.
        CEraserSummaryDlg page(c.mode);
        RunController run;
        page.SetRun(&run);
        page.resize(658, 500);
        int n = 0;
        for (const Line& l : c.lines) {
            // Only file runs use the counter, giving f0, f1 and so on; the other modes report the
            // same volume for every row.
            const QString path = c.mode == EraseMode::FilesFolders ? QStringLiteral("/home/u/f%1").arg(n++) : QStringLiteral("Q:\\");
            page.OnResultLine(line(path, QString::fromUtf8(l.status), 1000, 1000, QString::fromUtf8(l.reason)));
        }
        if (c.stopped)
            run.requestStop();
        page.FinishRun(c.stopped);
        EXPECT_EQ(page.titleText(), QString::fromUtf8(c.title));
        const QString message = page.messageText();
        // The first line of a file run is the removed total, which has its own test. section
        // returns what follows the first line break, or an empty string when there is no second
        // line.
        if (c.mode == EraseMode::FilesFolders)
            EXPECT_EQ(message.section(QLatin1Char('\n'), 1), QString::fromUtf8(c.message)) << message.toStdString();
        else
            EXPECT_EQ(message, QString::fromUtf8(c.message));
        // Every item that was not erased says why, in a column of its own.
        QTreeWidget* list = page.resultList();
        // Must hold before the loop, which uses each row without a null check.
        ASSERT_EQ(list->topLevelItemCount(), int(c.lines.size()));
        // Rows are expected in the order in which their lines arrived.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            EXPECT_EQ(list->topLevelItem(i)->text(5), QString::fromUtf8(c.lines[size_t(i)].reason));
        EXPECT_EQ(list->headerItem()->text(5), QStringLiteral("Reason"));
        EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("No."));
    }
}

TEST_F(SummaryTest, RemovedTotalCountsOnlyErasedFiles)
{
    // A stopped 1000 MB file: the run wrote most of it, but it is still there.
    CEraserSummaryDlg page(EraseMode::FilesFolders);
    RunController run;
    page.SetRun(&run);
    page.OnResultLine(line(QStringLiteral("/home/u/small"), QStringLiteral("Successful"), 4096, 4096));
    run.requestStop();
    // 900 MB is 943718400 bytes; if the stopped file counted, the total would be far above 4096.
    page.OnResultLine(line(QStringLiteral("/home/u/big"), QStringLiteral("Aborted"), 900LL << 20, 1000LL << 20));
    page.FinishRun(true);
    EXPECT_EQ(page.removedBytes(), 4096);
    // 4096 / 1024 gives 4.00 KB. A stopped run adds no second line about failures.
    EXPECT_EQ(page.messageText(), QStringLiteral("4.00 KB removed"));
    EXPECT_EQ(page.completedCount(), 1);
    // The stopped file counts as failed here, although the title of a stopped run does not mention
    // failures.
    EXPECT_EQ(page.failedCount(), 1);
}

// The path has 180 characters. Eliding in the middle keeps both the start of the path and the file
// name readable, and the tooltip holds the rest.
TEST_F(SummaryTest, LongPathsAreElidedInTheMiddleWithTheirTooltip)
{
    CEraserSummaryDlg page(EraseMode::FilesFolders);
    const QString path = QStringLiteral("/home/u/") + QString(150, QLatin1Char('d')) + QStringLiteral("/report-2026-final.pdf");
    page.OnResultLine(line(path, QStringLiteral("Successful"), 10, 10));
    QTreeWidget* list = page.resultList();
    EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(list->topLevelItem(0)->toolTip(1), path);
}

// Bytes that are not valid UTF-8 are shown as \xff. Only in such a name is a real backslash
// doubled, to keep it apart from an escape: "a\b" followed by byte 80 becomes "a\\b\x80", while
// the valid "a\b.txt" stays as it is.
TEST_F(SummaryTest, NamesThatAreNotUtf8AreShownAsTheRecordsHoldThem)
{
    struct Case
    {
        QByteArray bytes;
        QString shown;
    };
    // In a C++ literal a hex escape runs on through every hex digit that follows. The dot ends
    // \xfe here; a letter from a to f in its place would become part of the number.
    const Case cases[] = {
        {QByteArray("/home/u/bad\xff\xfe.bin"), QStringLiteral("/home/u/bad\\xff\\xfe.bin")},
        {QByteArray("/home/u/a\\b\x80"), QStringLiteral("/home/u/a\\\\b\\x80")},
        {QByteArray("/home/u/a\\b.txt"), QStringLiteral("/home/u/a\\b.txt")},
    };
    CEraserSummaryDlg page(EraseMode::FilesFolders);
    for (const Case& c : cases)
        page.OnResultLine(line(platform::names::fromBytes(c.bytes), QStringLiteral("Successful"), 10, 10));
    QTreeWidget* list = page.resultList();
    ASSERT_EQ(list->topLevelItemCount(), int(std::size(cases)));
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(1), cases[i].shown);
        EXPECT_EQ(list->topLevelItem(i)->toolTip(1), cases[i].shown);
    }
}

TEST_F(SummaryTest, RecordIncompleteIsSaidOnThePage)
{
    CEraserSummaryDlg page(EraseMode::FilesFolders);
    page.resize(658, 500);
    // isVisible is true only when the parents are shown as well, so the page has to be on screen
    // for the check of the note.
    page.show();
    page.SetRecordIncomplete(true);
    auto* note = page.findChild<QLabel*>(QStringLiteral("summaryRecordNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(note->text().contains(QStringLiteral("incomplete")));
}

// Runs a real worker against a made-up system disk. The worker refuses it, the progress page is
// deleted, and both the message box and the failed row must still be there.
TEST_F(SummaryTest, RefusalOfTheSystemDiskOutlivesTheProgressPage)
{
    // The inventory names one disk, which holds the running system: the run refuses it before
    // it opens anything.
    DiskInfo system;
    system.strModel = QStringLiteral("Test system disk");
    system.strKernelName = QStringLiteral("vtfake0");
    system.strDevicePath = QStringLiteral("/dev/vtfake0");
    system.bBootDisk = 1;
    system.nDeviceNumber = 0;
    // The job below carries the same number, which ties it to this entry of the inventory.
    system.byDisk = 0x80;
    system.llSizeBytes = 1 << 20;
    theApp().m_disks = std::make_shared<std::vector<DiskInfo>>(std::vector<DiskInfo>{system});

    QWidget window;
    window.resize(900, 660);
    window.show();
    // Both pages are children of the window, which deletes the summary at the end of the test. The
    // progress page is deleted by hand earlier and leaves its parent's list then, so it is not
    // deleted twice.
    auto* summary = new CEraserSummaryDlg(EraseMode::Disk, &window);
    summary->hide();
    auto* progress = new WipingWizard(&window);
    // Makes the page a plain child inside the window instead of a window of its own.
    progress->setWindowFlags(Qt::Widget);
    // Connected before the run is started, so that not even the first line is lost.
    QObject::connect(progress, &WipingWizard::resultLine, summary, &CEraserSummaryDlg::OnResultLine);
    QEventLoop loop;
    // Stays at -1 if the signal does not come.
    int finished = -1;
    QObject::connect(progress, &WipingWizard::eraseFinished, &loop, [&](int v) {
        finished = v;
        loop.quit();
    });
    // Ends the wait after 30 seconds, so a worker that hangs fails the check on finished instead
    // of blocking the whole test program.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);

    ErasureWorker::Job job;
    job.nKind = EraseKindDisk;
    job.byDisk = 0x80;
    job.nSize = 1 << 20;
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::Disk;
    // Handed to the run together with the summary, so it has to live until stopAndWait has
    // returned.
    NullRunRecorder recorder;
    progress->OnInitDialog({job}, settings, recorder, summary);
    progress->show();
    loop.exec();
    ASSERT_EQ(finished, 1);
    // The main window deletes the progress page at the end of every run.
    progress->stopAndWait();
    delete progress;
    // Delivers queued events first, so a box that is closed along with the page is gone before the
    // search below.
    QApplication::processEvents();
    summary->FinishRun(false);

    QMessageBox* box = nullptr;
    // The progress page no longer exists, so the box is searched among the top-level windows by
    // its object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->objectName() == QLatin1String("workerMessageBox"))
            box = b;
    ASSERT_NE(box, nullptr) << "the refusal box went with the progress page";
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(QStringLiteral("Cannot erase this Drive")));

    EXPECT_EQ(summary->titleText(), QStringLiteral("Process Completed with Failures"));
    QTreeWidgetItem* row = summary->resultList()->topLevelItem(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(4), QStringLiteral("Failed"));
    // The row carries the same refusal text as the box, so the reason can still be read after the
    // box is closed.
    EXPECT_TRUE(row->text(5).contains(QStringLiteral("Cannot erase this Drive")));
    // Keeps the box from staying open into the next test.
    box->close();
}

} // namespace
