// The launch forms of the command line and the erase jobs they make from task and list files.
#include "app/VantrellFileEraserApp.h"
#include "app/EraseItemNode.h"
#include "app/EraseJobList.h"
#include "app/EraseJobTarget.h"
#include "platform/Registry.h"
#include "app/MessageBox.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "schedule/PendingList.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "schedule/TaskRegistration.h"
#include "schedule/TaskScheduler.h"
#include "support/LaunchContext.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Exercises the launch steps inside the test process: arguments are classified, task and list
// files become jobs in the app's erase list, and a callback from the test takes the place of the
// real run. JobView is a comparable copy of a list node, and jobsOf takes such copies while the
// callback runs, because the list is empty again once the launch step returns. The checks then
// look at the return value, the exit code and the files left behind. ScheduledLaunch keeps state
// outside the app object, so it is reset for each test and between runs within one.
struct JobView
{
    int kind;
    QString path;
    // For a folder, the sum of the files at all depths below it; 0 for a link or a path that is
    // gone.
    int64_t size;
    bool link;
    // Comparing two vectors of JobView uses this element by element, so the expected lists also
    // fix the order of the jobs.
    bool operator==(const JobView& o) const
    {
        return kind == o.kind && path == o.path && size == o.size && link == o.link;
    }
};

// Follows pNext from the head, so the result has the order of the list; an empty list gives an
// empty vector.
std::vector<JobView> jobsOf(CVantrellFileEraserApp& app)
{
    std::vector<JobView> v;
    for (const EraseItemNode* p = app.EraseList().head(); p; p = p->pNext)
        v.push_back({p->nKind, p->strPath, p->nSize, p->bLink});
    return v;
}

// The launch steps over the list, run state, settings and log of app, as the windows hand them in.

void makeFile(const QString& path, int size)
{
    // Makes the parent folders too, so creating "dir/sub/in2.bin" is enough to create "dir" and
    // "sub".
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
}

class Launch : public ::testing::Test
{
protected:
    // The scratch home has to exist before the registry reset and the app, so that both begin with
    // it in place.
    void SetUp() override
    {
        home = std::make_unique<testsupport::ScratchHome>();
        platform::registry::resetForTests();
        ScheduledLaunch::ResetForTests();
        app = std::make_unique<CVantrellFileEraserApp>();
        // Set by hand, since these tests do not call CompleteConstruction. The closing slash
        // matters where a name is appended directly to the folder.
        app->m_strAppFolder = home->path() + QStringLiteral("/app/");
        work = home->path() + QStringLiteral("/work");
        QDir().mkpath(work);
    }
    // Runs against the order of SetUp: the app goes before the home that contains its folder.
    void TearDown() override
    {
        app.reset();
        home.reset();
        platform::registry::resetForTests();
    }
    using Arg = ScheduledLaunch::ScheduledArgument;

    std::unique_ptr<testsupport::ScratchHome> home;
    std::unique_ptr<CVantrellFileEraserApp> app;
    QString work;
};

