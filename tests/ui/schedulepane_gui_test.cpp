// The Schedule Erasure page: its validation messages, Browse refusing a root, and end to end a
// task registered on the page that the due-task check starts without a display: the files are
// gone, the run is recorded, and the page lists the task "Ready" with its last run. Screenshots
// of the page in English, Japanese and German go to <build>/screenshots.
#include "support/TestSupport.h"

#include "app/MessageBox.h"
#include "app/RegistryKeys.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "ui/InterfaceLanguage.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "records/ErasureDatabase.h"
#include "schedule/TaskFiles.h"
#include "schedule/TaskScheduler.h"
#include "ui/VantrellFileEraserDlg.h"
#include "ui/schedule/SchedulePane.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <vector>

// Tests the Schedule Erasure page from its input checks to a task that really runs. The fixture
// redirects what scheduling touches: a scratch home, a shell script that stands in for crontab,
// and a made-up process folder in which cron seems to run. Each call of pane() builds a new page
// over the same places, so what one page registers reaches the next only through stored state.
// Messages answers every box with OK and keeps the requests, which is how the tests learn why an
// input was refused. The end-to-end test starts the real program for the due check and inspects
// the files, the task and the database afterwards.
static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;

// Registers the resources once, before the first test of the program starts, so no fixture here
// has to do it.
class ResourcesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { initResources(); }
};
// The initialiser runs before main, early enough for RUN_ALL_TESTS to see the environment.
// GoogleTest takes ownership of the object, so it must not be deleted here; the constant exists
// only to make the call happen.
const auto* const kResources = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);

// Replaces the message box for its lifetime, answers OK and keeps every request in order. Only one
// can be in force at a time, since each sets the same global presenter.
struct Messages
{
    std::vector<MessageRequest> shown;
    Messages()
    {
        SetMessagePresenter([this](const MessageRequest& r) {
            shown.push_back(r);
            return int(IDOK);
        });
    }
    // The presenter holds a pointer to this object and must be gone before it is.
    ~Messages() { SetMessagePresenter(nullptr); }
    // Gives an empty text when nothing was shown, so it can be used in failure output without a
    // check.
    QString last() const { return shown.empty() ? QString() : shown.back().mainText; }
};

// Written into every test file so that leftovers can be found by content, whatever the file is
// called by then.
const QByteArray kMarker("SCHEDULE-PANE-MARKER-24fe61-");

// Repeats the 28-byte marker until the size is reached and cuts off the rest: for 100 bytes, four
// copies make 112, cut to 100. A size below 28 would leave no whole marker, and filesHolding could
// not find the file.
void writeMarked(const QString& path, int size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray data;
    while (data.size() < size)
        data += kMarker;
    data.truncate(size);
    ASSERT_EQ(f.write(data), size);
}

// Reads every file below the root, hidden ones included, and returns those that contain the
// marker. It searches by content, so a renamed copy or a leftover in another folder is found as
// well.
QStringList filesHolding(const QString& root)
{
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(kMarker))
            hits << path;
    }
    return hits;
}

