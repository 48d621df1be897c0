#pragma once
// The kernel's mount table (/proc/self/mountinfo), read through libmount, so that every reader
// decodes the octal escapes (\040 for a blank, \011 tab, \012 line feed, \134 backslash) the
// same way and a mount point or source with such characters is never misread.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace platform {

// One line of the mount table, escapes decoded.
struct MountEntry
{
    int mountId = 0;
    int parentId = 0;
    uint32_t major = 0;
    uint32_t minor = 0;
    QString root;        // the folder of the file system that is mounted (e.g. "/" or "/@home")
    QString mountPoint;
    QString fsType;      // kernel type ("ext4", "vfat", "nfs4", "fuse.sshfs", ...)
    QString source;      // "/dev/sda1", "server:/export", "tmpfs", ...
    QString options;     // the mount's own options ("rw,relatime")
    QString superOptions; // the file system's options ("rw,errors=remount-ro")
};

// The entries of a mountinfo file, in the kernel's order. Malformed lines are skipped. ok (when
// given) is false when the file cannot be read.
std::vector<MountEntry> readMountTable(const QString& mountInfoPath = QStringLiteral("/proc/self/mountinfo"),
                                       bool* ok = nullptr);

// The same for mountinfo text held in memory.
std::vector<MountEntry> parseMountTable(const QByteArray& text);

} // namespace platform
