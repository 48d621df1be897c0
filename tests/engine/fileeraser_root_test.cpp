// File erasure proven on real file systems: a 10 MiB file of a marker pattern on ext4 and on NTFS
// (ntfs-3g) loop images, erased with several algorithms; after unmounting, the raw image must not
// hold a single copy of the marker, and on NTFS the file must have carried its filler name.
// Also: a run stopped in the middle of a 1 GiB file leaves it "Aborted", never "Completed".

#include "app/VantrellFileEraserApp.h"
#include "engine/FileEraser.h"
#include "support/LoopVolume.h"
#include "support/RecordingReporter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Unit of 30 bytes, which does not divide a 4096-byte block evenly, so copies in a long run of it
// also straddle block borders.
const QByteArray kMarkerUnit("VANTRELL-SECRET-MARKER-7f3a9c-");

// Appends whole units until the size is reached or passed, then cuts the excess. 10 MiB is
// 10485760 bytes: 349525 full units make 10485750, one more is added and only its first 10 bytes
// stay.
QByteArray markerData(qint64 size)
{
    QByteArray out;
    out.reserve(size);
    while (out.size() < size)
        out += kMarkerUnit;
    out.truncate(size);
    return out;
}

// Scans the image in 16 MiB blocks so that it never sits in memory as a whole. An image that
// cannot be opened counts as a hit, which makes the "no copy left" checks fail instead of passing
// unread.
bool imageContains(const QString& image, const QByteArray& needle)
{
    QFile f(image);
    if (!f.open(QIODevice::ReadOnly))
        return true; // cannot prove absence
    const qint64 block = 16 << 20;
    QByteArray carry;
    while (!f.atEnd()) {
        const QByteArray data = carry + f.read(block);
        if (data.contains(needle))
            return true;
        // The last needle.size() - 1 bytes go in front of the next block, 29 for the marker. That
        // is enough to complete a match split across two reads, and too short to hold a full match
        // already searched for.
        carry = data.right(needle.size() - 1);
    }
    return false;
}

// QString::size() counts 16-bit units, hence the doubling. The bytes are in host order, which
// matches the little-endian names NTFS stores only on a little-endian machine. The QByteArray
// constructor copies them, so the result outlives the string.
QByteArray utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

bool writeAndSync(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.flush())
        return false;
    // flush() only hands Qt's buffer to the kernel; fsync() then pushes the file to the device. It
    // has to come second, or it would miss bytes still held in the QFile.
    return ::fsync(f.handle()) == 0;
}

struct FsCase
{
    const char* fs;
    int algorithm;
    int verification;
};

class ErasureOnImage : public ::testing::TestWithParam<FsCase>
{
};

TEST_P(ErasureOnImage, LeavesNoCopyOfTheMarker)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    const FsCase c = GetParam();
    // The application object is shared by the tests, so each one sets this state itself before it
    // erases.
    theApp().m_ignoreList.clear();
    theApp().m_nEraseSource = 6;
    theApp().CurrentMode = EraseMode::FilesFolders;

    // Not sparse: the scan must see every byte the file system ever wrote.
    testsupport::LoopVolume img(64 << 20, testsupport::LoopVolume::Fill::Zeros);
    ASSERT_TRUE(img.setUp(QString::fromLatin1(c.fs))) << img.error().toStdString();

    const QString name = QStringLiteral("secret-marker-file.bin");
    const QString path = img.mountPoint() + QLatin1Char('/') + name;
    ASSERT_TRUE(writeAndSync(path, markerData(10 << 20)));
    ::sync();
    // The scan can see the marker while it is there (else the test would prove nothing).
    ASSERT_TRUE(imageContains(img.imagePath(), kMarkerUnit)) << "marker not visible in the image";

    const size_t bufferSize = 256u << 20;
    auto buffer = platform::alignedBuffer(bufferSize);
    auto readBack = platform::alignedBuffer(bufferSize);
    testsupport::RecordingReporter reporter;
    FileEraser eraser(reporter, buffer.get(), readBack.get(), bufferSize);
    int64_t bytes = 0, items = 0;
    EXPECT_EQ(eraser.EraseFileList(path, &bytes, &items, 10 << 20, c.algorithm, c.verification, 1,
                                   0, 1), 1)
        << reporter.log().join(QLatin1Char('\n')).toStdString();
    // ASSERT rather than EXPECT: with no line recorded, the index below would be out of range.
    ASSERT_EQ(reporter.lines().size(), 1u);
    EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Successful"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QDir(img.mountPoint()).entryList({QStringLiteral("*marker*")}).isEmpty());

    // Unmounting writes back what the file system still caches, so the scan below sees the final
    // state. The && leaves the loop device attached if the unmount fails.
    ASSERT_TRUE(img.unmount() && img.detach()) << img.error().toStdString();
    EXPECT_FALSE(imageContains(img.imagePath(), kMarkerUnit)) << "a copy of the marker survived";
    // Wrapped in QByteArray to compare the text; == on two char pointers would compare addresses.
    if (QByteArray(c.fs) == "ntfs") {
        // The file record keeps the last name the file had: the filler name.
        EXPECT_TRUE(imageContains(img.imagePath(), utf16(fillerName(0, int(name.size())))))
            << "the file was not renamed before it was deleted";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Images, ErasureOnImage,
    ::testing::Values(FsCase{"ext4", 0, 0}, FsCase{"ext4", 1, 0}, FsCase{"ext4", 2, 2},
                      FsCase{"ext4", 10, 0}, FsCase{"ntfs", 0, 0}, FsCase{"ntfs", 1, 0},
                      FsCase{"ntfs", 2, 2}, FsCase{"ntfs", 10, 0}),
    [](const auto& info) {
        // Gives names such as ntfs_code2_verify2. GoogleTest wants them unique and made of
        // letters, digits and underscores, so a new case must differ in at least one of the three
        // fields.
        return std::string(info.param.fs) + "_code" + std::to_string(info.param.algorithm)
            + "_verify" + std::to_string(info.param.verification);
    });