class SchedulePaneTest : public ::testing::Test
{
protected:
    // The scratch home comes first, because the folders set after it, the crontab script and the
    // process folder all lie inside it.
    void SetUp() override
    {
        home = std::make_unique<testsupport::ScratchHome>();
        reg::resetForTests();
        auto& app = theApp();
        app.m_nLanguage = 0;
        // m_nLanguage and m_wUiLangId must change together; 0 with 9 is English, as in the table
        // of the screenshot test.
        app.m_wUiLangId = 9;
        app.m_nTheme = 0;
        app.m_strAppTitle = QStringLiteral("Vantrell File Eraser");
        app.m_strAppFolder = home->dataHome() + QStringLiteral("/Vantrell/");
        app.m_selectedPaths.clear();
        work = home->path() + QStringLiteral("/work");
        QDir().mkpath(work);
        // A crontab program that keeps the table in a file: no real crontab is touched.
        crontabTable = home->path() + QStringLiteral("/crontab.txt");
        const QString script = home->path() + QStringLiteral("/crontab");
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Handles the three calls of a crontab program: -l prints the table or fails with a
        // message when there is none, - replaces the table with its input, and -e runs $EDITOR on
        // a temporary copy and passes its exit code on. arg() fills in every %1 with the table's
        // path.
        f.write(QStringLiteral("#!/bin/sh\ncase \"$1\" in\n"
                               "-l) if [ -f '%1' ]; then cat '%1'; else echo 'no crontab for tester' >&2; exit 1; fi;;\n"
                               "-) cat > '%1';;\n"
                               "-e) t=$(mktemp) && cp '%1' \"$t\" && sh -c \"$EDITOR \\\"\\$0\\\"\" \"$t\"; r=$?; rm -f \"$t\"; exit $r;;\n"
                               "esac\n")
                    .arg(crontabTable)
                    .toUtf8());
        // Closed before use: the text has to be on disk, and Linux refuses to execute a file that
        // is still open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Starts from the real places and overrides those that a test must not touch or that must
        // have a known answer.
        places = CVTask::defaultPlaces();
        places.crontabProgram = script;
        places.editorProgram = QStringLiteral(VANTRELL_EXE);
        // A process list in which a cron daemon runs.
        places.procFolder = home->path() + QStringLiteral("/proc");
        QDir().mkpath(places.procFolder + QStringLiteral("/77"));
        // Process 77 is the only entry of the list, and its comm file names it "cron". Deleting
        // this one file makes the daemon disappear, which a test below does.
        QFile comm(places.procFolder + QStringLiteral("/77/comm"));
        ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
        comm.write("cron\n");
    }
    // The home is removed before the registry is reset, so nothing read from it stays in memory
    // for the next test.
    void TearDown() override
    {
        theApp().m_selectedPaths.clear();
        home.reset();
        reg::resetForTests();
    }

    // Each page gets its own CVTask made from the current places, so a test that changes places or
    // the files behind them sees the effect on the next page it builds. The fixed size keeps the
    // screenshots comparable.
    std::unique_ptr<SchedulePane> pane()
    {
        auto p = std::make_unique<SchedulePane>(nullptr, std::make_unique<CVTask>(places));
        p->setProgramPath(QStringLiteral(VANTRELL_EXE));
        p->resize(760, 600);
        return p;
    }

    std::unique_ptr<testsupport::ScratchHome> home;
    QString work;
    QString crontabTable;
    CVTask::Places places;
};

