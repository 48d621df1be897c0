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
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTime>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// The cron daemon and its spool of tables are one per machine, and ctest's resource locks hold
// within one ctest run only: tests of another build folder or another run could start or stop
// the daemon, or change the spool, in the middle of this one. Each test here holds this lock for
// its whole length.
class MachineCronLock
{
public:
    MachineCronLock()
    {
        const char* path = ::access("/run/lock", W_OK) == 0 ? "/run/lock/vantrell-real-cron.lock"
                                                             : "/tmp/vantrell-real-cron.lock";
        m_fd = ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QElapsedTimer waited;
        waited.start();
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (waited.elapsed() > 600000) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            QThread::msleep(200);
        }
    }
    ~MachineCronLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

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
    MachineCronLock machine;
    ASSERT_TRUE(machine.held()) << "another test held the real cron for ten minutes";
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

// cron tells what it does only through syslog. On a machine where nothing listens on /dev/log
// (no syslog daemon), the test listens there itself while it runs and keeps cron's lines; where a
// system log exists, its cron lines are read instead. Either way a run that never started can
// say why.
class CronSyslog
{
public:
    CronSyslog()
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, kSocket, sizeof(address.sun_path) - 1);
        struct stat st;
        if (::lstat(kSocket, &st) == 0) {
            // A socket that nobody listens on is what a killed run of this test left.
            const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const bool stale = S_ISSOCK(st.st_mode) && probe >= 0
                               && ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
                               && errno == ECONNREFUSED;
            if (probe >= 0)
                ::close(probe);
            if (!stale)
                return;
            ::unlink(kSocket);
        }
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            if (m_fd >= 0)
                ::close(m_fd);
            m_fd = -1;
            return;
        }
        // Jobs log as their users.
        ::chmod(kSocket, 0666);
    }
    ~CronSyslog()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(kSocket);
        }
    }
    bool listening() const { return m_fd >= 0; }

    // Takes in what has arrived; every other program's lines are dropped.
    void drain()
    {
        if (m_fd < 0)
            return;
        char buffer[8192];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
            if (n <= 0)
                return;
            const QByteArray line = QByteArray(buffer, int(n)).trimmed();
            if (line.toLower().contains("cron"))
                m_lines += QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz ")).toUtf8()
                           + line + '\n';
        }
    }
    bool contains(const QByteArray& text)
    {
        drain();
        return m_lines.contains(text);
    }
    QByteArray lines()
    {
        drain();
        if (listening())
            return m_lines;
        QByteArray out;
        for (const char* file : {"/var/log/syslog", "/var/log/cron.log"}) {
            QFile log(QString::fromLatin1(file));
            if (!log.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : log.readAll().split('\n'))
                if (line.toLower().contains("cron"))
                    out += line + '\n';
        }
        return out.right(20000);
    }

private:
    static constexpr const char* kSocket = "/dev/log";
    int m_fd = -1;
    QByteArray m_lines;
};

// A cron daemon for the length of a test: the one that runs already, else one of its own, stopped
// by its own process. Should the daemon it found go away meanwhile, it starts its own.
//
// A daemon of its own is ready once it has read the tables for the first time, and the table may
// be written only in a later second: cron notices a changed table by the change time of its spool
// folder in whole seconds, so a table written while the daemon is still reading, within the same
// second, would be missed until the spool changes again.
class CronDaemon
{
public:
    explicit CronDaemon(CronSyslog& log) : m_log(log)
    {
        if (CVTask::cronDaemonProblem(LanguageTexts::system()).isEmpty()) {
            m_running = true;
            m_note = "a cron daemon was running already";
            return;
        }
        start();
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

    // A daemon again when the one that was found has ended.
    void keepRunning()
    {
        if (m_process.state() == QProcess::Running || CVTask::cronDaemonProblem(LanguageTexts::system()).isEmpty())
            return;
        m_note += "; it had ended at " + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")).toUtf8();
        start();
    }

    // What became of the daemon, and what it wrote.
    QByteArray report()
    {
        QByteArray text = m_note;
        if (m_process.processId() > 0)
            text += m_process.state() == QProcess::Running
                        ? QByteArray("; still running")
                        : "; ended with status " + QByteArray::number(m_process.exitCode());
        if (m_process.state() == QProcess::Running)
            text += "\n" + m_process.readAll();
        return text;
    }

private:
    void start()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // Every job's start, end, failure and process id go to the log.
        m_process.start(QStringLiteral("/usr/sbin/cron"), {QStringLiteral("-f"), QStringLiteral("-L"), QStringLiteral("15")});
        m_running = m_process.waitForStarted(10000);
        const QByteArray started = "cron[" + QByteArray::number(m_process.processId()) + "]";
        QElapsedTimer waited;
        waited.start();
        // After its first reading of the tables cron says whether it runs the @reboot jobs.
        // Without a log to read, two seconds stand for it.
        auto ready = [&] {
            return m_log.listening() ? m_log.contains(started + ": (CRON) INFO (Skipping @reboot")
                                           || m_log.contains(started + ": (CRON) INFO (Running @reboot")
                                     : waited.elapsed() >= 2000;
        };
        while (m_running && !ready() && waited.elapsed() < 60000) {
            QThread::msleep(50);
            m_running = m_process.state() == QProcess::Running;
        }
        m_note += (m_note.isEmpty() ? "" : "; ") + QByteArray("started cron -f, pid ")
                  + QByteArray::number(m_process.processId()) + ", ready after "
                  + QByteArray::number(waited.elapsed()) + " ms";
        QThread::msleep(1100);
        m_running = m_running && m_process.state() == QProcess::Running;
    }

