// The task store and its triggers on a fake clock: which checks start which task, the texts
// QueryTask gives, names, and the crontab text the store keeps.
#include "schedule/DueTaskCheck.h"
#include "schedule/TaskScheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Times in this file are read by ParseTaskDateTime itself, so a wrong parser could shift an
// expected and an actual value alike; FormatAndParse therefore also compares the parser with a
// QDateTime built from numbers.
QDateTime at(const char* text) { return ParseTaskDateTime(QString::fromLatin1(text)); }

// A store in a scratch folder, with a crontab program that keeps the table in a file.
class TaskStore : public ::testing::Test
{
protected:
    // Runs anew for each TaskStore test, so no test sees another's tasks or table. A test that
    // needs other places changes them after this and before it builds its store.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        crontabFile = dir.filePath(QStringLiteral("crontab.txt"));
        const QString script = dir.filePath(QStringLiteral("crontab"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Stands in for crontab(1): -l fails with a message when there is no table yet, and -
        // replaces the table from standard input. With -e, $EDITOR runs on a temporary copy, whose
        // path reaches the inner shell as $0, and the editor's exit status becomes the script's.
        // Each %1 becomes the path of the table file inside single quotes, so the scratch path
        // must hold no quote.
        f.write(QStringLiteral("#!/bin/sh\ncase \"$1\" in\n"
                               "-l) if [ -f '%1' ]; then cat '%1'; else echo 'no crontab for tester' >&2; exit 1; fi;;\n"
                               "-) cat > '%1';;\n"
                               "-e) t=$(mktemp) && cp '%1' \"$t\" && sh -c \"$EDITOR \\\"\\$0\\\"\" \"$t\"; r=$?; rm -f \"$t\"; exit $r;;\n"
                               "esac\n")
                    .arg(crontabFile)
                    .toUtf8());
        // Buffered text reaches the disk here, and the script must not be open for writing when it
        // is run: Linux refuses to execute such a file.
        f.close();
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        places.storeFolder = dir.filePath(QStringLiteral("store"));
        places.autostartFolder = dir.filePath(QStringLiteral("autostart"));
        places.crontabProgram = script;
        places.editorProgram = QStringLiteral(VANTRELL_EXE);
    }

    // The lambda reads the clock member at each call, so a test moves time for an existing store
    // by assigning clock. It holds this, so the store must not outlive the fixture.
    std::unique_ptr<CVTask> store()
    {
        return std::make_unique<CVTask>(places, [this] { return clock; });
    }

    // Fills the task's fields and returns what CreateTask says. The frequency codes, as the cases
    // below use them: 1 once, 2 daily, 3 weekly, 4 monthly, 5 at log on. The interval counts days
    // for daily and weeks for weekly; weekday 3 is Wednesday.
    bool registerTask(CVTask& task, const QString& name, int frequency, const QDateTime& start,
                      int interval = 1, int weekday = 0)
    {
        task.m_nFrequency = frequency;
        task.m_stStart = start;
        task.m_wInterval = uint16_t(interval);
        task.m_nWeekday = weekday;
        task.m_strExePath = QStringLiteral("/opt/vantrell/bin/vantrell");
        // The argument carries the task's name, which lets a start callback check that it was
        // handed the right record.
        task.m_strArguments = QStringLiteral("$VTFST-") + name;
        task.m_strAuthor = QStringLiteral("tester");
        return task.CreateTask(name);
    }

    // A missing table and an empty one both give an empty string, and QString compares null and
    // empty as equal. The text is decoded as UTF-8, so a table with other bytes has to be compared
    // raw.
    QString crontab() const
    {
        QFile f(crontabFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString crontabFile;
    CVTask::Places places;
    // A Monday, which the weekly cases count from. Time stands still until a test assigns a new
    // value.
    QDateTime clock = at("2027-01-04T09:00:00");
};

// One row of the trigger table: when the task is registered, how it is triggered, and the full
// list of checks that must start it.
struct TriggerCase
{
    const char* label;
    int frequency;
    const char* registered;
    const char* start;
    int interval;
    int weekday;
    // Exclusive: the last check is made one hour before this time.
    const char* until;
    std::vector<const char*> starts;   // the check times at which the task is started
};

// Checks every hour from the registration on; each start is a check at which the task
// was due. Times of the triggers are whole hours, so a start falls on its check exactly.
TEST_F(TaskStore, EachTriggerIsDueExactlyWhenItShouldBe)
{
    const TriggerCase cases[] = {
        {"once in the future", 1, "2027-01-04T09:00:00", "2027-01-05T10:00:00", 1, 0, "2027-01-09T00:00:00",
         {"2027-01-05T10:00:00"}},
        // Registered two hours after its time: a missed start, made at the first check.
        {"once in the past", 1, "2027-01-04T12:00:00", "2027-01-04T10:00:00", 1, 0, "2027-01-09T00:00:00",
         {"2027-01-04T12:00:00"}},
        {"daily every 3 days", 2, "2027-01-04T09:00:00", "2027-01-04T10:00:00", 3, 0, "2027-01-14T00:00:00",
         {"2027-01-04T10:00:00", "2027-01-07T10:00:00", "2027-01-10T10:00:00", "2027-01-13T10:00:00"}},
        // Start on a Monday: the first Wednesday after it, then every other week.
        {"weekly Wednesday every 2 weeks", 3, "2027-01-04T09:00:00", "2027-01-04T10:00:00", 2, 3,
         "2027-02-10T00:00:00", {"2027-01-06T10:00:00", "2027-01-20T10:00:00", "2027-02-03T10:00:00"}},
        // Day 31: a month of 30 days runs on its last day.
        {"monthly on day 31", 4, "2027-03-30T09:00:00", "2027-03-31T10:00:00", 1, 0, "2027-07-01T00:00:00",
         {"2027-03-31T10:00:00", "2027-04-30T10:00:00", "2027-05-31T10:00:00", "2027-06-30T10:00:00"}},
        // At log on is no timed trigger: cron never starts it.
        {"at log on", 5, "2027-01-04T09:00:00", "2027-01-04T10:00:00", 1, 0, "2027-01-06T00:00:00", {}},
    };
    for (const TriggerCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case registers a task named "t", so the one from the previous case has to go first.
        QDir(places.storeFolder).removeRecursively();
        // Must come before the registration, which takes the present time from the clock. The case
        // "once in the past" needs 12:00 here against a start at 10:00.
        clock = at(c.registered);
        auto task = store();
        ASSERT_TRUE(registerTask(*task, QStringLiteral("t"), c.frequency, at(c.start), c.interval, c.weekday));
        QStringList started;
        // The check gets two callbacks: one starts a task and returns its status, the other says
        // whether the way is free for a start. Here starts are noted by the time of the check, not
        // by the time in the record, so a late start would show up as such.
        DueTaskCheck check(
            *task,
            [&](const TaskRecord& t) {
                EXPECT_EQ(t.arguments, QStringLiteral("$VTFST-t"));
                started << FormatTaskDateTime(clock);
                return 0;
            },
            [](int) { return true; });
        // The first check falls on the registration time itself, which is how the missed 10:00
        // start is made at 12:00. For the weekly case the hourly steps reach Wednesday 6 January
        // 10:00, then 14 days later the 20th, then 3 February.
        for (const QDateTime until = at(c.until); clock < until; clock = clock.addSecs(60 * 60))
            check.run();
        QStringList expected;
        for (const char* s : c.starts)
            expected << QString::fromLatin1(s);
        // Whole lists are compared, so an extra or repeated start fails as well as a missing one.
        EXPECT_EQ(started, expected);
        TaskRecord record;
        // The record stays readable after the last start, even for a task that runs once.
        ASSERT_TRUE(task->readTask(QStringLiteral("t"), record));
        // The log-on case has no start and so no last run to compare.
        if (!expected.isEmpty()) {
            EXPECT_EQ(FormatTaskDateTime(record.lastRun), expected.last());
        }
    }
}

// The start lies 47 hours back. Together with the case "once in the past", two hours late and
// still started, this holds both sides of the one-day limit.
TEST_F(TaskStore, OnceMissedByMoreThanADayIsDroppedAndLogged)
{
    clock = at("2027-01-06T09:00:00");
    auto task = store();
    ASSERT_TRUE(registerTask(*task, QStringLiteral("late"), 1, at("2027-01-04T10:00:00")));
    int starts = 0;
    // The comma expression counts the start and then returns 0 as its status.
    DueTaskCheck check(*task, [&](const TaskRecord&) { return ++starts, 0; }, [](int) { return true; });
    EXPECT_EQ(check.run(), 0);
    EXPECT_EQ(starts, 0);
    QFile log(check.logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Just the task's name and the colon are looked for, so the wording of the log message may
    // change.
    EXPECT_TRUE(log.readAll().contains("late: ")) ;
}

// A check that may not start a task must leave it due: the refusal at 10:00 is made good by the
// check at 10:11.
TEST_F(TaskStore, ARunningCopyBeyondTheLimitLeavesTheTaskDueForTheNextCheck)
{
    auto task = store();
    ASSERT_TRUE(registerTask(*task, QStringLiteral("d"), 2, at("2027-01-04T10:00:00")));
    clock = at("2027-01-04T10:00:00");
    int starts = 0;
    bool copyRuns = true;
    // The second callback returns true when a start may go ahead. It also checks that the wait
    // limit it is given is the class's own constant.
    DueTaskCheck check(*task, [&](const TaskRecord&) { return ++starts, 0; },
                       [&](int limit) {
                           EXPECT_EQ(limit, DueTaskCheck::kWaitLimitSeconds);
                           return !copyRuns;
                       });
    check.run();
    EXPECT_EQ(starts, 0);
    copyRuns = false;
    clock = at("2027-01-04T10:11:00");
    check.run();
    EXPECT_EQ(starts, 1);
    TaskRecord r;
    ASSERT_TRUE(task->readTask(QStringLiteral("d"), r));
    // The next run is counted from the trigger's time, not from the late start: 10:00 on the next
    // day, not 10:11.
    EXPECT_EQ(r.nextRun, at("2027-01-05T10:00:00"));
}

TEST_F(TaskStore, QueryTaskTextsInSevenLanguages)
{
    auto task = store();
    ASSERT_TRUE(registerTask(*task, QStringLiteral("once"), 1, at("2027-02-03T04:05:06")));
    ASSERT_TRUE(registerTask(*task, QStringLiteral("month"), 4, at("2027-02-03T04:05:06")));
    ASSERT_TRUE(registerTask(*task, QStringLiteral("logon"), 5, at("2027-02-03T04:05:06")));
    struct Case
    {
        int language;
        const char* state;
        const char* once;
        const char* month;
        const char* logon;
    };
    // The texts are compared character by character. Double spaces, a missing space at the end and
    // English words in other languages' rows are all part of what is expected, so tidying a text
    // in the program fails here.
    const Case cases[] = {
        {0, "Ready", " AT 04:05:06 on 02/03/2027 ", " AT 04:05:06 on day  3  of Every Month ", " At Logon "},
        {1, "Ready", " AT 04:05:06 on 02/03/2027 ", " BEI 04:05:06 am Tag  3  eines jeden Monats ", " Bei der Anmeldung "},
        {2, "Prêt", " À 04:05:06 sur 02/03/2027 ", " À 04:05:06 le jour  3  de chaque mois ", " À la connexion "},
        {3, "準備", " で 04:05:06 の上 02/03/2027 ", " で 04:05:06 の上 日  3  の 毎 月 ", " で ログオン"},
        {4, "Lista", " EN 04:05:06 en 02/03/2027 ", " EN 04:05:06 en el día  3  de cada mes ", " Al iniciar sesión"},
        {5, "Pronta", " A 04:05:06 su 02/03/2027 ", " A 04:05:06 Nel giorno  3 di ogni mese ", "All'accesso "},
        {6, "Klaar", " Bij 04:05:06 op 02/03/2027 ", " BIJ 04:05:06 op dag  3  van elke maand", "Bij aanmelden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        QString state, trigger, author;
        QDateTime next, last;
        ASSERT_TRUE(task->QueryTask(QStringLiteral("once"), state, trigger, next, last, author, c.language));
        EXPECT_EQ(state, QString::fromUtf8(c.state));
        EXPECT_EQ(trigger, QString::fromUtf8(c.once));
        EXPECT_EQ(author, QStringLiteral("tester"));
        EXPECT_EQ(next, at("2027-02-03T04:05:06"));
        // A task that has never run gives an invalid time as its last run.
        EXPECT_FALSE(last.isValid());
        ASSERT_TRUE(task->QueryTask(QStringLiteral("month"), state, trigger, next, last, author, c.language));
        EXPECT_EQ(trigger, QString::fromUtf8(c.month));
        ASSERT_TRUE(task->QueryTask(QStringLiteral("logon"), state, trigger, next, last, author, c.language));
        EXPECT_EQ(trigger, QString::fromUtf8(c.logon));
    }
    // triggerText needs no stored task, so plain records are enough from here on. An interval of 1
    // drops the number ("every day"), while 3 gives "every 3 days". The daily and weekly texts are
    // expected in English for languages 2 and 3 too.
    TaskRecord daily;
    daily.frequency = 2;
    daily.start = at("2027-02-03T04:05:06");
    daily.interval = 1;
    EXPECT_EQ(CVTask::triggerText(daily, 0), QStringLiteral(" AT 04:05:06 every day "));
    daily.interval = 3;
    EXPECT_EQ(CVTask::triggerText(daily, 3), QStringLiteral(" AT 04:05:06 every 3 days "));
    // The copy keeps the start of 3 February but also the interval of 3, which is why the interval
    // is set again below.
    TaskRecord weekly = daily;
    weekly.frequency = 3;
    weekly.weekday = 3;
    weekly.interval = 1;
    // The weekly text writes the date month first without leading zeros, 2/3/2027, unlike the
    // 02/03/2027 of a task that runs once.
    EXPECT_EQ(CVTask::triggerText(weekly, 0), QStringLiteral(" AT 04:05:06 every  Wednesday every week, starting 2/3/2027"));
    weekly.interval = 2;
    EXPECT_EQ(CVTask::triggerText(weekly, 2), QStringLiteral(" AT 04:05:06 every  Wednesday every 2 weeks, starting 2/3/2027"));

    // A name no task has: false, and the caller's values stay.
    QString state = QStringLiteral("kept"), trigger = QStringLiteral("kept"), author = QStringLiteral("kept");
    QDateTime next, last;
    EXPECT_FALSE(task->QueryTask(QStringLiteral("nope"), state, trigger, next, last, author, 0));
    // Joined into one string, the three values are checked at once: a change to any of them breaks
    // the comparison.
    EXPECT_EQ(state + trigger + author, QStringLiteral("keptkeptkept"));
}

TEST_F(TaskStore, NamesOnAnEmptyStoreAreFreeAndAPathIsNoName)
{
    auto task = store();
    EXPECT_TRUE(task->IsNameFree(QStringLiteral("first")));
    // A name with a path in it is reported as not free, so a caller that asks first gets the same
    // refusal as one that registers straight away.
    EXPECT_FALSE(task->IsNameFree(QStringLiteral("../x")));
    EXPECT_FALSE(registerTask(*task, QStringLiteral("../x"), 1, at("2027-02-03T04:05:06")));
    // From the store folder, "../x" leads to "x" in the scratch folder, where a file would appear
    // if the name were used as a path.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    EXPECT_EQ(crontab(), QString());
    ASSERT_TRUE(registerTask(*task, QStringLiteral("first"), 1, at("2027-02-03T04:05:06")));
    EXPECT_FALSE(task->IsNameFree(QStringLiteral("first")));
    // Names differ by case: "first" is taken, "First" is not.
    EXPECT_TRUE(task->IsNameFree(QStringLiteral("First")));
}

TEST_F(TaskStore, CrontabKeepsForeignLinesAndAutostartFollowsLogonTasks)
{
    {
        QFile f(crontabFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A comment, a variable and a job: three kinds of line that the store has to carry over
        // unchanged.
        f.write("# my own\nMAILTO=\"\"\n30 2 * * * /usr/bin/backup --all\n");
    }
    auto task = store();
    ASSERT_TRUE(registerTask(*task, QStringLiteral("a"), 2, at("2027-01-04T10:00:00")));
    ASSERT_TRUE(registerTask(*task, QStringLiteral("b"), 3, at("2027-01-04T10:00:00"), 1, 2));
    // One line serves every timed task of the store. It fires each minute, and the program decides
    // then which tasks are due, so the line holds neither a task's name nor its time.
    const QString ours = CVTask::cronLine(QStringLiteral("/opt/vantrell/bin/vantrell"));
    EXPECT_EQ(ours, QStringLiteral("* * * * * '/opt/vantrell/bin/vantrell' --run-due-tasks"
                                   " # Vantrell File Eraser scheduled tasks"));
    // Two timed tasks are registered by now, yet the line stands there once, after the user's own
    // lines.
    EXPECT_EQ(crontab(), QStringLiteral("# my own\nMAILTO=\"\"\n30 2 * * * /usr/bin/backup --all\n") + ours
                             + QLatin1Char('\n'));
    const QString entry = places.autostartFolder + QStringLiteral("/vantrell-scheduled-tasks.desktop");
    // Daily and weekly tasks leave the autostart folder alone; the entry appears with the first
    // log-on task.
    EXPECT_FALSE(QFileInfo::exists(entry));
    ASSERT_TRUE(registerTask(*task, QStringLiteral("c"), 5, at("2027-01-04T10:00:00")));
    QFile e(entry);
    ASSERT_TRUE(e.open(QIODevice::ReadOnly));
    // The desktop entry quotes the program in double quotes, where the cron line uses the shell's
    // single quotes.
    EXPECT_TRUE(e.readAll().contains("\nExec=\"/opt/vantrell/bin/vantrell\" --run-logon-tasks\n"));

    ASSERT_TRUE(task->DeleteTask(QStringLiteral("a")));
    // Task "b" still needs cron, so the line outlives the deletion of "a".
    EXPECT_TRUE(crontab().contains(ours));
    ASSERT_TRUE(task->DeleteTask(QStringLiteral("b")));
    // With the last timed task gone the table is back to the user's text, although the log-on task
    // "c" still exists. The cron line and the autostart entry are kept independently.
    EXPECT_EQ(crontab(), QStringLiteral("# my own\nMAILTO=\"\"\n30 2 * * * /usr/bin/backup --all\n"));
    EXPECT_TRUE(QFileInfo::exists(entry));
    ASSERT_TRUE(task->DeleteTask(QStringLiteral("c")));
    EXPECT_FALSE(QFileInfo::exists(entry));
}

// The user's crontab is bytes: a Latin-1 byte and a CR inside a line come back as they were.
// Each store has its own line, which carries the store's folders; deleting the last task of one
// store leaves the line of the other.
TEST_F(TaskStore, CrontabKeptByteForByteWithOneLinePerStore)
{
    // Neither \xe9 nor \xff is valid UTF-8 here, so a store that passed the table through a
    // QString would bring back replacement characters.
    const QByteArray own("# caf\xe9 \xff\n30 2 * * * /usr/bin/backup a\rb\nMAILTO=\"\"\n");
    {
        QFile f(crontabFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(own);
    }
    // Reads the table without decoding it, which crontab() would not do.
    auto bytes = [this] {
        QFile f(crontabFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The space in this name and the quote in the next one put the quoting of the cron line to the
    // test.
    places.dataHome = dir.filePath(QStringLiteral("data one"));
    places.configHome = dir.filePath(QStringLiteral("con'fig"));
    // Copied after the two folders are set: both stores share the crontab program and the
    // configuration folder, and differ in store folder and data folder. The data folder alone
    // makes their lines differ.
    CVTask::Places other = places;
    other.storeFolder = dir.filePath(QStringLiteral("store2"));
    other.dataHome = dir.filePath(QStringLiteral("data two"));
    const QString program = QStringLiteral("/opt/vantrell/bin/vantrell");
    const QByteArray line1 = CVTask::cronLine(program, places.dataHome, places.configHome);
    const QByteArray line2 = CVTask::cronLine(program, other.dataHome, other.configHome);
    // Inside single quotes a quote is written as '\'': close, escaped quote, open again. So
    // con'fig becomes con'\''fig.
    EXPECT_EQ(line1, "* * * * * XDG_DATA_HOME='" + QFile::encodeName(places.dataHome) + "' XDG_CONFIG_HOME='"
                         + QFile::encodeName(dir.path()) + "/con'\\''fig' '/opt/vantrell/bin/vantrell' "
                         "--run-due-tasks # Vantrell File Eraser scheduled tasks");

    auto first = store();
    CVTask second(other, [this] { return clock; });
    ASSERT_TRUE(registerTask(*first, QStringLiteral("a"), 2, at("2027-01-04T10:00:00")));
    EXPECT_EQ(bytes(), own + line1 + '\n');
    // A second task in the same store adds no line, as the next comparison shows: one line for "a"
    // and "a2" together, one for "b".
    ASSERT_TRUE(registerTask(*first, QStringLiteral("a2"), 2, at("2027-01-04T10:00:00")));
    ASSERT_TRUE(registerTask(second, QStringLiteral("b"), 2, at("2027-01-04T10:00:00")));
    EXPECT_EQ(bytes(), own + line1 + '\n' + line2 + '\n');
    ASSERT_TRUE(first->DeleteTask(QStringLiteral("a")));
    ASSERT_TRUE(first->DeleteTask(QStringLiteral("a2")));
    // Once both tasks of the first store are deleted its line is gone, and the line of the other
    // store stays.
    EXPECT_EQ(bytes(), own + line2 + '\n');
    ASSERT_TRUE(second.DeleteTask(QStringLiteral("b")));
    EXPECT_EQ(bytes(), own);

    // The line, as cron's shell runs it, hands the folders to the program.
    const QString probe = dir.filePath(QStringLiteral("probe.sh"));
    const QString out = dir.filePath(QStringLiteral("probe.out"));
    {
        QFile f(probe);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The probe takes the program's place in the line and writes down what it receives: the
        // two folder variables and its first argument.
        f.write(("#!/bin/sh\nprintf '%s|%s|%s\\n' \"$XDG_DATA_HOME\" \"$XDG_CONFIG_HOME\" \"$1\" > '"
                 + out + "'\n").toUtf8());
        f.close();
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }
    // Cuts off the ten characters "* * * * * ", five stars each followed by a space. What remains
    // is the command, whose trailing comment the shell ignores.
    const QByteArray command = CVTask::cronLine(probe, places.dataHome, places.configHome).mid(10);
    QProcess sh;
    sh.setProcessEnvironment(QProcessEnvironment());
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLocal8Bit(command)});
    ASSERT_TRUE(sh.waitForFinished(10000));
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The folders must arrive with their space and quote intact and without the quoting around
    // them.
    EXPECT_EQ(QString::fromUtf8(result.readAll()),
              places.dataHome + QLatin1Char('|') + places.configHome + QStringLiteral("|--run-due-tasks\n"));
}

TEST(CronDaemon, ARunningDaemonIsFoundAmongTheProcesses)
{
    QTemporaryDir proc;
    // Lays out a process as /proc does: a folder named by its number, with the name in comm and a
    // line feed after it. A failed ASSERT leaves just this lambda, not the test.
    auto process = [&proc](const char* pid, const QByteArray& comm) {
        QDir().mkpath(proc.filePath(QString::fromLatin1(pid)));
        QFile f(proc.filePath(QString::fromLatin1(pid) + QStringLiteral("/comm")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(comm);
    };
    process("1", "systemd\n");
    // Begins with "cron" but is no daemon, so a search by prefix would wrongly find one here.
    process("42", "crontab\n");
    process("self", "cron\n");   // not a process number
    EXPECT_FALSE(CVTask::cronDaemonProblem(LanguageTexts::system(), proc.path()).isEmpty());
    for (const char* daemon : {"cron\n", "crond\n", "cronie\n"}) {
        // Opening for writing cuts the old content, so process 4711 has one name per round and
        // each daemon name is tried by itself.
        process("4711", daemon);
        // An empty text means that there is no problem.
        EXPECT_EQ(CVTask::cronDaemonProblem(LanguageTexts::system(), proc.path()), QString()) << daemon;
    }
}

TEST_F(TaskStore, ATimedTaskWithoutACronDaemonIsNotRegistered)
{
    QTemporaryDir proc;
    // An empty folder in the place of /proc: no process, hence no cron daemon.
    places.procFolder = proc.path();
    auto task = store();
    EXPECT_FALSE(registerTask(*task, QStringLiteral("a"), 2, at("2027-01-04T10:00:00")));
    EXPECT_EQ(task->m_strLastProblem, CVTask::cronDaemonProblem(LanguageTexts::system(), proc.path()));
    // Without this the comparison above would also pass if both texts were empty.
    EXPECT_FALSE(task->m_strLastProblem.isEmpty());
    // The refusal must leave nothing behind: the name can be used again and the table is
    // untouched.
    EXPECT_TRUE(task->IsNameFree(QStringLiteral("a")));
    EXPECT_EQ(crontab(), QString());
    // At log on needs no cron.
    EXPECT_TRUE(registerTask(*task, QStringLiteral("b"), 5, at("2027-01-04T10:00:00")));
}

TEST_F(TaskStore, ATaskThatCronCannotStartIsNotRegistered)
{
    // Set before the store is built. No program exists at this path, so the cron line cannot be
    // installed.
    places.crontabProgram = dir.filePath(QStringLiteral("no-such-crontab"));
    auto task = store();
    EXPECT_FALSE(registerTask(*task, QStringLiteral("a"), 2, at("2027-01-04T10:00:00")));
    // A task left in the store here would look registered but never be started by cron, so a
    // failed registration has to leave the name free.
    EXPECT_TRUE(task->IsNameFree(QStringLiteral("a")));
}

TEST(TaskDateTime, FormatAndParse)
{
    EXPECT_EQ(FormatTaskDateTime(at("2027-02-03T04:05:06")), QStringLiteral("2027-02-03T04:05:06"));
    // An invalid time becomes an empty text and an empty text becomes an invalid time, so "never"
    // survives being written and read back.
    EXPECT_EQ(FormatTaskDateTime(QDateTime()), QString());
    EXPECT_FALSE(ParseTaskDateTime(QString()).isValid());
    EXPECT_FALSE(ParseTaskDateTime(QStringLiteral("20x7-02-03T04:05:06")).isValid());
    // The expected value is built from numbers, so this comparison does not lean on the parser it
    // checks.
    EXPECT_EQ(ParseTaskDateTime(QStringLiteral("2027-12-31T23:59:58")),
              QDateTime(QDate(2027, 12, 31), QTime(23, 59, 58)));
}

} // namespace