TEST_F(SchedulePaneTest, RefusedInputsAnswerWithTheirMessage)
{
    const QString file = work + QStringLiteral("/a.txt");
    writeMarked(file, 100);
    QDir().mkpath(TaskFiles::TaskFolder(theApp().m_strAppFolder));
    // Only the task file exists, with no task registered under that name; the file alone must be
    // enough to make the name taken.
    ASSERT_TRUE(TaskFiles::WriteTaskFile(TaskFiles::TaskFilePath(theApp().m_strAppFolder, QStringLiteral("taken")), {file}));

    // One refused input: the name to type, whether a path is added and left ticked, and the
    // message expected.
    struct Case
    {
        const char* label;
        const char* name;
        bool addRow;
        bool check;
        int message;
    };
    const Case cases[] = {
        {"empty name", "", true, true, ids::kSchedEnterName},
        {"empty list", "nightly", false, true, ids::kSchedAddItems},
        {"name of a task file", "taken", true, true, ids::kSchedNameExists},
        {"no checked row", "nightly", true, false, ids::kSchedSelectItem},
        {"a name that leaves the task folder", "../x", true, true, ids::kSchedInvalidName},
        {"the traces task's name", "EraseTraces", true, true, ids::kSchedReservedName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Messages messages;
        auto p = pane();
        p->ShowFilesTask();
        p->nameEdit()->setText(QString::fromUtf8(c.name));
        if (c.addRow)
            p->AddPath(file);
        // Needs a row at index 0; the only case with check off also adds one.
        if (!c.check)
            p->fileList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        EXPECT_FALSE(p->onNext());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.last(), LoadStringCurrent(c.message));
        // A refusal must leave the list as the user filled it.
        EXPECT_EQ(p->fileList()->topLevelItemCount(), c.addRow ? 1 : 0);
    }

    {
        // A refused name says which characters are refused; letters of any script pass.
        Messages messages;
        auto p = pane();
        p->ShowFilesTask();
        p->AddPath(file);
        // Two refused characters in one name, a slash and a semicolon: the detail text must list
        // both, in quotes and separated by a blank.
        p->nameEdit()->setText(QStringLiteral("Wochen/putz;"));
        EXPECT_FALSE(p->onNext());
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.last(), LoadStringCurrent(ids::kSchedInvalidName));
        EXPECT_EQ(messages.shown.back().detailText,
                  LoadStringCurrent(ids::kSchedRefusedCharacters).arg(QStringLiteral("'/' ';'")));
        p->nameEdit()->setText(QStringLiteral("W\u00f6chentlich \u591c\u9593"));
        EXPECT_TRUE(p->onNext());
        // Still the one message from before: the corrected name went through without another box.
        EXPECT_EQ(messages.shown.size(), 1u);
    }

    // A start that is not in the future, and a root chosen in Browse.
    Messages messages;
    auto p = pane();
    p->ShowTracesTask();
    p->startDate()->setDate(QDate::currentDate());
    p->startTime()->setTime(QTime::currentTime().addSecs(-60));
    EXPECT_FALSE(p->onOk());
    EXPECT_EQ(messages.last(), LoadStringCurrent(ids::kSchedInvalidStart));
    // A fresh CVTask looks at the stored state, so this shows that the refused OK registered
    // nothing.
    EXPECT_TRUE(CVTask(places).IsNameFree(QStringLiteral("EraseTraces")));
    p->ShowFilesTask();
    // Nothing is added: the root is turned down in AddPath itself, before Next or OK come into
    // play.
    p->AddPath(QStringLiteral("/"));
    EXPECT_EQ(messages.last(), LoadStringCurrent(ids::kRootOrSystemItem));
    EXPECT_EQ(p->fileList()->topLevelItemCount(), 0);
}

TEST_F(SchedulePaneTest, TheOfferedStartLiesAheadAndStaysAhead)
{
    const QDateTime opened = QDateTime::currentDateTime();
    auto p = pane();
    const QDateTime offered(p->startDate()->date(), p->startTime()->time());
    // The offered time has its seconds cut to zero, so it may differ from the exact lead; a minute
    // is allowed on either side.
    EXPECT_GE(offered, opened.addSecs(SchedulePane::kStartLeadMinutes * 60 - 60));
    EXPECT_LE(offered, opened.addSecs(SchedulePane::kStartLeadMinutes * 60 + 60));
    EXPECT_EQ(offered.time().second(), 0);

    // Time passes while the page is open: the start is moved on before it passes.
    const QDateTime later = offered.addSecs(-30);
    // The current time is passed in, so the test can put the clock 30 seconds before the offered
    // start without waiting.
    p->KeepStartAhead(later);
    EXPECT_EQ(QDateTime(p->startDate()->date(), p->startTime()->time()), SchedulePane::DefaultStart(later));
    // Across midnight the date follows.
    p->KeepStartAhead(QDateTime(QDate(2031, 12, 31), QTime(23, 58, 10)));
    EXPECT_EQ(p->startDate()->date(), QDate(2032, 1, 1));
    EXPECT_EQ(p->startTime()->time(), QTime(0, 3));
    // A start the user set further ahead stays.
    p->startDate()->setDate(QDate(2040, 5, 6));
    p->startTime()->setTime(QTime(7, 8, 9));
    // Also keeps the seconds: 07:08:09 must come back unchanged, although an offered start has
    // none.
    p->KeepStartAhead(QDateTime::currentDateTime());
    EXPECT_EQ(QDateTime(p->startDate()->date(), p->startTime()->time()), QDateTime(QDate(2040, 5, 6), QTime(7, 8, 9)));

    // Files picked and Next, then OK with the start offered: scheduled, no "Invalid date and time".
    const QString file = work + QStringLiteral("/a.txt");
    writeMarked(file, 100);
    Messages messages;
    auto fresh = pane();
    fresh->ShowFilesTask();
    fresh->nameEdit()->setText(QStringLiteral("offered"));
    fresh->AddPath(file);
    // Next checks the name and the list, OK the start time, so both must pass before the task is
    // stored.
    ASSERT_TRUE(fresh->onNext());
    EXPECT_TRUE(fresh->onOk()) << messages.last().toStdString();
    EXPECT_EQ(messages.last(), LoadStringCurrent(ids::kSchedScheduled));
}

