// The system-disk check on a made-up sysfs tree and mount table: a disk counts as the system's
// when a partition of it, a device-mapper or md device on it, or the disk itself is mounted on
// "/", "/boot", "/boot/efi" or "/usr" or is swap; when that cannot be told, the check fails
// closed. Also the disk listing's order and what it leaves out.

#include "platform/Disks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a throwaway sysfs tree that the disk code reads instead of the real one. The real folders
// sit under devices/, while block/<name> and dev/block/<major:minor> are links into them, so a
// device number from a mount table can be followed to its folder. Everything lives in a temporary
// directory that goes with the object, so the paths it returns are good only during its lifetime.
class FakeSys
{
public:
    // QFile::link does not create parent folders, so dev/block has to exist before the first
    // device is added.
    FakeSys() { QDir().mkpath(root() + QStringLiteral("/dev/block")); }
    QString root() const { return m_dir.path() + QStringLiteral("/sys"); }

    // A whole disk under /sys/block/<name>.
    void disk(const QString& name, const QString& dev, qint64 sectors, const QString& model = {})
    {
        // Sizes are given in 512-byte sectors. The model file is written only when a model is
        // passed, so a disk without one has no such file.
        const QString dir = root() + QStringLiteral("/devices/") + name;
        QDir().mkpath(dir + QStringLiteral("/device"));
        QDir().mkpath(dir + QStringLiteral("/queue"));
        write(dir + QStringLiteral("/dev"), dev);
        write(dir + QStringLiteral("/size"), QString::number(sectors));
        write(dir + QStringLiteral("/removable"), QStringLiteral("0"));
        write(dir + QStringLiteral("/queue/logical_block_size"), QStringLiteral("512"));
        if (!model.isEmpty())
            write(dir + QStringLiteral("/device/model"), model);
        QDir().mkpath(root() + QStringLiteral("/block"));
        QFile::link(dir, root() + QStringLiteral("/block/") + name);
        QFile::link(dir, root() + QStringLiteral("/dev/block/") + dev);
    }
    // The partition's folder is nested in its disk's folder, as in sysfs, so the parent folder's
    // name tells which disk it belongs to: sda/sda2 leads to sda.
    void partition(const QString& diskName, const QString& name, const QString& dev)
    {
        const QString dir = root() + QStringLiteral("/devices/") + diskName + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        write(dir + QStringLiteral("/dev"), dev);
        write(dir + QStringLiteral("/partition"), QStringLiteral("1"));
        QFile::link(dir, root() + QStringLiteral("/dev/block/") + dev);
    }
    // A stacked device (dm-N, mdN) resting on `lower` (kernel name -> sysfs folder).
    void stacked(const QString& name, const QString& dev, const QStringList& lowerDirs)
    {
        // Each lower path is relative to devices/, and only its last part names the link:
        // "sda/sda2" becomes slaves/sda2. Another stacked device therefore has to be given as
        // "virtual/dm-0".
        const QString dir = root() + QStringLiteral("/devices/virtual/") + name;
        QDir().mkpath(dir + QStringLiteral("/slaves"));
        write(dir + QStringLiteral("/dev"), dev);
        for (const QString& lower : lowerDirs)
            QFile::link(root() + QStringLiteral("/devices/") + lower,
                        dir + QStringLiteral("/slaves/") + QFileInfo(lower).fileName());
        QFile::link(dir, root() + QStringLiteral("/dev/block/") + dev);
    }
    // Writes a stand-alone table next to the sys folder and returns its path. Using the same name
    // again replaces the earlier text.
    QString file(const QString& name, const QString& text)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        write(path, text);
        return path;
    }

private:
    // The ASSERT needs a function returning void and leaves only this function, so after a failed
    // open the caller still carries on. The parent folder must already exist.
    static void write(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(text.toUtf8() + '\n');
    }
    QTemporaryDir m_dir;
};

