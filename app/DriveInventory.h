#pragma once
// The drives of this system as plain values: the mounted volumes with their letters and the
// physical disks. The application object owns the one inventory of the process; code below the
// windows is handed it.

#include "app/Drives.h"   // DriveInfo, DiskInfo

#include <memory>
#include <vector>

struct DriveInventory
{
    std::vector<DriveInfo> m_drives;   // rebuilt by EnumerateDrives, in drive-letter order
    // The physical disks, taken on first use by AppDisks() (engine/).
    std::shared_ptr<std::vector<DiskInfo>> m_disks;
};
