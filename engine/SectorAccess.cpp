/*
 * Moves whole sectors between a buffer and a device named by drive byte or already open in the
 * caller's hands. Given a handle, SectorReadWrite uses it; otherwise the installed resolver
 * supplies a path, which is opened for that call only. ReadSectors needs a handle and reads from
 * the medium. The resolver is shared between threads under a mutex, while the last error is kept
 * per thread, so lastError must be asked on the thread that made the transfer.
 */
#include "engine/SectorAccess.h"

#include <cerrno>
#include <mutex>

namespace sectoraccess {

namespace {

std::mutex& resolverMutex()
{
    static std::mutex m;
    return m;
}

DevicePathResolver& resolver()
{
    static DevicePathResolver r;
    return r;
}

thread_local int t_lastError = 0;

} // namespace

void setDevicePathResolver(DevicePathResolver r)
{
    std::lock_guard lock(resolverMutex());
    resolver() = std::move(r);
}

// The resolver runs while the mutex is held. It must not call this function or
// setDevicePathResolver, because std::mutex is not recursive.
QString devicePathForDriveByte(uint8_t driveByte)
{
    std::lock_guard lock(resolverMutex());
    return resolver() ? resolver()(driveByte) : QString();
}

QString windowsDeviceName(uint8_t driveByte)
{
    // 0x81 gives disk number 1, and 0x02 gives the letter C.
    if (driveByte >= 0x80)
        return QStringLiteral("\\\\.\\PHYSICALDRIVE%1").arg(int(driveByte) - 0x80);
    return QStringLiteral("\\\\.\\%1:").arg(QChar(char16_t(u'A' + driveByte)));
}

int lastError()
{
    return t_lastError;
}

} // namespace sectoraccess

bool SectorReadWrite(uint8_t driveByte, uint8_t* buffer, int64_t sector, uint32_t count,
                     platform::RawDevice* handle, bool write)
{
    using namespace sectoraccess;
    t_lastError = 0;
    if (sector < 0) {
        t_lastError = EINVAL;
        return false;
    }
    platform::RawFile opened;
    if (!handle) {
        const QString device = devicePathForDriveByte(driveByte);
        if (device.isEmpty()) {
            t_lastError = ENODEV;
            return false;
        }
        int error = 0;
        opened = platform::RawFile::open(device, platform::RawFile::ReadWrite
                                                 | platform::RawFile::Direct
                                                 | platform::RawFile::RegularOnly, &error);
        if (!opened.isOpen()) {
            t_lastError = error;
            return false;
        }
        handle = &opened;
    }
    // Negative sectors were refused above, so the cast to unsigned cannot turn one into a huge
    // offset.
    const uint64_t offset = uint64_t(sector) * platform::kSectorSize;
    int error = 0;
    bool ok = write ? handle->writeAt(buffer, count, offset, &error)
                    : handle->readAt(buffer, count, offset, &error);
    // A device opened here is closed before returning; a write through it must reach the medium
    // first, since nobody else will sync it.
    if (ok && write && opened.isOpen())
        ok = opened.sync(&error);
    // A failed close turns a good transfer into a failure, but an earlier transfer or sync error
    // is kept as the one reported.
    if (opened.isOpen()) {
        int closeError = 0;
        if (!opened.close(&closeError) && ok) {
            ok = false;
            error = closeError;
        }
    }
    t_lastError = ok ? 0 : error;
    return ok;
}

bool ReadSectors(uint8_t* buffer, int64_t sector, uint64_t count, platform::RawDevice* handle)
{
    using namespace sectoraccess;
    t_lastError = 0;
    if (!handle || sector < 0) {
        t_lastError = handle ? EINVAL : EBADF;
        return false;
    }
    // A read-back must see what reached the medium, never the page cache. Disk erasure reads
    // through the caller's handle as well, so every mode goes the same way.
    int error = 0;
    const bool ok = handle->readBackAt(buffer, size_t(count),
                                       uint64_t(sector) * platform::kSectorSize, &error);
    t_lastError = ok ? 0 : error;
    return ok;
}
