#pragma once
// The whole disks of the machine as the kernel lists them under /sys/block, their identity, and
// which of them hold the running system.
//
// A disk is a whole block device: ATA/SCSI/NVMe/virtio/MMC disks, and loop devices when asked
// for. Partitions, device-mapper and md devices, RAM and zram disks and optical drives are not
// disks. Disks come in a stable order (by major:minor), so a disk keeps its number between two
// listings unless the hardware changed.
//
// A disk holds the running system when one of its partitions, or a device stacked on it
// (device-mapper: LVM, LUKS; md RAID), or the disk itself, is mounted on "/", "/boot",
// "/boot/efi" or "/usr", or is active swap. The check fails closed: when the mount table cannot
// be read or a system mount cannot be traced to a disk, every disk counts as a system disk.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace platform::disks {

struct Disk
{
    QString name;            // kernel name: "sda", "nvme0n1", "loop3"
    QString devicePath;      // "/dev/sda"
    QString model;
    QString serial;
    QString firmware;
    uint64_t sizeBytes = 0;
    uint32_t logicalSectorSize = 512;
    uint32_t major = 0;
    uint32_t minor = 0;
    bool removable = false;
    bool loop = false;
    QString backingFile;     // loop devices: the image behind it
};

// The disks of /sys/block (sysRoot is for tests). Loop devices without a backing file are never
// listed; attached ones only with includeLoop.
std::vector<Disk> listDisks(bool includeLoop, const QString& sysRoot = QStringLiteral("/sys"));

// Model, serial and firmware from the drive itself (HDIO_GET_IDENTITY); false when the drive
// does not answer.
bool identifyDrive(const QString& devicePath, QString* model, QString* serial, QString* firmware);

// Kernel names of the whole disks under a block device major:minor: its own disk for a
// partition, the disks below a device-mapper or md device, itself for a whole disk. Empty when
// the device is not a block device known to sysfs.
QStringList disksUnder(uint32_t major, uint32_t minor, const QString& sysRoot = QStringLiteral("/sys"));

// Kernel names of the disks that hold the running system. ok is false when that cannot be told
// for sure (the caller must then treat every disk as a system disk).
QStringList systemDiskNames(bool* ok, const QString& mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                            const QString& swapsPath = QStringLiteral("/proc/swaps"),
                            const QString& sysRoot = QStringLiteral("/sys"));

// Kernel names of the partitions of a disk ("sdb1", "loop3p1"), in order.
QStringList partitionNames(const QString& diskName, const QString& sysRoot = QStringLiteral("/sys"));
// Size in bytes of a block device by its kernel name (0 when unknown).
uint64_t blockDeviceSize(const QString& name, const QString& sysRoot = QStringLiteral("/sys"));

// major:minor of a block device node; false when the path is not a block device.
bool blockDeviceNumber(const QString& devicePath, uint32_t* major, uint32_t* minor);

// The mount points of a block device or of any partition or stacked device on it (empty when
// none is mounted).
QStringList mountPointsOn(uint32_t major, uint32_t minor,
                          const QString& mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                          const QString& sysRoot = QStringLiteral("/sys"));

} // namespace platform::disks
