// The sector walk of a volume or disk overwrite on a fake device that refuses chosen sectors:
// a failed step is retried sector by sector, the walk always reaches the device's last sector,
// the erased figure counts only sectors really written, and such an item fails.

#include "engine/VolumeEraser.h"
#include "support/RecordingReporter.h"

#include <QString>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <vector>

namespace {

struct FakeDevice : platform::RawDevice
{
    explicit FakeDevice(int64_t sectors) : data(size_t(sectors) * 512, char(0x5A)) {}
    std::vector<char> data;
    std::set<int64_t> badSectors;
    bool failSync = false;
    int writes = 0;
    int syncs = 0;
    // The first byte of every write and whether a sync came before the next write.
    std::vector<std::pair<int64_t, unsigned char>> writeLog; // (offset, first byte); -1: sync
    bool writeAt(const void* p, size_t length, uint64_t offset, int* error) override
    {
        ++writes;
        writeLog.emplace_back(int64_t(offset), static_cast<const unsigned char*>(p)[0]);
        if (offset + length > data.size()) {
            if (error) *error = ENOSPC;
            return false;
        }
        for (int64_t s = int64_t(offset / 512); s < int64_t((offset + length + 511) / 512); ++s)
            if (badSectors.count(s)) {
                if (error) *error = EIO;
                return false;
            }
        std::memcpy(data.data() + offset, p, length);
        return true;
    }
    bool readAt(void* p, size_t length, uint64_t offset, int* error) override
    {
        if (offset + length > data.size()) {
            if (error) *error = EIO;
            return false;
        }
        std::memcpy(p, data.data() + offset, length);
        return true;
    }
    bool sync(int* error) override
    {
        ++syncs;
        writeLog.emplace_back(-1, 0);
        if (failSync && error)
            *error = EIO;
        return !failSync;
    }
    bool readBackAt(void* p, size_t length, uint64_t offset, int* error) override
    {
        return readAt(p, length, offset, error);
    }
};

using Reporter = testsupport::RecordingReporter;

int64_t nonZeroSectors(const FakeDevice& d)
{
    int64_t n = 0;
    for (size_t s = 0; s < d.data.size() / 512; ++s)
        for (size_t i = 0; i < 512; ++i)
            if (d.data[s * 512 + i] != 0) {
                ++n;
                break;
            }
    return n;
}

TEST(VolumeWalk, CleanDeviceIsWrittenToItsLastSector)
{
    // 2.5 steps: the last step is shorter and ends exactly at the device's end.
    const int64_t sectors = VolumeEraser::kStepSectors * 2 + 8191;
    FakeDevice dev(sectors);
    Reporter rep;
    std::atomic<int> stop{0};
    RunState run;
    VolumeEraser eraser(rep, &stop);
    const VolumeEraser::Result r = eraser.EraseSectors(&dev, sectors * 512, 0, QStringLiteral("E:"), QString(), 0, 2, 1, run);
    EXPECT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_EQ(r.totalSectors, sectors);
    EXPECT_EQ(r.erasedSectors, sectors);
    EXPECT_EQ(nonZeroSectors(dev), 0);
    EXPECT_EQ(run.llBytesDone, sectors * 512);
}

TEST(VolumeWalk, BadSectorsAreSkippedOneByOneAndTheWalkGoesOn)
{
    struct Case { std::set<int64_t> bad; };
    const int64_t sectors = VolumeEraser::kStepSectors * 12 + 100;
    for (const Case& c : {Case{{5}}, Case{{0, 16384, 16385, 40000}},
                          // a bad sector in each of the first eleven steps: more than ten failed steps
                          Case{{1, 16390, 32800, 49200, 65600, 82000, 98400, 114800, 131200, 147600, 164000}},
                          Case{{sectors - 1}}}) {
        FakeDevice dev(sectors);
        dev.badSectors = c.bad;
        Reporter rep;
        std::atomic<int> stop{0};
        RunState run;
        VolumeEraser eraser(rep, &stop);
        const VolumeEraser::Result r = eraser.EraseSectors(&dev, sectors * 512, 0, QStringLiteral("E:"), QString(), 0, 0, 0, run);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failedSectors, int64_t(c.bad.size()));
        EXPECT_EQ(r.erasedSectors, sectors - int64_t(c.bad.size()));
        // Only the refusing sectors still hold old data; everything after them was written.
        EXPECT_EQ(nonZeroSectors(dev), int64_t(c.bad.size()));
        EXPECT_EQ(r.error, EIO);
    }
}

