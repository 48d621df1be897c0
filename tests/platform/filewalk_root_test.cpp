// The safe walk never leaves its mount: neither into a mounted file system nor into a bind mount
// of another folder of the same file system.
#include "support/LoopVolume.h"
#include "support/TestSupport.h"
#include "platform/FileWalk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace fs = platform::fs;

namespace {

// Agrees to enter whatever it is offered, so staying out of a mount is the walk's own doing.
// Entries and mounts go to separate lists, so a mounted folder that was entered by mistake would
// show up in seen.
class Collect : public fs::FileWalk::Visitor
{
public:
    bool enterFolder(const fs::FileWalk::Entry& e) override { seen << e.path; return true; }
    void leaveFolder(const fs::FileWalk::Entry&) override {}
    void file(const fs::FileWalk::Entry& e) override { seen << e.path; }
    void otherMount(const fs::FileWalk::Entry& e) override { mounts << e.path; }
    QStringList seen;
    QStringList mounts;
};

// The ASSERT macros need a function returning void, and a failure ends only this helper, not the
// test that called it.
void writeFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("data");
}

TEST(FileWalkMounts, DoesNotEnterMountedOrBindMountedFolders)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    QTemporaryDir dir;
    const QString root = dir.path() + "/tree";
    const QString outside = dir.path() + "/outside";
    ASSERT_TRUE(QDir().mkpath(root + "/tmpfs"));
    ASSERT_TRUE(QDir().mkpath(root + "/bind"));
    ASSERT_TRUE(QDir().mkpath(outside));
    writeFile(root + "/mine.txt");
    writeFile(outside + "/foreign.txt");

    // Mounted before its file is written; the other way round the file would land in the folder
    // underneath and be hidden by the mount.
    testsupport::ScratchMount tmpfs({"-t", "tmpfs", "none"}, root + "/tmpfs");
    ASSERT_TRUE(tmpfs.ok()) << tmpfs.error().toStdString();
    writeFile(root + "/tmpfs/on_tmpfs.txt");
    // The outside folder is on the same file system as the tree, so its device number is the same
    // and comparing device numbers alone would not reveal this mount.
    testsupport::ScratchMount bind({"--bind", outside}, root + "/bind");
    ASSERT_TRUE(bind.ok()) << bind.error().toStdString();

    Collect c;
    ASSERT_TRUE(fs::FileWalk::walk(root, c));
    EXPECT_EQ(c.seen, QStringList{root + "/mine.txt"});
    // The order in which a folder lists its entries is not fixed, hence the sort.
    QStringList mounts = c.mounts;
    mounts.sort();
    EXPECT_EQ(mounts, (QStringList{root + "/bind", root + "/tmpfs"}));

    EXPECT_TRUE(fs::isMountRoot(root + "/tmpfs"));
    EXPECT_TRUE(fs::isMountRoot(root + "/bind"));
    EXPECT_FALSE(fs::isMountRoot(root));
    EXPECT_EQ(fs::mountRootOf(root + "/tmpfs/on_tmpfs.txt"), QDir(root + "/tmpfs").canonicalPath());
}

} // namespace