    CronSyslog& m_log;
    QProcess m_process;
    bool m_running = false;
    QByteArray m_note;
};

QString fileTime(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("(none)");
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec).toString(QStringLiteral("hh:mm:ss"))
           + QStringLiteral(".%1").arg(st.st_mtim.tv_nsec / 1000000, 3, 10, QLatin1Char('0'));
}

// Everything that tells why cron did not start the task: the task as the store has it, the due
// check's log, the program's log, the table as cron keeps it, the daemon and its log, and what
// runs as the user now.
std::string whyNotStarted(CVTask& task, const QString& user, const QString& dataHome,
                          CronDaemon& cron, CronSyslog& syslog, const QDateTime& registered)
{
    QString text;
    QTextStream out(&text);
    TaskRecord r;
    out << "now " << FormatTaskDateTime(QDateTime::currentDateTime()) << ", task registered at "
        << registered.toString(QStringLiteral("hh:mm:ss.zzz")) << "\n";
    if (task.readTask(QStringLiteral("cron_run"), r))
        out << "task: state " << r.state << ", start " << FormatTaskDateTime(r.start) << ", next run "
            << FormatTaskDateTime(r.nextRun) << ", last run " << FormatTaskDateTime(r.lastRun)
            << ", last result " << r.lastResult << "\n";
    else
        out << "task: not readable\n";
    QFile taskLog(task.places().storeFolder + QStringLiteral(".log"));
    out << "--- due-task log:\n" << (taskLog.open(QIODevice::ReadOnly) ? taskLog.readAll() : QByteArray("(none)"));
    out << "\n--- program log:\n" << launchtest::readLog(dataHome);
    out << "\n--- table (changed " << fileTime(QStringLiteral("/var/spool/cron/crontabs/") + user)
        << ", spool folder changed " << fileTime(QStringLiteral("/var/spool/cron/crontabs")) << "):\n"
        << storedTable(user);
    out << "\n--- cron daemon: " << cron.report();
    out << "\n--- cron's log:\n" << syslog.lines();
    QByteArray processes;
    run(QStringLiteral("ps"), {QStringLiteral("-o"), QStringLiteral("pid,ppid,user,etime,args"), QStringLiteral("-u"), user},
        {}, &processes);
    out << "\n--- processes of " << user << ":\n" << processes;
    QByteArray daemons;
    run(QStringLiteral("ps"), {QStringLiteral("-o"), QStringLiteral("pid,ppid,user,etime,args"), QStringLiteral("-C"), QStringLiteral("cron")},
        {}, &daemons);
    out << "\n--- cron processes:\n" << daemons;
    out.flush();
    return text.toStdString();
}

TEST(RealCron, TaskOfASessionWithItsOwnFoldersIsStartedByCron)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "needs root to make a scratch user and run cron";
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/sbin/cron"))) << "scripts/install-deps installs cron";
    MachineCronLock machine;
    ASSERT_TRUE(machine.held()) << "another test held the real cron for ten minutes";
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

    CronSyslog syslog;
    CronDaemon cron(syslog);
    ASSERT_TRUE(cron.running()) << cron.report().toStdString();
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
    const QDateTime registered = QDateTime::currentDateTime();
    ASSERT_EQ(run(QStringLiteral("chown"), {QStringLiteral("-R"), user.name(), QFileInfo(home.path()).path()}), 0);

    // cron reads the table at the next minute, the check starts the task then.
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        QThread::msleep(1000);
        syslog.drain();
        cron.keepRunning();
        TaskRecord record;
        gone = !QFileInfo::exists(victim) && task.readTask(QStringLiteral("cron_run"), record)
               && record.lastRun.isValid();
    }
    TaskRecord record;
    ASSERT_TRUE(task.readTask(QStringLiteral("cron_run"), record));
    EXPECT_TRUE(gone) << "the task was not started by cron\n"
                      << whyNotStarted(task, user.name(), home.dataHome(), cron, syslog, registered);
    EXPECT_EQ(record.lastResult, 0);
    EXPECT_EQ(launchtest::filesHolding(home.path(), marker), QStringList());
    ASSERT_TRUE(task.DeleteTask(QStringLiteral("cron_run")));
}

} // namespace
