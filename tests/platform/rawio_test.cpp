// Raw I/O on real files: positioned direct and buffered transfers, read-back, sizes, refusals of
// links and special files, extent comparison, no-replace renames.

#include "platform/RawIo.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <linux/fiemap.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives an empty path if the file cannot be created. The content is flushed when the QFile goes
// out of scope, before the caller opens the path again.
QString makeFile(const QTemporaryDir& dir, const char* name, const QByteArray& content)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(content);
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(RawIo, PositionedWritesLandWhereAskedAlignedOrNot)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "f.bin", QByteArray(64 * 1024, 'x'));
    int error = 0;
    auto file = platform::RawFile::open(path, platform::RawFile::ReadWrite | platform::RawFile::Direct,
                                        &error);
    ASSERT_TRUE(file.isOpen()) << error;

    // Direct I/O needs memory, offset and length aligned to the device's block size, hence the
    // special buffer. Offset and length are both 8192 here, so this write meets the condition.
    auto aligned = platform::alignedBuffer(8192);
    std::memset(aligned.get(), 'A', 8192);
    ASSERT_TRUE(file.writeAt(aligned.get(), 8192, 8192, &error)) << error;
    // Unaligned length and offset: must still work (buffered fallback).
    const char tail[3] = {'B', 'B', 'B'};
    // The arguments are buffer, length, offset: three bytes go to 513 to 515, inside the first
    // sector. Their neighbours must survive.
    ASSERT_TRUE(file.writeAt(tail, 3, 513, &error)) << error;
    ASSERT_TRUE(file.sync(&error));
    EXPECT_EQ(file.size(&error), 64 * 1024);

    auto back = platform::alignedBuffer(8192);
    ASSERT_TRUE(file.readBackAt(back.get(), 8192, 8192, &error)) << error;
    EXPECT_EQ(0, std::memcmp(back.get(), aligned.get(), 8192));
    // Reads offsets 512 to 516, one byte on either side of the small write, so a shifted or
    // widened write shows up as something other than xBBBx.
    char small[5] = {};
    ASSERT_TRUE(file.readBackAt(small, 5, 512, &error));
    EXPECT_EQ(QByteArray(small, 5), QByteArray("xBBBx"));
    ASSERT_TRUE(file.close(&error));

    // Reads the file again through an ordinary QFile after closing, so the result does not rest on
    // the RawFile's own view of its mixed direct and buffered writes.
    const QByteArray all = readAll(path);
    EXPECT_EQ(all.mid(8192, 8192), QByteArray(8192, 'A'));
    EXPECT_EQ(all.mid(512, 5), QByteArray("xBBBx"));
    EXPECT_EQ(all.size(), 64 * 1024);
}

TEST(RawIo, ReadPastTheEndFails)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "f.bin", QByteArray(1000, 'x'));
    int error = 0;
    auto file = platform::RawFile::open(path, platform::RawFile::ReadWrite, &error);
    ASSERT_TRUE(file.isOpen());
    char buf[2048];
    // The file has 1000 bytes and 2048 are asked for. A short read counts as a failure with an
    // error code set, so callers never have to handle a partly filled buffer as success.
    EXPECT_FALSE(file.readAt(buf, 2048, 0, &error));
    EXPECT_NE(error, 0);
}

TEST(RawIo, OpenNeverCreatesOrTruncates)
{
    QTemporaryDir dir;
    int error = 0;
    auto missing = platform::RawFile::open(dir.filePath("nope"), platform::RawFile::ReadWrite, &error);
    EXPECT_FALSE(missing.isOpen());
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(QFile::exists(dir.filePath("nope")));

    // 5000 is no multiple of a sector, so the size check also shows that opening for direct I/O
    // reports the exact length and does not round it to blocks.
    const QString path = makeFile(dir, "keep.bin", QByteArray(5000, 'k'));
    auto file = platform::RawFile::open(path, platform::RawFile::ReadWrite | platform::RawFile::Direct,
                                        &error);
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(&error), 5000);
}

TEST(RawIo, RefusesSymlinksAndSpecialFiles)
{
    QTemporaryDir dir;
    const QString target = makeFile(dir, "target.bin", QByteArray(100, 't'));
    const QString link = dir.filePath("link");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // NoFollow deals with a link as the last path component and gives ELOOP; RegularOnly is meant
    // for what is left, here the fifo and the folder.
    const unsigned flags = platform::RawFile::ReadWrite | platform::RawFile::NoFollow
        | platform::RawFile::RegularOnly;
    int error = 0;
    EXPECT_FALSE(platform::RawFile::open(link, flags, &error).isOpen());
    EXPECT_EQ(error, ELOOP);
    EXPECT_FALSE(platform::RawFile::open(fifo, flags, &error).isOpen()); // must not hang either
    EXPECT_FALSE(platform::RawFile::open(dir.path(), flags, &error).isOpen());
    EXPECT_EQ(readAll(target), QByteArray(100, 't'));
}

