// Volume and disk overwrite on loop devices: every byte of the device is overwritten, a mounted
// volume and the running system's disk are refused without a write, and a disk that changed
// since it was chosen is refused.

#include "engine/DiskInventory.h"
#include "engine/VolumeOperations.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "support/LogCapture.h"
#include "support/LoopVolume.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Runs VolumeOperations against loop devices and judges the outcome by the content of the image
// behind them, not by the return value alone. A random marker is put in a file on a fresh file
// system and must reach the image before the erase; afterwards it has to be gone after a success
// and still there after a refusal. The whole-disk tests first build a partitioned loop disk and
// find it in the enumerated disk list, since a disk job carries byDisk where a volume job carries
// a path. The last test puts one job of each kind through a single ErasureWorker run.
QByteArray uniqueMarker()
{
    // 64 random bits in hex, so stale data from an earlier run cannot pass for this run's marker.
    return "VT-VOLUME-SECRET-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "|";
}

ErasureWorker::Settings runWith(int algorithm)
{
    ErasureWorker::Settings settings;
    settings.nAlgorithm = algorithm;
    return settings;
}

// A worker with no recorder behind it: the operations only use its reporting and texts, and the
// algorithm of its run.
struct WorkerFixture
{
    // Members are initialised in declaration order, so recorder and stop have to stay above
    // worker, whose constructor is handed both. The job list is empty because the tests pass their
    // job straight to the operation.
    explicit WorkerFixture(int algorithm = 0) : worker({}, runWith(algorithm), recorder, stop) {}
    NullRunRecorder recorder;
    // Tests also give this flag's address to VolumeOperations, so the fixture has to be declared
    // before the operations object and outlive it.
    std::atomic<int> stop{0};
    ErasureWorker worker;
};

// The size is what the caller believes the device holds, not something read from it here; the size
// test passes a wrong one on purpose.
ErasureWorker::Job volumeJob(const QString& path, int64_t size)
{
    ErasureWorker::Job j;
    j.nKind = EraseKindVolume;
    j.strCaption = QStringLiteral("Erase Volume");
    j.strPath = path;
    j.nSize = size;
    return j;
}

// An ext4 volume of 64 MiB holding a marker file, unmounted again.
void prepareVolume(testsupport::LoopVolume& image, const QByteArray& marker)
{
    ASSERT_TRUE(image.attach());
    ASSERT_TRUE(image.mkfs(image.device()));
    ASSERT_TRUE(image.mount(image.device()));
    ASSERT_TRUE(testsupport::writeMarkerFile(image.mountPoint() + QStringLiteral("/secret.bin"), marker, 4 << 20));
    // Unmounting and syncing push the file's data out of the page cache; without that the image
    // might not hold the marker yet.
    image.unmount();
    ::sync();
    // Without this check a marker that never reached the image would make the later "marker is
    // gone" test pass for nothing.
    ASSERT_TRUE(image.readImage().contains(marker));
}

class VolumeOverwrite : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
    }
};

TEST_P(VolumeOverwrite, LeavesNoMarkerAndNoSuperblock)
{
    const int algorithm = GetParam();
    testsupport::LoopVolume image(64LL << 20);
    const QByteArray marker = uniqueMarker();
    prepareVolume(image, marker);
    WorkerFixture f(algorithm);
    VolumeOperations ops({}, &f.stop);
    RunState run;
    run.llTotalBytes = 64LL << 20;
    QString total, erased, fileSystem, reason;
    ASSERT_TRUE(ops.EraseVolume(f.worker, volumeJob(image.device(), 64LL << 20), run,
                                total, erased, fileSystem, reason))
        << reason.toStdString();
    // 64 MiB is 67108864 bytes, and divided by 512 that gives 131072 sectors.
    EXPECT_EQ(total, QStringLiteral("131072"));
    EXPECT_EQ(erased, total);
    EXPECT_EQ(fileSystem, QStringLiteral("ext4"));
    EXPECT_EQ(run.llBytesDone, 64LL << 20);
    image.detach();
    const QByteArray bytes = image.readImage();
    // Also guards the fixed indexes below, which need at least 1082 bytes.
    ASSERT_EQ(bytes.size(), 64LL << 20);
    EXPECT_FALSE(bytes.contains(marker));
    // No ext4 superblock magic at 1080 (primary) nor at the first backup group.
    EXPECT_FALSE(uint8_t(bytes[1080]) == 0x53 && uint8_t(bytes[1081]) == 0xEF);
    // Code 0 leaves zeros, so the whole image can be compared. Code 1 leaves random data, where
    // the first MiB being all zero would mean the pass did not run.
    if (algorithm == 0)
        EXPECT_TRUE(testsupport::allZero(bytes));
    else
        EXPECT_FALSE(testsupport::allZero(bytes.left(1 << 20)));
}

