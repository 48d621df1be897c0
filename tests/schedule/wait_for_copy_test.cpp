// An unattended start that waits for another copy of the program: the wait says whose run it
// waits for, and SIGTERM, SIGINT and SIGHUP end it as they end a run (exit status 2, nothing
// erased, the list kept for the next start).
#include "platform/SingleInstance.h"
#include "schedule/PendingList.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "launch_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

using namespace launchtest;

namespace {

const QByteArray kMarker("WAIT-MARKER-0c77d2-");

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

TEST(WaitForCopy, StopSignalsEndTheWaitAndKeepTheList)
{
    testsupport::ScratchHome home;
    seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1, QStringLiteral("nobody"),
                       QStringLiteral("pw-of-nobody"));
    CVantrellFileEraserApp app;
    app.CompleteConstruction();
    const QString pendingFolder = PendingList::Folder(app.m_strAppFolder);
    const QString list = TaskFiles::ExplorerListFilePath();
    const QString chosen = home.path() + QStringLiteral("/work/chosen");
    writeMarkedFile(chosen, kMarker, 5000);

    platform::SingleInstance running;
    ASSERT_TRUE(running.tryAcquire());
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        if (QDir(pendingFolder).entryList({QStringLiteral("list-*.txt")}, QDir::Files).isEmpty()) {
            ASSERT_TRUE(TaskFiles::WriteListFile(list, {chosen}));
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(VANTRELL_EXE), {QStringLiteral("2")});
        ASSERT_TRUE(p.waitForStarted(10000));
        QByteArray output;
        // It waits, and says for whose run: this test's process.
        const QByteArray holder = "It waits for the run of process " + QByteArray::number(::getpid()) + ": ";
        ASSERT_TRUE(waitFor([&] {
            p.waitForReadyRead(50);
            output += p.readAll();
            return output.contains(holder) || p.state() == QProcess::NotRunning;
        }, 30000)) << output.toStdString();
        ASSERT_TRUE(output.contains(holder)) << output.toStdString();
        EXPECT_FALSE(p.waitForFinished(500));

        ::kill(pid_t(p.processId()), signalNumber);
        ASSERT_TRUE(p.waitForFinished(10000)) << "the wait ignored the signal";
        output += p.readAll();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), int(ScheduledLaunch::ExitStopped)) << output.toStdString();
        EXPECT_TRUE(QFileInfo::exists(chosen));
        // The list is kept for the next start.
        EXPECT_EQ(QDir(pendingFolder).entryList({QStringLiteral("list-*.txt")}, QDir::Files).size(), 1);
    }
    running.release();

    // The next start erases what the list holds.
    const Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, 0) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(chosen));
    EXPECT_EQ(QDir(pendingFolder).entryList({QStringLiteral("list-*.txt")}, QDir::Files), QStringList());
}

// Without a runtime folder the lock is in a folder of the user's own, never in a temporary
// folder shared with other sessions.
TEST(WaitForCopy, WithoutRuntimeFolderTheLockIsPrivate)
{
    testsupport::ScratchHome home;
    qunsetenv("XDG_RUNTIME_DIR");
    platform::SingleInstance lock;
    ASSERT_TRUE(lock.tryAcquire());
    const QFileInfo file(lock.lockFilePath());
    EXPECT_TRUE(file.absolutePath().startsWith(home.dataHome() + QStringLiteral("/"))) << file.absolutePath().toStdString();
    EXPECT_FALSE(file.absolutePath().startsWith(qEnvironmentVariable("TMPDIR")));
    const QFileInfo folder(file.absolutePath());
    EXPECT_EQ(folder.permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}
