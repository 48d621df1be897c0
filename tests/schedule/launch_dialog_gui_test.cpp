// The unattended run's progress window: its texts, its totals (the run's own, the files counted by
// the worker while the window goes on), a real run over files and a folder that leaves one record
// per file, and a stop from the close glyph.
#include "app/EraseJobTarget.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseJobList.h"
#include "engine/RunRecorder.h"
#include "platform/Registry.h"
#include "app/MessageBox.h"
#include "schedule/PendingList.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "ui/ScheduleWipingWizard.h"
#include "launch_support.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Tests CScheduleWipingWizard first through its static text functions and hand-made progress
// records, then through whole runs whose results an in-memory recorder collects. The fixture
// points the application object at a scratch home and installs that recorder. Most run tests then
// add paths to the job target, call OnInitDialog, which takes the list over, and call exec(),
// which returns once the window has closed. Paths therefore have to be added before OnInitDialog.
// The recorder's vectors have no lock, so tests read them only after the run has returned.
struct MemoryRecorder : NullRunRecorder
{
    std::vector<FileEraseRecord> files;
    std::vector<ProcessRecord> processes;
    std::vector<ProcessRecord> updates;
    void InsertProcessInfo(const ProcessRecord& r) override { processes.push_back(r); }
    void InsertFileData(const FileEraseRecord& r) override { files.push_back(r); }
    void UpdateProcessInfo(const ProcessRecord& r) override { updates.push_back(r); }
};

// Carries byte counts, not a percentage, so the window has to do the division itself. Leaving out
// the path gives an empty one.
ProgressRecordPtr progress(int64_t done, int64_t total, const QString& path = QString())
{
    auto r = std::make_shared<ProgressRecord>();
    r->llBytesDone = done;
    r->llBytesTotal = total;
    r->strCurrentPath = path;
    return r;
}

// Planted in the files' contents, so that a search of the scratch home finds leftover data and not
// just leftover names.
const QByteArray kMarker("UNATTENDED-DIALOG-MARK-");

