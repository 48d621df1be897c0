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

// One run of EraseSectors, step by step: region after region is written with every pass, synced
// and (where chosen) read back; a region that fails is written again step by step, and a step
// that fails sector by sector, so that only the sectors that really refuse stay unwritten.
struct VolumeEraser::Overwrite
{
    // The progress records of one region: one per step, as the writes of all passes over the
    // region go by, so that the bar moves evenly through a long multi-pass region, and with one
    // pass a step's record follows its write.
    struct RegionProgress
    {
        RegionProgress(Overwrite& o, int64_t sector, int64_t regionEnd)
            : o(o), sector(sector), regionEnd(regionEnd)
        {
        }

        Overwrite& o;
        const int64_t sector;
        const int64_t regionEnd;
        int64_t sentSteps = 0;
        int32_t stepClock = RunClock();

        void sendUpTo(int64_t steps)
        {
            RunState& run = o.run;
            for (; sentSteps < steps; ++sentSteps) {
                const int64_t stepSector = sector + sentSteps * kStepSectors;
                const int64_t count = std::min<int64_t>(kStepSectors, regionEnd - stepSector);
                run.llBytesDone += count * 512;
                const int32_t now = RunClock();
                o.eraser.m_reporter.sendProgress(run.llItemsDone, run.llBytesDone, run.llTotalBytes,
                                                 run.nStartClock, now,
                                                 FormatSpeed(stepClock, now, count * 512),
                                                 o.displayPath, 1,
                                                 stepSector > 0 && stepSector % 8192 == 0 ? 1 : 0);
                stepClock = now;
            }
        }
    };

    Overwrite(VolumeEraser& eraser, platform::RawDevice* device, uint8_t driveByte,
              const QString& displayPath, int algorithm, int verification,
              int verificationInterval, RunState& run)
        : eraser(eraser), device(device), driveByte(driveByte), displayPath(displayPath),
          algorithm(algorithm), verification(verification),
          verificationInterval(verificationInterval), run(run),
          algo(eraser.m_stop, eraser.m_deviceMode)
    {
    }

    VolumeEraser& eraser;
    platform::RawDevice* const device;
    const uint8_t driveByte;
    const QString& displayPath;
    const int algorithm;
    const int verification;
    const int verificationInterval;
    RunState& run;
    Result r;
    platform::AlignedBuffer buffer;
    platform::AlignedBuffer readBack;
    WipingAlgo algo;
    int64_t passes = 1;
    const WipeParams full{512, kStepSectors, 16384};
    const WipeParams single{512, 1, 16384};

    void noteError(int error, const QString& reason)
    {
        if (r.error == 0) {
            r.error = error ? error : EIO;
            r.reason = reason;
        }
    }

    bool prepare();
    bool writeRegion(int64_t& sector);
    void rewriteByStep(int64_t sector, int64_t regionEnd, RegionProgress& progress);
    int64_t rewriteBySector(int64_t stepSector, int64_t count, int64_t* refused);
    bool syncDevice(int64_t pendingSectors);
    bool chosenForVerification(int64_t stepSector, int64_t count) const;
    void verifyAndCount(int64_t chunkSector, int64_t from, int64_t sectors);
};

// The buffers and the algorithm; false (with the reason noted) when there is no memory.
bool VolumeEraser::Overwrite::prepare()
{
    const int64_t stepBytes = int64_t(kStepSectors) * 512;
    buffer = platform::alignedBuffer(size_t(kBufferBytes));
    readBack = platform::alignedBuffer(size_t(kBufferBytes));
    if (!buffer || !readBack) {
        noteError(ENOMEM, QStringLiteral("No memory for the overwrite buffer"));
        return false;
    }
    std::memset(buffer.get(), 0, size_t(kBufferBytes));

    // The last pass of a region is synced once below, and checked before anything counts.
    algo.setDeferFinalSync(true);
    algo.setBufferBytes(kBufferBytes);
    algo.setMaxWrite(stepBytes); // one write per step: progress and stops keep the step's grain
    const AlgorithmSpec* spec = WipingAlgo::algorithm(algorithm);
    passes = spec ? spec->passCount : 1;
    return true;
}

