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
    platform::AlignedBuffer buffer = platform::alignedBuffer(size_t(kBufferBytes));
    platform::AlignedBuffer readBack = platform::alignedBuffer(size_t(kBufferBytes));
    if (!buffer || !readBack) {
        noteError(ENOMEM, QStringLiteral("No memory for the overwrite buffer"));
        return r;
    }
    std::memset(buffer.get(), 0, size_t(kBufferBytes));

    WipingAlgo algo(m_stop, m_deviceMode);
    // The last pass of a region is synced once below, and checked before anything counts.
    algo.setDeferFinalSync(true);
    algo.setBufferBytes(kBufferBytes);
    algo.setMaxWrite(stepBytes); // one write per step: progress and stops keep the step's grain
    const AlgorithmSpec* spec = WipingAlgo::algorithm(algorithm);
    const int64_t passes = spec ? spec->passCount : 1;
    WipeParams full{512, kStepSectors, 16384};
    WipeParams single{512, 1, 16384};

    // Syncs the device; true when what was written since the last sync is on the medium. A
    // failed sync leaves every one of those sectors in doubt: they count as not written.
    auto syncDevice = [&](int64_t pendingSectors) {
        int error = 0;
        if (device->sync(&error))
            return true;
        r.failedSectors += pendingSectors;
        noteError(error, QStringLiteral("Syncing the device failed: %1")
                             .arg(QString::fromLocal8Bit(std::strerror(error))));
        return false;
    };
    auto chosenForVerification = [&](int64_t stepSector, int64_t count) {
        const int64_t stepNo = stepSector / kStepSectors;
        return verification == 2 || stepSector == 0 || stepSector + count == r.totalSectors
               || (verificationInterval > 0 && stepNo % verificationInterval == 0);
    };
    // Synced sectors [from, from + sectors) of the last chunk of `algo` (which starts at
    // chunkSector): reads the chosen steps back and counts what is erased.
    auto verifyAndCount = [&](int64_t chunkSector, int64_t from, int64_t sectors) {
        for (int64_t s = from; s < from + sectors; s += kStepSectors) {
            const int64_t count = std::min<int64_t>(kStepSectors, from + sectors - s);
            if (verification != 0 && chosenForVerification(s, count)
                && !algo.VerifyLastPass((s - chunkSector) * 512, count * 512, device,
                                        buffer.get(), readBack.get())) {
                // Read back different: these sectors are not erased as far as we can tell.
                r.failedSectors += count;
                noteError(EIO, QStringLiteral("Sectors %1 to %2 did not read back as written")
                                   .arg(s).arg(s + count - 1));
                continue;
            }
            r.erasedSectors += count;
        }
    };

    int64_t sector = 0;
    while (sector < r.totalSectors) {
        if (stopRequested()) {
            r.stopped = true;
            break;
        }
        const int64_t regionSectors =
            std::min<int64_t>(int64_t(kStepsPerRegion) * kStepSectors, r.totalSectors - sector);
        const int64_t regionEnd = sector + regionSectors;
        const int64_t regionSteps = (regionSectors + kStepSectors - 1) / kStepSectors;

        // A progress record per step, as the writes of all passes over the region go by: the
        // bar moves evenly through a long multi-pass region, and with one pass a step's record
        // follows its write.
        int64_t sentSteps = 0;
        int32_t stepClock = RunClock();
        auto sendStepsUpTo = [&](int64_t steps) {
            for (; sentSteps < steps; ++sentSteps) {
                const int64_t stepSector = sector + sentSteps * kStepSectors;
                const int64_t count = std::min<int64_t>(kStepSectors, regionEnd - stepSector);
                run.llBytesDone += count * 512;
                const int32_t now = RunClock();
                m_reporter.sendProgress(run.llItemsDone, run.llBytesDone, run.llTotalBytes,
                                        run.nStartClock, now, FormatSpeed(stepClock, now, count * 512),
                                        displayPath, 1,
                                        stepSector > 0 && stepSector % 8192 == 0 ? 1 : 0);
                stepClock = now;
            }
        };
        const int64_t units = passes * regionSectors * 512;
        int64_t unitsDone = 0;
        algo.setWriteObserver([&](int64_t n) {
            unitsDone += n;
            sendStepsUpTo(std::min(regionSteps, unitsDone * regionSteps / units));
        });
        const bool regionOk = algo.WriteChunk(sector, buffer.get(), regionSectors * 512, device,
                                              full, algorithm, driveByte, readBack.get());
        algo.setWriteObserver(nullptr);

        if (regionOk) {
            if (syncDevice(regionSectors))
                verifyAndCount(sector, sector, regionSectors);
            sendStepsUpTo(regionSteps);
            sector = regionEnd;
            continue;
        }
        if (algo.lastError() == ECANCELED && stopRequested()) {
            // Stopped inside the region: only what its last pass reached has every pass.
            const int64_t prefix = algo.stoppedPrefix() / 512;
            if (prefix > 0 && syncDevice(prefix))
                verifyAndCount(sector, sector, prefix);
            r.stopped = true;
            break;
        }

        // The region failed somewhere: it is written again step by step, and a step that fails
        // one sector at a time, so that only the sectors that really refuse stay unwritten.
        int64_t unsynced = 0;
        for (int64_t stepSector = sector; stepSector < regionEnd; stepSector += kStepSectors) {
            if (stopRequested()) {
                r.stopped = true;
                break;
            }
            const int64_t count = std::min<int64_t>(kStepSectors, regionEnd - stepSector);
            int64_t written = 0;
            if (algo.WriteChunk(stepSector, buffer.get(), count * 512, device, full, algorithm,
                                driveByte, readBack.get())) {
                written = count;
                if (verification != 0 && chosenForVerification(stepSector, count)
                    && !algo.VerifyLastPass(0, count * 512, device, buffer.get(), readBack.get())) {
                    written = 0;
                    r.failedSectors += count;
                    noteError(EIO, QStringLiteral("Sectors %1 to %2 did not read back as written")
                                       .arg(stepSector).arg(stepSector + count - 1));
                }
            } else {
                const int e = algo.lastError() ? algo.lastError() : EIO;
                noteError(e, QStringLiteral("Writing sectors %1 to %2 failed: %3")
                                 .arg(stepSector).arg(stepSector + count - 1)
                                 .arg(QString::fromLocal8Bit(std::strerror(e))));
                int64_t refused = 0;
                for (int64_t s = stepSector; s < stepSector + count; ++s) {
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
                    unsynced += written;
                    r.stopped = true;
                    break;
                }
            }
            unsynced += written;
            sendStepsUpTo((stepSector - sector) / kStepSectors + 1);
        }
        if (unsynced > 0 && syncDevice(unsynced))
            r.erasedSectors += unsynced;
        if (r.stopped)
            break;
        sector = regionEnd;
    }

    r.ok = !r.stopped && r.failedSectors == 0 && r.erasedSectors == r.totalSectors && r.error == 0;
    return r;
}
