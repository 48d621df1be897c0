// The first end-to-end erasure a person can do: the main window in the files-and-folders mode,
// two files and a folder dropped on the page, Erase Now, Proceed, and the summary listing every
// item "Completed" with the data gone. A stop during a run shows the aborted summary and leaves
// the files it did not reach untouched. With root, the same run on a loop-mounted ext4 image
// leaves no copy of the data anywhere in the image.

#include "support/TestSupport.h"
#include "support/LoopVolume.h"

#include "app/MessageBox.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseJobList.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/Texts.h"
#include "ui/DisplayText.h"
#include "ui/InterfaceLanguage.h"
#include "ui/MessageBox.h"
#include "ui/CEraseFileFolderDlg.h"
#include "ui/CEraserSummaryDlg.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/WipingWizard.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>
#include <QTreeWidget>
#include <QUuid>
#include <gtest/gtest.h>
#include <map>
#include <vector>

// Drives the main window through whole erasures of real files and checks the summary, the disk and
// the boxes asked on the way. Most tests write files with markerData, drop them on the files page
// and start the run with Erase Now; runErasure does this and follows the pages from confirmation
// to progress to summary. MessageLog answers the boxes in place of a user. Settings and the job
// list live in theApp(), which all tests share, so the fixture resets them around each test. A run
// goes on while the event loop turns, so the tests wait for signals instead of expecting a click
// to finish it.
static void initResources()
{
    // The macro declares a function of the global namespace, so it has to be used outside the
    // anonymous namespace below.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using Dlg = CVantrellFileEraserDlg;

class ResourcesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initResources(); }
};
// Registered while static objects are initialised, before the tests start, so the resources are
// loaded before the first window is built. The test framework takes ownership of the environment
// and deletes it.
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);

// Answers every box with Proceed/OK and keeps what was asked.
struct MessageLog
{
    std::vector<MessageRequest> requests;
    int yesNoAnswer = IDOK; // the answer to a Yes/No question
    MessageLog()
    {
        // The presenter points at this object, so the log must stay in place while boxes can
        // appear. There is one presenter at a time: a second log, or a test's own presenter,
        // replaces it.
        SetMessagePresenter([this](const MessageRequest& r) {
            requests.push_back(r);
            return r.layout == MB_LAYOUT_YES_NO ? yesNoAnswer : int(IDOK);
        });
    }
    ~MessageLog() { SetMessagePresenter(nullptr); }
};

// Repeats the marker with a line feed after it and cuts the result to exactly size bytes. With
// "NOTE" and 7, two rounds give 10 bytes, which are cut to "NOTE\nNO". The same arguments always
// give the same bytes, so tests rebuild the expected content instead of keeping it.
QByteArray markerData(const QByteArray& marker, int size)
{
    QByteArray data;
    while (data.size() < size)
        data += marker + '\n';
    data.truncate(size);
    return data;
}

// Creates missing parent folders as well. A failed assertion marks the test as failed but returns
// only from this helper; the caller goes on.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
    f.close();
}

// An unreadable or missing file gives empty data, so a comparison with non-empty content also
// proves that the file still exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Rows of the summary: path -> shown status.
std::map<QString, QString> summaryRows(CEraserSummaryDlg* summary)
{
    // Keyed by path: if a path had two lines, the later one would win. Column 1 holds the path and
    // column 4 the status.
    std::map<QString, QString> rows;
    QTreeWidget* list = summary->resultList();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows[list->topLevelItem(i)->text(1)] = list->topLevelItem(i)->text(4);
    return rows;
}

class EraseNowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& app = theApp();
        app.m_nTheme = 0;
        app.m_nLanguage = 0;
        app.m_nAlgorithm = 0;
        app.m_nVerification = 0;
        app.SearchRunning = 0;
        // Keeps the run's logs inside the scratch home, and outside root, whose listing a test
        // compares exactly.
        app.m_strLogFolder = home.path() + QStringLiteral("/log/");
        // The job list belongs to theApp() and would otherwise carry items of an earlier test into
        // this one.
        app.FreeEraseItemList();
        root = home.path() + QStringLiteral("/Secrets");
        QDir().mkpath(root);
    }
    void TearDown() override
    {
        auto& app = theApp();
        app.m_nAlgorithm = 0;
        app.FreeEraseItemList();
    }

    // Drops paths on the page, presses Erase Now and waits for the end of the run.
    void runErasure(Dlg& dlg, const QStringList& paths, MessageLog& log, bool stopAfterFirstLine = false)
    {
        CEraseFileFolderDlg* page = dlg.filesPage();
        ASSERT_NE(page, nullptr);
        page->OnDropFiles(paths);
        // One row for each dropped path: a folder is a single row here, although its files get
        // their own lines in the summary.
        ASSERT_EQ(page->rowCount(), paths.size());
        // The confirmation is read as requests[0] below, so the caller has to bring a log without
        // entries.
        ASSERT_TRUE(log.requests.empty());

        // Attached before the click, so that even a very short run cannot end unnoticed.
        QSignalSpy finished(&dlg, &Dlg::runFinished);
        // The presenter answers the confirmation at once, so when the click returns the question
        // has been asked and the run has been started.
        QTest::mouseClick(dlg.button(Dlg::CmdEraseNow), Qt::LeftButton);

        ASSERT_EQ(log.requests.size(), 1u);
        const MessageRequest& confirm = log.requests[0];
        EXPECT_EQ(confirm.caption, QStringLiteral("Confirm to Proceed"));
        EXPECT_EQ(confirm.detailText, QStringLiteral("Confirm Erasure"));
        // The question, then what the run takes: its items, their size, the first paths, and how.
        EXPECT_TRUE(confirm.mainText.startsWith(QStringLiteral(
            "This action will erase selected data permanently.\nAre you sure you want to proceed?\n\nThis run erases ")))
            << confirm.mainText.toStdString();
        EXPECT_TRUE(confirm.mainText.contains(QStringLiteral("\u2022 ") + paths.first())) << confirm.mainText.toStdString();
        EXPECT_TRUE(confirm.mainText.endsWith(QStringLiteral("Algorithm: %1. Verification: %2.")
                                                  .arg(GetAlgorithmName(theApp().m_nAlgorithm),
                                                       GetVerificationName(theApp().m_nVerification))))
            << confirm.mainText.toStdString();
        EXPECT_EQ(confirm.layout, int(MB_LAYOUT_PROCEED_CANCEL));
        EXPECT_EQ(confirm.iconId, int(MB_ICON_QUESTION));

        // Running: only the progress page shows, the summary waits hidden, only Stop is offered.
        ASSERT_NE(dlg.progressPage(), nullptr);
        ASSERT_NE(dlg.summaryPage(), nullptr);
        EXPECT_EQ(dlg.filesPage(), nullptr);
        EXPECT_FALSE(dlg.summaryPage()->isVisible());
        EXPECT_TRUE(dlg.button(Dlg::CmdStop)->isVisible());
        EXPECT_FALSE(dlg.button(Dlg::CmdEraseNow)->isVisible());

        if (stopAfterFirstLine) {
            // Waits for the first result line, so that the stop meets a run that is truly under
            // way. The end of the run also ends the wait, so a run that was too quick does not use
            // up the full minute.
            QTRY_VERIFY_WITH_TIMEOUT(dlg.summaryPage()->lineCount() >= 1 || finished.count() > 0, 60000);
            auto* progress = qobject_cast<WipingWizard*>(dlg.progressPage());
            ASSERT_NE(progress, nullptr);
            QTest::mouseClick(dlg.button(Dlg::CmdStop), Qt::LeftButton);
            // The click only sets the request. The run then winds down by itself, and its end is
            // awaited below like that of any other run.
            EXPECT_EQ(progress->run().stopRequested(), true);
        }
        // The count is looked at first because wait() waits for a further signal: after a run that
        // had already ended it would sit out the two minutes and fail.
        ASSERT_TRUE(finished.count() > 0 || finished.wait(120000)) << "the run did not end";

        ASSERT_NE(dlg.summaryPage(), nullptr);
        EXPECT_TRUE(dlg.summaryPage()->isVisible());
        EXPECT_EQ(dlg.progressPage(), nullptr);
        EXPECT_TRUE(dlg.button(Dlg::CmdOk)->isVisible());
        EXPECT_FALSE(dlg.button(Dlg::CmdStop)->isVisible());
    }

    // 24 files of 2 MiB marker data, so that a run with many passes is stopped long before its
    // end; fills `contents` with what each file held.
    QStringList makeLongRunFiles(const QString& prefix, const QByteArray& tag,
                                 std::map<QString, QByteArray>& contents)
    {
        QStringList paths;
        // The number is padded to two digits, so the prefix "file" gives file00.dat to file23.dat.
        for (int i = 0; i < 24; ++i) {
            const QString p = root + QStringLiteral("/%1%2.dat").arg(prefix).arg(i, 2, 10, QLatin1Char('0'));
            // The index is part of the marker, so no two files have the same content and a mix-up
            // between them would show.
            const QByteArray data = markerData(tag + QByteArray::number(i), 2 * 1024 * 1024);
            writeFile(p, data);
            paths << p;
            contents[p] = data;
        }
        return paths;
    }

    testsupport::ScratchHome home;
    QString root;
};

} // namespace