TEST_F(Launch, ScheduledArgumentForms)
{
    // mode is the expected number of CurrentMode: 0 for the traces task, 2 for a task known by its
    // name and also for a refused one, -1 when the parser must leave the mode alone.
    struct Case { QStringList args; Arg result; int mode; };
    const QString exe = QStringLiteral("/usr/bin/vantrell");
    const Case cases[] = {
        {{exe}, Arg::None, -1},
        {{exe, QStringLiteral("$vtfst-EraseTraces")}, Arg::None, -1},   // prefix is case-sensitive
        {{exe, QStringLiteral("$VTFST")}, Arg::None, -1},
        {{exe, QStringLiteral("$VTFST-EraseTraces")}, Arg::Filled, 0},
        {{exe, QStringLiteral("$VTFST-erasetraces")}, Arg::Filled, 2},  // a task of that name
        {{exe, QStringLiteral("$VTFST-missing_task")}, Arg::Filled, 2},
        {{QStringLiteral("$VTFST-EraseTraces")}, Arg::Filled, 0},       // the program's own entry counts
        {{exe, QStringLiteral("2"), QStringLiteral("$VTFST-EraseTraces")}, Arg::Filled, 0},
        {{exe, QStringLiteral("$VTFST-../x")}, Arg::Refused, 2},
        {{exe, QStringLiteral("$VTFST-")}, Arg::Refused, 2},
        {{exe, QStringLiteral("$VTFST-a/b")}, Arg::Refused, 2},
        // Only the first scheduled argument is used.
        {{exe, QStringLiteral("$VTFST-../x"), QStringLiteral("$VTFST-EraseTraces")}, Arg::Refused, 2},
    };
    for (const Case& c : cases) {
        // Both fields are preset for each case, so a value left by the case before cannot satisfy
        // the checks.
        app->CurrentMode = static_cast<EraseMode>(-1);
        app->m_nEraseSource = 6;
        EXPECT_EQ(ScheduledLaunch::ParseScheduledCommandLine(testsupport::launchContextOf(*app), c.args), c.result)
            << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(modeNumber(app->CurrentMode), c.mode) << c.args.join(QLatin1Char(' ')).toStdString();
        // A refused argument still marks the start as scheduled; only a start without such an
        // argument keeps its source.
        if (c.result != Arg::None) {
            EXPECT_EQ(app->m_nEraseSource, int(EraseSourceScheduled));
        }
        // Parsing judges the form of the name and queues nothing: "missing_task" counts as filled
        // although no task file of that name exists.
        EXPECT_TRUE(app->EraseList().isEmpty());
    }
}

// Only the first character counts, at any position in the arguments: "2abc" matches, "x2" does
// not, and an empty argument is passed over without a match.
TEST_F(Launch, ExplorerArgumentBeginsWithTwo)
{
    const QString exe = QStringLiteral("/usr/bin/vantrell");
    EXPECT_TRUE(ScheduledLaunch::FindExplorerMenuArgument({exe, QStringLiteral("2")}));
    EXPECT_TRUE(ScheduledLaunch::FindExplorerMenuArgument({exe, QStringLiteral("-x"), QStringLiteral("2abc")}));
    EXPECT_FALSE(ScheduledLaunch::FindExplorerMenuArgument({exe}));
    EXPECT_FALSE(ScheduledLaunch::FindExplorerMenuArgument({exe, QStringLiteral("x2"), QString()}));
}

// A task back end that only notes what it was asked to register.
class NotingTask : public CVTaskBase
{
public:
    bool DeleteTask(const QString& name) override { deleted << name; return true; }
    // Reports success, so ScheduleErasureTask carries on as if the task had been registered.
    bool CreateTask(const QString& name) override { created << name; return true; }
    bool QueryTask(const QString&, QString&, QString&, QDateTime&, QDateTime&, QString&, int) override
    {
        return false;
    }
    // Every name is free here, so a refusal in the test comes from the rule about the name and not
    // from a clash.
    bool IsNameFree(const QString&) override { return true; }
    QStringList created, deleted;
};

