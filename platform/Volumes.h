#pragma once
// The mounted volumes of the machine, with a drive letter each.
//
// Volumes come from /proc/self/mountinfo: file systems on a block device (partitions, whole
// disks, loop images) and network file systems. Pseudo file systems (proc, sysfs, cgroup, tmpfs,
// overlay of containers, ...), RAM disks, optical media and read-only images (squashfs) are not
// volumes. A device mounted more than once (bind mounts, btrfs subvolumes) is one volume.
// Label, UUID and type come from libblkid (probing the device, else blkid's cache, else the
// udev links in /dev/disk); sizes from statvfs on the mount point.
//
// Drive letters: "C:" is always the volume mounted on "/". Every other volume keeps the letter
// it got the first time it was seen, keyed by its file-system UUID (or its source when it has
// none, e.g. a network share). The assignments live in the emulated registry, machine hive,
// key "SYSTEM\MountedDevices", one REG_SZ value "\DosDevices\X:" per letter holding the
// volume's identity ("UUID=<uuid>" or "SOURCE=<source>"), as Windows keeps them there. New
// volumes take the lowest letter from D: that no volume ever held; when all are taken, the
// lowest letter whose volume is not mounted now. A volume that finds no letter is not listed.

#include "platform/MountTable.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::volumes {

// Drive types with the numbers Windows gives them.
enum class Kind : int { Removable = 2, Fixed = 3, Network = 4 };

// One line of the mount table (escapes such as \040 decoded).
using MountEntry = platform::MountEntry;
std::vector<MountEntry> parseMountInfo(const QByteArray& text);

// True for the network file-system types (nfs, cifs, sshfs, ...).
bool isNetworkFsType(const QString& fsType);
// True for the types that are never a volume here (pseudo, memory, optical, image types).
bool isExcludedFsType(const QString& fsType);

struct Probe
{
    QString type;     // blkid TYPE ("ext4", "vfat", "ntfs", ...)
    QString version;  // blkid VERSION ("FAT32", "1.0", ...)
    QString label;
    QString uuid;
};
// Label, UUID and type of the file system on a block device; nothing when none can be found.
std::optional<Probe> probeDevice(const QString& device);

// The name under which Windows would report a file-system type: "NTFS", "FAT32", "FAT",
// "exFAT"; other types keep their Linux name ("ext4", "xfs", "btrfs", "nfs4").
QString fileSystemDisplayName(const QString& type, const QString& version);

// Whole-volume byte counts of the file system that holds path (statvfs: blocks and free blocks
// times the fragment size; the free count is not limited to what an unprivileged user may use).
bool diskSpace(const QString& path, uint64_t* totalBytes, uint64_t* freeBytes);

struct Volume
{
    QString letter;      // "C:" .. "Z:"
    QString mountPoint;  // native path of the root of the volume
    QString source;      // device path or network source
    QString fsType;      // kernel type
    QString fileSystem;  // display name, see fileSystemDisplayName
    QString label;
    QString uuid;
    Kind kind = Kind::Fixed;
    bool sizesKnown = false;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
};

// The volumes of the mount table, in drive-letter order, with their letters assigned (and new
// assignments stored). mountInfoPath is for tests.
std::vector<Volume> listVolumes(const QString& mountInfoPath = QStringLiteral("/proc/self/mountinfo"));

// The letter and file-system facts of a block device that is not mounted (a volume job on
// "/dev/sdb1"): its label, UUID and type from libblkid, and the letter that stays with its
// file-system UUID as for mounted volumes (an earlier letter of that UUID, else a new one,
// stored in the same registry key). Without a UUID the device path is the identity. Nothing
// when the device cannot be probed or no letter is free.
std::optional<Volume> unmountedVolume(const QString& device);

// True when both paths exist and lie on the same mounted file system (same device number).
bool sameFileSystem(const QString& a, const QString& b);

// The volume among `volumes` whose mount point holds `path` (the longest matching mount point).
const Volume* volumeForPath(const std::vector<Volume>& volumes, const QString& path);

} // namespace platform::volumes