INSTANTIATE_TEST_SUITE_P(Codes, VolumeOverwrite, ::testing::Values(0, 1));

TEST(VolumeRefusal, MountedVolumeFailsWithItsReasonAndStaysUntouched)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::LoopVolume image(64LL << 20);
    const QByteArray marker = uniqueMarker();
    prepareVolume(image, marker);
    // prepareVolume leaves the volume unmounted, so it is mounted again to bring about the
    // refusal.
    ASSERT_TRUE(image.mount(image.device()));
    ::sync();
    WorkerFixture f;
    VolumeOperations ops({}, &f.stop);
    RunState run;
    QString total, erased, fileSystem, reason;
    EXPECT_FALSE(ops.EraseVolume(f.worker, volumeJob(image.device(), 64LL << 20), run, total,
                                 erased, fileSystem, reason));
    // The reason has to name the mount point itself, so the user can see what to unmount.
    EXPECT_TRUE(reason.contains(QStringLiteral("mounted on ") + image.mountPoint())) << reason.toStdString();
    EXPECT_EQ(run.llBytesDone, 0);
    image.unmount();
    EXPECT_TRUE(image.readImage().contains(marker));
    image.detach();
}

TEST(VolumeRefusal, SizeChangedSinceChosenFailsWithoutWriting)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::LoopVolume image(64LL << 20);
    const QByteArray marker = uniqueMarker();
    prepareVolume(image, marker);
    WorkerFixture f;
    VolumeOperations ops({}, &f.stop);
    RunState run;
    QString total, erased, fileSystem, reason;
    // The job claims 32 MiB for a 64 MiB device. The volume is not mounted at this point, so the
    // refusal cannot come from the mount check.
    EXPECT_FALSE(ops.EraseVolume(f.worker, volumeJob(image.device(), 32LL << 20), run, total,
                                 erased, fileSystem, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("changed size"))) << reason.toStdString();
    image.detach();
    EXPECT_TRUE(image.readImage().contains(marker));
}

