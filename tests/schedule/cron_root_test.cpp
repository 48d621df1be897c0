// The real crontab of a scratch user: registering a task adds our one line next to the user's
// own (kept byte for byte), and deleting the last task takes only our line away. And the real
// cron daemon: a files-and-folders task made in a session with its own data and configuration
// folders is started by cron, without a display, and erases its file.
#include "app/VantrellFileEraserApp.h"
#include "schedule/TaskFiles.h"
#include "schedule/TaskScheduler.h"
#include "launch_support.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

int run(const QString& program, const QStringList& args, const QByteArray& input = {}, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return -1;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A user that exists for one test, removed with its crontab afterwards.
class ScratchUser
{
public:
    ScratchUser() : m_name(QStringLiteral("vtcron%1").arg(::getpid()))
    {
        m_ok = run(QStringLiteral("useradd"), {QStringLiteral("--no-create-home"), m_name}) == 0;
    }
    ~ScratchUser()
    {
        if (m_ok) {
            run(QStringLiteral("crontab"), {QStringLiteral("-u"), m_name, QStringLiteral("-r")});
            run(QStringLiteral("userdel"), {m_name});
        }
    }
    bool ok() const { return m_ok; }
    const QString& name() const { return m_name; }

private:
    QString m_name;
    bool m_ok = false;
};

// A user's table in cron's spool, without the lines crontab puts on top of it.
QByteArray storedTable(const QString& user)
{
    QFile f(QStringLiteral("/var/spool/cron/crontabs/") + user);
    if (!f.open(QIODevice::ReadOnly))
        return "(no table)";
    QByteArray bytes = f.readAll();
    for (int i = 0; i < 3 && (bytes.startsWith("# DO NOT EDIT") || bytes.startsWith("# (")); ++i)
        bytes.remove(0, bytes.indexOf('\n') + 1);
    return bytes;
}

TEST(RealCrontab, OurLineJoinsTheUsersOwnAndLeavesAlone)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "needs root to make a scratch user";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        << "crontab is missing: scripts/install-deps installs cron";
    ScratchUser user;
    ASSERT_TRUE(user.ok());
    // A Latin-1 byte and a CR inside a line: no text conversion may touch them.
    const QByteArray own = "# the user's own, caf\xe9\n17 3 * * 1 /usr/bin/true weekly\rjob\n";
    ASSERT_EQ(run(QStringLiteral("crontab"), {QStringLiteral("-u"), user.name(), QStringLiteral("-")}, own), 0);

    QTemporaryDir dir;
    CVTask::Places places;
    places.storeFolder = dir.filePath(QStringLiteral("store"));
    places.autostartFolder = dir.filePath(QStringLiteral("autostart"));
    places.crontabUser = user.name();
    places.editorProgram = QStringLiteral(VANTRELL_EXE);
    CVTask task(places);
    task.m_nFrequency = 2;
    task.m_stStart = QDateTime::currentDateTime().addSecs(3600);
    task.m_wInterval = 1;
    task.m_strExePath = QStringLiteral("/usr/local/bin/vantrell");
    task.m_strArguments = QStringLiteral("$VTFST-nightly");
    ASSERT_TRUE(task.CreateTask(QStringLiteral("nightly")));
    ASSERT_TRUE(task.CreateTask(QStringLiteral("second")));

    // The table as cron keeps it ("crontab -l" would show the CR as "\r").
    EXPECT_EQ(storedTable(user.name()), own + CVTask::cronLine(QStringLiteral("/usr/local/bin/vantrell")) + '\n');

    ASSERT_TRUE(task.DeleteTask(QStringLiteral("nightly")));
    EXPECT_TRUE(storedTable(user.name()).contains("--run-due-tasks"));
    ASSERT_TRUE(task.DeleteTask(QStringLiteral("second")));
    EXPECT_EQ(storedTable(user.name()), own);
}

// A cron daemon for the length of a test, when none runs already; stopped by its own process.
class CronDaemon
{
public:
    CronDaemon()
    {
        if (CVTask::cronDaemonProblem().isEmpty()) {
            m_running = true;
            return;
        }
        m_process.start(QStringLiteral("/usr/sbin/cron"), {QStringLiteral("-f")});
        m_running = m_process.waitForStarted(10000);
        QThread::msleep(500);
        m_running = m_running && m_process.state() == QProcess::Running;
    }
    ~CronDaemon()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(10000);
            }
        }
    }
    bool running() const { return m_running; }

private:
    QProcess m_process;
    bool m_running = false;
};

TEST(RealCron, TaskOfASessionWithItsOwnFoldersIsStartedByCron)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "needs root to make a scratch user and run cron";
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/sbin/cron"))) << "scripts/install-deps installs cron";
    ScratchUser user;
    ASSERT_TRUE(user.ok());
    testsupport::ScratchHome home;   // folders that are not the account's default ones
    launchtest::seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                                   QStringLiteral("nobody"), QStringLiteral("pw-of-nobody"));
    const QByteArray marker("REAL-CRON-MARKER-5d1e0a-");
    const QString victim = home.path() + QStringLiteral("/work/victim.txt");
    launchtest::writeMarkedFile(victim, marker, 20000);

    CVantrellFileEraserApp app;
    app.CompleteConstruction();
    ASSERT_TRUE(TaskFiles::WriteTaskFile(TaskFiles::TaskFilePath(app.m_strAppFolder, QStringLiteral("cron_run")),
                                         {victim}));
    // The scratch user owns the whole session, the way a user owns their home.
    ASSERT_EQ(run(QStringLiteral("chown"), {QStringLiteral("-R"), user.name(), QFileInfo(home.path()).path()}), 0);

    CronDaemon cron;
    ASSERT_TRUE(cron.running());
    CVTask::Places places = CVTask::defaultPlaces();
    places.crontabUser = user.name();
    places.editorProgram = QStringLiteral(VANTRELL_EXE);
    ASSERT_EQ(places.dataHome, home.dataHome());
    CVTask task(places);
    task.m_nFrequency = 1;
    task.m_stStart = QDateTime::currentDateTime().addSecs(2);
    task.m_wInterval = 1;
    task.m_strExePath = QStringLiteral(VANTRELL_EXE);
    task.m_strArguments = QStringLiteral("$VTFST-cron_run");
    ASSERT_TRUE(task.CreateTask(QStringLiteral("cron_run"))) << task.m_strLastProblem.toStdString();
    ASSERT_EQ(run(QStringLiteral("chown"), {QStringLiteral("-R"), user.name(), QFileInfo(home.path()).path()}), 0);

    // cron reads the table at the next minute, the check starts the task then.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        QThread::msleep(1000);
        TaskRecord record;
        gone = !QFileInfo::exists(victim) && task.readTask(QStringLiteral("cron_run"), record)
               && record.lastRun.isValid();
    }
    TaskRecord record;
    ASSERT_TRUE(task.readTask(QStringLiteral("cron_run"), record));
    EXPECT_TRUE(gone) << "the task was not started by cron";
    EXPECT_EQ(record.lastResult, 0);
    EXPECT_EQ(launchtest::filesHolding(home.path(), marker), QStringList());
    ASSERT_TRUE(task.DeleteTask(QStringLiteral("cron_run")));
}

} // namespace
