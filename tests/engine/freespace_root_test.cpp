// Free-space erasure on a real ext4 volume in a loop image: deleted data in free blocks is gone
// afterwards, the filler folder is removed, the space comes back and the erased figure matches
// the free space.

#include "engine/FreeSpaceEraser.h"
#include "freespace_support.h"
#include "support/RecordingReporter.h"

#include <QDir>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace freespacetest;

using testsupport::RecordingReporter;

// A mounted 128 MiB ext4 image whose free blocks hold the marker of deleted files.
class FreeSpaceVolume : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        // The fill keeps its state in the program's data folder: a scratch one.
        home = std::make_unique<testsupport::ScratchHome>();
        image = std::make_unique<testsupport::LoopVolume>(128LL << 20);
        ASSERT_TRUE(image->attach());
        ASSERT_TRUE(image->mkfs(image->device()));
        ASSERT_TRUE(image->mount(image->device()));
        marker = uniqueMarker();
        const QString root = image->mountPoint();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(testsupport::writeMarkerFile(root + QStringLiteral("/secret%1.bin").arg(i), marker, 24LL << 20));
        // A file that stays: its data must survive the erasure of the free space.
        ASSERT_TRUE(testsupport::writeMarkerFile(root + QStringLiteral("/keep.bin"), "KEEP-THIS-DATA|", 1 << 20));
        ::sync();
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(QFile::remove(root + QStringLiteral("/secret%1.bin").arg(i)));
        ::sync();
        // The deleted data is really still in the image: otherwise the test would prove nothing.
        ASSERT_TRUE(image->readImage().contains(marker));
    }

    std::unique_ptr<testsupport::ScratchHome> home;
    std::unique_ptr<testsupport::LoopVolume> image;
    QByteArray marker;
};

TEST_F(FreeSpaceVolume, OverwritesDeletedDataAndGivesTheSpaceBack)
{
    for (int algorithm : {0, 1}) {
        SCOPED_TRACE(algorithm);
        const QString root = image->mountPoint();
        const int64_t before = freeBytes(root);
        RecordingReporter reporter;
        std::atomic<int> stop{0};
        RunState run;
        FreeSpaceEraser eraser(reporter, &stop);
        const FreeSpaceEraser::Result r =
            eraser.EraseFreeSpace(root, QStringLiteral("E:\\"), algorithm, 0, 0, run);
        EXPECT_TRUE(r.ok) << r.reason.toStdString();
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(r.erasedBytes, run.llBytesDone);
        EXPECT_GT(reporter.progressCount(), 0);
        EXPECT_EQ(reporter.lastStatusText(), QStringLiteral("#606E:)"));
        // Within 2 % of what was free before the run.
        EXPECT_NEAR(double(r.erasedBytes), double(before), double(before) * 0.02);
        EXPECT_TRUE(fillerEntries(root).isEmpty()) << fillerEntries(root).join(u' ').toStdString();
        EXPECT_NEAR(double(freeBytes(root)), double(before), double(before) * 0.01);

        QFile keep(root + QStringLiteral("/keep.bin"));
        ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
        EXPECT_TRUE(keep.read(15) == "KEEP-THIS-DATA|");
    }
    image->unmount();
    const QByteArray bytes = image->readImage();
    EXPECT_FALSE(bytes.contains(marker)) << "deleted data survived the free-space erasure";
    EXPECT_TRUE(bytes.contains("KEEP-THIS-DATA|"));
}

// Bytes the kernel has written to a block device since it appeared (/sys/block/<name>/stat).
int64_t deviceBytesWritten(const QString& device)
{
    QFile stat(QStringLiteral("/sys/block/%1/stat").arg(device.section(u'/', -1)));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    return fields.size() > 6 ? fields[6].toLongLong() * 512 : -1;
}

TEST_F(FreeSpaceVolume, TheFreeSpaceIsWrittenOnce)
{
    // A fill found the volume full in the middle of its first region and then wrote all that
    // had landed of it a second time: twice the free space went to the device.
    const QString root = image->mountPoint();
    const int64_t before = freeBytes(root);
    const int64_t writtenBefore = deviceBytesWritten(image->device());
    ASSERT_GE(writtenBefore, 0);
    RecordingReporter reporter;
    std::atomic<int> stop{0};
    RunState run;
    FreeSpaceEraser eraser(reporter, &stop);
    const FreeSpaceEraser::Result r = eraser.EraseFreeSpace(root, QStringLiteral("E:\\"), 0, 0, 0, run);
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    ::sync();
    const int64_t written = deviceBytesWritten(image->device()) - writtenBefore;
    EXPECT_NEAR(double(r.erasedBytes), double(before), double(before) * 0.02);
    // The free space once, and the file system's own journal and metadata.
    EXPECT_LT(double(written), double(before) * 1.15) << written << " bytes written for " << before << " free";
}