TEST(RawIo, ExtentComparison)
{
    using platform::Extent;
    struct Case
    {
        const char* name;
        std::vector<Extent> before, after;
        bool inPlace;
    };
    // Extents read as logical offset, physical offset, length, flags. Split extents still match
    // while each piece keeps its physical place: logical 4096 must stay at 4096 + 4096 = 8192, so
    // 90000 means moved. Shared or encoded extents fail even at the same place. Blocks that were a
    // hole or unwritten before may land anywhere, as they held no data.
    const Case cases[] = {
        {"same", {{0, 4096, 8192, 0}}, {{0, 4096, 8192, FIEMAP_EXTENT_LAST}}, true},
        {"split after", {{0, 4096, 8192, 0}}, {{0, 4096, 4096, 0}, {4096, 8192, 4096, 0}}, true},
        {"moved", {{0, 4096, 8192, 0}}, {{0, 65536, 8192, 0}}, false},
        {"half moved", {{0, 4096, 8192, 0}}, {{0, 4096, 4096, 0}, {4096, 90000, 4096, 0}}, false},
        {"shared before", {{0, 4096, 8192, FIEMAP_EXTENT_SHARED}}, {{0, 4096, 8192, 0}}, false},
        {"encoded after", {{0, 4096, 8192, 0}}, {{0, 4096, 8192, FIEMAP_EXTENT_ENCODED}}, false},
        {"gone", {{0, 4096, 8192, 0}}, {}, false},
        {"hole filled", {{0, 4096, 4096, 0}}, {{0, 4096, 4096, 0}, {4096, 777, 4096, 0}}, true},
        {"unwritten moved", {{0, 4096, 4096, FIEMAP_EXTENT_UNWRITTEN}}, {{0, 9999, 4096, 0}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::extentsStayedInPlace(c.before, c.after), c.inPlace) << c.name;
}

// What a file's mapped ranges leave to overwrite below the end of its last block.
TEST(RawIo, OverwriteRangesKeepToTheMappedBlocks)
{
    using platform::ByteRange;
    using platform::Extent;
    struct Case
    {
        const char* name;
        std::vector<Extent> mapped;
        int64_t end;
        std::vector<std::pair<int64_t, int64_t>> ranges;   // offset, length
    };
    // Only logical positions count, so touching extents join even when physically far apart.
    // Ranges are sorted, merged and cut at the end: 0 to 6000 and 4096 to 8192 become 0 to 8192. A
    // start is rounded down to 512 while the end stays, so 700 to 1700 becomes offset 512 with
    // length 1188.
    const Case cases[] = {
        {"one extent", {{0, 4096, 8192, 0}}, 8192, {{0, 8192}}},
        {"touching extents join", {{0, 4096, 4096, 0}, {4096, 99999, 4096, 0}}, 8192, {{0, 8192}}},
        {"hole kept out", {{0, 4096, 1024, 0}, {1 << 20, 8192, 2048, 0}}, 3 << 20,
         {{0, 1024}, {1 << 20, 2048}}},
        {"cut at the end", {{0, 4096, 1 << 20, 0}}, 3072, {{0, 3072}}},
        {"past the end dropped", {{0, 4096, 3072, 0}, {8192, 0, 4096, 0}}, 3072, {{0, 3072}}},
        {"unsorted", {{8192, 0, 4096, 0}, {0, 4096, 1024, 0}}, 12288, {{0, 1024}, {8192, 4096}}},
        {"overlapping", {{0, 0, 6000, 0}, {4096, 0, 4096, 0}}, 16384, {{0, 8192}}},
        {"nothing mapped", {}, 4096, {}},
        {"start put on a sector", {{700, 0, 1000, 0}}, 4096, {{512, 1188}}},
    };
    for (const Case& c : cases) {
        const std::vector<ByteRange> got = platform::overwriteRanges(c.mapped, c.end);
        // Pairs can be compared and printed by gtest directly, so a failing case shows its offsets
        // and lengths.
        std::vector<std::pair<int64_t, int64_t>> pairs;
        for (const ByteRange& r : got)
            pairs.emplace_back(r.offset, r.length);
        EXPECT_EQ(pairs, c.ranges) << c.name;
    }
}

TEST(RawIo, DataRangesLeaveTheHolesOfASparseFileOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sparse.bin"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(4096, 'a')), 4096);
        // Seeking past the end and writing leaves a hole between 4 KiB and 8 MiB, and the resize
        // adds another up to 64 MiB. Only 8 KiB of the file is real data.
        ASSERT_TRUE(f.seek(qint64(8) << 20));
        ASSERT_EQ(f.write(QByteArray(4096, 'b')), 4096);
        ASSERT_TRUE(f.resize(qint64(64) << 20));
    }
    int error = 0;
    auto file = platform::RawFile::open(path, platform::RawFile::ReadOnly, &error);
    ASSERT_TRUE(file.isOpen()) << error;
    std::vector<platform::Extent> data;
    ASSERT_TRUE(file.dataRanges(qint64(64) << 20, &data, &error)) << error;
    uint64_t total = 0;
    bool first = false, second = false;
    for (const platform::Extent& e : data) {
        // A file system may report ranges larger than what was written, so the flags ask only that
        // each 4 KiB block lies inside a reported range, not that the bounds match.
        total += e.length;
        first = first || (e.logical == 0 && e.length >= 4096);
        second = second || (e.logical <= (8u << 20) && e.logical + e.length >= (8u << 20) + 4096);
    }
    // Checked before the skip: leaving data out is an error even on a file system that cannot
    // report holes.
    EXPECT_TRUE(first && second) << "data of the file left out";
    // A total equal to the whole file size means that everything was reported as data, which is a
    // legitimate answer where holes are unknown.
    if (total == uint64_t(64) << 20)
        GTEST_SKIP() << "this file system reports no holes";
    // The 1 MiB bound leaves room for rounding to larger blocks around the 8 KiB of data.
    EXPECT_LT(total, uint64_t(1) << 20) << "holes reported as data";
}

// A transfer that starts aligned and ends inside a block is written whole, the aligned part
// past the page cache and the rest through it.
TEST(RawIo, AlignedStartWithUnalignedEndIsWrittenWhole)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "tail.bin", QByteArray(20000, 'x'));
    int error = 0;
    auto file = platform::RawFile::open(path, platform::RawFile::ReadWrite | platform::RawFile::Direct,
                                        &error);
    ASSERT_TRUE(file.isOpen()) << error;
    auto buf = platform::alignedBuffer(12288);
    std::memset(buf.get(), 'Z', 12288);
    // Writes 9192 bytes from 4096 to 13288: two full 4096-byte blocks and 1000 bytes of a third.
    // The 'x' bytes before and after must stay, up to the old size of 20000.
    ASSERT_TRUE(file.writeAt(buf.get(), 8192 + 1000, 4096, &error)) << error;
    ASSERT_TRUE(file.sync(&error));
    ASSERT_TRUE(file.close(&error));
    QByteArray expected(20000, 'x');
    expected.replace(4096, 8192 + 1000, QByteArray(8192 + 1000, 'Z'));
    EXPECT_EQ(readAll(path), expected);
}