// A launch with "$VTFST-" plus this name is parsed as the traces task, so a files task stored
// under it would never have its own paths read. The second number after the launch argument
// selects the kind: 1 for files, 0 for traces.
TEST_F(Launch, TheTracesTaskNameIsRefusedForEveryOtherKind)
{
    const QString file = work + QStringLiteral("/f.txt");
    makeFile(file, 10);
    // A real file is selected and the start lies a day ahead, so neither an empty selection nor a
    // past time can explain the refusals.
    app->m_selectedPaths = {file};
    const QDateTime start = QDateTime::currentDateTime().addDays(1);
    const QString traces = QString::fromLatin1(TaskFiles::kTracesTaskName);
    NotingTask task;
    EXPECT_FALSE(ScheduleErasureTask(app->m_strAppFolder, app->m_selectedPaths, task, traces, QStringLiteral("/usr/bin/vantrell"),
                                     QStringLiteral("$VTFST-") + traces, 1, 1, 1, 0, start));
    EXPECT_FALSE(ScheduleErasureTask(app->m_strAppFolder, app->m_selectedPaths, task, traces, QStringLiteral("/usr/bin/vantrell"),
                                     QStringLiteral("$VTFST-") + traces, 1, 1, 1, 0, start, true));
    // The refusal must come before any side effect: nothing registered with the back end and no
    // task file written.
    EXPECT_EQ(task.created, QStringList());
    EXPECT_FALSE(QFileInfo::exists(TaskFiles::TaskFilePath(app->m_strAppFolder, traces)));
    // The traces task itself, and a files task of the same letters in another case, are made.
    EXPECT_TRUE(ScheduleErasureTask(app->m_strAppFolder, app->m_selectedPaths, task, traces, QStringLiteral("/usr/bin/vantrell"),
                                    QStringLiteral("$VTFST-") + traces, 1, 0, 1, 0, start));
    EXPECT_TRUE(ScheduleErasureTask(app->m_strAppFolder, app->m_selectedPaths, task, QStringLiteral("eraseTraces"), QStringLiteral("/usr/bin/vantrell"),
                                    QStringLiteral("$VTFST-eraseTraces"), 1, 1, 1, 0, start));
    EXPECT_EQ(task.created, (QStringList{traces, QStringLiteral("eraseTraces")}));
}

// Six lines give four jobs. The relative path and "/" are left out, while the missing path stays
// in so that the run can report it.
TEST_F(Launch, TaskFileLinesBecomeJobsThroughTheProtectionRules)
{
    const QString file = work + QStringLiteral("/f.txt");
    const QString folder = work + QStringLiteral("/dir");
    const QString gone = work + QStringLiteral("/no-longer-there");
    const QString link = work + QStringLiteral("/link-to-dir");
    makeFile(file, 1234);
    makeFile(folder + QStringLiteral("/in.bin"), 100);
    makeFile(folder + QStringLiteral("/sub/in2.bin"), 11);
    ASSERT_TRUE(QFile::link(folder, link));
    ASSERT_TRUE(TaskFiles::WriteTaskFile(TaskFiles::TaskFilePath(app->m_strAppFolder, QStringLiteral("t")),
                                         {file, folder, gone, link, QStringLiteral("relative/path.txt"), QStringLiteral("/")}));
    // The return value is the number of jobs queued, not the number of lines read.
    EXPECT_EQ(ScheduledLaunch::ReadTaskFile(app->JobTarget(), app->m_strAppFolder, QStringLiteral("t")), 4);
    const std::vector<JobView> expected{
        {EraseKindFile, file, 1234, false},
        {EraseKindFolder, folder, 111, false},
        {EraseKindFile, gone, 0, false},            // a path that is gone fails as a file job
        {EraseKindFile, link, 0, true},             // a link goes by its name, never its target
    };
    EXPECT_EQ(jobsOf(*app), expected);
    // A name with path separators yields no job at all.
    EXPECT_EQ(ScheduledLaunch::ReadTaskFile(app->JobTarget(), app->m_strAppFolder, QStringLiteral("../app/VTFTask/t")), 0);
}