TEST_F(SchedulePaneTest, WithoutARunningCronDaemonTheTaskIsNotScheduledAndThePaneSaysWhy)
{
    const QString file = work + QStringLiteral("/a.txt");
    writeMarked(file, 100);
    // The folder of process 77 stays but no longer has a name, so no cron is found in the list.
    QFile::remove(places.procFolder + QStringLiteral("/77/comm"));
    Messages messages;
    auto p = pane();
    p->ShowFilesTask();
    p->nameEdit()->setText(QStringLiteral("nightly"));
    p->AddPath(file);
    // Next still succeeds; the missing daemon is only noticed on OK.
    ASSERT_TRUE(p->onNext());
    p->frequency()->setCurrentIndex(1);
    EXPECT_FALSE(p->onOk());
    ASSERT_FALSE(messages.shown.empty());
    // The general failure goes into the detail text and the reason into the main text, which the
    // next check compares.
    EXPECT_EQ(messages.shown.back().detailText, LoadStringCurrent(ids::kSchedFailed));
    // cron is installed on this machine (scripts/install-deps), so the text says how to start it.
    EXPECT_EQ(messages.last(), CVTask::cronDaemonProblem(InterfaceTexts(), places.procFolder));
    EXPECT_TRUE(messages.last() == LoadStringCurrent(ids::kCronNotRunning)
                || messages.last() == LoadStringCurrent(ids::kCronNotInstalled));
    EXPECT_TRUE(CVTask(places).IsNameFree(QStringLiteral("nightly")));
    // Neither the task, nor its file, nor a crontab line may be left over; a remaining file would
    // block the same name on the next attempt.
    EXPECT_FALSE(QFileInfo::exists(TaskFiles::TaskFilePath(theApp().m_strAppFolder, QStringLiteral("nightly"))));
    QFile table(crontabTable);
    // A table that was never created and an empty one both count as untouched.
    EXPECT_FALSE(table.exists() && table.size() > 0);
}

