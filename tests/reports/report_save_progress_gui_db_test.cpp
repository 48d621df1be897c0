// Saving a large report from the save page: the report is written on a thread of its own while
// the window's event loop goes on running, a progress bar shows how far it is, Cancel leaves
// nothing in the folder (not even a partial file) and no success is said; a save that runs to
// its end is called saved only once the file is there.

#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "records/database_fixture.h"
#include "reports/ReportData.h"
#include "ui/AppServices.h"
#include "ui/InterfaceLanguage.h"
#include "ui/reports/SaveReportPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>

// Saves a run of 100,000 file rows through SaveReportPage and watches the save from inside the
// event loop. The fixture lends its test database to the application services, and a message
// presenter records each message with the folder's contents at that moment. The click on the save
// button returns only when the save has ended, so a timer started beforehand has to find the
// progress window and press Cancel while the click is still being handled. The checks that follow
// the click can then look at the final state without waiting.
static void initStringResources()
{
    // The macro declares an external function, so it must be used outside any namespace; inside
    // the anonymous one below it would not link.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;

// The number serves as the inserted row count and as the expected maximum of the progress bar. It
// has to stay large enough for a 5 ms timer to catch the bar between its ends.
constexpr int kRows = 100000;

QString screenshotDir()
{
    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Hidden and system entries are listed too, so a temporary or partial file under a dotted name
// also counts as something left behind.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Gives nullptr when no such window is visible, so one that is hidden but not yet deleted counts
// as closed.
QWidget* progressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("reportProgress") && w->isVisible())
            return w;
    return nullptr;
}

class SaveProgress : public dbtest::StoreTest
{
protected:
    void SetUp() override
    {
        dbtest::StoreTest::SetUp();
        // A skip or fatal failure in the base set-up returns only from that function, so it has to
        // be asked about here before store and raw are used.
        if (IsSkipped() || HasFatalFailure())
            return;
        initStringResources();
        reg::resetForTests();
        CVantrellFileEraserApp& app = theApp();
        app.m_nLanguage = 0;
        app.m_strReportHeader.clear();
        // The deleter does nothing because store belongs to the fixture; dropping this pointer in
        // TearDown must not delete it.
        appServices().db = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
        SetMessagePresenter([this](const MessageRequest& r) {
            messages.push_back(r);
            // What the folder held when the message was shown.
            folderAtMessage.push_back(entriesOf(dir.path()));
            return int(IDOK);
        });
        ASSERT_TRUE(store.InsertProcessInfo(QStringLiteral("Local1"), kRows, kRows, 0,
                                            QStringLiteral("December 17, 2026  10:11:12"),
                                            QStringLiteral("December 17, 2026  11:12:13"), 2, 1,
                                            QStringLiteral("Completed"), 0));
        // The sequence table yields one row per number, so a single statement fills the run:
        // number 7 becomes file-7.txt with size 7.
        ASSERT_TRUE(raw->exec(QStringLiteral(
            "INSERT INTO `VantrellFileData` (`FileName`, `FilePath`, `FileStatus`, `FileSize`, `ProcessID`) "
            "SELECT CONCAT('file-', seq, '.txt'), CONCAT('/home/u/documents/file-', seq, '.txt'), "
            "'Completed', seq, 'Local1' FROM seq_1_to_%1").arg(kRows)))
            << raw->error().toStdString();
    }

    void TearDown() override
    {
        // The presenter holds this fixture's address, so it goes before the fixture does.
        SetMessagePresenter(nullptr);
        appServices().db.reset();
        reg::resetForTests();
        dbtest::StoreTest::TearDown();
    }

    void saveThroughPage(int formatIndex)
    {
        SaveReportPage page(QStringLiteral("Local1"));
        page.findChild<QLineEdit*>(QStringLiteral("reportFolder"))->setText(dir.path());
        page.findChild<QComboBox*>(QStringLiteral("reportFormat"))->setCurrentIndex(formatIndex);
        page.findChild<QPushButton*>(QStringLiteral("saveReportButton"))->click();
    }

    QTemporaryDir dir;
    std::vector<MessageRequest> messages;
    std::vector<QStringList> folderAtMessage;
};

TEST_F(SaveProgress, ALargeReportShowsProgressKeepsTheWindowAnsweringAndCancelLeavesNothing)
{
    ASSERT_TRUE(dir.isValid());
    for (int formatIndex : {0, 1, 2}) {   // PDF, XML, CSV
        SCOPED_TRACE(formatIndex);
        int ticks = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longestGap = 0;
        int shownValue = -1;
        int shownMaximum = -1;
        bool cancelled = false;
        QTimer tick;
        // The window's event loop: this timer fires only while it runs.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            // restart() returns the milliseconds since the previous tick and begins the next
            // measurement. Ticks go on being counted after Cancel, so the winding down of the save
            // is measured as well.
            longestGap = std::max(longestGap, sinceTick.restart());
            QWidget* progress = progressWindow();
            if (!progress || cancelled)
                return;
            auto* bar = progress->findChild<QProgressBar*>(QStringLiteral("reportProgressBar"));
            // Waiting for a value above zero makes Cancel arrive when part of the report has been
            // handled, not before the work began.
            if (!bar || bar->value() <= 0)
                return;
            shownValue = bar->value();
            shownMaximum = bar->maximum();
            if (formatIndex == 0)
                progress->grab().save(screenshotDir() + QStringLiteral("/report_save_progress.png"));
            // Set before the click, so a tick that fires while the click is being handled does not
            // press Cancel again.
            cancelled = true;
            progress->findChild<QPushButton*>(QStringLiteral("reportProgressCancel"))->click();
        });
        tick.start(5);
        saveThroughPage(formatIndex);
        tick.stop();

        EXPECT_TRUE(cancelled) << "no progress was shown";
        // The window answered all along: its timer fired with no gap of a second.
        EXPECT_GE(ticks, 2);
        EXPECT_LT(longestGap, 1000) << "the event loop stood still while the report was written";
        EXPECT_GT(shownValue, 0);
        // A bar seen at 40,000 of 100,000 passes; one at 100,000 would mean that the save was not
        // interrupted midway.
        EXPECT_LT(shownValue, kRows);
        EXPECT_EQ(shownMaximum, kRows);
        EXPECT_TRUE(entriesOf(dir.path()).isEmpty()) << entriesOf(dir.path()).join(u' ').toStdString();
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(messages.empty()) << messages.front().mainText.toStdString();
        EXPECT_EQ(progressWindow(), nullptr);
        messages.clear();
    }
}

TEST_F(SaveProgress, ASaveThatRunsToItsEndIsCalledSavedOnlyWithTheFileInPlace)
{
    ASSERT_TRUE(dir.isValid());
    saveThroughPage(2);   // CSV
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mainText, LoadStringCurrent(ids::kReportSaved));
    // Both lists grow together, so index 0 is the folder as the first message was shown. Comparing
    // the whole list also rules out a leftover partial file beside the report.
    EXPECT_EQ(folderAtMessage[0], QStringList{QStringLiteral("Local1_Erase_File_And_Folder.csv")});
    // The limit is 2,000,000 bytes, an average of 20 a row, which a file holding little more than
    // its headings cannot reach.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("Local1_Erase_File_And_Folder.csv"))).size(), kRows * 20);
}

} // namespace