// Makes one line in the mountinfo layout, without optional fields before the "-". For example, id
// 2, 9:0, /boot, ext4 and /dev/md0 give "2 1 9:0 / /boot rw,relatime - ext4 /dev/md0 rw".
QString mountLine(int id, const QString& dev, const QString& mountPoint, const QString& fs,
                  const QString& source)
{
    return QStringLiteral("%1 1 %2 / %3 rw,relatime - %4 %5 rw\n").arg(id).arg(dev, mountPoint, fs, source);
}

// A readable swap table with its header and no entries, so swap adds no disk and only the mounts
// decide the result.
const QString kNoSwap = QStringLiteral("Filename Type Size Used Priority\n");

// Follows "/" from 253:1 through dm-1, dm-0 and sda2 to sda, and /boot from 9:0 through md0 to
// both sdb and sdc. The mount of sdd on /srv/data must not make it a system disk.
TEST(SystemDisks, TracedThroughPartitionsDeviceMapperAndMd)
{
    FakeSys sys;
    sys.disk(QStringLiteral("sda"), QStringLiteral("8:0"), 1000);
    sys.partition(QStringLiteral("sda"), QStringLiteral("sda1"), QStringLiteral("8:1"));
    sys.partition(QStringLiteral("sda"), QStringLiteral("sda2"), QStringLiteral("8:2"));
    sys.disk(QStringLiteral("sdb"), QStringLiteral("8:16"), 1000);
    sys.partition(QStringLiteral("sdb"), QStringLiteral("sdb1"), QStringLiteral("8:17"));
    sys.disk(QStringLiteral("sdc"), QStringLiteral("8:32"), 1000);
    sys.partition(QStringLiteral("sdc"), QStringLiteral("sdc1"), QStringLiteral("8:33"));
    sys.disk(QStringLiteral("sdd"), QStringLiteral("8:48"), 1000);
    // "/" on LVM on LUKS on sda2; /boot on md0 over sdb1 and sdc1; sdd only holds data.
    sys.stacked(QStringLiteral("dm-0"), QStringLiteral("253:0"), {QStringLiteral("sda/sda2")});
    sys.stacked(QStringLiteral("dm-1"), QStringLiteral("253:1"), {QStringLiteral("virtual/dm-0")});
    sys.stacked(QStringLiteral("md0"), QStringLiteral("9:0"), {QStringLiteral("sdb/sdb1"), QStringLiteral("sdc/sdc1")});
    const QString mounts = sys.file(QStringLiteral("mountinfo"),
        mountLine(1, QStringLiteral("253:1"), QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/mapper/vg-root"))
        + mountLine(2, QStringLiteral("9:0"), QStringLiteral("/boot"), QStringLiteral("ext4"), QStringLiteral("/dev/md0"))
        + mountLine(3, QStringLiteral("8:48"), QStringLiteral("/srv/data"), QStringLiteral("xfs"), QStringLiteral("/dev/sdd"))
        + mountLine(4, QStringLiteral("0:22"), QStringLiteral("/proc"), QStringLiteral("proc"), QStringLiteral("proc")));
    bool ok = false;
    QStringList disks = platform::disks::systemDiskNames(&ok, mounts, sys.file(QStringLiteral("swaps"), kNoSwap), sys.root());
    // Sorted so that the comparison does not depend on the order in which the disks were found.
    disks.sort();
    EXPECT_TRUE(ok);
    EXPECT_EQ(disks, (QStringList{QStringLiteral("sda"), QStringLiteral("sdb"), QStringLiteral("sdc")}));
    EXPECT_EQ(platform::disks::mountPointsOn(8, 48, mounts, sys.root()), QStringList{QStringLiteral("/srv/data")});
    // Nothing is mounted from 8:0 itself. The "/" is found because dm-1 rests on the disk through
    // dm-0 and sda2.
    EXPECT_EQ(platform::disks::mountPointsOn(8, 0, mounts, sys.root()), QStringList{QStringLiteral("/")});
}

TEST(SystemDisks, FailsClosedWhenRootCannotBeTraced)
{
    FakeSys sys;
    sys.disk(QStringLiteral("vda"), QStringLiteral("254:0"), 1000);
    struct Case { const char* what; QString mounts; };
    // Device 0:50 has no block device behind it, 259:7 has no entry in the fake tree, and the
    // third table mounts a known disk but not on "/". The empty text stands for a table that
    // cannot be opened.
    const Case cases[] = {
        {"root on an overlay", mountLine(1, QStringLiteral("0:50"), QStringLiteral("/"), QStringLiteral("overlay"), QStringLiteral("overlay"))},
        {"root device unknown to sysfs", mountLine(1, QStringLiteral("259:7"), QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/nvme9n1"))},
        {"no root mount at all", mountLine(1, QStringLiteral("254:0"), QStringLiteral("/srv"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"))},
        {"unreadable mount table", QString()},
    };
    for (const Case& c : cases) {
        const QString path = c.mounts.isEmpty() ? sys.root() + QStringLiteral("/missing")
                                                : sys.file(QStringLiteral("mountinfo"), c.mounts);
        // Starts as true, so the test passes only if the call itself clears it. The returned names
        // are ignored because they mean nothing without ok.
        bool ok = true;
        platform::disks::systemDiskNames(&ok, path, sys.file(QStringLiteral("swaps"), kNoSwap), sys.root());
        EXPECT_FALSE(ok) << c.what;
    }
}

// Here "/" is on the disk's own number, with no partition to climb from. The unmounted vdb must
// stay out of the result.
TEST(SystemDisks, WholeDiskRootIsTheSystemDisk)
{
    FakeSys sys;
    sys.disk(QStringLiteral("vda"), QStringLiteral("254:0"), 1000);
    sys.disk(QStringLiteral("vdb"), QStringLiteral("254:16"), 1000);
    bool ok = false;
    const QStringList disks = platform::disks::systemDiskNames(
        &ok, sys.file(QStringLiteral("mountinfo"), mountLine(1, QStringLiteral("254:0"), QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/vda"))),
        sys.file(QStringLiteral("swaps"), kNoSwap), sys.root());
    EXPECT_TRUE(ok);
    EXPECT_EQ(disks, QStringList{QStringLiteral("vda")});
}

// The disks are added out of order, and sorting by plain name would put nvme0n1 first, yet the sd
// disks are expected before it. The zram and ram devices have a size above zero, so being empty
// cannot be what excludes them.
TEST(DiskList, StableOrderSizesAndNoStackedOrRamDevices)
{
    FakeSys sys;
    sys.disk(QStringLiteral("sdb"), QStringLiteral("8:16"), 3LL << 31, QStringLiteral("BIG"));   // 3 TiB
    sys.disk(QStringLiteral("sda"), QStringLiteral("8:0"), 2000, QStringLiteral("SMALL"));
    sys.disk(QStringLiteral("nvme0n1"), QStringLiteral("259:0"), 4000);
    sys.disk(QStringLiteral("zram0"), QStringLiteral("252:0"), 4000);
    sys.disk(QStringLiteral("ram0"), QStringLiteral("1:0"), 4000);
    sys.disk(QStringLiteral("loop0"), QStringLiteral("7:0"), 0);
    sys.stacked(QStringLiteral("dm-0"), QStringLiteral("253:0"), {});
    const std::vector<platform::disks::Disk> disks = platform::disks::listDisks(false, sys.root());
    // Stops the test on a wrong count, since the checks below index the first three entries.
    ASSERT_EQ(disks.size(), 3u);
    EXPECT_EQ(disks[0].name, QStringLiteral("sda"));
    EXPECT_EQ(disks[1].name, QStringLiteral("sdb"));
    EXPECT_EQ(disks[2].name, QStringLiteral("nvme0n1"));
    // 3 << 31 is 6442450944 sectors, already more than 32 bits can hold. Times 512 that is
    // 3298534883328 bytes, so a narrower type at either step would show here.
    EXPECT_EQ(disks[1].sizeBytes, (3ULL << 31) * 512ULL);
    EXPECT_EQ(disks[1].model, QStringLiteral("BIG"));
    EXPECT_EQ(disks[0].devicePath, QStringLiteral("/dev/sda"));
}

} // namespace