TEST_F(SchedulePaneTest, TaskFromThePaneRunsFromTheDueCheckWithoutADisplay)
{
    const testsupport::TestDb db = testsupport::testDb();
    // The process ID in the name keeps test programs running at the same time out of each other's
    // database.
    const QString dbName = QStringLiteral("vt_schedpane_%1").arg(QCoreApplication::applicationPid());
    {
        // A user past the first run. The program records into the test database; without one, a
        // port where nobody listens makes the connection fail fast and the run goes on.
        CVantrellFileEraserApp seed;
        seed.InitRegistryDefaults();
        ASSERT_TRUE(db.available()
                        ? seed.WriteDatabaseSettings(dbName, db.host, int(db.port), db.user, db.password)
                        : seed.WriteDatabaseSettings(dbName, QStringLiteral("127.0.0.1"), 1,
                                                     QStringLiteral("nobody"), QStringLiteral("pw-of-nobody")));
        ASSERT_TRUE(seed.WriteProfileInt(QStringLiteral("VTFApp"), QStringLiteral("VTFRunOnce"), 1));
    }
    reg::resetForTests();
    const QString a = work + QStringLiteral("/secret one.txt");
    const QString folder = work + QStringLiteral("/secret folder");
    const QString keep = work + QStringLiteral("/keep.txt");
    writeMarked(a, 50000);
    writeMarked(folder + QStringLiteral("/inner.bin"), 7000);
    writeMarked(keep, 100);
    // Read before the run, because the run takes its local process ID from this counter. A value
    // of 500 would give "Local500", which is used below to find the run's records.
    const auto counter = reg::queryValue(reg::Root::CurrentUser, kErasureKey, QStringLiteral("CloudDummyId"));

    Messages messages;
    {
        auto p = pane();
        p->ShowFilesTask();
        p->nameEdit()->setText(QStringLiteral("pane task"));
        p->AddPath(a);
        p->AddPath(folder);
        ASSERT_TRUE(p->onNext());
        p->frequency()->setCurrentIndex(0);
        // Two seconds from now: the start must lie in the future, and be due when the check runs.
        const QDateTime start = QDateTime::currentDateTime().addSecs(2);
        p->startDate()->setDate(start.date());
        // Drops the milliseconds, so the start lies between one and two seconds ahead: still in
        // the future for OK, and past after the wait of three seconds.
        p->startTime()->setTime(QTime(start.time().hour(), start.time().minute(), start.time().second()));
        ASSERT_TRUE(p->onOk()) << messages.last().toStdString();
        EXPECT_EQ(messages.last(), LoadStringCurrent(ids::kSchedScheduled));
    }
    // The blank became "_" in the task's name, its file and its argument.
    TaskRecord record;
    CVTask store(places);
    ASSERT_TRUE(store.readTask(QStringLiteral("pane_task"), record));
    EXPECT_EQ(record.arguments, QStringLiteral("$VTFST-pane_task"));
    EXPECT_TRUE(QFileInfo::exists(TaskFiles::TaskFilePath(theApp().m_strAppFolder, QStringLiteral("pane_task"))));
    QFile table(crontabTable);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    // Compares the whole table, so a second line or a doubled entry fails as well.
    EXPECT_EQ(table.readAll(), CVTask::cronLine(QStringLiteral(VANTRELL_EXE), home->dataHome(), home->configHome()) + '\n');
    QTest::qWait(3000);
    reg::resetForTests();

    // The check as cron starts it: no display of any kind.
    QProcess check;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Besides the display variables, the database defaults are removed, so that the child process
    // is left with the connection settings stored above.
    for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "VANTRELL_DEFAULT_DB_HOST",
                          "VANTRELL_DEFAULT_DB_PORT", "VANTRELL_DEFAULT_DB_USER", "VANTRELL_DEFAULT_DB_NAME",
                          "VANTRELL_DEFAULT_DB_PASSWORD_FILE"})
        env.remove(QLatin1String(v));
    check.setProcessEnvironment(env);
    // Errors and normal output arrive in one stream, and the checks below can print it all when
    // they fail.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral(VANTRELL_EXE), {QString::fromLatin1(CVTask::kDueCheckOption)});
    ASSERT_TRUE(check.waitForStarted(10000));
    ASSERT_TRUE(check.waitForFinished(180000));
    const QByteArray output = check.readAll();
    EXPECT_EQ(check.exitCode(), 0) << output.toStdString();

    EXPECT_FALSE(QFileInfo::exists(a)) << output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Searches the whole scratch home and not just the work folder. Only keep.txt, which was never
    // scheduled, may still hold the marker.
    EXPECT_EQ(filesHolding(home->path()), QStringList{keep});
    // Read again, because the other process has updated the task since the first look.
    ASSERT_TRUE(store.readTask(QStringLiteral("pane_task"), record));
    EXPECT_EQ(record.lastResult, 0) << output.toStdString();
    ASSERT_TRUE(record.lastRun.isValid());

    // The page lists it "Ready" with its last run.
    {
        auto p = pane();
        p->ShowFilesTask();
        p->OnExistingTask();
        ASSERT_EQ(p->taskList()->topLevelItemCount(), 1);
        QTreeWidgetItem* row = p->taskList()->topLevelItem(0);
        EXPECT_EQ(row->text(1), QStringLiteral("pane_task"));
        EXPECT_EQ(row->text(2), QStringLiteral("Ready"));
        EXPECT_EQ(row->text(5), SchedulePane::FormatTaskListDateTime(record.lastRun));
        EXPECT_FALSE(row->text(5).isEmpty());
    }

    if (db.available()) {
        // The counter must have been there before the run; without it the process ID cannot be
        // worked out.
        ASSERT_TRUE(counter);
        ErasureDatabase records;
        records.setLogHandler([](const QString&) {});
        ASSERT_TRUE(records.Connect(db.host, db.user, db.password, int(db.port)));
        ASSERT_TRUE(records.CreateDatabase(dbName));
        const QString processId = QStringLiteral("Local%1").arg(counter->toDword());
        const std::vector<ProcessInfoRow> rows = records.SelectProcessInfo(processId);
        ASSERT_FALSE(rows.empty()) << processId.toStdString() << output.toStdString();
        EXPECT_EQ(rows.back().Status, QStringLiteral("Completed"));
        EXPECT_EQ(rows.back().EraserType.trimmed(), QStringLiteral("2"));   // a scheduled run
        EXPECT_EQ(records.SelectFileData(processId).size(), 2u);
        records.ExecuteQuery(QStringLiteral("DROP DATABASE ") + ErasureDatabase::quoteIdentifier(dbName));
    }
}

