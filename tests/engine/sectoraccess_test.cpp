// Sector transfers: positions are sector × 512 from the start, a caller's handle stays open after
// a failure, a drive byte without a device gives false, and a device opened by drive byte is
// written for real.

#include "engine/SectorAccess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Stands in for a disk: it notes each transfer in order and moves no data, so a test can check
// positions far beyond any real image. Reads fill the buffer with 0x42.
class PositionRecorder : public platform::RawDevice
{
public:
    bool writeAt(const void*, size_t length, uint64_t offset, int* error) override
    {
        // Noted before the outcome is decided, so a failed attempt counts too; the single-try test
        // relies on this.
        calls.push_back({'W', offset, length});
        *error = failWrites ? EIO : 0;
        return !failWrites;
    }
    bool readAt(void* data, size_t length, uint64_t offset, int* error) override
    {
        calls.push_back({'r', offset, length});
        std::memset(data, 0x42, length);
        *error = 0;
        return true;
    }
    bool sync(int* error) override
    {
        *error = 0;
        return true;
    }
    bool readBackAt(void* data, size_t length, uint64_t offset, int* error) override
    {
        // A capital R tells a read-back from the plain read's small r; both fill the buffer alike,
        // so only this letter shows which path was taken.
        calls.push_back({'R', offset, length});
        std::memset(data, 0x42, length);
        *error = 0;
        return true;
    }
    // Offset comes before length here, the reverse of the parameter order in the methods above.
    // Both are integers, so a swap in the braces would still compile.
    struct Call { char kind; uint64_t offset; size_t length; };
    std::vector<Call> calls;
    bool failWrites = false;
};

TEST(SectorAccess, SectorAddressesCountFromTheStart)
{
    // The last case passes the 32-bit limit: sector 2^32 times 512 is byte 2^41, which a product
    // cut to 32 bits would turn into 0.
    struct Case { int64_t sector; uint64_t offset; };
    for (const Case c : {Case{0, 0}, Case{1, 512}, Case{1000, 512000},
                         Case{int64_t(1) << 32, uint64_t(1) << 41}}) {
        PositionRecorder dev;
        std::vector<uint8_t> buf(4096);
        // The last argument picks the direction, true for writing and false for reading. The
        // position is in sectors but the length is in bytes, so 4096 covers eight sectors.
        ASSERT_TRUE(SectorReadWrite(0x02, buf.data(), c.sector, 4096, &dev, true));
        ASSERT_TRUE(SectorReadWrite(0x02, buf.data(), c.sector, 4096, &dev, false));
        ASSERT_TRUE(ReadSectors(buf.data(), c.sector, 4096, &dev));
        ASSERT_EQ(dev.calls.size(), 3u);
        EXPECT_EQ(dev.calls[0].kind, 'W');
        EXPECT_EQ(dev.calls[1].kind, 'r');
        EXPECT_EQ(dev.calls[2].kind, 'R') << "read-back must bypass the page cache";
        for (const auto& call : dev.calls) {
            EXPECT_EQ(call.offset, c.offset);
            EXPECT_EQ(call.length, 4096u);
        }
    }
}

TEST(SectorAccess, FailedWriteIsTriedOnceAndLeavesTheHandle)
{
    PositionRecorder dev;
    dev.failWrites = true;
    std::vector<uint8_t> buf(512);
    EXPECT_FALSE(SectorReadWrite(0x80, buf.data(), 7, 512, &dev, true));
    // One call means no second try was made behind the caller's back.
    EXPECT_EQ(dev.calls.size(), 1u);
    EXPECT_EQ(sectoraccess::lastError(), EIO);
    // Still usable.
    dev.failWrites = false;
    EXPECT_TRUE(SectorReadWrite(0x80, buf.data(), 7, 512, &dev, true));
}

TEST(SectorAccess, DriveByteWithoutDeviceFails)
{
    // An empty resolver knows no device. With no handle passed either, the transfer has nothing to
    // work on and must return false.
    sectoraccess::setDevicePathResolver({});
    std::vector<uint8_t> buf(512, 0x33);
    EXPECT_FALSE(SectorReadWrite(0x02, buf.data(), 0, 512, nullptr, true));
    // Here the byte does resolve, but to a path that doesn't exist, so the failure comes from
    // opening it and leaves ENOENT.
    sectoraccess::setDevicePathResolver([](uint8_t) { return QStringLiteral("/nonexistent/dev"); });
    EXPECT_FALSE(SectorReadWrite(0x81, buf.data(), 0, 512, nullptr, false));
    EXPECT_EQ(sectoraccess::lastError(), ENOENT);
    sectoraccess::setDevicePathResolver({});
}

TEST(SectorAccess, DriveByteOpensItsDeviceForOneTransfer)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("disk.img"));
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1 << 20, '\0'));
    }
    uint8_t seen = 0;
    // The resolver outlives this call and holds references to two locals, so it must be reset
    // before the test returns.
    sectoraccess::setDevicePathResolver([&](uint8_t b) {
        seen = b;
        return image;
    });
    std::vector<uint8_t> buf(1024, 0xAB);
    // Sector 1000 starts at byte 512000, so these 1024 bytes fill 512000 to 513023, well inside
    // the 1 MiB image.
    ASSERT_TRUE(SectorReadWrite(0x81, buf.data(), 1000, 1024, nullptr, true));
    EXPECT_EQ(seen, 0x81);
    std::vector<uint8_t> back(1024, 0);
    ASSERT_TRUE(SectorReadWrite(0x81, back.data(), 1000, 1024, nullptr, false));
    EXPECT_EQ(back, buf);
    sectoraccess::setDevicePathResolver({});

    // Read through a separate file handle, so the check doesn't lean on the transfer code's own
    // idea of positions. The bytes just outside the range must still be zero.
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    EXPECT_EQ(uint8_t(all[512000]), 0xAB);
    EXPECT_EQ(uint8_t(all[512000 + 1023]), 0xAB);
    EXPECT_EQ(uint8_t(all[512000 - 1]), 0x00);
    EXPECT_EQ(uint8_t(all[512000 + 1024]), 0x00);
}

TEST(SectorAccess, WindowsDeviceNames)
{
    // Low bytes count drive letters from A: as 0, so 2 is C:. From 0x80 on they count physical
    // drives, so 0x81 is number 1.
    EXPECT_EQ(sectoraccess::windowsDeviceName(0x02), QStringLiteral("\\\\.\\C:"));
    EXPECT_EQ(sectoraccess::windowsDeviceName(0x81), QStringLiteral("\\\\.\\PHYSICALDRIVE1"));
    EXPECT_EQ(sectoraccess::windowsDeviceName(0x80), QStringLiteral("\\\\.\\PHYSICALDRIVE0"));
}

} // namespace
