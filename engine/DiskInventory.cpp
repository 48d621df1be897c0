/*
 * Takes snapshots of the machine's disks and of its unmounted volumes through the platform layer.
 * Both listings ask for the system disks' names first, then walk the disks, and match the two by
 * kernel name. The disk list is cached in the caller's DriveInventory: the first AppDisks call
 * fills it, and it stays as it was until RefreshAppDisks runs. SameDisk compares an entry chosen
 * earlier with a newer one.
 */
#include "engine/DiskInventory.h"

#include "app/Texts.h"
#include "app/DriveInventory.h"
#include "platform/Disks.h"
#include "platform/Volumes.h"

#include <QtGlobal>

std::vector<DiskInfo> EnumeratePhysicalDisks(bool includeLoop)
{
    std::vector<DiskInfo> disks;
    bool statusKnown = false;
    const QStringList systemDisks = platform::disks::systemDiskNames(&statusKnown);
    int number = 0;
    for (const platform::disks::Disk& d : platform::disks::listDisks(includeLoop)) {
        if (number > 0x7f)
            break; // the disk byte holds 128 disks
        DiskInfo info;
        info.strModel = d.model;
        info.strSerialNumber = d.serial;
        info.strFirmware = d.firmware;
        info.llSizeBytes = d.sizeBytes;
        info.nBytesPerSector = int32_t(d.logicalSectorSize);
        // Whole sectors only: 1,000,000 bytes at 512 bytes each give 1953, and the remainder is
        // dropped.
        info.llSectorCount = int64_t(d.sizeBytes / d.logicalSectorSize);
        info.strDiskSize = FormatSize(int64_t(d.sizeBytes));
        info.nMediaType = (d.removable || d.loop) ? 11 : 12;
        info.byIdentitySource = d.loop || d.removable ? 1 : 0;
        info.nDeviceNumber = number;
        // Disk 0 becomes 0x80 and disk 127 becomes 0xFF; one more would wrap to 0x00.
        info.byDisk = uint8_t(0x80 + number);
        info.bBootDisk = (!statusKnown || systemDisks.contains(d.name)) ? 1 : 0;
        info.strDevicePath = d.devicePath;
        info.strKernelName = d.name;
        info.nMajor = d.major;
        info.nMinor = d.minor;
        info.bLoop = d.loop;
        info.strBackingFile = d.backingFile;
        disks.push_back(info);
        ++number;
    }
    return disks;
}

// The identity must not be null. It is reset first, so nothing from an earlier drive stays in it,
// and the temperature, which is not queried here, reads 0.
int ReadDriveIdentity(const QString& devicePath, DriveIdentity* identity)
{
    *identity = DriveIdentity{};
    return platform::disks::identifyDrive(devicePath, &identity->strModel, &identity->strSerial,
                                          &identity->strFirmware)
               ? 1
               : 0;
}

// The list position (nDeviceNumber) is left out because it shifts when another disk comes or goes.
bool SameDisk(const DiskInfo& chosen, const DiskInfo& now)
{
    return chosen.nMajor == now.nMajor && chosen.nMinor == now.nMinor
           && chosen.llSizeBytes == now.llSizeBytes && chosen.strSerialNumber == now.strSerialNumber
           && chosen.strKernelName == now.strKernelName;
}

bool ListLoopDisks()
{
    return qEnvironmentVariableIntValue("VANTRELL_LIST_LOOP_DISKS") == 1;
}

const std::vector<DiskInfo>& AppDisks(DriveInventory& drives)
{
    if (!drives.m_disks)
        RefreshAppDisks(drives);
    return *drives.m_disks;
}

// Replaces the whole vector, so a reference from an earlier AppDisks call must not be kept across
// this.
void RefreshAppDisks(DriveInventory& drives)
{
    drives.m_disks = std::make_shared<std::vector<DiskInfo>>(EnumeratePhysicalDisks(ListLoopDisks()));
}

std::vector<UnmountedVolume> EnumerateUnmountedVolumes(bool includeLoop)
{
    std::vector<UnmountedVolume> volumes;
    bool statusKnown = false;
    const QStringList systemDisks = platform::disks::systemDiskNames(&statusKnown);
    // Without known system disks none could be excluded below, so no volume is listed.
    if (!statusKnown)
        return volumes;
    for (const platform::disks::Disk& d : platform::disks::listDisks(includeLoop)) {
        if (systemDisks.contains(d.name))
            continue;
        QStringList names = platform::disks::partitionNames(d.name);
        // A disk without partitions may carry a file system directly, so it is probed itself.
        if (names.isEmpty())
            names.append(d.name);
        for (const QString& name : names) {
            const QString device = QStringLiteral("/dev/") + name;
            uint32_t maj = 0, min = 0;
            if (!platform::disks::blockDeviceNumber(device, &maj, &min)
                || !platform::disks::mountPointsOn(maj, min).isEmpty())
                continue;
            const auto probe = platform::volumes::probeDevice(device);
            if (!probe || probe->type.isEmpty() || probe->type == QLatin1String("swap"))
                continue;
            UnmountedVolume v;
            v.strDevicePath = device;
            v.strFileSystem = platform::volumes::fileSystemDisplayName(probe->type, probe->version);
            v.strLabel = probe->label;
            v.llSizeBytes = int64_t(platform::disks::blockDeviceSize(name));
            volumes.push_back(v);
        }
    }
    return volumes;
}