TEST_F(SchedulePaneTest, ScreenshotsInEnglishJapaneseAndGerman)
{
    const QString file = work + QStringLiteral("/report 2026.ods");
    writeMarked(file, 4000);
    CVTask store(places);
    // CreateTask takes these members as the task's data. They stay set, so the second task below
    // changes only its arguments and its frequency.
    store.m_nFrequency = 3;
    store.m_stStart = QDateTime(QDate(2027, 1, 6), QTime(22, 30));
    store.m_wInterval = 2;
    store.m_nWeekday = 3;
    store.m_strExePath = QStringLiteral(VANTRELL_EXE);
    store.m_strArguments = QStringLiteral("$VTFST-weekly_docs");
    store.m_strAuthor = QStringLiteral("tester");
    ASSERT_TRUE(store.CreateTask(QStringLiteral("weekly_docs")));
    ASSERT_TRUE(TaskFiles::WriteTaskFile(TaskFiles::TaskFilePath(theApp().m_strAppFolder, QStringLiteral("weekly_docs")), {file}));
    store.m_strArguments = QStringLiteral("$VTFST-EraseTraces");
    store.m_nFrequency = 4;
    ASSERT_TRUE(store.CreateTask(QStringLiteral("EraseTraces")));

    const QString dir = QStringLiteral(VANTRELL_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    // Language number and interface language ID belong together and are set as a pair for each
    // round.
    const struct { int language; uint16_t langId; const char* code; } languages[] = {
        {0, 9, "en"}, {3, 17, "ja"}, {1, 7, "de"}};
    for (const auto& l : languages) {
        theApp().m_nLanguage = l.language;
        theApp().m_wUiLangId = l.langId;
        Messages messages;
        auto p = pane();
        p->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
        auto shoot = [&p, &dir, &l](const char* what) {
            QCoreApplication::processEvents();   // the layouts follow the new texts first
            p->grab().save(dir + QStringLiteral("/schedule_%1_%2.png").arg(QLatin1String(what), QLatin1String(l.code)));
        };
        p->ShowTracesTask();
        // Two tasks are registered, but each view lists only its own kind: the traces view shows
        // EraseTraces, the files view shows weekly_docs.
        EXPECT_EQ(p->tracesList()->topLevelItemCount(), 1);
        shoot("traces");
        p->ShowFilesTask();
        p->nameEdit()->setText(QStringLiteral("documents"));
        p->AddPath(file);
        // The first column numbers the rows ("Nr." in German), it is not the answer "No".
        EXPECT_EQ(p->fileList()->headerItem()->text(0), LoadStringCurrent(ids::kNumberColumn));
        EXPECT_EQ(p->taskList()->headerItem()->text(0), LoadStringCurrent(ids::kNumberColumn));
        shoot("files");
        ASSERT_TRUE(p->onNext());
        p->frequency()->setCurrentIndex(2);
        shoot("weekly");
        p->ShowFilesTask();
        p->OnExistingTask();
        EXPECT_EQ(p->taskList()->topLevelItemCount(), 1);
        shoot("tasks");
    }
    // Puts the shared application object back to English after the last round.
    theApp().m_nLanguage = 0;
    theApp().m_wUiLangId = 9;
}

} // namespace