TEST_F(Launch, ExplorerRunReadsConsumesAndFreesTheList)
{
    const QString a = work + QStringLiteral("/a.txt");
    const QString folder = work + QStringLiteral("/folder");
    makeFile(a, 10);
    makeFile(folder + QStringLiteral("/b.txt"), 20);
    const QString list = TaskFiles::ExplorerListFilePath();
    // The empty first entry is skipped without a job, so three entries give two.
    ASSERT_TRUE(TaskFiles::WriteListFile(list, {QString(), a, folder}));

    std::vector<JobView> seen;
    int runs = 0;
    const bool goOn = ScheduledLaunch::RunExplorerMenuErasure(
        testsupport::launchContextOf(*app), {QStringLiteral("/usr/bin/vantrell"), QStringLiteral("2")},
        [&] {
            ++runs;
            // Copied during the run, since the erase list must be empty by the time the call
            // returns.
            seen = jobsOf(*app);
            EXPECT_EQ(app->m_nEraseSource, int(EraseSourceExplorerMenu));
            return ScheduledLaunch::RunEnd{};
        });
    // False means the start ends here; true, as in the last call of this test, lets it go on.
    EXPECT_FALSE(goOn);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(seen, (std::vector<JobView>{{EraseKindFile, a, 10, false}, {EraseKindFolder, folder, 20, false}}));
    EXPECT_FALSE(QFile::exists(list));
    EXPECT_TRUE(app->EraseList().isEmpty());
    EXPECT_TRUE(app->m_bUnattended);
    // Nothing was erased here (the runner is a stand-in): the run did not erase every item.
    EXPECT_EQ(app->m_nExitCode, int(ScheduledLaunch::ExitSomeFailed));

    // No list: nothing runs, and the start says it could not start.
    ScheduledLaunch::ResetForTests();
    runs = 0;
    EXPECT_FALSE(ScheduledLaunch::RunExplorerMenuErasure(
        testsupport::launchContextOf(*app), {QStringLiteral("2")}, [&] { ++runs; return ScheduledLaunch::RunEnd{}; }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(app->m_nExitCode, int(ScheduledLaunch::ExitNotStarted));
    // Without the argument nothing happens.
    EXPECT_TRUE(ScheduledLaunch::RunExplorerMenuErasure(testsupport::launchContextOf(*app), {QStringLiteral("x")},
                                                        [&] { ++runs; return ScheduledLaunch::RunEnd{}; }));
    EXPECT_EQ(runs, 0);
}

TEST_F(Launch, RefusedTaskNameRunsNothingAndFails)
{
    int runs = 0;
    // Preset to success, so the failure code checked below has to come from the call.
    app->m_nExitCode = 0;
    EXPECT_FALSE(ScheduledLaunch::RunScheduledErasure(testsupport::launchContextOf(*app), {QStringLiteral("$VTFST-../../etc/x")},
                                                      [&] { ++runs; return ScheduledLaunch::RunEnd{}; }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(app->m_nExitCode, int(ScheduledLaunch::ExitNotStarted));
    // "2" is not a scheduled argument, so this launch step returns true and leaves it to the
    // others.
    EXPECT_TRUE(ScheduledLaunch::RunScheduledErasure(testsupport::launchContextOf(*app), {QStringLiteral("2")},
                                                     [&] { ++runs; return ScheduledLaunch::RunEnd{}; }));
    EXPECT_EQ(runs, 0);
}

// A traces task whose checked traces are not there has nothing left to erase: it says so and
// ends as a run that erased everything; an empty files task is still one that could not start.
TEST_F(Launch, ATracesTaskThatFindsNothingSaysSoAndEndsWell)
{
    const QString logPath = work + QStringLiteral("/Vantrell.log");
    app->m_bLoggingEnabled = 1;
    ASSERT_TRUE(app->m_logFile.open(logPath));
    // Stands in for the code that queues the checked traces and reports that it queued none.
    ScheduledLaunch::SetTraceSelectionQueuer([](const ScheduledLaunch::Context&) { return 0; });
    int runs = 0;
    app->m_nExitCode = -1;
    EXPECT_FALSE(ScheduledLaunch::RunScheduledErasure(testsupport::launchContextOf(*app), {QStringLiteral("$VTFST-EraseTraces")},
                                                      [&] { ++runs; return ScheduledLaunch::RunEnd{}; }));
    // The queuer is held outside the app and would outlast this test, so an empty one is put back.
    ScheduledLaunch::SetTraceSelectionQueuer({});
    // Closed before reading, so that everything written has reached the file.
    app->m_logFile.close();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(app->m_nExitCode, int(ScheduledLaunch::ExitAllErased));
    QFile f(logPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xFF\xFE"))
        bytes.remove(0, 2);
    // With the two-byte mark gone, the rest is read as 16-bit units, hence half the byte count: 10
    // bytes make 5 units.
    const QString log = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
    // Compared with the text of the system language, so the check holds whatever that language is.
    EXPECT_TRUE(log.contains(LanguageTexts::system().text(ids::kNothingFoundToErase))) << log.toStdString();
    EXPECT_FALSE(log.contains(LanguageTexts::system().text(ids::kNotStarted))) << log.toStdString();

    ScheduledLaunch::ResetForTests();
    const QString name = QStringLiteral("empty_task");
    ASSERT_TRUE(TaskFiles::WriteTaskFile(TaskFiles::TaskFilePath(app->m_strAppFolder, name), {}));
    // Zero jobs as before, but from a task file: an empty files task counts as not started, where
    // an empty traces task counts as done.
    EXPECT_FALSE(ScheduledLaunch::RunScheduledErasure(testsupport::launchContextOf(*app), {QStringLiteral("$VTFST-") + name},
                                                      [&] { ++runs; return ScheduledLaunch::RunEnd{}; }));
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(app->m_nExitCode, int(ScheduledLaunch::ExitNotStarted));
}

// How a run ended decides the exit status: a run that was stopped is "stopped" whatever else
// happened; one that erased everything is 0.
TEST_F(Launch, ExitStatusOfARunThatWasStoppedOrErasedEverything)
{
    struct Case { bool stop; bool erase; int code; };
    // The first case removes the file and still expects the stopped code, which shows that a stop
    // outweighs the result on disk.
    for (const Case& c : {Case{true, true, ScheduledLaunch::ExitStopped}, Case{true, false, ScheduledLaunch::ExitStopped},
                          Case{false, true, ScheduledLaunch::ExitAllErased}, Case{false, false, ScheduledLaunch::ExitSomeFailed}}) {
        ScheduledLaunch::ResetForTests();
        const QString a = work + QStringLiteral("/a.txt");
        makeFile(a, 10);
        ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), {a}));
        EXPECT_FALSE(ScheduledLaunch::RunExplorerMenuErasure(testsupport::launchContextOf(*app), {QStringLiteral("2")}, [&] {
            // In the two cases that are not stopped the callback returns the same RunEnd. The exit
            // code differs only because the file is gone or still there.
            if (c.erase)
                QFile::remove(a);
            ScheduledLaunch::RunEnd end;
            end.stopped = c.stop;
            return end;
        }));
        EXPECT_EQ(app->m_nExitCode, c.code) << c.stop << c.erase;
        // A stopped run leaves its list to be offered again; any other run used it up.
        const QDir pending(PendingList::Folder(app->m_strAppFolder));
        EXPECT_EQ(pending.entryList({QStringLiteral("list-*.txt")}, QDir::Files).size(), c.stop ? 1 : 0);
        // Empties the pending folder, so the next case counts only its own list.
        for (const QString& name : pending.entryList(QDir::Files))
            QFile::remove(pending.filePath(name));
        QFile::remove(a);
    }
}

// A desktop start offers the list of a killed run: Yes erases what is left, No forgets the list,
// The box at the end of a file-manager run has the outcome as its own heading; what was noted
// on the way (the wait for another copy, refused lines) is its body.
TEST_F(Launch, FinalBoxHeadsWithTheOutcomeAndCarriesTheNotesBelow)
{
    const QString a = work + QStringLiteral("/a.txt");
    makeFile(a, 10);
    // The relative path is the second entry, and its note must say 2: the mark line at the head of
    // the file is not counted.
    ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), {a, QStringLiteral("relative.txt")}));
    std::vector<MessageRequest> shown;
    // Records each request and answers OK at once, so no window waits for a user.
    SetMessagePresenter([&](const MessageRequest& r) {
        shown.push_back(r);
        return int(IDOK);
    });
    ScheduledLaunch::SetCanShowMessages(true);
    const QString wait = LanguageTexts::system().text(ids::kWaitExplorer).arg(2);
    ScheduledLaunch::AddNote(wait);
    ScheduledLaunch::RunExplorerMenuErasure(testsupport::launchContextOf(*app), {QStringLiteral("2")}, [] { return ScheduledLaunch::RunEnd{}; });
    // These switches are global, and the presenter refers to a local vector. They are put back
    // before the ASSERT below, which would leave the test on failure.
    ScheduledLaunch::SetCanShowMessages(false);
    SetMessagePresenter({});
    SetMessageBoxNonInteractive(false);
    ASSERT_EQ(shown.size(), 1u);
    // The callback erases nothing, so the file is still there and the heading reports failed
    // items.
    EXPECT_EQ(shown[0].detailText, LanguageTexts::system().text(ids::kSomeFailed));
    // The note added before the run comes first; the one for the refused line follows it.
    EXPECT_TRUE(shown[0].mainText.startsWith(wait)) << shown[0].mainText.toStdString();
    EXPECT_TRUE(shown[0].mainText.contains(LanguageTexts::system().text(ids::kListLineRelative).arg(2)));
}

