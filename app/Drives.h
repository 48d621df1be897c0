#pragma once
// The drive list of the application object (m_drives, rebuilt by EnumerateDrives) and the small
// volume queries the pages, the job producers and the worker use. Volumes and their letters
// come from platform/Volumes: "C:" is the volume of "/", the other letters stay with their
// file system from one start to the next.
//
// Texts that name a drive use the drive-letter form ("E:\", "E:"); a native path (starting with
// '/') is accepted wherever a drive text is, and stands for the volume that holds it.

#include <QString>
#include <cstdint>

// One volume of the drive list.
struct DriveInfo
{
    QString strDisplayName;   // "Data (E:)", or "Local Disk  (E:)" without a label
    QString strRootPath;      // "E:\"
    QString strTotalSize;     // FormatSize of the total bytes
    QString strFreeSize;      // FormatSize of the free bytes
    QString strFileSystem;    // "ext4", "NTFS", "FAT32", "exFAT", "nfs4", ...; empty when unknown
    int nDriveType = 0;       // 2 removable, 3 fixed, 4 network
    int bBitLockerLocked = 0; // a locked encrypted volume is not mounted, so never listed: always 0

    // Where the volume lives on this system.
    QString strMountPoint;    // native path of the volume's root, e.g. "/media/user/Data"
    QString strDevice;        // block device or network source
    QString strLabel;
    QString strUuid;
    int64_t llTotalBytes = 0;
    int64_t llFreeBytes = 0;
};

// One physical disk of the inventory (engine/DiskInventory lists and refreshes them).
struct DiskInfo
{
    QString strModel;
    QString strSerialNumber;
    QString strDiskSize;          // FormatSize of the size
    int64_t llSectorCount = 0;    // size / bytes per sector (64-bit: disks of 2 TiB and more)
    uint8_t byIdentitySource = 0; // 0 from the drive itself, 1 from the system's device data
    int32_t nBytesPerSector = 512;
    int32_t nMediaType = 12;      // 11 removable media, 12 fixed hard disk
    int32_t nDeviceNumber = 0;    // the disk number (position in the inventory)
    int32_t bBootDisk = 0;        // 1 when the disk holds the running system
    uint8_t byDisk = 0x80;        // 0x80 + disk number

    // Where the disk lives on this system, and what identifies it between two listings.
    QString strDevicePath;        // "/dev/sdb"
    QString strKernelName;        // "sdb"
    QString strFirmware;
    uint64_t llSizeBytes = 0;
    uint32_t nMajor = 0;
    uint32_t nMinor = 0;
    bool bLoop = false;
    QString strBackingFile;       // loop devices: the image behind it

    int64_t sizeInBytes() const { return int64_t(llSizeBytes); }
};

// File-system name and label of the volume whose root the text begins with ("E:\..." or a
// native path). The file-system name is "RAW" when the volume cannot be queried.
void GetDriveFileSystem(const QString& root, QString* fileSystem, QString* label);

// The display name of the volume of root (a drive text or a native path), as the drive list
// shows it: "Data (E:)", or "Local Disk  (E:)" for a volume without a label; empty when no
// volume holds root.
QString GetDriveDisplayName(const QString& root);

// Total bytes (wantTotal) or free bytes of the volume of root; 0 when the query fails. Free bytes
// are the whole volume's, not what a quota leaves to the user.
int64_t GetDiskSpace(const QString& root, bool wantTotal);

// The drive part "X:" of a text: from the character before the first ':' up to the first
// backslash after it; empty when no backslash follows. A native path gives the letter of the
// volume that holds it.
QString GetDriveFromPath(const QString& text);

// The native mount point of a drive text ("E:", "E:\", "E:\dir"): empty when no volume has that
// letter. A native path is returned unchanged.
QString MountPointOfDrive(const QString& driveText);
