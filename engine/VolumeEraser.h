#pragma once
// Overwrite of a whole volume or disk, sector address by sector address, with the run's
// algorithm, in steps of 16384 sectors (8 MiB) from sector 0 to the device's last sector. The
// device is walked in regions of many steps: each pass goes over the whole region through a small
// buffer and is synced once before the next pass overwrites the region (a sync per pass per step
// would cost more than the writes). A region that fails is written again step by step, a step
// that fails sector by sector, and the walk always goes on to the end of the device, so one bad
// spot never leaves the rest unwritten. The item succeeds only when every sector was written,
// synced and, where chosen, read back equal; the erased-sector figure counts the sectors that
// were.

#include "engine/EraseReporter.h"
#include "engine/WorkerMessages.h"
#include "platform/RawIo.h"

#include <QString>
#include <atomic>
#include <cstdint>

class VolumeEraser
{
public:
    struct Result
    {
        bool ok = false;
        bool stopped = false;
        int64_t totalSectors = 0;
        int64_t erasedSectors = 0;   // written and synced (and not found different on read-back)
        int64_t failedSectors = 0;
        int error = 0;               // errno of the first failure
        QString reason;
    };

    // deviceMode: a disk erasure, whose writes go through sector access by drive number.
    VolumeEraser(IEraseReporter& reporter, const std::atomic<int>* stopFlag,
                 bool deviceMode = false);
    ~VolumeEraser();

    // Overwrites `sizeBytes` bytes of `device` from its start. `statusText` goes to the status
    // line; progress shows `displayPath`.
    Result EraseSectors(platform::RawDevice* device, int64_t sizeBytes, uint8_t driveByte,
                        const QString& displayPath, const QString& statusText, int algorithm,
                        int verification, int verificationInterval, RunState& run);

    static constexpr int32_t kStepSectors = 16384;
    // Steps of one region (1 GiB): every pass covers the region, then one sync.
    static constexpr int kStepsPerRegion = 128;
    // The overwrite buffer (and the read-back buffer): the passes go through it as a ring.
    static constexpr int64_t kBufferBytes = int64_t(16) << 20;

private:
    struct Overwrite;   // one run of EraseSectors, as its steps

    bool stopRequested() const { return m_stop && m_stop->load() != 0; }

    IEraseReporter& m_reporter;
    const std::atomic<int>* m_stop = nullptr;
    bool m_deviceMode = false;
};
