#pragma once
// The physical-disk inventory: one DiskInfo per whole disk of the machine, in a stable order
// (the disk number is the position in the list), with its identity, size and whether it holds
// the running system. The disk page lists it and makes disk jobs from it; the disk erasure
// reads it again just before it opens a disk and compares the identity with the one chosen.

#include "app/Drives.h"   // DiskInfo

#include <QString>
#include <cstdint>
#include <vector>

struct DriveInventory;

// Identity of a drive as it answers an identify command.
struct DriveIdentity
{
    QString strModel;      // up to 40 characters
    QString strSerial;     // up to 20 characters
    QString strFirmware;   // up to 8 characters
    int32_t nTemperature = 0;
};

// Lists the disks (loop devices too when includeLoop). A disk whose system-disk status cannot be
// told is marked as the boot disk: such a disk is never offered for erasure by mistake.
std::vector<DiskInfo> EnumeratePhysicalDisks(bool includeLoop);

// Identify command of the drive at devicePath; 1 when it answered, else 0.
int ReadDriveIdentity(const QString& devicePath, DriveIdentity* identity);

// True when `now` is the same drive as `chosen` (device number, size and serial unchanged).
bool SameDisk(const DiskInfo& chosen, const DiskInfo& now);

// True when loop devices are listed as disks (environment VANTRELL_LIST_LOOP_DISKS=1).
bool ListLoopDisks();

// The disk list of the inventory (m_disks), taken on first use.
const std::vector<DiskInfo>& AppDisks(DriveInventory& drives);
// Takes the inventory again into the inventory's m_disks.
void RefreshAppDisks(DriveInventory& drives);

// A volume that is not mounted (so it has no drive letter) on a disk that does not hold the
// running system: a partition, or a whole disk that carries a file system itself.
struct UnmountedVolume
{
    QString strDevicePath;   // "/dev/sdb1"
    QString strFileSystem;   // display name ("ext4", "NTFS", "FAT32"); empty when none
    QString strLabel;
    int64_t llSizeBytes = 0;
};
std::vector<UnmountedVolume> EnumerateUnmountedVolumes(bool includeLoop);