// Syncs the device; true when what was written since the last sync is on the medium. A failed
// sync leaves every one of those sectors in doubt: they count as not written.
bool VolumeEraser::Overwrite::syncDevice(int64_t pendingSectors)
{
    int error = 0;
    if (device->sync(&error))
        return true;
    r.failedSectors += pendingSectors;
    noteError(error, QStringLiteral("Syncing the device failed: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(error))));
    return false;
}

bool VolumeEraser::Overwrite::chosenForVerification(int64_t stepSector, int64_t count) const
{
    const int64_t stepNo = stepSector / kStepSectors;
    return verification == 2 || stepSector == 0 || stepSector + count == r.totalSectors
           || (verificationInterval > 0 && stepNo % verificationInterval == 0);
}

// Synced sectors [from, from + sectors) of the last chunk of algo (which starts at chunkSector):
// reads the chosen steps back and counts what is erased.
void VolumeEraser::Overwrite::verifyAndCount(int64_t chunkSector, int64_t from, int64_t sectors)
{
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
}

// The region from sector with every pass, then one sync; sector moves past it. False when the
// overwrite ends here (a stop).
bool VolumeEraser::Overwrite::writeRegion(int64_t& sector)
{
    const int64_t regionSectors =
        std::min<int64_t>(int64_t(kStepsPerRegion) * kStepSectors, r.totalSectors - sector);
    const int64_t regionEnd = sector + regionSectors;
    const int64_t regionSteps = (regionSectors + kStepSectors - 1) / kStepSectors;

    RegionProgress progress(*this, sector, regionEnd);
    const int64_t units = passes * regionSectors * 512;
    int64_t unitsDone = 0;
    algo.setWriteObserver([&](int64_t n) {
        unitsDone += n;
        progress.sendUpTo(std::min(regionSteps, unitsDone * regionSteps / units));
    });
    const bool regionOk = algo.WriteChunk(sector, buffer.get(), regionSectors * 512, device,
                                          full, algorithm, driveByte, readBack.get());
    algo.setWriteObserver(nullptr);

    if (regionOk) {
        if (syncDevice(regionSectors))
            verifyAndCount(sector, sector, regionSectors);
        progress.sendUpTo(regionSteps);
        sector = regionEnd;
        return true;
    }
    if (algo.lastError() == ECANCELED && eraser.stopRequested()) {
        // Stopped inside the region: only what its last pass reached has every pass.
        const int64_t prefix = algo.stoppedPrefix() / 512;
        if (prefix > 0 && syncDevice(prefix))
            verifyAndCount(sector, sector, prefix);
        r.stopped = true;
        return false;
    }
    rewriteByStep(sector, regionEnd, progress);
    if (r.stopped)
        return false;
    sector = regionEnd;
    return true;
}

// The region failed somewhere: it is written again step by step, each step synced with the
// others at the end of the region.
void VolumeEraser::Overwrite::rewriteByStep(int64_t sector, int64_t regionEnd,
                                            RegionProgress& progress)
{
    int64_t unsynced = 0;
    for (int64_t stepSector = sector; stepSector < regionEnd; stepSector += kStepSectors) {
        if (eraser.stopRequested()) {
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
            written = rewriteBySector(stepSector, count, &refused);
            r.failedSectors += refused;
            if (written + refused < count) {
                unsynced += written;
                r.stopped = true;
                break;
            }
        }
        unsynced += written;
        progress.sendUpTo((stepSector - sector) / kStepSectors + 1);
    }
    if (unsynced > 0 && syncDevice(unsynced))
        r.erasedSectors += unsynced;
}

// A step that failed, one sector at a time: returns the sectors written, refused counts the
// others; both together fall short of count when a stop came.
int64_t VolumeEraser::Overwrite::rewriteBySector(int64_t stepSector, int64_t count, int64_t* refused)
{
    int64_t written = 0;
    for (int64_t s = stepSector; s < stepSector + count; ++s) {
        if (eraser.stopRequested())
            break;
        if (algo.WriteChunk(s, buffer.get(), 512, device, single, algorithm, driveByte,
                            readBack.get()))
            ++written;
        else
            ++*refused;
    }
    return written;
}

VolumeEraser::Result VolumeEraser::EraseSectors(platform::RawDevice* device, int64_t sizeBytes,
                                                uint8_t driveByte, const QString& displayPath,
                                                const QString& statusText, int algorithm,
                                                int verification, int verificationInterval,
                                                RunState& run)
{
    Overwrite o(*this, device, driveByte, displayPath, algorithm, verification,
                verificationInterval, run);
    Result& r = o.r;
    r.totalSectors = sizeBytes > 0 ? sizeBytes / 512 : 0;
    if (!device || r.totalSectors <= 0) {
        o.noteError(device ? EINVAL : EBADF, QStringLiteral("Nothing to overwrite"));
        return r;
    }
    m_reporter.setStatusText(statusText);
    if (!o.prepare())
        return r;

    int64_t sector = 0;
    while (sector < r.totalSectors) {
        if (stopRequested()) {
            r.stopped = true;
            break;
        }
        if (!o.writeRegion(sector))
            break;
    }

    r.ok = !r.stopped && r.failedSectors == 0 && r.erasedSectors == r.totalSectors && r.error == 0;
    return r;
}