// A whole loop "disk" with an MBR partition table and a file system in its partition.
void writeMbr(const QString& imagePath)
{
    // ReadWrite keeps the image's length and content; WriteOnly alone would truncate it to nothing
    // before the table is written.
    QFile f(imagePath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray mbr(512, 0);
    // Stores a number low byte first, as the partition table needs it: 2048 (0x800) becomes 00 08
    // 00 00.
    auto put32 = [&mbr](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            mbr[at + i] = char((v >> (8 * i)) & 0xff);
    };
    // The first 16-byte partition entry starts at 446; its type is at +4, its first sector at +8
    // and its sector count at +12.
    mbr[446 + 4] = char(0x83);         // Linux
    put32(446 + 8, 2048);              // first sector
    // 2048 + 129024 = 131072, so the partition ends exactly with the 64 MiB disk.
    put32(446 + 12, 2048 * 63);        // 63 MiB
    mbr[510] = char(0x55);
    mbr[511] = char(0xAA);
    ASSERT_EQ(f.write(mbr), 512);
}

// The result points into the caller's vector, so it is valid as long as that vector lives and is
// not resized. A device that is not listed gives null.
const DiskInfo* findDisk(const std::vector<DiskInfo>& disks, const QString& device)
{
    for (const DiskInfo& d : disks)
        if (d.strDevicePath == device)
            return &d;
    return nullptr;
}

ErasureWorker::Job diskJob(const DiskInfo& d)
{
    ErasureWorker::Job j;
    j.nKind = EraseKindDisk;
    j.strCaption = QStringLiteral("Erase Disk");
    j.nSize = d.sizeInBytes();
    j.byDisk = d.byDisk;
    return j;
}

class LoopDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        image = std::make_unique<testsupport::LoopVolume>(64LL << 20);
        // The table has to be in the image before attaching, so that a partition scan of the new
        // device can find it.
        writeMbr(image->imagePath());
        ASSERT_TRUE(image->attach(true));
        // Without udev nobody makes the partition's node: make one in the test's folder.
        const QString name = image->device().mid(5);
        // For /dev/loop0 the name is loop0 and the path becomes /sys/block/loop0/loop0p1/dev,
        // because arg() replaces both %1 markers. This file appears once the kernel knows the
        // partition.
        const QString devFile = QStringLiteral("/sys/block/%1/%1p1/dev").arg(name);
        // Waits at most ten times 100 ms, one second in all, for the partition to show up.
        for (int i = 0; i < 10 && !QFile::exists(devFile); ++i)
            ::usleep(100000);
        // Some kernels read no partition table themselves: partx reads it and tells the kernel.
        if (!QFile::exists(devFile))
            testsupport::runProgram(QStringLiteral("partx"), {QStringLiteral("-a"), image->device()});
        QFile dev(devFile);
        ASSERT_TRUE(dev.open(QIODevice::ReadOnly));
        // The file holds major and minor number as "259:3" with a line end; trimmed and split they
        // are the two numbers mknod takes.
        const QStringList mm = QString::fromLatin1(dev.readAll()).trimmed().split(u':');
        ASSERT_EQ(mm.size(), 2);
        partition = image->device() + QStringLiteral("p1");
        if (!QFile::exists(partition)) {
            partition = image->folder() + QStringLiteral("/p1");
            ASSERT_EQ(testsupport::runProgram(QStringLiteral("mknod"), {partition, QStringLiteral("b"), mm[0], mm[1]}), 0);
        }
        ASSERT_TRUE(image->mkfs(partition));
        ASSERT_TRUE(image->mount(partition));
        marker = uniqueMarker();
        ASSERT_TRUE(testsupport::writeMarkerFile(image->mountPoint() + QStringLiteral("/secret.bin"), marker, 2 << 20));
        image->unmount();
        ::sync();
        ASSERT_TRUE(image->readImage().contains(marker));
    }

    // Held by pointer so that SetUp can create it after the skip check.
    std::unique_ptr<testsupport::LoopVolume> image;
    QString partition;
    QByteArray marker;
};

TEST_F(LoopDisk, WholeDiskIsOverwrittenEndToEnd)
{
    const std::vector<DiskInfo> disks = EnumeratePhysicalDisks(true);
    const DiskInfo* disk = findDisk(disks, image->device());
    ASSERT_NE(disk, nullptr);
    EXPECT_EQ(disk->bBootDisk, 0);
    EXPECT_EQ(disk->llSectorCount, 131072);
    WorkerFixture f;
    VolumeOperations ops(disks, &f.stop);
    EXPECT_FALSE(ops.IsSystemDisk(disk->nDeviceNumber));
    RunState run;
    QString total, erased, reason;
    ASSERT_TRUE(ops.EraseDisk(f.worker, diskJob(*disk), run, total, erased, reason)) << reason.toStdString();
    EXPECT_EQ(total, QStringLiteral("131072"));
    EXPECT_EQ(erased, total);
    image->detach();
    // cmp with /dev/zero over the whole image: equal up to the image's end.
    QByteArray out;
    // Comparing the whole image includes the partition table and the first MiB, which lie outside
    // the partition and would survive if the partition alone were wiped.
    EXPECT_EQ(testsupport::runProgram(QStringLiteral("cmp"), {QStringLiteral("-n"), QString::number(64LL << 20),
                                                              image->imagePath(), QStringLiteral("/dev/zero")}, &out), 0)
        << out.toStdString();
}