TEST_F(EraseNowTest, TwoFilesAndAFolderAreErasedAndListedCompleted)
{
    MessageLog log;
    const QByteArray marker = "VANTRELL-TEST-MARKER-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QString a = root + QStringLiteral("/Letter A.txt");
    const QString b = root + QStringLiteral("/photo.BIN");
    const QString folder = root + QStringLiteral("/Folder");
    const QString inner1 = folder + QStringLiteral("/inner.txt");
    const QString inner2 = folder + QStringLiteral("/Sub/deep.dat");
    writeFile(a, markerData(marker, 100 * 1024));
    // The 7 extra bytes give 307207, an odd size, so the last block of the file is only partly
    // filled.
    writeFile(b, markerData(marker, 300 * 1024 + 7));
    writeFile(inner1, markerData(marker, 4096));
    writeFile(inner2, markerData(marker, 70000));
    // Lies beside the dropped items in the same folder and shows that the run keeps to what was
    // chosen.
    const QString untouched = root + QStringLiteral("/not chosen.txt");
    writeFile(untouched, markerData(marker, 1000));

    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    runErasure(dlg, {a, b, folder}, log);
    ASSERT_EQ(log.requests.size(), 1u) << "no message besides the confirmation";

    CEraserSummaryDlg* summary = dlg.summaryPage();
    QDir().mkpath(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots"));
    dlg.grab().save(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/summary_completed_en.png"));
    EXPECT_EQ(summary->titleText(), QStringLiteral("Process Completed"));
    EXPECT_TRUE(summary->messageText().endsWith(QStringLiteral(" removed"))) << summary->messageText().toStdString();
    const auto rows = summaryRows(summary);
    // The folder was dropped as one item, yet each file in it, at whatever depth, must have a line
    // of its own.
    for (const QString& p : {a, b, inner1, inner2}) {
        ASSERT_EQ(rows.count(p), 1u) << "no summary line for " << p.toStdString();
        EXPECT_EQ(rows.at(p), QStringLiteral("Completed")) << p.toStdString();
    }
    // Covers further lines too, such as those a folder itself may get: none may show another
    // status.
    for (const auto& [path, status] : rows)
        EXPECT_EQ(status, QStringLiteral("Completed")) << path.toStdString();
    QTreeWidget* list = summary->resultList();
    // The first column counts from 1, so the row with index 0 reads "1 .".
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        EXPECT_EQ(list->topLevelItem(i)->text(0), QStringLiteral("%1 .").arg(i + 1));
        EXPECT_EQ(list->topLevelItem(i)->text(3), QStringLiteral("1"));
    }

    for (const QString& p : {a, b, inner1, inner2, folder})
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString() << " still exists";
    // Nothing that was not chosen is touched, and no renamed leftover holds the data.
    EXPECT_EQ(readAll(untouched), markerData(marker, 1000));
    // The full listing, hidden entries included, would also show a file that was renamed for the
    // erasure but never removed.
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("not chosen.txt")});

    // OK goes back to an empty files page.
    QTest::mouseClick(dlg.button(Dlg::CmdOk), Qt::LeftButton);
    ASSERT_NE(dlg.filesPage(), nullptr);
    EXPECT_EQ(dlg.filesPage()->rowCount(), 0);
    EXPECT_EQ(dlg.summaryPage(), nullptr);
    EXPECT_TRUE(theApp().m_selectedPaths.isEmpty());
    EXPECT_TRUE(dlg.button(Dlg::CmdEraseNow)->isVisible());
}

