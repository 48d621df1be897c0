// The clock of the log's time stamps: a run writes several stamps per file, and working out the
// local time reads the time zone file each time. Thousands of stamps within a few seconds must
// not read it thousands of times, and the stamps must still be the local time.

#include "app/LogFile.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

constexpr int kStamps = 5000;

int manyStampsChild(const QStringList&)
{
    int length = 0;
    for (int i = 0; i < kStamps; ++i)
        length += int(LogFile::formatTimestamp(LogFile::now(), false).size());
    return length > 0 ? 0 : 1;
}
const bool registered = testsupport::registerChildEntry("many-log-stamps", manyStampsChild);

TEST(LogClock, ManyStampsReadTheTimeZoneFileOnlyOncePerSecond)
{
    ASSERT_TRUE(registered);
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        GTEST_SKIP() << "strace is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString trace = dir.path() + QStringLiteral("/trace");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTRELL_TEST_CHILD"), QStringLiteral("many-log-stamps"));
    env.remove(QStringLiteral("TZ")); // the usual case: the zone comes from /etc/localtime
    // In a sanitizer build: LeakSanitizer cannot run under ptrace and would fail the traced child.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(" detect_leaks=0"));
    child.setProcessEnvironment(env);
    QDateTime started = QDateTime::currentDateTimeUtc();
    child.start(strace, {QStringLiteral("-f"), QStringLiteral("-o"), trace,
                         QStringLiteral("-e"), QStringLiteral("trace=%file"),
                         QCoreApplication::applicationFilePath()});
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const qint64 seconds = started.secsTo(QDateTime::currentDateTimeUtc()) + 1;
    QFile f(trace);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int zoneReads = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.contains("/etc/localtime") || line.contains("zoneinfo"))
            ++zoneReads;
    // Start-up reads it a few times; then at most about once per second of the run.
    EXPECT_LE(zoneReads, 10 + 2 * seconds) << "for " << kStamps << " stamps";
}

TEST(LogClock, StampIsTheLocalTimeToTheSecond)
{
    for (int i = 0; i < 3; ++i) {
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime stamp = LogFile::now();
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_EQ(stamp.timeSpec(), Qt::LocalTime);
        EXPECT_LE(before.toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
        EXPECT_LE(stamp.toSecsSinceEpoch(), after.toSecsSinceEpoch());
        EXPECT_EQ(stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                  QDateTime::fromSecsSinceEpoch(stamp.toSecsSinceEpoch())
                      .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        QThread::msleep(600);
    }
}

} // namespace
