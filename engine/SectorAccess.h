#pragma once
// Whole-sector transfers between a buffer and a volume, a physical disk or a file. A sector
// address always counts 512-byte sectors from the start of the file or device.
//
// Drive byte: 0x00..0x7F a volume (drive letter 'A' + value), 0x80..0xFF a physical disk
// (disk number = value - 0x80).

#include "platform/RawIo.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace sectoraccess {

// Maps a drive byte to the Linux device that stands for it ("\\.\C:" or "\\.\PHYSICALDRIVE1" on
// Windows). The volume and disk inventories install their resolver; without one, nothing can be
// opened by drive byte.
using DevicePathResolver = std::function<QString(uint8_t driveByte)>;
void setDevicePathResolver(DevicePathResolver resolver);
QString devicePathForDriveByte(uint8_t driveByte);

// The Windows device name of a drive byte, as records and logs show it.
QString windowsDeviceName(uint8_t driveByte);

// The errno of the last failed transfer of this thread (0 after a success).
int lastError();

} // namespace sectoraccess

// Reads (write == false) or writes `count` bytes at sector × 512. With a null handle the device of
// the drive byte is opened for this one call (and closed again). One attempt; false on failure.
bool SectorReadWrite(uint8_t driveByte, uint8_t* buffer, int64_t sector, uint32_t count,
                     platform::RawDevice* handle, bool write);

// Read-back of an overwrite pass: `count` bytes at sector × 512 from the medium (not from the
// page cache) into `buffer`. In disk erasure it goes through SectorReadWrite.
bool ReadSectors(uint8_t* buffer, int64_t sector, uint64_t count, platform::RawDevice* handle);