TEST_F(EraseNowTest, CancelInTheConfirmationErasesNothing)
{
    std::vector<MessageRequest> asked;
    // MessageLog would answer this box with OK, so the test installs its own presenter that
    // cancels.
    SetMessagePresenter([&asked](const MessageRequest& r) {
        asked.push_back(r);
        return int(IDCANCEL);
    });
    const QString a = root + QStringLiteral("/keep.txt");
    writeFile(a, markerData("KEEP", 5000));
    Dlg dlg;
    dlg.show();
    dlg.filesPage()->OnDropFiles({a});
    dlg.runCommand(Dlg::CmdEraseNow);
    // Removed before the assertions, since a failing ASSERT returns at once and would leave a
    // presenter that refers to the local list.
    SetMessagePresenter(nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(theApp().EraseList().isEmpty()) << "a cancelled confirmation leaves no job behind";
    EXPECT_EQ(dlg.summaryPage(), nullptr);
    EXPECT_EQ(dlg.progressPage(), nullptr);
    ASSERT_NE(dlg.filesPage(), nullptr);
    EXPECT_EQ(dlg.filesPage()->rowCount(), 1) << "the page keeps its rows";
    EXPECT_EQ(readAll(a), markerData("KEEP", 5000));
}

// The confirmation of a files-and-folders run in three languages names the number of items,
// their total size, the first five paths and how many more, the algorithm and the verification;
// the box is written as a screenshot.
class FilesConfirmShots : public EraseNowTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(FilesConfirmShots, TheConfirmationNamesItemsSizeAndAlgorithm)
{
    const int language = GetParam();
    theApp().m_nLanguage = language;
    theApp().m_nAlgorithm = 3;
    theApp().m_nVerification = 1;
    QStringList paths;
    // Seven files of 1 MiB each: two more than the five paths the box lists, and 7340032 bytes in
    // total for the size it names.
    for (int i = 0; i < 7; ++i) {
        paths << root + QStringLiteral("/report-%1.pdf").arg(i);
        writeFile(paths.last(), markerData("CONFIRM", 1024 * 1024));
    }
    // Index 0 is English and 1 German; every other index is taken as Japanese. A further language
    // needs its own code here, or its picture would overwrite the Japanese one.
    const char* code = language == 0 ? "en" : (language == 1 ? "de" : "ja");
    QDir().mkpath(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots"));
    const QString shot = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/confirm_files_%1.png").arg(QLatin1String(code));
    std::vector<MessageRequest> asked;
    SetMessagePresenter([&](const MessageRequest& r) {
        asked.push_back(r);
        // Builds the real box from the request only to take its picture. It is shown without a
        // modal loop, so events are processed by hand to let it lay out and paint before the grab.
        CMessageBox box(r.caption, r.detailText, r.mainText, r.iconId, r.layout);
        box.show();
        QApplication::processEvents();
        box.grab().save(shot);
        // Cancelling lets the files be compared with their original content at the end.
        return int(IDCANCEL);
    });
    Dlg dlg;
    dlg.show();
    dlg.filesPage()->OnDropFiles(paths);
    dlg.runCommand(Dlg::CmdEraseNow);
    SetMessagePresenter(nullptr);
    theApp().m_nLanguage = 0;
    ASSERT_EQ(asked.size(), 1u);
    const QString text = asked[0].mainText;
    const QString expected = LoadStringCurrent(ids::kFilesRunErases).arg(7).arg(DisplaySize(7 * 1024 * 1024));
    EXPECT_TRUE(text.contains(expected)) << text.toStdString();
    // Paths 0 to 4 must be listed, 5 and 6 must not. The line feed in the search text makes sure
    // that the path stands complete at the end of its line.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(text.contains(QStringLiteral("\u2022 ") + paths[i] + QLatin1Char('\n')), i < 5) << i;
    // The 2 is what remains of seven items after the five listed ones.
    EXPECT_TRUE(text.contains(LoadStringCurrent(ids::kFilesRunMore).arg(2))) << text.toStdString();
    // The names in the interface language, as the rest of the confirmation.
    EXPECT_TRUE(text.endsWith(LoadStringCurrent(ids::kRunAlgorithm)
                                  .arg(GetAlgorithmName(3, InterfaceLanguageIndex()),
                                       GetVerificationName(1, InterfaceLanguageIndex()))))
        << text.toStdString();
    EXPECT_TRUE(QFileInfo(shot).size() > 0);
    EXPECT_TRUE(theApp().EraseList().isEmpty());
    for (const QString& p : paths)
        EXPECT_EQ(readAll(p), markerData("CONFIRM", 1024 * 1024));
}

INSTANTIATE_TEST_SUITE_P(Languages, FilesConfirmShots, ::testing::Values(0, 1, 3));

TEST_F(EraseNowTest, StopShowsTheAbortedSummaryAndLeavesTheRestUntouched)
{
    MessageLog log;
    // Many passes over many files, so that the stop comes long before the end.
    theApp().m_nAlgorithm = 10;
    // Holds the original bytes of each file, to compare with those the stopped run never reached.
    std::map<QString, QByteArray> contents;
    const QStringList paths = makeLongRunFiles(QStringLiteral("file"), "STOP-TEST-", contents);
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    runErasure(dlg, paths, log, true);

    CEraserSummaryDlg* summary = dlg.summaryPage();
    QDir().mkpath(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots"));
    dlg.grab().save(QStringLiteral(VANTRELL_BINARY_DIR "/screenshots/summary_aborted_en.png"));
    EXPECT_EQ(summary->titleText(), QStringLiteral("Erasure process aborted"));
    const auto rows = summaryRows(summary);
    int untouched = 0;
    // Sorts the files by what the summary says: no line means never reached, "Completed" means
    // gone. A file that was being worked on when the stop came may have another status.
    for (const QString& p : paths) {
        const auto it = rows.find(p);
        if (it == rows.end()) {
            // Never reached: still there, byte for byte.
            EXPECT_EQ(readAll(p), contents[p]) << p.toStdString();
            ++untouched;
        } else if (it->second == QStringLiteral("Completed")) {
            EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
        } else {
            EXPECT_NE(it->second, QStringLiteral("Completed"));
        }
    }
    EXPECT_GT(untouched, 0) << "the stop came too late to leave anything";
    // A stopped run must have fewer lines than files, because the files it did not reach get none.
    EXPECT_LT(int(rows.size()), paths.size());
}

// During a run no mode, menu or close command changes anything, and closing asks first: No
// keeps the run going. Yes asks the run to stop and returns to the event loop at once; the
// window stays while the run winds down and closes only after the run has ended. The stopped
// file is reported Aborted and kept, the files after it are left byte for byte.
TEST_F(EraseNowTest, ClosingDuringARunStopsItAndClosesWhenItHasEnded)
{
    MessageLog log;
    theApp().m_nAlgorithm = 10;
    std::map<QString, QByteArray> contents;
    const QStringList paths = makeLongRunFiles(QStringLiteral("close"), "CLOSE-TEST-", contents);
    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    CEraseFileFolderDlg* page = dlg.filesPage();
    ASSERT_NE(page, nullptr);
    page->OnDropFiles(paths);
    QSignalSpy finished(&dlg, &Dlg::runFinished);
    QTest::mouseClick(dlg.button(Dlg::CmdEraseNow), Qt::LeftButton);
    ASSERT_EQ(log.requests.size(), 1u);
    // Use this pointer only while the run lasts: the window drops its progress page when the run
    // ends. The last access below comes before the wait for that end.
    auto* progress = qobject_cast<WipingWizard*>(dlg.progressPage());
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(progress->isRunning());
    std::map<QString, QString> lines;
    // Results are taken from the signal because the window closes at the end and its summary is
    // not read here. These are the statuses of the records themselves, so an erased file reads
    // "Successful" and not "Completed" as in the summary. The dialog as context ends the
    // connection with it.
    QObject::connect(progress, &WipingWizard::resultLine, &dlg,
                     [&lines](ResultRecordPtr r) { lines[r->strPath] = r->strStatus; });

    // Each command must leave both the mode and the very same progress page in place; a new page
    // would mean that the run had been replaced.
    for (int command : {int(Dlg::CmdEraseVolume), int(Dlg::CmdEraseTraces), int(Dlg::CmdReports),
                        int(Dlg::CmdEraseDisk), int(Dlg::CmdOk)}) {
        dlg.runCommand(command);
        EXPECT_EQ(theApp().CurrentMode, EraseMode::FilesFolders) << command;
        EXPECT_EQ(dlg.progressPage(), progress) << command;
    }
    // Still only the confirmation: the ignored commands asked nothing either.
    ASSERT_EQ(log.requests.size(), 1u);

    // No, through the window's close button and through a close request: the window stays and
    // the run goes on.
    log.yesNoAnswer = IDNO;
    // Both ways of closing must ask. With No as the answer the number of requests goes from 1 to 2
    // for the command and to 3 for close(), which returns false because the window refused.
    dlg.runCommand(Dlg::CmdClose);
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(log.requests.size(), 2u);
    EXPECT_FALSE(dlg.close());
    ASSERT_EQ(log.requests.size(), 3u);
    EXPECT_EQ(log.requests[1].layout, int(MB_LAYOUT_YES_NO));
    EXPECT_EQ(log.requests[1].iconId, int(MB_ICON_QUESTION));
    EXPECT_EQ(log.requests[1].mainText,
              QStringLiteral("Stop the erasure? The item being erased now is left incomplete."));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(progress->run().stopRequested(), false);
    EXPECT_TRUE(progress->isRunning()) << "the run ended before the question";
    EXPECT_EQ(finished.count(), 0);

    // Yes, asked in German, once the first file is through.
    QTRY_VERIFY_WITH_TIMEOUT(!lines.empty() || finished.count() > 0, 60000);
    // The wait above also ends when the run does, so this makes sure that there is still something
    // to stop.
    ASSERT_EQ(finished.count(), 0) << "the run ended before the close";
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    // A timer with interval 0 fires on every turn of the event loop. Its count therefore shows
    // whether the loop kept turning while the run wound down, or was blocked by it.
    ticker.start(0);
    // Stays -1 if the run's end is never signalled, which the check for more than 0 ticks would
    // then report.
    int ticksAtRunEnd = -1;
    bool visibleAtRunEnd = false;
    // Notes the state at the very moment the run ends; by the time the test could look, the window
    // has closed.
    QObject::connect(&dlg, &Dlg::runFinished, &dlg, [&] {
        ticksAtRunEnd = ticks;
        visibleAtRunEnd = dlg.isVisible();
    });
    int runEndsAtClose = -1;
    // Reads the spy when the dialog finishes. The value is 1 if the run's end came first, 0 if the
    // window closed too early, and it stays -1 if the dialog never finished.
    QObject::connect(&dlg, &QDialog::finished, &dlg, [&] { runEndsAtClose = int(finished.count()); });
    // German applies only to the question asked by this close(); the language is set back straight
    // after it, so the later steps run in English.
    theApp().m_nLanguage = 1;
    log.yesNoAnswer = IDYES;
    // Even after Yes the close is refused for now. The window closes later, once the run has
    // ended.
    EXPECT_FALSE(dlg.close()) << "the close waited for the run";
    theApp().m_nLanguage = 0;
    ASSERT_EQ(log.requests.size(), 4u);
    EXPECT_EQ(log.requests[3].mainText,
              QString::fromUtf8("Löschung abbrechen? Das gerade bearbeitete Element bleibt unvollständig."));
    EXPECT_EQ(progress->run().stopRequested(), true);
    EXPECT_EQ(finished.count(), 0) << "the close waited for the run";
    EXPECT_TRUE(dlg.isVisible()) << "the window went before the run had ended";
    // A second close while the run winds down asks nothing more.
    EXPECT_FALSE(dlg.close());
    EXPECT_EQ(log.requests.size(), 4u);

    // Turns the event loop while waiting, which the run needs in order to report its end and the
    // window in order to close.
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 60000);
    ticker.stop();
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(runEndsAtClose, 1) << "the window closed before the run had ended";
    EXPECT_TRUE(visibleAtRunEnd);
    EXPECT_GT(ticksAtRunEnd, 0) << "no event was handled while the run wound down";
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);

    int untouched = 0;
    int aborted = 0;
    // Each file must be in one of three states: no result and unchanged, "Aborted" and still
    // there, or "Successful" and gone.
    for (const QString& p : paths) {
        const auto it = lines.find(p);
        if (it == lines.end()) {
            EXPECT_EQ(readAll(p), contents[p]) << p.toStdString() << " was not reached but changed";
            ++untouched;
        } else if (it->second == QStringLiteral("Aborted")) {
            EXPECT_TRUE(QFileInfo::exists(p)) << p.toStdString();
            // Only the size is compared, because the content of the interrupted file may already
            // be partly overwritten.
            EXPECT_EQ(QFileInfo(p).size(), contents[p].size()) << p.toStdString();
            ++aborted;
        } else {
            EXPECT_EQ(it->second, QStringLiteral("Successful")) << p.toStdString();
            EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
        }
    }
    // The stop interrupts exactly one file; those after it get no result at all rather than an
    // aborted one.
    EXPECT_EQ(aborted, 1);
    EXPECT_GT(untouched, 0) << "the stop came too late to leave anything";
}

// ---- on a real file system image ------------------------------------------------------------

TEST_F(EraseNowTest, LoopMountedExt4ImageHoldsNoCopyOfTheMarker)
{
    // Leaves the test out where loop devices cannot be used.
    SKIP_WITHOUT_LOOP_DEVICES();
    MessageLog log;
    testsupport::LoopVolume loop(64 * 1024 * 1024);
    // The order is fixed: the device must be attached before it can be formatted, and formatted
    // before it can be mounted. The chain stops at the first step that fails, and the error text
    // tells why.
    ASSERT_TRUE(loop.attach() && loop.format(QStringLiteral("ext4"))
                && loop.mount({}, {}, home.path() + QStringLiteral("/mnt")))
        << loop.error().toStdString();
    // The random part makes the marker unique to this run, so a match in the image can only come
    // from the files written here.
    const QByteArray marker = "VANTRELL-IMAGE-MARKER-" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    const QString a = loop.mountPoint() + QStringLiteral("/Report.odt");
    const QString b = loop.mountPoint() + QStringLiteral("/notes.txt");
    const QString folder = loop.mountPoint() + QStringLiteral("/Private");
    writeFile(a, markerData(marker, 256 * 1024));
    // 66563 bytes, an odd number, so the file ends inside a block whatever the block size and
    // leaves a partly used last block.
    writeFile(b, markerData(marker, 65 * 1024 + 3));
    writeFile(folder + QStringLiteral("/one.bin"), markerData(marker, 128 * 1024));
    writeFile(folder + QStringLiteral("/Deeper/two.bin"), markerData(marker, 200 * 1024));
    // Written data may still be only in the page cache; sync brings it into the image, where the
    // next check looks for it.
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("sync"), {}), 0);
    ASSERT_TRUE(readAll(loop.imagePath()).contains(marker)) << "the image must hold the data before the run";

    Dlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    runErasure(dlg, {a, b, folder}, log);
    const auto rows = summaryRows(dlg.summaryPage());
    // At least the four files; folders may add lines of their own.
    ASSERT_GE(rows.size(), 4u);
    for (const auto& [path, status] : rows)
        EXPECT_EQ(status, QStringLiteral("Completed")) << path.toStdString();
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // Unmounting writes back what the file system still holds in memory, so the image is read only
    // after it, in its final state.
    ASSERT_TRUE(loop.unmount() && loop.detach()) << loop.error().toStdString();
    const QByteArray image = readAll(loop.imagePath());
    // Guards the search below: an image that could not be read would be empty, and the marker
    // would be missing from it for the wrong reason.
    ASSERT_EQ(image.size(), 64 * 1024 * 1024);
    EXPECT_EQ(image.indexOf(marker), -1) << "a copy of the erased data is left in the image";
    // Not even a part of it that spans a block boundary.
    EXPECT_EQ(image.indexOf(marker.left(24)), -1);
}

