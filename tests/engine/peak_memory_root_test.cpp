// Peak memory of a run: whatever the job kind, the algorithm and its size, with total
// verification on, the program holds at most 64 MiB more at its peak than it held idle just
// before the run. Each run happens in a child process of its own, whose peak resident size
// (VmHWM) is reset before the run, so that nothing else of this test program counts.

#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "engine/VolumeOperations.h"
#include "support/ChildProcess.h"
#include "support/LoopVolume.h"
#include "support/RunWorker.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/statvfs.h>

#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

constexpr int64_t kMiB = int64_t(1) << 20;
constexpr int64_t kAllowedAboveIdle = 64 * kMiB;

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
int64_t statusBytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Child: args kind, path, size, algorithm. Runs the job with total verification through the
// worker and prints "<peak above idle> <failed jobs>".
int peakMemoryChild(const QStringList& args)
{
    if (args.size() < 4)
        return 2;
    initStringResources();
    const QString kind = args[0];
    ErasureWorker::Job job;
    job.strPath = args[1];
    job.nSize = args[2].toLongLong();
    job.nAlgorithm = args[3].toInt();
    job.nVerification = 2;
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.nAlgorithm = job.nAlgorithm;
    settings.nVerification = 2;
    std::vector<DiskInfo> disks;
    if (kind == u"file") {
        job.nKind = EraseKindFile;
    } else if (kind == u"folder") {
        job.nKind = EraseKindFolder;
    } else if (kind == u"freespace") {
        job.nKind = EraseKindFreeSpace;
    } else if (kind == u"volume") {
        job.nKind = EraseKindVolume;
        job.strCaption = QStringLiteral("Erase Volume");
        settings.nMode = EraseMode::Volume;
    } else if (kind == u"disk") {
        disks = EnumeratePhysicalDisks(true);
        for (const DiskInfo& d : disks)
            if (d.strDevicePath == job.strPath) {
                job.nKind = EraseKindDisk;
                job.strCaption = QStringLiteral("Erase Disk");
                job.byDisk = d.byDisk;
                job.nSize = d.sizeInBytes();
            }
        if (job.nKind != EraseKindDisk)
            return 3;
        settings.nMode = EraseMode::Disk;
    } else {
        return 2;
    }
    NullRunRecorder recorder;
    std::atomic<int> stop{0};
    ErasureWorker worker({job}, settings, recorder, stop);
    worker.setDeviceOperations(std::make_shared<VolumeOperations>(disks, &stop));
    worker.setLogSink([](const QString&) {});

    // From here on the peak is measured: "5" resets VmHWM to the present resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 4;
    clear.close();
    const int64_t idle = statusBytes("VmRSS");
    testsupport::runWorkerToEnd(worker);
    const int64_t peak = statusBytes("VmHWM");
    std::printf("%lld %d\n", static_cast<long long>(peak - idle), worker.failedCount());
    std::fflush(stdout);
    return 0;
}
const bool registered = testsupport::registerChildEntry("peak-memory-job", peakMemoryChild);

struct Outcome
{
    int64_t aboveIdle = -1;
    int failed = -1;
    QString output;
};

Outcome runChild(const QString& kind, const QString& path, int64_t size, int algorithm)
{
    QProcess child;
    testsupport::startChild(child, "peak-memory-job",
                            {kind, path, QString::number(size), QString::number(algorithm)});
    Outcome o;
    if (!child.waitForFinished(600000))
        return o;
    o.output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError());
    for (const QString& line : o.output.split(u'\n')) {
        const QStringList parts = line.trimmed().split(u' ');
        bool a = false, b = false;
        if (parts.size() == 2) {
            const int64_t above = parts[0].toLongLong(&a);
            const int failed = parts[1].toInt(&b);
            if (a && b) {
                o.aboveIdle = above;
                o.failed = failed;
            }
        }
    }
    return o;
}

bool writeFile(const QString& path, int64_t bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(int(kMiB), 'M');
    for (int64_t done = 0; done < bytes; done += block.size())
        if (f.write(block.constData(), std::min<int64_t>(block.size(), bytes - done)) < 0)
            return false;
    return f.flush();
}

void expectBounded(const Outcome& o, const char* what)
{
    ASSERT_GE(o.aboveIdle, 0) << what << ": " << o.output.toStdString();
    EXPECT_EQ(o.failed, 0) << what << ": " << o.output.toStdString();
    EXPECT_LE(o.aboveIdle, kAllowedAboveIdle)
        << what << ": the run's peak was " << o.aboveIdle / kMiB << " MiB above idle";
}

// Large files: the whole file never sits in memory, written or read back.
TEST(PeakMemory, LargeFileAndFolderStayBounded)
{
    ASSERT_TRUE(registered);
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/peak-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    for (int algorithm : {0, 1, 2}) {
        const QString path = dir.path() + QStringLiteral("/big.bin");
        ASSERT_TRUE(writeFile(path, 300 * kMiB));
        const Outcome o = runChild(QStringLiteral("file"), path, 300 * kMiB, algorithm);
        expectBounded(o, qPrintable(QStringLiteral("file, code %1").arg(algorithm)));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    const QString folder = dir.path() + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/sub/big.bin"), 300 * kMiB));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/small%1.bin").arg(i), 4096));
    expectBounded(runChild(QStringLiteral("folder"), folder, 300 * kMiB + 50 * 4096, 0), "folder");
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Every algorithm, on a file larger than the run's buffer.
TEST(PeakMemory, EveryAlgorithmStaysBounded)
{
    ASSERT_TRUE(registered);
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/peak-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    for (int algorithm = 0; algorithm <= 17; ++algorithm) {
        const QString path = dir.path() + QStringLiteral("/file.bin");
        ASSERT_TRUE(writeFile(path, 20 * kMiB));
        expectBounded(runChild(QStringLiteral("file"), path, 20 * kMiB, algorithm),
                      qPrintable(QStringLiteral("code %1").arg(algorithm)));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// Free space, volume and disk of 256 MiB loop devices.
TEST(PeakMemory, DevicesStayBounded)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    ASSERT_TRUE(registered);
    {
        testsupport::LoopVolume image(256 * kMiB);
        ASSERT_TRUE(image.setUp()) << image.error().toStdString();
        struct statvfs st{};
        ASSERT_EQ(::statvfs(QFile::encodeName(image.mountPoint()).constData(), &st), 0);
        expectBounded(runChild(QStringLiteral("freespace"), image.mountPoint(),
                               int64_t(st.f_bfree) * int64_t(st.f_frsize), 2),
                      "free space");
    }
    {
        testsupport::LoopVolume image(256 * kMiB);
        ASSERT_TRUE(image.attach());
        expectBounded(runChild(QStringLiteral("volume"), image.device(), 256 * kMiB, 2), "volume");
    }
    {
        testsupport::LoopVolume image(256 * kMiB);
        ASSERT_TRUE(image.attach());
        expectBounded(runChild(QStringLiteral("disk"), image.device(), 256 * kMiB, 16), "disk");
    }
}

} // namespace
