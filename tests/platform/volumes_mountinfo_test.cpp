// Which mount-table entries are volumes, how their lines are read, and how letters are kept.
#include "support/TestSupport.h"
#include "platform/Registry.h"
#include "platform/Volumes.h"

#include <QFile>
#include <gtest/gtest.h>

namespace vol = platform::volumes;

namespace {

TEST(VolumesMountInfo, ParsesFieldsOptionalTagsAndEscapes)
{
    const QByteArray text =
        "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 27 8:17 /@home /home/my\\040files rw master:3 shared:9 - btrfs /dev/sdb1 rw\n"
        "broken line\n"
        "41 27 0:50 / /mnt/share rw - nfs4 server:/export rw,vers=4.2\n";
    // Four lines go in and three entries come out: the broken line is dropped without ending the
    // parse. The tags before the lone "-" number one, two and none here, so type and source have
    // to be found from the dash and not by a fixed position.
    const std::vector<vol::MountEntry> e = vol::parseMountInfo(text);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].mountId, 27);
    EXPECT_EQ(e[0].major, 254u);
    EXPECT_EQ(e[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(e[0].fsType, QStringLiteral("ext4"));
    EXPECT_EQ(e[0].source, QStringLiteral("/dev/vda"));
    EXPECT_EQ(e[1].root, QStringLiteral("/@home"));
    // The table writes a blank as the octal escape \040, which must be turned back before the path
    // can be used.
    EXPECT_EQ(e[1].mountPoint, QStringLiteral("/home/my files"));
    EXPECT_EQ(e[1].minor, 17u);
    EXPECT_EQ(e[1].fsType, QStringLiteral("btrfs"));
    EXPECT_EQ(e[2].source, QStringLiteral("server:/export"));
}

TEST(VolumesMountInfo, PseudoAndNetworkTypes)
{
    for (const char* t : {"proc", "sysfs", "tmpfs", "overlay", "cgroup2", "devtmpfs", "squashfs",
                          "iso9660", "fuse.gvfsd-fuse", "autofs"})
        EXPECT_TRUE(vol::isExcludedFsType(QLatin1String(t))) << t;
    // nfs4 stands in this list and in the next: a network type is still a volume. The prefix
    // "fuse." decides nothing either, since fuse.gvfsd-fuse is excluded and fuse.sshfs counts as
    // network.
    for (const char* t : {"ext4", "xfs", "btrfs", "vfat", "ntfs3", "exfat", "nfs4", "fuseblk"})
        EXPECT_FALSE(vol::isExcludedFsType(QLatin1String(t))) << t;
    for (const char* t : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs"})
        EXPECT_TRUE(vol::isNetworkFsType(QLatin1String(t))) << t;
    EXPECT_FALSE(vol::isNetworkFsType(QStringLiteral("ext4")));
}

TEST(VolumesMountInfo, FileSystemNamesAsWindowsReportsThem)
{
    // The version changes the name only for vfat, where FAT32 stays and FAT16 becomes FAT; exfat
    // with "1.0" ignores it.
    const struct { const char* type; const char* version; const char* name; } cases[] = {
        {"ntfs", "", "NTFS"}, {"ntfs3", "", "NTFS"}, {"vfat", "FAT32", "FAT32"}, {"vfat", "FAT16", "FAT"},
        {"exfat", "1.0", "exFAT"}, {"ext4", "1.0", "ext4"}, {"xfs", "", "xfs"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vol::fileSystemDisplayName(QLatin1String(c.type), QLatin1String(c.version)),
                  QLatin1String(c.name)) << c.type;
}

TEST(VolumesMountInfo, OnlyRealVolumesAreListedAndKeepTheirLetters)
{
    testsupport::ScratchHome home;
    // Letters are remembered through the registry, so state from an earlier test could shift the
    // first letter away from D:.
    platform::registry::resetForTests();
    const QString table = home.path() + QStringLiteral("/mountinfo");
    // Truncate matters because the second table is shorter than the first; old lines would
    // otherwise remain after it.
    auto writeTable = [&table](const QByteArray& text) {
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    writeTable("21 1 0:20 / /proc rw - proc proc rw\n"
               "22 1 0:21 / /sys rw - sysfs sysfs rw\n"
               "23 1 0:23 / /dev/shm rw - tmpfs tmpfs rw\n"
               "24 1 0:40 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
               "25 1 0:51 / /mnt/share rw - nfs4 server:/export rw\n"
               "26 1 0:52 / /mnt/share-again rw - nfs4 server:/export rw\n"
               "27 1 0:53 / /mnt/other rw - cifs //nas/backup rw\n");
    std::vector<vol::Volume> v = vol::listVolumes(table);
    // Seven lines give two volumes: four have excluded types, and /mnt/share-again repeats the
    // source server:/export, for which the earlier mount point is kept.
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].letter, QStringLiteral("D:"));
    EXPECT_EQ(v[0].mountPoint, QStringLiteral("/mnt/share"));
    EXPECT_EQ(v[0].kind, vol::Kind::Network);
    EXPECT_EQ(v[0].fileSystem, QStringLiteral("nfs4"));
    EXPECT_EQ(v[1].letter, QStringLiteral("E:"));
    EXPECT_EQ(v[1].source, QStringLiteral("//nas/backup"));

    // The first share goes away and a new one comes: the new one takes a letter never used, and
    // the remaining share keeps E:.
    writeTable("27 1 0:53 / /mnt/other rw - cifs //nas/backup rw\n"
               "28 1 0:54 / /mnt/new rw - nfs srv2:/data rw\n");
    platform::registry::resetForTests();  // as a new process would read it
    v = vol::listVolumes(table);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].letter, QStringLiteral("E:"));
    EXPECT_EQ(v[0].source, QStringLiteral("//nas/backup"));
    // D: is free again by now, yet it is not given out a second time, so a letter noted earlier
    // cannot come to mean another share.
    EXPECT_EQ(v[1].letter, QStringLiteral("F:"));
    EXPECT_EQ(v[1].source, QStringLiteral("srv2:/data"));
    platform::registry::resetForTests();
}

TEST(VolumesMountInfo, VolumeForPathTakesLongestMountPoint)
{
    std::vector<vol::Volume> v(3);
    v[0].mountPoint = QStringLiteral("/");
    v[1].mountPoint = QStringLiteral("/mnt/data");
    v[2].mountPoint = QStringLiteral("/mnt/data2");
    // The result points into the vector passed in, so it is good only as long as that vector lives
    // and is not changed.
    EXPECT_EQ(vol::volumeForPath(v, QStringLiteral("/mnt/data/x")), &v[1]);
    EXPECT_EQ(vol::volumeForPath(v, QStringLiteral("/mnt/data")), &v[1]);
    EXPECT_EQ(vol::volumeForPath(v, QStringLiteral("/mnt/data2/y")), &v[2]);
    // The text begins with "/mnt/data" but lies outside that folder: a match has to end at a path
    // separator, so only "/" is left.
    EXPECT_EQ(vol::volumeForPath(v, QStringLiteral("/mnt/datax")), &v[0]);
    // A relative path lies under no mount point, not even "/", so callers have to expect nullptr.
    EXPECT_EQ(vol::volumeForPath(v, QStringLiteral("relative")), nullptr);
}

} // namespace