TEST_F(LoopDisk, MountedPartitionRefusesTheDisk)
{
    // The mount is on the partition while the job names the whole disk, so the refusal depends on
    // the disk's partitions being looked at too.
    ASSERT_TRUE(image->mount(partition));
    const std::vector<DiskInfo> disks = EnumeratePhysicalDisks(true);
    const DiskInfo* disk = findDisk(disks, image->device());
    ASSERT_NE(disk, nullptr);
    WorkerFixture f;
    VolumeOperations ops(disks, &f.stop);
    RunState run;
    QString total, erased, reason;
    EXPECT_FALSE(ops.EraseDisk(f.worker, diskJob(*disk), run, total, erased, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("mounted on"))) << reason.toStdString();
    EXPECT_EQ(run.llBytesDone, 0);
    image->unmount();
    EXPECT_TRUE(image->readImage().contains(marker));
}

TEST_F(LoopDisk, ADifferentDiskBehindTheNumberIsRefused)
{
    std::vector<DiskInfo> disks = EnumeratePhysicalDisks(true);
    // The cast is allowed because the vector itself is not const; the entry is changed in place.
    DiskInfo* disk = const_cast<DiskInfo*>(findDisk(disks, image->device()));
    ASSERT_NE(disk, nullptr);
    // What the user chose differs from the disk there now (another serial): nothing is written.
    disk->strSerialNumber = QStringLiteral("SOME-OTHER-DISK");
    WorkerFixture f;
    // Built after the serial was changed, so the list it receives carries the altered entry.
    VolumeOperations ops(disks, &f.stop);
    RunState run;
    QString total, erased, reason;
    EXPECT_FALSE(ops.EraseDisk(f.worker, diskJob(*disk), run, total, erased, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("no longer the disk"))) << reason.toStdString();
    EXPECT_EQ(run.llBytesDone, 0);
    EXPECT_TRUE(image->readImage().contains(marker));
}

TEST(SystemDisk, TheRunningSystemsDiskIsListedAsSuchAndRefused)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "needs root (reads the system's disks)";
    const std::vector<DiskInfo> disks = EnumeratePhysicalDisks(true);
    const DiskInfo* system = nullptr;
    for (const DiskInfo& d : disks)
        if (d.bBootDisk)
            system = &d;
    ASSERT_NE(system, nullptr) << "the disk of / must be marked";
    EXPECT_FALSE(system->bLoop);
    WorkerFixture f;
    VolumeOperations ops(disks, &f.stop);
    EXPECT_TRUE(ops.IsSystemDisk(system->nDeviceNumber));
    // Even called directly, the disk operation refuses it before it opens anything.
    RunState run;
    QString total, erased, reason;
    EXPECT_FALSE(ops.EraseDisk(f.worker, diskJob(*system), run, total, erased, reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("running system"))) << reason.toStdString();
    EXPECT_EQ(run.llBytesDone, 0);
    // A refusal still fills in the total, as "0" and not as an empty text.
    EXPECT_EQ(total, QStringLiteral("0"));
}

} // namespace

namespace {

TEST(VolumeRun, RefusedSystemDiskFailsOnlyItsJobAndTheNextJobRuns)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::LoopVolume image(64LL << 20);
    const QByteArray marker = uniqueMarker();
    prepareVolume(image, marker);
    const std::vector<DiskInfo> disks = EnumeratePhysicalDisks(true);
    const DiskInfo* system = nullptr;
    for (const DiskInfo& d : disks)
        if (d.bBootDisk)
            system = &d;
    ASSERT_NE(system, nullptr);

    NullRunRecorder recorder;
    std::atomic<int> stop{0};
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::Volume;
    // The refused job comes first, so the erased volume shows that the run went on after a
    // failure.
    auto owned = std::make_unique<ErasureWorker>(
        QList<ErasureWorker::Job>{diskJob(*system), volumeJob(image.device(), 64LL << 20)},
        settings, recorder, stop);
    ErasureWorker& worker = *owned;
    worker.setDeviceOperations(std::make_shared<VolumeOperations>(disks, &stop));
    testsupport::LogCapture logFile;
    // Called directly on the test's thread, so the run has ended and both counts are final when it
    // returns.
    worker.EraseThreadProc();
    EXPECT_EQ(worker.failedCount(), 1) << logFile.text().toStdString();
    EXPECT_EQ(worker.erasedCount(), 1);
    image.detach();
    const QByteArray bytes = image.readImage();
    EXPECT_FALSE(bytes.contains(marker));
    // The settings set no algorithm, so this also expects the default one to leave zeros.
    EXPECT_TRUE(testsupport::allZero(bytes));
}

} // namespace