// A run whose rows the record store could not take says so on its summary; a recorded run does
// not.
TEST_F(EraseNowTest, SummarySaysWhenTheRunWasNotRecorded)
{
    // Differs from the null recorder only in its report, so the erasure itself runs the same way
    // in both rounds.
    struct UnrecordedRecorder : NullRunRecorder
    {
        RecordReport recordReport() const override
        {
            RecordReport r;
            r.state = RecordReport::State::NotRecorded;
            return r;
        }
    };
    for (const bool recorded : {false, true}) {
        SCOPED_TRACE(recorded ? "recorded" : "not recorded");
        // runErasure expects an empty log, so each round has its own. The file is written again
        // too, since the first round erases it.
        MessageLog log;
        const QString a = root + QStringLiteral("/note.txt");
        writeFile(a, markerData("NOTE", 5000));
        UnrecordedRecorder unrecorded;
        NullRunRecorder complete;
        // Set before the window is built. Both recorders are declared before the dialog and so
        // outlive it, as the static pointer requires. The cast gives the two branches a common
        // type.
        Dlg::setRunRecorder(recorded ? static_cast<RunRecorder*>(&complete) : &unrecorded);
        Dlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        runErasure(dlg, {a}, log);
        // The recorders are locals of this round; the static pointer must not keep one of them for
        // the next dialog.
        Dlg::setRunRecorder(nullptr);

        // The label must exist in both rounds; only its visibility tells a recorded run from an
        // unrecorded one.
        auto* note = dlg.summaryPage()->findChild<QLabel*>(QStringLiteral("summaryRecordNote"));
        ASSERT_NE(note, nullptr);
        if (recorded) {
            EXPECT_FALSE(note->isVisible());
        } else {
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text(), ErasureWorker::recordNoteText(unrecorded.recordReport(), 0));
            // Without this check, a note and an expected text that were both empty would count as
            // a match.
            EXPECT_FALSE(note->text().isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(a));
    }
}