TEST(UnattendedDialog, TitleByLanguage)
{
    // The position in this array is the language index handed to titleText, so the order matters.
    const char16_t* expected[] = {u"Erasing", u"L\u00f6schen", u"Effacement", u"\u6d88\u53bb",
                                  u"Borrado", u"Cancellazione", u"Wissen"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(CScheduleWipingWizard::titleText(i), QString::fromUtf16(expected[i])) << i;
    // Indexes outside 0 to 6 fall back to English, above the range as well as below it.
    EXPECT_EQ(CScheduleWipingWizard::titleText(9), QStringLiteral("Erasing"));
    EXPECT_EQ(CScheduleWipingWizard::titleText(-1), QStringLiteral("Erasing"));
}

TEST(UnattendedDialog, StatusLineCountsFiles)
{
    // The two spaces before the total and the space at the end belong to the expected English
    // text; the German and Dutch lines have a single space before the number.
    EXPECT_EQ(CScheduleWipingWizard::statusLineText(0, 12, 3), QStringLiteral("Total Files  12 / Deleted file 3 "));
    EXPECT_EQ(CScheduleWipingWizard::statusLineText(1, 12, 1),
              QStringLiteral("Gesamtdateien 12 / Gel\u00f6schte Datei 1 "));
    EXPECT_EQ(CScheduleWipingWizard::statusLineText(6, 5, 5),
              QStringLiteral("Totaal aantal bestanden 5 / Verwijderd bestand 5 "));
    // An unknown language falls back to English here too, as it does for the title.
    EXPECT_EQ(CScheduleWipingWizard::statusLineText(8, 1, 0), QStringLiteral("Total Files  1 / Deleted file 0 "));
}

TEST(UnattendedDialog, PercentageAndPathLine)
{
    CScheduleWipingWizard dlg;
    // 50 of 200 bytes is 25 percent; label and bar have to agree.
    dlg.OnProgress(progress(50, 200, QStringLiteral("/a/b.txt")));
    EXPECT_EQ(dlg.m_percentStatic->text(), QStringLiteral("25%"));
    EXPECT_EQ(dlg.m_progressBar->value(), 25);
    EXPECT_EQ(dlg.m_pathStatic->text(), QStringLiteral("/a/b.txt"));
    // 300 of 200 would be 150 percent. Such a record is ignored, so the earlier 25 stays on both
    // label and bar.
    dlg.OnProgress(progress(300, 200));
    EXPECT_EQ(dlg.m_percentStatic->text(), QStringLiteral("25%"));
    EXPECT_EQ(dlg.m_progressBar->value(), 25);
    dlg.OnProgress(progress(5, 0));   // no total (registry items only): nothing changes
    EXPECT_EQ(dlg.m_progressBar->value(), 25);

    // 11 characters of folder, 135 of name and 4 of extension make 150, the longest path shown
    // unshortened. One more character, below, triggers the shortening.
    const QString p150 = QStringLiteral("/home/user/") + QString(135, QLatin1Char('d')) + QStringLiteral(".txt");
    ASSERT_EQ(p150.size(), 150);
    EXPECT_EQ(CScheduleWipingWizard::pathLineText(p150), p150);
    const QString p151 = QStringLiteral("/home/user/") + QString(136, QLatin1Char('d')) + QStringLiteral(".txt");
    const QString s = CScheduleWipingWizard::pathLineText(p151);
    EXPECT_NE(s, p151);
    EXPECT_LE(s.size(), 150);
    EXPECT_TRUE(s.endsWith(QStringLiteral(".txt")));
    // The name alone is too long here, so dropping folders is not enough. The folder part becomes
    // "/.../" (5), 129 characters of the name stay, and "..." with ".pdf" adds 7: 141 in all, with
    // the extension still readable.
    const QString longName = QStringLiteral("/x/") + QString(300, QLatin1Char('n')) + QStringLiteral(".pdf");
    EXPECT_EQ(CScheduleWipingWizard::pathLineText(longName),
              QStringLiteral("/.../") + QString(129, QLatin1Char('n')) + QStringLiteral("....pdf"));
}

// Each test gets a new fixture object and so an empty recorder, while the application object and
// the wizard's recorder pointer are shared by all tests and have to be put back.
class UnattendedRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Comes first because the application folder and the work folder are both paths below this
        // home.
        home = std::make_unique<testsupport::ScratchHome>();
        platform::registry::resetForTests();
        CVantrellFileEraserApp& app = theApp();
        app.m_strAppFolder = home->path() + QStringLiteral("/app/");
        app.m_nEraseSource = EraseSourceExplorerMenu;
        app.m_nAlgorithm = 0;
        app.m_nVerification = 0;
        app.FreeEraseItemList();
        work = home->path() + QStringLiteral("/work");
        CScheduleWipingWizard::setRunRecorder(&recorder);
    }
    void TearDown() override
    {
        // The recorder is a member and dies with the fixture, so the wizard's static pointer has
        // to be cleared before that.
        CScheduleWipingWizard::setRunRecorder(nullptr);
        theApp().FreeEraseItemList();
        home.reset();
        platform::registry::resetForTests();
    }
    std::unique_ptr<testsupport::ScratchHome> home;
    QString work;
    MemoryRecorder recorder;
};

TEST_F(UnattendedRun, TotalsAreTheRunsAndEveryFileIsErasedAndRecorded)
{
    const QString file = work + QStringLiteral("/big.bin");
    const QString folder = work + QStringLiteral("/folder");
    launchtest::writeMarkedFile(file, kMarker, 10 * 1024 * 1024);
    for (const char* name : {"/one", "/two.txt", "/sub/three.dat"})
        launchtest::writeMarkedFile(folder + QLatin1String(name), kMarker, 3000);
    // A folder of that name is a folder like any other here: counted and erased.
    launchtest::writeMarkedFile(folder + QStringLiteral("/$Recycle.Bin/old.txt"), kMarker, 10);
    ScheduledLaunch::AddListedPath(theApp().JobTarget(), file);
    ScheduledLaunch::AddListedPath(theApp().JobTarget(), folder);

    CScheduleWipingWizard dlg;
    dlg.OnInitDialog(recorder);
    EXPECT_TRUE(theApp().EraseList().isEmpty());   // the worker has its own copy
    // 10,485,760 + 9,000 + 10 = 10,494,770 bytes. The byte total is there before exec(), unlike
    // the file count, which the worker delivers later.
    EXPECT_EQ(dlg.m_llTotalBytes, 10 * 1024 * 1024 + 3 * 3000 + 10);
    EXPECT_EQ(dlg.m_titleStatic->text(), QStringLiteral("Erasing"));
    // 109 is returned for a stopped run as well, so it says only that the window closed; the
    // outcome has to be read from the records.
    EXPECT_EQ(dlg.exec(), 109);

    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(launchtest::filesHolding(home->path(), kMarker), QStringList());
    ASSERT_EQ(recorder.processes.size(), 1u);
    EXPECT_EQ(recorder.processes[0].nErasureType, 0);   // launched from the file manager
    // big.bin, one, two.txt, three.dat and old.txt: the folders themselves get no record.
    ASSERT_EQ(recorder.files.size(), 5u);
    EXPECT_EQ(recorder.files[0].strFilePath, file);
    EXPECT_EQ(recorder.files[0].llFileSize, 10 * 1024 * 1024);
    for (const FileEraseRecord& r : recorder.files) {
        EXPECT_EQ(r.strStatus, QStringLiteral("Completed")) << r.strFilePath.toStdString();
        EXPECT_FALSE(r.strFileStartTime.isEmpty());
        EXPECT_FALSE(r.strFileEndTime.isEmpty());
    }
    ASSERT_EQ(recorder.updates.size(), 1u);
    EXPECT_EQ(recorder.updates[0].nTotalFiles, 5);
    EXPECT_EQ(recorder.updates[0].nSuccesfullyErased, 5);
    EXPECT_EQ(recorder.updates[0].strStatus, QStringLiteral("Completed"));
    // The window's count is the run's.
    EXPECT_EQ(dlg.m_llItemCount, 5);
    EXPECT_EQ(dlg.m_statusStatic->text(), QStringLiteral("Total Files  5 / Deleted file 5 "));
    EXPECT_FALSE(dlg.isRunning());
}

