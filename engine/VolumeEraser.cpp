#include "engine/VolumeEraser.h"

#include "engine/FileEraser.h"
#include "engine/WipingAlgo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

VolumeEraser::VolumeEraser(IEraseReporter& reporter, const std::atomic<int>* stopFlag,
                           bool deviceMode)
    : m_reporter(reporter), m_stop(stopFlag), m_deviceMode(deviceMode)
{
}

VolumeEraser::~VolumeEraser() = default;

VolumeEraser::Result VolumeEraser::EraseSectors(platform::RawDevice* device, int64_t sizeBytes,
                                                uint8_t driveByte, const QString& displayPath,
                                                const QString& statusText, int algorithm,
                                                int verification, int verificationInterval,
                                                RunState& run)
{
    Result r;
    r.totalSectors = sizeBytes > 0 ? sizeBytes / 512 : 0;
    auto noteError = [&r](int error, const QString& reason) {
        if (r.error == 0) {
            r.error = error ? error : EIO;
            r.reason = reason;
        }
    };
    if (!device || r.totalSectors <= 0) {
        noteError(device ? EINVAL : EBADF, QStringLiteral("Nothing to overwrite"));
        return r;
    }
    m_reporter.setStatusText(statusText);

    const int64_t stepBytes = int64_t(kStepSectors) * 512;
    platform::AlignedBuffer buffer = platform::alignedBuffer(size_t(stepBytes));
    platform::AlignedBuffer readBack = platform::alignedBuffer(size_t(stepBytes));
    if (!buffer || !readBack) {
        noteError(ENOMEM, QStringLiteral("No memory for the overwrite buffer"));
        return r;
    }
    std::memset(buffer.get(), 0, size_t(stepBytes));

    WipingAlgo algo(m_stop, m_deviceMode);
    algo.setDeferFinalSync(true);
    WipeParams full{512, kStepSectors, 16384};
    WipeParams single{512, 1, 16384};

    int64_t sector = 0;
    int64_t stepNo = 0;
    int64_t unsyncedWritten = 0;   // sectors written since the last sync, not yet counted
    int stepsSinceSync = 0;

    // Counts what was written since the last sync once the sync holds; a failed sync leaves
    // every one of those sectors in doubt, so they count as not written.
    auto syncNow = [&]() {
        int error = 0;
        if (device->sync(&error)) {
            r.erasedSectors += unsyncedWritten;
        } else {
            r.failedSectors += unsyncedWritten;
            noteError(error, QStringLiteral("Syncing the device failed: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(error))));
        }
        unsyncedWritten = 0;
        stepsSinceSync = 0;
    };

    while (sector < r.totalSectors) {
        if (stopRequested()) {
            r.stopped = true;
            break;
        }
        const int32_t t0 = RunClock();
        const int64_t count = std::min<int64_t>(kStepSectors, r.totalSectors - sector);
        const bool last = sector + count == r.totalSectors;
        int64_t written = 0;
        if (algo.WriteChunk(sector, buffer.get(), count * 512, device, full, algorithm, driveByte,
                            readBack.get())) {
            written = count;
        } else {
            noteError(algo.lastError(), QStringLiteral("Writing sectors %1 to %2 failed: %3")
                                            .arg(sector).arg(sector + count - 1)
                                            .arg(QString::fromLocal8Bit(std::strerror(algo.lastError() ? algo.lastError() : EIO))));
            // Retry the step one sector at a time, so that only the sectors that really refuse
            // stay unwritten.
            int64_t refused = 0;
            for (int64_t s = sector; s < sector + count; ++s) {
                if (stopRequested())
                    break;
                if (algo.WriteChunk(s, buffer.get(), 512, device, single, algorithm, driveByte,
                                    readBack.get()))
                    ++written;
                else
                    ++refused;
            }
            r.failedSectors += refused;
            if (written + refused < count) {
                unsyncedWritten += written;
                r.stopped = true;
                break;
            }
        }
        unsyncedWritten += written;

        if (written == count && verification != 0) {
            const bool chosen = verification == 2 || sector == 0 || last
                                || (verificationInterval > 0 && stepNo % verificationInterval == 0);
            if (chosen && !VerifySectors(driveByte, sector, buffer.get(), count * 512, device,
                                         readBack.get())) {
                // Read back different: these sectors are not erased as far as we can tell.
                unsyncedWritten -= count;
                r.failedSectors += count;
                noteError(EIO, QStringLiteral("Sectors %1 to %2 did not read back as written")
                                   .arg(sector).arg(sector + count - 1));
            }
        }
        if (++stepsSinceSync >= kStepsPerSync || last)
            syncNow();

        run.llBytesDone += count * 512;
        const int32_t t1 = RunClock();
        m_reporter.sendProgress(run.llItemsDone, run.llBytesDone, run.llTotalBytes, run.nStartClock,
                                t1, FormatSpeed(t0, t1, count * 512), displayPath, 1,
                                sector > 0 && sector % 8192 == 0 ? 1 : 0);
        sector += count;
        ++stepNo;
    }
    if (unsyncedWritten > 0 || stepsSinceSync > 0)
        syncNow();

    r.ok = !r.stopped && r.failedSectors == 0 && r.erasedSectors == r.totalSectors && r.error == 0;
    return r;
}
