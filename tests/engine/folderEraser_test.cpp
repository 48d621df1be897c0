// Folder erasure on real scratch trees: depth-first removal, counts, ignored and protected
// entries left in place with their folders, and links removed without touching their targets.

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

// Drives FolderEraser over directories built in a scratch home and compares the outcome with what
// is left on disk, what the recording reporter holds and what RunState has counted. The fixture
// prepares an empty job folder, a work buffer and the FileEraser that the folder eraser borrows. A
// test fills the folder, builds the eraser through make() and then starts the job, so the ignore
// entries are fixed at construction. The application's own ignore list is shared by the whole
// process and is therefore cleared on both sides of a test.
static void initStringResources()
{
    // The macro declares a function of the global namespace, so it cannot be expanded inside a
    // namespace; that is why this wrapper stands before the anonymous one.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

// ASSERT macros return from the function they stand in, so this one has to be void, and a failure
// ends the helper but not the calling test. The file is closed on return, so its bytes are written
// out before the eraser runs.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

class FolderEraserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initStringResources();
        // This suite's texts for the folder log lines.
        rec.setText(438, QStringLiteral("FAILED"));
        rec.setText(440, QStringLiteral("ERASED"));
        root = home.path() + QStringLiteral("/job");
        QDir().mkpath(root);
        buffer = platform::alignedBuffer(1 << 20);
        // The size given here must match the allocation above, 1 << 20 = 1,048,576 bytes, because
        // only a raw pointer is handed over.
        files = std::make_unique<FileEraser>(rec, buffer.get(), nullptr, 1 << 20);
        files->setSectorsPerChunk(2048);
        theApp().m_ignoreList.clear();
    }
    void TearDown() override { theApp().m_ignoreList.clear(); }
    FolderEraser make(QStringList ignore = {})
    {
        return FolderEraser(rec, *files, run, stop, ignore, 0, 0);
    }

    // Members are destroyed in reverse order: files goes before the buffer and reporter it was
    // given, and home, which holds the tree, goes last.
    testsupport::ScratchHome home;
    QString root;
    testsupport::RecordingReporter rec;
    RunState run;
    std::atomic<int> stop{0};
    platform::AlignedBuffer buffer;
    std::unique_ptr<FileEraser> files;
};

TEST_F(FolderEraserTest, EmptyFolderIsRemovedWithOneLogTextAndNoLine)
{
    FolderEraser eraser = make();
    EXPECT_EQ(eraser.EraseTraceFiles(root), 1);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_TRUE(rec.lines().empty());
    EXPECT_EQ(run.llItemsDone, 1);
    ASSERT_EQ(rec.log().size(), 1);
    EXPECT_EQ(rec.log()[0], QStringLiteral("Folder Name: ") + root + QStringLiteral(" | ERASED"));
    EXPECT_EQ(rec.progressCount(), 1);
}

TEST_F(FolderEraserTest, TwoFilesAndAnEmptySubfolderCountFour)
{
    writeFile(root + QStringLiteral("/x.txt"), QByteArray(3000, 'x'));
    writeFile(root + QStringLiteral("/y.txt"), QByteArray(5000, 'y'));
    QDir().mkpath(root + QStringLiteral("/empty"));
    FolderEraser eraser = make();
    eraser.EraseTraceFiles(root);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(rec.lines().size(), 2u);
    for (const auto& l : rec.lines())
        EXPECT_EQ(l.status, QStringLiteral("Successful"));
    // Two files, the empty subfolder and the job folder itself make 4.
    EXPECT_EQ(run.llItemsDone, 4);
    // 3000 + 5000 = 8000: folders add to the items but not to the bytes.
    EXPECT_EQ(run.llBytesDone, 8000);
}

TEST_F(FolderEraserTest, IgnoreEntryInsideTheFolderSkipsTheWholeJob)
{
    writeFile(root + QStringLiteral("/sub/keep.txt"), QByteArray(100, 'k'));
    // The entry is a longer path inside the job's folder: it contains the job's path.
    FolderEraser eraser = make({root + QStringLiteral("/sub/keep.txt")});
    EXPECT_EQ(eraser.EraseTraceFiles(root), 0);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/sub/keep.txt")));
    ASSERT_EQ(rec.lines().size(), 1u);
    EXPECT_EQ(rec.lines()[0].status, QStringLiteral("Ignored"));
    // 100 is the size of the one file in the tree, so a skipped job still reports its bytes.
    EXPECT_EQ(rec.lines()[0].second, 100);
}