// A large tree on tmpfs: the window starts the run at once and keeps handling its events while
// the worker counts the files; the count it shows then is the tree's.
TEST_F(UnattendedRun, FilesAreCountedOffTheWindowsThread)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/vantrell-count-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    const QString tree = shm.path() + QStringLiteral("/tree");
    // 200 folders of 200 empty files give 40,000 to count, enough for the timer to fire while the
    // count is still going on.
    constexpr int kFolders = 200;
    constexpr int kPerFolder = 200;
    for (int d = 0; d < kFolders; ++d) {
        const QString folder = tree + QStringLiteral("/d%1/e").arg(d);
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int f = 0; f < kPerFolder; ++f) {
            QFile file(folder + QStringLiteral("/f%1").arg(f));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    ScheduledLaunch::AddListedPath(theApp().JobTarget(), tree);

    CScheduleWipingWizard dlg;
    int ticks = 0;
    int ticksBeforeCount = -1;
    QTimer beat;
    // The timer can only fire while the window's thread handles events, so the ticks measure
    // whether the window stays responsive.
    QObject::connect(&beat, &QTimer::timeout, [&] {
        ++ticks;
        // The first tick that sees a count is kept. The -1 guard also makes sure the glyph is
        // clicked once only.
        if (ticksBeforeCount < 0 && dlg.m_llItemCount != 0) {
            ticksBeforeCount = ticks;
            // Counted: the run need not go on.
            QTest::mouseClick(dlg.m_closeGlyph, Qt::LeftButton);
        }
    });
    beat.start(2);
    dlg.OnInitDialog(recorder);
    // Were the files counted inside OnInitDialog, the full 40,000 would already stand here.
    EXPECT_EQ(dlg.m_llItemCount, 0) << "counted on the window's thread";
    EXPECT_EQ(dlg.exec(), 109);
    beat.stop();
    EXPECT_EQ(dlg.m_llItemCount, kFolders * kPerFolder);
    // The window went on while the worker counted.
    EXPECT_GT(ticksBeforeCount, 1);
}

TEST_F(UnattendedRun, CloseGlyphStopsTheRunAndTheWindowClosesAfterIt)
{
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        files << work + QStringLiteral("/f%1.bin").arg(i);
        // Four files of 32 MiB give the run enough work to be still busy when the click arrives.
        launchtest::writeMarkedFile(files.last(), kMarker, 32 * 1024 * 1024);
        ScheduledLaunch::AddListedPath(theApp().JobTarget(), files.last());
    }
    CScheduleWipingWizard dlg;
    dlg.OnInitDialog(recorder);
    // Queued, so the click is delivered from the event loop inside exec(), when the window is
    // already running.
    QTimer::singleShot(0, &dlg, [&dlg] { QTest::mouseClick(dlg.m_closeGlyph, Qt::LeftButton); });
    EXPECT_EQ(dlg.exec(), 109);
    EXPECT_FALSE(dlg.isRunning());
    ASSERT_EQ(recorder.updates.size(), 1u);
    EXPECT_EQ(recorder.updates[0].strStatus, QStringLiteral("Aborted"));
    // The run ended before the last file: it is untouched.
    EXPECT_TRUE(QFileInfo::exists(files.last()));
    EXPECT_LT(recorder.files.size(), 4u);
}

