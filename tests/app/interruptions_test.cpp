// The real program on the desktop, told to end by a shut-down or log-out (SIGTERM), Ctrl-C
// (SIGINT) or a closed terminal (SIGHUP): it closes its main window and ends normally instead
// of being cut off where it stands.

#include "platform/Registry.h"
#include "schedule/launch_support.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

#include <gtest/gtest.h>

namespace {

// True once the process has a handler of its own for `signalNumber` (its SigCgt mask).
bool catches(qint64 pid, int signalNumber)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signalNumber - 1)) & 1;
    return false;
}

class ProgramStopSignal : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::ScratchHome>();
        launchtest::seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                                       QStringLiteral("nobody"), QStringLiteral("pw-of-nobody"));
    }
    void TearDown() override
    {
        home.reset();
        platform::registry::resetForTests();
    }
    std::unique_ptr<testsupport::ScratchHome> home;
};

TEST_P(ProgramStopSignal, MainWindowEndsAndTheProgramExitsNormally)
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Only the seeded (unreachable) database: no default one of the environment.
    for (const char* v : {"VANTRELL_DEFAULT_DB_HOST", "VANTRELL_DEFAULT_DB_PORT", "VANTRELL_DEFAULT_DB_USER",
                          "VANTRELL_DEFAULT_DB_NAME", "VANTRELL_DEFAULT_DB_PASSWORD_FILE"})
        env.remove(QLatin1String(v));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VANTRELL_EXE), {});
    ASSERT_TRUE(program.waitForStarted(10000));

    QElapsedTimer t;
    t.start();
    while (!catches(program.processId(), GetParam()) && t.elapsed() < 30000
           && program.state() == QProcess::Running)
        QThread::msleep(20);
    ASSERT_TRUE(catches(program.processId(), GetParam())) << program.readAll().toStdString();
    // The main window is up (or about to be): the signal may come at any point from here.
    QThread::msleep(500);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAll().toStdString();

    ASSERT_EQ(::kill(pid_t(program.processId()), GetParam()), 0);
    const bool ended = program.waitForFinished(30000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "the program did not end after the signal";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAll().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ProgramStopSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

} // namespace
