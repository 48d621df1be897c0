// A hive written through libhivex is replaced whole or not at all: a process killed at any
// moment of the write leaves a hive that hivexml (not our reader) reads as the old hive or as
// the new one, and the new hive it may leave beside the old one is removed at the next open.
#include "platform/HiveFile.h"
#include "platform/Registry.h"
#include "support/ChildProcess.h"
#include "support/HiveWriter.h"
#include "support/Sanitizers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

using platform::HiveFile;
namespace reg = platform::registry;

// The child: deletes the trace key and sets a value, as a registry-trace run does.
int writeHiveChild(const QStringList& args)
{
    if (args.isEmpty())
        return 2;
    QString error;
    std::unique_ptr<HiveFile> hive = HiveFile::open(args[0], &error);
    if (!hive)
        return 3;
    reg::Batch batch;
    batch.deleteKey(QStringLiteral("Software\\Trace"));
    batch.setValue(QStringLiteral("Software\\Kept"), reg::Value::fromString(QStringLiteral("Changed"),
                                                                           QStringLiteral("new value")));
    return hive->apply(batch, &error) ? 0 : 4;
}
const bool registered = testsupport::registerChildEntry("write-hive", writeHiveChild);

// A hive large enough that its write takes a while: many keys with values to erase. Under
// AddressSanitizer a tenth of it: libhivex grows its buffer by one realloc per page, which the
// sanitizer's allocator serves with a new mapping and a copy of the whole hive each time, so
// building the full hive takes many minutes there. The kills still spread over the whole write.
void writeBigHive(const QString& path)
{
    const int scale = testsupport::kSanitizerBuild ? 10 : 1;
    std::vector<testsupport::HiveKey> keys;
    const QString filler(400, QLatin1Char('v'));
    for (int i = 0; i < 3000 / scale; ++i)
        keys.push_back({QStringLiteral("Software\\Trace\\Item%1").arg(i),
                        {testsupport::HiveValue::sz(QStringLiteral("Secret"), filler + QString::number(i))}});
    for (int i = 0; i < 1000 / scale; ++i)
        keys.push_back({QStringLiteral("Software\\Kept\\Item%1").arg(i),
                        {testsupport::HiveValue::sz(QStringLiteral("Value"), filler)}});
    ASSERT_TRUE(testsupport::writeHive(path, keys));
}

int runChild(const QString& hive, int killAfterMs = -1)
{
    QProcess child;
    testsupport::startChild(child, "write-hive", {hive});
    if (!child.waitForStarted(10000))
        return -2;
    if (killAfterMs >= 0 && !child.waitForFinished(killAfterMs)) {
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(10000);
        return -1;
    }
    child.waitForFinished(60000);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace

TEST(HiveReplace, AKillLeavesTheOldHiveOrTheNewOne)
{
    ASSERT_TRUE(registered);
    QTemporaryDir dir;
    const QString original = dir.path() + QStringLiteral("/original");
    ASSERT_NO_FATAL_FAILURE(writeBigHive(original));
    const QString oldXml = testsupport::hivexml(original);
    ASSERT_FALSE(oldXml.isEmpty());

    // The new hive, and how long a whole write takes (the child's start included).
    const QString hive = dir.path() + QStringLiteral("/NTUSER.DAT");
    ASSERT_TRUE(QFile::copy(original, hive));
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(runChild(hive), 0);
    const int whole = int(timer.elapsed());
    const QString newXml = testsupport::hivexml(hive);
    ASSERT_FALSE(newXml.isEmpty());
    ASSERT_NE(newXml, oldXml);
    ASSERT_FALSE(QFile::exists(hive + QLatin1String(HiveFile::kNewHiveSuffix)));

    int oldSeen = 0, newSeen = 0;
    for (int round = 0; round < 25; ++round) {
        ASSERT_TRUE(QFile::remove(hive));
        ASSERT_TRUE(QFile::copy(original, hive));
        // Spread over the whole write, its last moments included.
        const int killAfter = int(QRandomGenerator::global()->bounded(whole + 20));
        runChild(hive, killAfter);
        const QString xml = testsupport::hivexml(hive);
        ASSERT_TRUE(xml == oldXml || xml == newXml)
            << "round " << round << ", killed after " << killAfter << " ms: the hive is neither";
        (xml == oldXml ? oldSeen : newSeen)++;
        // The next open removes a new hive left beside the old one; the hive stays as it is.
        QString error;
        ASSERT_TRUE(HiveFile::open(hive, &error)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(hive + QLatin1String(HiveFile::kNewHiveSuffix))) << "round " << round;
        EXPECT_EQ(testsupport::hivexml(hive), xml);
    }
    std::fprintf(stderr, "kills leaving the old hive: %d, the new one: %d (a whole write: %d ms)\n",
                 oldSeen, newSeen, whole);
}