// Cancel (and a start where nobody can answer) keeps it for the next start.
TEST_F(Launch, DesktopStartOffersTheListOfAKilledRun)
{
    const QString a = work + QStringLiteral("/a.txt");
    makeFile(a, 10);
    const QString folder = PendingList::Folder(app->m_strAppFolder);
    auto leaveKilledList = [&] {
        ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), {a}));
        // Claim moves the waiting list into the pending folder under a lock. The object then goes
        // out of scope without the run being finished, which leaves the list behind.
        PendingList taken;
        QString reason;
        bool missing = false;
        ASSERT_TRUE(PendingList::Claim(app->m_strAppFolder, TaskFiles::ExplorerListFilePath(), taken, reason, missing, LanguageTexts::system()));
    };   // the lock goes with the object, as with a killed process
    auto pending = [&] { return QDir(folder).entryList({QStringLiteral("list-*.txt")}, QDir::Files).size(); };

    int answer = IDCANCEL;
    QString asked;
    // answer is captured by reference, so assigning it later changes what the same presenter
    // replies. Only the Yes/No/Cancel box is taken as the offer; other boxes get OK.
    SetMessagePresenter([&](const MessageRequest& r) {
        if (r.layout == MB_LAYOUT_YES_NO_CANCEL)
            asked = r.mainText;
        return r.layout == MB_LAYOUT_YES_NO_CANCEL ? answer : int(IDOK);
    });
    SetMessageBoxNonInteractive(false);
    std::vector<JobView> seen;
    auto runner = [&] {
        seen = jobsOf(*app);
        return ScheduledLaunch::RunEnd{};
    };

    leaveKilledList();
    ASSERT_EQ(pending(), 1);
    // The call returns true for each of the three answers, as the desktop start continues either
    // way.
    EXPECT_TRUE(ScheduledLaunch::OfferInterruptedLists(testsupport::launchContextOf(*app), runner));
    EXPECT_TRUE(asked.contains(QStringLiteral("(1 items)"))) << asked.toStdString();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(pending(), 1);

    // No new list is made here: the one that Cancel kept is offered a second time.
    answer = IDYES;
    EXPECT_TRUE(ScheduledLaunch::OfferInterruptedLists(testsupport::launchContextOf(*app), runner));
    EXPECT_EQ(seen, (std::vector<JobView>{{EraseKindFile, a, 10, false}}));
    // The runner erased nothing, yet the list is used up, because a run that was not stopped
    // consumes it.
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(app->m_nExitCode, 0);   // the desktop session goes on

    leaveKilledList();
    // Still holds the job from the Yes answer, which would hide whether No started a run.
    seen.clear();
    answer = IDNO;
    EXPECT_TRUE(ScheduledLaunch::OfferInterruptedLists(testsupport::launchContextOf(*app), runner));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(pending(), 0);
    // The presenter refers to locals of this test and must not outlive them.
    SetMessagePresenter({});
}

} // namespace