TEST_F(FolderEraserTest, IgnoreEntryDifferingInCaseDoesNotMatch)
{
    writeFile(root + QStringLiteral("/a.txt"), QByteArray(100, 'a'));
    // Upper-casing turns at least "/job" into "/JOB", so the entry is sure to differ from the real
    // path.
    FolderEraser eraser = make({root.toUpper()});
    EXPECT_EQ(eraser.EraseTraceFiles(root), 1);
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST_F(FolderEraserTest, ProtectedEntriesStayAndSoDoTheirFolders)
{
    const QString keepFile = root + QStringLiteral("/inner/protected.txt");
    const QString goFile = root + QStringLiteral("/inner/other.txt");
    const QString keepDir = root + QStringLiteral("/system-like");
    writeFile(keepFile, QByteArray(100, 'p'));
    writeFile(goFile, QByteArray(100, 'o'));
    writeFile(keepDir + QStringLiteral("/f.txt"), QByteArray(100, 'f'));
    const QStringList refused{keepFile, keepDir};
    // The list is captured by value, since the callback is stored in the fixture's reporter, which
    // outlives this local.
    rec.canErase = [refused](const QString& path, int) { return !refused.contains(path); };
    FolderEraser eraser = make();
    eraser.EraseTraceFiles(root);
    EXPECT_TRUE(QFileInfo::exists(keepFile));
    EXPECT_FALSE(QFileInfo::exists(goFile));
    // Only the folder's path is refused, not f.txt's: refusing a folder also spares what it holds.
    EXPECT_TRUE(QFileInfo::exists(keepDir + QStringLiteral("/f.txt")));
    EXPECT_TRUE(QFileInfo::exists(root));
    // The refusal says why.
    EXPECT_TRUE(rec.log().contains(QStringLiteral("File Name: ") + keepFile + QStringLiteral(" | FAILED | #9100")));
}

TEST_F(FolderEraserTest, LinksAreRemovedButTheirTargetsAreNeverTouched)
{
    const QString outside = home.path() + QStringLiteral("/outside");
    writeFile(outside + QStringLiteral("/precious.txt"), QByteArray(4096, 'P'));
    ASSERT_TRUE(QFile::link(outside, root + QStringLiteral("/dirlink")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/precious.txt"), root + QStringLiteral("/filelink")));
    FolderEraser eraser = make();
    eraser.EraseTraceFiles(root);
    // A folder can be removed only once it is empty, so this also proves that both links are gone.
    EXPECT_FALSE(QFileInfo::exists(root));
    QFile f(outside + QStringLiteral("/precious.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The contents are compared because an overwrite in place would leave the name and size
    // unchanged.
    EXPECT_EQ(f.readAll(), QByteArray(4096, 'P'));
}

TEST_F(FolderEraserTest, StopBeforeTheJobSkipsIt)
{
    writeFile(root + QStringLiteral("/a.txt"), QByteArray(100, 'a'));
    stop.store(1);
    FolderEraser eraser = make();
    EXPECT_EQ(eraser.EraseTraceFiles(root), 0);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/a.txt")));
}

TEST_F(FolderEraserTest, IsFolderEmpty)
{
    EXPECT_EQ(FolderEraser::IsFolderEmpty(root), 1);
    EXPECT_EQ(FolderEraser::IsFolderEmpty(root + QStringLiteral("/missing")), 0);
    writeFile(root + QStringLiteral("/.hidden"), "h");
    EXPECT_EQ(FolderEraser::IsFolderEmpty(root), 0);
    // A result of 1 does not prove that the path is a folder: a plain file gives 1 too, while a
    // missing path gives 0.
    EXPECT_EQ(FolderEraser::IsFolderEmpty(root + QStringLiteral("/.hidden")), 1);
}

} // namespace