TEST_F(FreeSpaceVolume, VerificationReadsBackAndSucceeds)
{
    const QString root = image->mountPoint();
    RecordingReporter reporter;
    std::atomic<int> stop{0};
    RunState run;
    FreeSpaceEraser eraser(reporter, &stop);
    eraser.setMaxStepBytes(8 << 20);
    const FreeSpaceEraser::Result r =
        eraser.EraseFreeSpace(root, QStringLiteral("E:\\"), 2, 2, 1, run, true);
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_EQ(reporter.lastStatusText(), QStringLiteral("#605E:)"));
    EXPECT_TRUE(fillerEntries(root).isEmpty());
    image->unmount();
    EXPECT_FALSE(image->readImage().contains(marker));
}

TEST_F(FreeSpaceVolume, StopInTheMiddleLeavesNoFillerFolder)
{
    const QString root = image->mountPoint();
    const int64_t before = freeBytes(root);
    RecordingReporter reporter;
    std::atomic<int> stop{0};
    reporter.onProgress = [&stop](const RecordingReporter::Progress&, int count) {
        if (count >= 3)
            stop.store(1);
    };
    RunState run;
    FreeSpaceEraser eraser(reporter, &stop);
    eraser.setMaxStepBytes(4 << 20);
    const FreeSpaceEraser::Result r =
        eraser.EraseFreeSpace(root, QStringLiteral("E:\\"), 0, 0, 0, run);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.erasedBytes, 3LL * (4 << 20));
    EXPECT_TRUE(fillerEntries(root).isEmpty());
    EXPECT_NEAR(double(freeBytes(root)), double(before), double(before) * 0.01);
}

TEST_F(FreeSpaceVolume, ExistingFillerNamesAreNeverEntered)
{
    // Someone placed a link named like a filler folder: it must never be followed.
    const QString root = image->mountPoint();
    QTemporaryDir outside;
    for (int n = 0; n < 32768; n += 1)
        if (n % 4096 == 0)
            QFile::link(outside.path(), root + QStringLiteral("/$$VWUS%1").arg(n));
    RecordingReporter reporter;
    std::atomic<int> stop{0};
    RunState run;
    FreeSpaceEraser eraser(reporter, &stop);
    eraser.setMaxStepBytes(16 << 20);
    const FreeSpaceEraser::Result r = eraser.EraseFreeSpace(root, QStringLiteral("E:\\"), 0, 0, 0, run);
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_TRUE(QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    EXPECT_EQ(fillerEntries(root).size(), 8);
}

TEST(FreeSpaceCounts, StepSizesAndFileCounts)
{
    struct Case { int64_t freeBytes; int64_t step; };
    for (const Case& c : {Case{10LL << 30, 256LL << 20}, Case{256LL << 20, 256LL << 20},
                          Case{(256LL << 20) - 1, 8LL << 20}, Case{8LL << 20, 8LL << 20},
                          Case{(8LL << 20) - 1, 16384}, Case{16384, 16384}, Case{16383, 512},
                          Case{0, 512}})
        EXPECT_EQ(FreeSpaceEraser::StepSize(c.freeBytes), c.step) << c.freeBytes;
    struct Count { const char* fs; int64_t freeBytes; int64_t count; };
    for (const Count& c : {Count{"ext4", 600LL << 20, 1}, Count{"ext4", 5LL << 30, 13},
                           Count{"ext4", 3LL << 40, 1028}, Count{"NTFS", 5LL << 30, 4},
                           Count{"exFAT", 1LL << 20, 4}})
        EXPECT_EQ(FreeSpaceEraser::GetFreeSpaceFileCount(QString::fromLatin1(c.fs), c.freeBytes), c.count) << c.fs;
}


// Every free block of the volume is overwritten, also the blocks that the file system takes for
// itself during the fill (the filler folder's directory blocks, extent blocks): their new
// contents must reach their places before the folder is removed, or the deleted data there
// survives.
class EveryFreeBlock : public ::testing::TestWithParam<int>
{
};

TEST_P(EveryFreeBlock, AsRootNoDeletedBlockSurvives)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::ScratchHome home;
    MarkedVolume volume(64LL << 20, GetParam());
    ASSERT_NO_FATAL_FAILURE(volume.build());
    const int64_t before = freeBytes(volume.root());

    RecordingReporter reporter;
    std::atomic<int> stop{0};
    RunState run;
    FreeSpaceEraser eraser(reporter, &stop);
    const FreeSpaceEraser::Result r = eraser.EraseFreeSpace(volume.root(), QStringLiteral("E:\\"), 0, 0, 0, run);
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    // Every free block was written (the pool's included); what the folder itself took aside.
    EXPECT_GE(r.erasedBytes, before - before / 100);
    EXPECT_TRUE(fillerEntries(volume.root()).isEmpty());
    EXPECT_EQ(readTunable(volume.pool()), volume.poolSize());
    EXPECT_NEAR(double(freeBytes(volume.root())), double(before), double(before) * 0.01);
    EXPECT_EQ(volume.markedBlocksLeft(), 0) << "of " << volume.markedBlocks() << " blocks of deleted data";
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, EveryFreeBlock, ::testing::Values(1024, 4096));

} // namespace
