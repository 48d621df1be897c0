/*
 * Checks the lock that lets only one copy of the program run: where its file lies, who gets it,
 * and when a lock left behind may be taken over. Rivals within one process are two SingleInstance
 * objects; a rival in another process is a LockHolder, which starts this same test binary with a
 * filter for the child test and an environment variable that lets that test do its work. The child
 * reports on its standard output and holds the lock until its input closes, so stop() gives an
 * orderly end, while kill() leaves the lock file behind for the takeover test.
 */
#include "platform/SingleInstance.h"
#include "support/Skips.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

using platform::SingleInstance;

namespace {

const char* const kChildVar = "VANTRELL_SINGLE_INSTANCE_CHILD";

// This test program started again to hold the lock in another process: it runs only the
// helper test below, which takes the lock, says "LOCKED" and waits until its input closes.
class LockHolder
{
public:
    // True only when the child has said LOCKED; a failed start, BUSY or ten seconds without new
    // output all give false.
    bool start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The rest of the environment is passed on as it is now, so the child sees the same
        // XDG_RUNTIME_DIR and competes for the same file.
        env.insert(kChildVar, "1");
        m_proc.setProcessEnvironment(env);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=SingleInstanceChild.HoldLockUntilInputCloses"});
        if (!m_proc.waitForStarted(10000))
            return false;
        // Output can arrive in pieces and gtest prints lines of its own first, so the text is
        // gathered and searched, not compared.
        while (!m_output.contains("LOCKED") && !m_output.contains("BUSY")) {
            if (!m_proc.waitForReadyRead(10000))
                return false;
            m_output += m_proc.readAllStandardOutput();
        }
        return m_output.contains("LOCKED");
    }
    void stop()
    {
        m_proc.closeWriteChannel();
        m_proc.waitForFinished(10000);
    }
    void kill()
    {
        ::kill(qint64(m_proc.processId()), SIGKILL);
        m_proc.waitForFinished(10000);
    }
    ~LockHolder()
    {
        // Ends the child also when a failed ASSERT left the test before stop().
        if (m_proc.state() != QProcess::NotRunning)
            kill();
    }

private:
    QProcess m_proc;
    QByteArray m_output;
};

} // namespace

TEST(SingleInstanceChild, HoldLockUntilInputCloses)
{
    // In a normal run of all tests this one must skip, or it would wait on the standard input.
    if (qEnvironmentVariableIsEmpty(kChildVar))
        VANTRELL_SKIP_CHILD_ENTRY("helper for the lock tests, runs only in their child process");
    SingleInstance lock;
    std::puts(lock.tryAcquire() ? "LOCKED" : "BUSY");
    // Standard output to a pipe is buffered; without the flush the parent would wait in vain while
    // the child blocks in read().
    std::fflush(stdout);
    char buf[64];
    while (::read(STDIN_FILENO, buf, sizeof buf) > 0) {
    }
}

TEST(SingleInstance, LockFileHasFixedNameInRuntimeFolder)
{
    testsupport::ScratchHome home;
    SingleInstance lock;
    EXPECT_EQ(lock.lockFilePath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + "/vantrell-file-eraser.lock");
    ASSERT_TRUE(lock.tryAcquire());
    EXPECT_TRUE(QFile::exists(lock.lockFilePath()));
    lock.release();
    EXPECT_FALSE(QFile::exists(lock.lockFilePath()));
}

// Not the temporary folder, which other sessions of the user (other machines, containers) may
// share: a folder of the user's own data folder, private to the user.
TEST(SingleInstance, WithoutRuntimeFolderThePrivateDataFolderHoldsIt)
{
    testsupport::ScratchHome home;
    qunsetenv("XDG_RUNTIME_DIR");
    SingleInstance lock;
    EXPECT_EQ(lock.lockFilePath(), home.dataHome() + QString("/Vantrell/Instance/vantrell-file-eraser.lock"));
    EXPECT_TRUE(lock.tryAcquire());
}

TEST(SingleInstance, UnusableRuntimeFolderFallsBackToThePrivateFolder)
{
    testsupport::ScratchHome home;
    const QString expected = home.dataHome() + QString("/Vantrell/Instance/vantrell-file-eraser.lock");
    // The first folder does not exist and the second is made a regular file below, so neither can
    // hold the lock file.
    for (const QString& runtime : {home.path() + "/no/such/folder", home.path() + "/a-file"}) {
        QFile(home.path() + "/a-file").open(QIODevice::WriteOnly);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        SingleInstance lock;
        EXPECT_TRUE(lock.tryAcquire()) << runtime.toStdString();
        EXPECT_EQ(lock.lockFilePath(), expected);
        SingleInstance second; // the second copy finds the first in the same place
        EXPECT_FALSE(second.tryAcquire());
        lock.release();
    }
}

TEST(SingleInstance, SecondHolderInTheSameProcessIsRefused)
{
    testsupport::ScratchHome home;
    SingleInstance first;
    SingleInstance second;
    ASSERT_TRUE(first.tryAcquire());
    EXPECT_TRUE(first.tryAcquire()) << "the holder may ask again";
    EXPECT_FALSE(second.tryAcquire());
    first.release();
    EXPECT_TRUE(second.tryAcquire());
}

TEST(SingleInstance, AnotherProcessHoldingTheLockWins)
{
    testsupport::ScratchHome home;
    LockHolder other;
    ASSERT_TRUE(other.start());
    SingleInstance lock;
    EXPECT_FALSE(lock.tryAcquire());
    EXPECT_FALSE(lock.isHeld());
    other.stop();
    EXPECT_TRUE(lock.tryAcquire()) << "free once the other copy has ended";
}

TEST(SingleInstance, LockOfADeadProcessIsTakenOver)
{
    testsupport::ScratchHome home;
    LockHolder other;
    ASSERT_TRUE(other.start());
    other.kill(); // dies without removing its lock file
    SingleInstance lock;
    // Shows that a stale file is really there, so the next line tests a takeover and not a first
    // creation.
    ASSERT_TRUE(QFile::exists(lock.lockFilePath()));
    EXPECT_TRUE(lock.tryAcquire());
}

TEST(SingleInstance, OldLockOfALivingProcessStaysValid)
{
    testsupport::ScratchHome home;
    LockHolder other;
    ASSERT_TRUE(other.start());
    SingleInstance lock;
    // The other copy has been running for a day: its lock must still hold.
    struct timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 86400;
    times[1] = times[0];
    // Both times go back 86400 seconds, one day; a lock judged by its age alone would be lost here
    // although its owner lives.
    ASSERT_EQ(utimes(QFile::encodeName(lock.lockFilePath()).constData(), times), 0);
    EXPECT_FALSE(lock.tryAcquire());
    other.stop();
}