// The exit status of a file-manager start is how its window's run ended, as the run's controller
// tells it: Stop during the run is "stopped" and leaves the list to be offered again; a run left
// alone erases everything and ends with 0.
TEST_F(UnattendedRun, ExitStatusIsTheOutcomeOfTheWindowsRun)
{
    struct Case { bool stop; int code; };
    for (const Case& c : {Case{true, ScheduledLaunch::ExitStopped}, Case{false, ScheduledLaunch::ExitAllErased}}) {
        SCOPED_TRACE(c.stop ? "stopped" : "left alone");
        ScheduledLaunch::ResetForTests();
        QStringList files;
        for (int i = 0; i < 3; ++i) {
            files << work + QStringLiteral("/exit%1.bin").arg(i);
            // Large files keep the run going until Stop is pressed; the run left alone needs only
            // small ones.
            launchtest::writeMarkedFile(files.last(), kMarker, c.stop ? 32 * 1024 * 1024 : 4096);
        }
        ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), files));
        // Stop, pressed in the window once it is up.
        bool pressed = false;
        // The window is created inside RunModal, out of this test's reach, so a timer looks for
        // the active modal widget every millisecond.
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            auto* dlg = qobject_cast<CScheduleWipingWizard*>(QApplication::activeModalWidget());
            if (!c.stop || pressed || !dlg)
                return;
            // Set before the click, so that later ticks cannot press again.
            pressed = true;
            QTest::mouseClick(dlg->m_closeGlyph, Qt::LeftButton);
        });
        press.start(1);
        // A value neither case expects, so a run that sets no exit code fails the check below.
        theApp().m_nExitCode = -1;
        // The message box mode is global; it is restored after the run, as is the unattended flag,
        // so that neither leaks into later tests.
        const bool wasNonInteractive = IsMessageBoxNonInteractive();
        // False comes back for both outcomes; only m_nExitCode tells them apart.
        EXPECT_FALSE(ScheduledLaunch::RunExplorerMenuErasure(
            CScheduleWipingWizard::LaunchContext(theApp()), {QStringLiteral("2")},
            [] { return CScheduleWipingWizard::RunModal(theApp()); }));
        press.stop();
        theApp().m_bUnattended = false;
        SetMessageBoxNonInteractive(wasNonInteractive);

        EXPECT_EQ(pressed, c.stop);
        EXPECT_EQ(theApp().m_nExitCode, c.code);
        ASSERT_FALSE(recorder.updates.empty());
        // The recorder is shared by both cases, so the last update is the one that belongs to this
        // case.
        EXPECT_EQ(recorder.updates.back().strStatus, QString::fromLatin1(c.stop ? "Aborted" : "Completed"));
        EXPECT_EQ(QFileInfo::exists(files.last()), c.stop) << "the last file of the list";
        const QDir pending(PendingList::Folder(theApp().m_strAppFolder));
        // A stopped run leaves one list to be offered again, a complete run none.
        EXPECT_EQ(pending.entryList({QStringLiteral("list-*.txt")}, QDir::Files).size(), c.stop ? 1 : 0);
        // Both cases use the same file names and the same pending folder. Without this cleanup the
        // list kept by the stopped case would be counted in the second one.
        for (const QString& name : pending.entryList(QDir::Files))
            QFile::remove(pending.filePath(name));
        for (const QString& f : files)
            QFile::remove(f);
    }
}

// An empty list is still a run: it gets its process record and a "Completed" update with zero
// files, and the path line shows the program's name.
TEST_F(UnattendedRun, EmptyListRunsAndCloses)
{
    CScheduleWipingWizard dlg;
    dlg.OnInitDialog(recorder);
    EXPECT_EQ(dlg.exec(), 109);
    EXPECT_EQ(recorder.processes.size(), 1u);
    ASSERT_EQ(recorder.updates.size(), 1u);
    EXPECT_EQ(recorder.updates[0].nTotalFiles, 0);
    EXPECT_EQ(recorder.updates[0].strStatus, QStringLiteral("Completed"));
    EXPECT_EQ(dlg.m_pathStatic->text(), QStringLiteral("Vantrell File Eraser"));
}

} // namespace