TEST(VolumeWalk, FailedSyncCountsNothingAsErased)
{
    const int64_t sectors = VolumeEraser::kStepSectors * 3;
    FakeDevice dev(sectors);
    dev.failSync = true;
    Reporter rep;
    std::atomic<int> stop{0};
    RunState run;
    VolumeEraser eraser(rep, &stop);
    const VolumeEraser::Result r = eraser.EraseSectors(&dev, sectors * 512, 0, QStringLiteral("E:"), QString(), 0, 0, 0, run);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.erasedSectors, 0);
}

TEST(VolumeWalk, StopEndsTheWalkBetweenSteps)
{
    const int64_t sectors = VolumeEraser::kStepSectors * 10;
    FakeDevice dev(sectors);
    std::atomic<int> stop{0};
    Reporter rep;
    rep.onProgress = [&stop](const Reporter::Progress&, int count) {
        if (count == 3)
            stop.store(1);
    };
    RunState run;
    VolumeEraser eraser(rep, &stop);
    const VolumeEraser::Result r = eraser.EraseSectors(&dev, sectors * 512, 0, QStringLiteral("E:"), QString(), 0, 0, 0, run);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.erasedSectors, 3 * VolumeEraser::kStepSectors);
    EXPECT_EQ(nonZeroSectors(dev), sectors - 3 * VolumeEraser::kStepSectors);
}

TEST(VolumeWalk, EachPassCoversTheWholeRegionAndIsSyncedOnceBeforeTheNext)
{
    // Five steps and code 15 (00, 01, 00, 01): every pass goes over all five steps, then one
    // sync, then the next pass; not a sync per pass per step.
    const int64_t sectors = VolumeEraser::kStepSectors * 5;
    FakeDevice dev(sectors);
    Reporter rep;
    std::atomic<int> stop{0};
    RunState run;
    run.llTotalBytes = sectors * 512;
    VolumeEraser eraser(rep, &stop);
    const VolumeEraser::Result r = eraser.EraseSectors(&dev, sectors * 512, 0, QStringLiteral("E:"), QString(), 15, 0, 0, run);
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_EQ(dev.syncs, 4);
    std::vector<std::vector<std::pair<int64_t, unsigned char>>> passes(1);
    for (const auto& w : dev.writeLog) {
        if (w.first < 0)
            passes.emplace_back();
        else
            passes.back().push_back(w);
    }
    ASSERT_EQ(passes.size(), 5u); // four passes, each ended by a sync, and nothing after
    EXPECT_TRUE(passes.back().empty());
    const unsigned char bytes[4] = {0x00, 0x01, 0x00, 0x01};
    for (int p = 0; p < 4; ++p) {
        ASSERT_EQ(passes[size_t(p)].size(), 5u) << "pass " << p;
        for (int step = 0; step < 5; ++step) {
            EXPECT_EQ(passes[size_t(p)][size_t(step)].first, step * VolumeEraser::kStepSectors * 512);
            EXPECT_EQ(passes[size_t(p)][size_t(step)].second, bytes[p]);
        }
    }
    // A progress record per step, as before.
    EXPECT_EQ(rep.progressCount(), 5);
    EXPECT_EQ(run.llBytesDone, sectors * 512);
    EXPECT_EQ(r.erasedSectors, sectors);
}

TEST(VolumeWalk, NothingBelowOneSector)
{
    FakeDevice dev(1);
    Reporter rep;
    std::atomic<int> stop{0};
    RunState run;
    VolumeEraser eraser(rep, &stop);
    EXPECT_FALSE(eraser.EraseSectors(&dev, 511, 0, QStringLiteral("E:"), QString(), 0, 0, 0, run).ok);
    EXPECT_EQ(dev.writes, 0);
    EXPECT_FALSE(eraser.EraseSectors(nullptr, 1 << 20, 0, QStringLiteral("E:"), QString(), 0, 0, 0, run).ok);
}

} // namespace