// btrfs by default writes changed data to new blocks, so overwriting a file leaves the old
// contents on the disk. The eraser must therefore return 0, report "Failed" and keep the file.
TEST(FileEraserCopyOnWrite, DataThatCannotBeOverwrittenInPlaceIsNeverReportedErased)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    QByteArray out;
    // Asking for the version only probes whether the tool can be run.
    if (testsupport::runProgram(QStringLiteral("mkfs.btrfs"), {QStringLiteral("--version")}, &out) != 0)
        GTEST_SKIP() << "mkfs.btrfs is not installed (scripts/install-deps installs btrfs-progs)";
    theApp().m_ignoreList.clear();
    theApp().m_nEraseSource = 6;
    theApp().CurrentMode = EraseMode::FilesFolders;

    testsupport::LoopVolume img(256 << 20, testsupport::LoopVolume::Fill::Zeros);
    ASSERT_TRUE(img.setUp(QStringLiteral("btrfs"))) << img.error().toStdString();
    const QString path = img.mountPoint() + QStringLiteral("/cow.bin");
    ASSERT_TRUE(writeAndSync(path, markerData(4 << 20)));

    const size_t bufferSize = 64u << 20;
    auto buffer = platform::alignedBuffer(bufferSize);
    testsupport::RecordingReporter reporter;
    // No read-back buffer here, as the run below passes 0 for verification.
    FileEraser eraser(reporter, buffer.get(), nullptr, bufferSize);
    int64_t bytes = 0, items = 0;
    EXPECT_EQ(eraser.EraseFileList(path, &bytes, &items, 4 << 20, 0, 0, 0, 0, 1), 0);
    ASSERT_EQ(reporter.lines().size(), 1u);
    EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Failed"));
    ASSERT_EQ(reporter.log().size(), 1);
    EXPECT_TRUE(reporter.log()[0].endsWith(QStringLiteral(" | #30130"))) << reporter.log()[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(path)) << "a file that was not erased must stay for another try";
}

TEST(FileEraserStop, StopInTheMiddleOfALargeFileIsAborted)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "needs root (runs with the root tests: writes 1 GiB to the build disk)";
    // The context holds only a pointer to this flag, so it is declared before the eraser and
    // outlives it.
    std::atomic<int> stop{0};   // the run's own flag
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.bin"));
    const qint64 size = qint64(1) << 30;
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block = markerData(8 << 20);
        // 128 blocks of 8 MiB give exactly 1 GiB. The block size must divide the file size, or the
        // last write would overshoot and the size check at the end would fail.
        for (qint64 i = 0; i < size; i += block.size())
            ASSERT_EQ(f.write(block), block.size());
    }
    // A quarter of the file, so the erasure needs several chunks and can be stopped between two of
    // them.
    const size_t bufferSize = 256u << 20;
    auto buffer = platform::alignedBuffer(bufferSize);
    testsupport::RecordingReporter reporter;
    reporter.onProgress = [&stop](const testsupport::RecordingReporter::Progress&, int n) {
        if (n == 2)
            stop = 1; // the Stop button, during the second chunk
    };
    EraseContext context;
    context.stop = &stop;
    FileEraser eraser(reporter, buffer.get(), nullptr, bufferSize, context);
    int64_t bytes = 0, items = 0;
    const int result = eraser.EraseFileList(path, &bytes, &items, size, 1, 0, 0, 0, 1);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(reporter.lines().size(), 1u);
    EXPECT_EQ(reporter.lines()[0].status, QStringLiteral("Aborted"));
    // The flag is raised inside the second progress call, so a third call would mean another chunk
    // was started after it.
    EXPECT_EQ(reporter.progressCount(), 2) << "the erasure went on after the stop";
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), size);
    // Two chunks of 256 MiB: the one in progress when the flag was raised still counts.
    EXPECT_EQ(bytes, qint64(512) << 20);
    QFile::remove(path);
}

} // namespace
