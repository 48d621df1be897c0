// The mount table as every reader of it sees it: one fixture whose mount points, roots and
// sources hold escaped blanks, tabs and backslashes (and raw UTF-8), read by the mount-table
// reader itself, by the volume list, by the disk checks and by the file-system lookup of the
// raw I/O layer. All of them must see the decoded names.

#include "support/TestSupport.h"
#include "platform/Disks.h"
#include "platform/MountTable.h"
#include "platform/RawIo.h"
#include "platform/Registry.h"
#include "platform/Volumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/sysmacros.h>

namespace {

const QString kFixture = QStringLiteral(VANTRELL_FIXTURES_DIR "/mountinfo/escaped");
const QString kDiskMount = QStringLiteral("/mnt/my disk\tx\\y");
const QString kImage = QStringLiteral("/srv/my image\\a.img");

TEST(MountTable, DecodesEscapesAndSkipsBadLines)
{
    bool ok = false;
    const std::vector<platform::MountEntry> e = platform::readMountTable(kFixture, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1].mountId, 27);
    EXPECT_EQ(e[1].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(e[1].superOptions, QStringLiteral("rw,errors=remount-ro"));
    EXPECT_EQ(e[2].mountId, 40);
    EXPECT_EQ(e[2].parentId, 27);
    EXPECT_EQ(e[2].major, 7u);
    EXPECT_EQ(e[2].minor, 3u);
    EXPECT_EQ(e[2].mountPoint, kDiskMount);
    EXPECT_EQ(e[2].source, kImage);
    EXPECT_EQ(e[2].fsType, QStringLiteral("fuseblk"));
    EXPECT_EQ(e[2].options, QStringLiteral("rw,nosuid,nodev,relatime"));
    EXPECT_EQ(e[3].root, QStringLiteral("/sub dir"));
    EXPECT_EQ(e[3].mountPoint, QStringLiteral("/mnt/our share"));
    EXPECT_EQ(e[3].source, QStringLiteral("//nas/my share"));
    EXPECT_EQ(e[4].mountPoint, QStringLiteral("/mnt/Bücher"));
    EXPECT_EQ(e[4].source, QStringLiteral("srv:/Bücher"));

    // Text held in memory reads the same as the file.
    QFile f(kFixture);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const std::vector<platform::MountEntry> fromText = platform::volumes::parseMountInfo(f.readAll());
    ASSERT_EQ(fromText.size(), e.size());
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(fromText[i].mountPoint, e[i].mountPoint) << i;
        EXPECT_EQ(fromText[i].source, e[i].source) << i;
        EXPECT_EQ(fromText[i].root, e[i].root) << i;
    }
}

TEST(MountTable, MissingFileIsNotAnEmptyTable)
{
    bool ok = true;
    EXPECT_TRUE(platform::readMountTable(QStringLiteral("/nonexistent/mountinfo"), &ok).empty());
    EXPECT_FALSE(ok);
}

TEST(MountTable, RawIoFindsTheDecodedSourceOfADevice)
{
    QString type, source;
    ASSERT_TRUE(platform::mountOfDevice(makedev(7, 3), &type, &source, kFixture));
    EXPECT_EQ(type, QStringLiteral("fuseblk"));
    EXPECT_EQ(source, kImage);
    EXPECT_FALSE(platform::mountOfDevice(makedev(7, 9), &type, &source, kFixture));
}

TEST(MountTable, DisksSeeTheDecodedMountPoint)
{
    // A sysfs with just the loop disk 7:3 on it.
    QTemporaryDir dir;
    const QString sys = dir.path() + QStringLiteral("/sys");
    const QString disk = sys + QStringLiteral("/devices/virtual/block/loop3");
    ASSERT_TRUE(QDir().mkpath(disk));
    ASSERT_TRUE(QDir().mkpath(sys + QStringLiteral("/dev/block")));
    QFile dev(disk + QStringLiteral("/dev"));
    ASSERT_TRUE(dev.open(QIODevice::WriteOnly));
    dev.write("7:3\n");
    dev.close();
    ASSERT_TRUE(QFile::link(disk, sys + QStringLiteral("/dev/block/7:3")));
    EXPECT_EQ(platform::disks::mountPointsOn(7, 3, kFixture, sys), QStringList{kDiskMount});
}

TEST(MountTable, VolumesListTheDecodedShare)
{
    testsupport::ScratchHome home;
    platform::registry::resetForTests();
    const std::vector<platform::volumes::Volume> v = platform::volumes::listVolumes(kFixture);
    platform::registry::resetForTests();
    const auto share = std::find_if(v.begin(), v.end(), [](const auto& x) {
        return x.source == QStringLiteral("//nas/my share");
    });
    ASSERT_NE(share, v.end());
    EXPECT_EQ(share->mountPoint, QStringLiteral("/mnt/our share"));
    EXPECT_EQ(share->kind, platform::volumes::Kind::Network);
}

} // namespace
