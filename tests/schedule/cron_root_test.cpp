// The real crontab of a scratch user: registering a task adds our one line next to the user's
// own, and deleting the last task takes only our line away.
#include "schedule/TaskScheduler.h"
#include "support/TestSupport.h"

#include <QProcess>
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

TEST(RealCrontab, OurLineJoinsTheUsersOwnAndLeavesAlone)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "needs root to make a scratch user";
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("crontab")).isEmpty())
        << "crontab is missing: scripts/install-deps installs cron";
    ScratchUser user;
    ASSERT_TRUE(user.ok());
    const QByteArray own = "# the user's own\n17 3 * * 1 /usr/bin/true weekly-job\n";
    ASSERT_EQ(run(QStringLiteral("crontab"), {QStringLiteral("-u"), user.name(), QStringLiteral("-")}, own), 0);

    QTemporaryDir dir;
    CVTask::Places places;
    places.storeFolder = dir.filePath(QStringLiteral("store"));
    places.autostartFolder = dir.filePath(QStringLiteral("autostart"));
    places.crontabUser = user.name();
    CVTask task(places);
    task.m_nFrequency = 2;
    task.m_stStart = QDateTime::currentDateTime().addSecs(3600);
    task.m_wInterval = 1;
    task.m_strExePath = QStringLiteral("/usr/local/bin/vantrell");
    task.m_strArguments = QStringLiteral("$VTFST-nightly");
    ASSERT_TRUE(task.CreateTask(QStringLiteral("nightly")));
    ASSERT_TRUE(task.CreateTask(QStringLiteral("second")));

    QByteArray listed;
    ASSERT_EQ(run(QStringLiteral("crontab"), {QStringLiteral("-u"), user.name(), QStringLiteral("-l")}, {}, &listed), 0);
    EXPECT_EQ(QString::fromUtf8(listed),
              QString::fromUtf8(own) + CVTask::cronLine(QStringLiteral("/usr/local/bin/vantrell")) + QLatin1Char('\n'));

    ASSERT_TRUE(task.DeleteTask(QStringLiteral("nightly")));
    ASSERT_EQ(run(QStringLiteral("crontab"), {QStringLiteral("-u"), user.name(), QStringLiteral("-l")}, {}, &listed), 0);
    EXPECT_TRUE(listed.contains("--run-due-tasks"));
    ASSERT_TRUE(task.DeleteTask(QStringLiteral("second")));
    ASSERT_EQ(run(QStringLiteral("crontab"), {QStringLiteral("-u"), user.name(), QStringLiteral("-l")}, {}, &listed), 0);
    EXPECT_EQ(listed, own);
}

} // namespace