TEST(RawIo, ExtentsOfARealFileStayPutOnOverwrite)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "e.bin", QByteArray(1 << 20, 'e'));
    int error = 0;
    auto file = platform::RawFile::open(path, platform::RawFile::ReadWrite | platform::RawFile::Direct,
                                        &error);
    ASSERT_TRUE(file.isOpen());
    std::vector<platform::Extent> before, after;
    // Without FIEMAP there is nothing to compare, so the test is skipped instead of failing.
    if (!file.extents(&before, &error))
        GTEST_SKIP() << "this file system has no FIEMAP (errno " << error << ")";
    ASSERT_FALSE(before.empty());
    auto buf = platform::alignedBuffer(1 << 20);
    std::memset(buf.get(), 0, 1 << 20);
    ASSERT_TRUE(file.writeAt(buf.get(), 1 << 20, 0, &error));
    // The sync comes before the second query because delayed allocation may otherwise leave block
    // positions undecided.
    ASSERT_TRUE(file.sync(&error));
    ASSERT_TRUE(file.extents(&after, &error));
    const QString fs = platform::fileSystemName(path);
    // Copy-on-write puts overwritten data into new blocks, so moved extents are expected there.
    // The write, sync and extent query above are still exercised before this skip.
    if (fs == u"btrfs" || fs == u"overlay")
        GTEST_SKIP() << "copy-on-write file system " << fs.toStdString();
    EXPECT_TRUE(platform::extentsStayedInPlace(before, after)) << fs.toStdString();
}

TEST(RawIo, RenameNoReplaceNeverOverwrites)
{
    QTemporaryDir dir;
    const QString a = makeFile(dir, "a", "first");
    const QString b = makeFile(dir, "b", "second");
    // The result is the error number itself, 0 for success, so EEXIST is compared directly and
    // errno is not consulted.
    EXPECT_EQ(platform::renameNoReplace(a, b), EEXIST);
    EXPECT_EQ(readAll(b), QByteArray("second"));
    EXPECT_EQ(platform::renameNoReplace(a, dir.filePath("c")), 0);
    EXPECT_EQ(readAll(dir.filePath("c")), QByteArray("first"));
    EXPECT_FALSE(QFile::exists(a));
}

TEST(RawIo, FileSystemNameOfTheRoot)
{
    EXPECT_FALSE(platform::fileSystemName(QStringLiteral("/")).isEmpty());
    EXPECT_TRUE(platform::fileSystemName(QStringLiteral("/nonexistent/x")).isEmpty());
    // A missing file gives -1, which keeps it apart from an empty file of size 0.
    EXPECT_EQ(platform::regularFileSize(QStringLiteral("/nonexistent/x")), -1);
}

} // namespace
