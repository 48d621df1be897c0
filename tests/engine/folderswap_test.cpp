// A folder job run with more rights than the owner of the folder it erases: after the walk has
// listed a folder, its owner swaps a folder of the path for a symbolic link to somewhere else.
// The walk must go on in the folders it holds open; nothing behind the link is overwritten,
// removed or renamed.

#include "app/VantrellFileEraserApp.h"
#include "engine/FileEraser.h"
#include "engine/FolderEraser.h"
#include "platform/RawIo.h"
#include "support/RecordingReporter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using Recorder = testsupport::RecordingReporter;

QByteArray markerBytes(const QString& name, int64_t size)
{
    QByteArray b;
    b.reserve(size);
    const QByteArray tag = "KEEP-" + name.toUtf8() + "-";
    while (b.size() < size)
        b += tag;
    b.truncate(size);
    return b;
}

void writeBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

struct SwapCase
{
    const char* name;
    // Files of x/etc (name, size); the same names with marker bytes wait outside.
    std::vector<std::pair<const char*, int64_t>> files;
    // Also a file directly in x, so that the swap can come before etc is entered.
    bool fileInX;
};

class FolderSwapTest : public ::testing::TestWithParam<SwapCase>
{
protected:
    void SetUp() override
    {
        initStringResources();
        theApp().m_ignoreList.clear();
        buffer = platform::alignedBuffer(1 << 20);
        files = std::make_unique<FileEraser>(rec, buffer.get(), nullptr, 1 << 20);
        files->setSectorsPerChunk(2048);
    }
    void TearDown() override { theApp().m_ignoreList.clear(); }

    testsupport::ScratchHome home;
    Recorder rec;
    RunState run;
    std::atomic<int> stop{0};
    platform::AlignedBuffer buffer;
    std::unique_ptr<FileEraser> files;
};

TEST_P(FolderSwapTest, FolderSwappedForALinkAfterItsListingRedirectsNothing)
{
    const SwapCase& c = GetParam();
    const QString root = home.path() + QStringLiteral("/job");
    const QString x = root + QStringLiteral("/x");
    const QString outside = home.path() + QStringLiteral("/outside");

    std::map<QString, QByteArray> outsideFiles;
    for (const auto& [name, size] : c.files) {
        const QString n = QString::fromLatin1(name);
        writeBytes(x + QStringLiteral("/etc/") + n, QByteArray(int(size), 'u'));
        const QString o = outside + QStringLiteral("/etc/") + n;
        outsideFiles[o] = markerBytes(n, size);
        writeBytes(o, outsideFiles[o]);
    }
    if (c.fileInX) {
        writeBytes(x + QStringLiteral("/first.txt"), QByteArray(100, 'u'));
        const QString o = outside + QStringLiteral("/first.txt");
        outsideFiles[o] = markerBytes(QStringLiteral("first"), 100);
        writeBytes(o, outsideFiles[o]);
    }

    // The first file the walk starts on comes after x was listed: x goes away and a link to
    // the outside folder takes its name.
    const QString moved = root + QStringLiteral("/x.moved");
    bool swapped = false;
    FolderEraser eraser(rec, *files, run, stop, {}, 0, 0);
    eraser.onFileStarting = [&](const QString&) {
        if (!swapped) {
            swapped = true;
            EXPECT_TRUE(QDir().rename(x, moved));
            EXPECT_TRUE(QFile::link(outside, x));
        }
        return QString();
    };

    EXPECT_EQ(eraser.EraseTraceFiles(root), 1);
    ASSERT_TRUE(swapped);

    // Everything behind the link is where it was, byte for byte.
    for (const auto& [path, bytes] : outsideFiles) {
        EXPECT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
        EXPECT_EQ(readBytes(path), bytes) << qPrintable(path);
    }
    EXPECT_TRUE(QFileInfo(outside + QStringLiteral("/etc")).isDir());
    // The link is a name the walk did not list: it stays, and so does the job's root.
    EXPECT_TRUE(QFileInfo(x).isSymLink());
    // The walk went on in the folders it had entered: their files are gone.
    for (const auto& [name, size] : c.files) {
        const QString real = moved + QStringLiteral("/etc/") + QString::fromLatin1(name);
        EXPECT_FALSE(QFileInfo::exists(real)) << qPrintable(real);
    }
    if (c.fileInX) {
        EXPECT_FALSE(QFileInfo::exists(moved + QStringLiteral("/first.txt")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Walks, FolderSwapTest,
    ::testing::Values(
        SwapCase{"SmallFilesOfOneBatch", {{"target.txt", 5000}, {"passwd", 700}}, false},
        SwapCase{"LargeFileErasedOnItsOwn",
                 {{"target.txt", 5000}, {"big.bin", FolderEraser::kSmallFileBytes + 8192}},
                 false},
        SwapCase{"SwapBeforeTheSubfolderIsEntered", {{"target.txt", 5000}}, true}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

} // namespace
