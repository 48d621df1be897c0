#include "engine/FreeSpaceEraser.h"

#include "app/Interruptions.h"
#include "app/StringIds.h"
#include "app/Texts.h"
#include "engine/FileEraser.h"
#include "engine/WipingAlgo.h"
#include "platform/FillerFolder.h"
#include "platform/SysInfo.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Names are tried this many times before the item fails (a name taken by someone else is
// skipped, never reused).
constexpr int kNameAttempts = 200;
// A fill that keeps finding a little space (a quota, a file system that frees blocks late) ends
// after this many filler files.
constexpr int kMaxFillerFiles = 4096;
// The part of a filler file that every pass covers before the next pass starts.
constexpr int64_t kRegionBytes = int64_t(1) << 30;
// A region that ends before the free space does stops this far short of it (at least), on a
// boundary of file-system blocks.
constexpr int64_t kRegionMargin = int64_t(64) << 10;
constexpr int64_t kRegionAlign = 4096;

bool volumeFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FreeSpaceEraser::FreeSpaceEraser(IEraseReporter& reporter, const std::atomic<int>* stopFlag)
    : m_reporter(reporter), m_stop(stopFlag), m_stateFolder(platform::FillerFolder::defaultStateFolder())
{
}

FreeSpaceEraser::~FreeSpaceEraser() = default;

int64_t FreeSpaceEraser::StepSize(int64_t freeBytes)
{
    if (freeBytes >= kLargeStep)
        return kLargeStep;
    // Between the two, 16 KiB steps would cost a sync every 16 KiB; a short final write shows
    // where the volume is full whatever the step, so the middle size only saves time.
    if (freeBytes >= kMiddleStep)
        return kMiddleStep;
    if (freeBytes >= kSmallStep)
        return kSmallStep;
    return 512;
}

int64_t FreeSpaceEraser::GetFreeSpaceFileCount(const QString& fileSystem, int64_t freeBytes)
{
    if (fileSystem == QLatin1String("NTFS") || fileSystem == QLatin1String("exFAT"))
        return 4;
    constexpr int64_t GiB = 1LL << 30;
    constexpr int64_t TiB = 1LL << 40;
    if (freeBytes < GiB)
        return 1;
    if (freeBytes < TiB)
        return 2 * (freeBytes / GiB) + 3;
    return ((freeBytes / TiB) + 1) * 257;
}

bool FreeSpaceEraser::ensureBuffers(int64_t bytes, bool verify)
{
    if (bytes > m_bufferBytes || !m_buffer) {
        m_buffer = platform::alignedBuffer(size_t(bytes));
        m_readBack.reset();
        m_bufferBytes = m_buffer ? bytes : 0;
        if (!m_buffer)
            return false;
    }
    if (verify && !m_readBack) {
        m_readBack = platform::alignedBuffer(size_t(m_bufferBytes));
        if (!m_readBack)
            return false;
    }
    return true;
}

// One fill of the free space of a volume, step by step: the filler folder is made, filler files
// are written until the volume is full, then what is left is judged and the folder removed.
struct FreeSpaceEraser::Fill
{
    enum class FileEnd {
        Wrote,   // the filler file received data: on to the next one
        Empty,   // it received nothing
        Last,    // the fill ends here: the volume is full, a stop came, or the item failed
    };

    Fill(FreeSpaceEraser& eraser, const QString& rootPath, const QString& displayPath,
         int algorithm, int verification, int verificationInterval, RunState& run)
        : eraser(eraser), rootPath(rootPath), displayPath(displayPath), algorithm(algorithm),
          verification(verification), verificationInterval(verificationInterval), run(run),
          verify(verification != 0), algo(eraser.m_stop)
    {
    }

    FreeSpaceEraser& eraser;
    const QString& rootPath;
    const QString& displayPath;
    const int algorithm;
    const int verification;
    const int verificationInterval;
    RunState& run;
    Result r;
    platform::FillerFolder folder;
    const bool verify;
    WipingAlgo algo;
    int64_t passes = 1;
    int64_t step = 0;      // steps of the whole item, for the verification interval
    bool failed = false;
    int fullError = 0;     // how the volume said it was full (ENOSPC, EDQUOT)

    void fail(int error, const QString& reason)
    {
        r.ok = false;
        r.error = error;
        r.reason = reason;
        failed = true;
    }

    bool makeFillerFolder(bool volumeMode);
    void prepareAlgorithm();
    void fillVolume();
    FileEnd fillFile(int fileNo);
    int createFillerFile(platform::RawFile* file);
    int64_t writeRegions(platform::RawFile& file, int64_t stepBytes);
    bool writeRegion(platform::RawFile& file, const WipeParams& params, int64_t stepBytes,
                     int64_t regionBytes, int64_t& offset, bool& full);
    int64_t regionLength(int64_t regionBytes);
    bool settle(platform::RawFile& file, int64_t landed, int64_t stepBytes, int64_t& offset,
                int64_t base, int32_t stepClock);
    void closeFillerFile(platform::RawFile& file, int64_t offset);
    void syncVolume();
    void judgeWhatIsLeft();
    void removeFillerFolder();
};

// The status line, the leftovers of a killed fill, and a fresh filler folder whose state is on
// record before anything is written; false (with the item failed) when there is none.
bool FreeSpaceEraser::Fill::makeFillerFolder(bool volumeMode)
{
    IEraseReporter& reporter = eraser.m_reporter;
    reporter.setStatusText(
        reporter.text(volumeMode ? ids::kErasingVolumeStatus : ids::kErasingFreeSpaceStatus)
        + displayPath.left(2) + QLatin1Char(')'));

    // A fill that was killed left its folder (and the volume full): undo that first, so that
    // this fill reaches the space it holds.
    for (const QString& line : RemoveStaleFillerFolders(eraser.m_stateFolder, [&reporter](int id) { return reporter.text(id); }))
        reporter.writeLog(line);

    // The folder is made fresh under a name nobody holds; an existing one is never entered.
    int error = EEXIST;
    for (int i = 0; i < kNameAttempts && error == EEXIST; ++i) {
        eraser.m_folderName = QStringLiteral("$$VWUS%1").arg(QRandomGenerator::global()->bounded(32768));
        error = folder.create(rootPath, eraser.m_folderName);
    }
    if (error != 0) {
        fail(error, QStringLiteral("The filler folder could not be made in %1: %2")
                        .arg(rootPath, errnoText(error)));
        return false;
    }
    // Before anything is written, so that a start after a kill can give the space back.
    error = folder.writeState(eraser.m_stateFolder);
    if (error != 0) {
        fail(error, reporter.text(ids::kFreeSpaceNoState).arg(eraser.m_stateFolder, errnoText(error)));
        return false;
    }
    folder.openReservedBlocks();
    return true;
}

void FreeSpaceEraser::Fill::prepareAlgorithm()
{
    // Each region of a filler file is written pass by pass through the step buffer (used as a
    // ring): every pass over the whole region reaches the medium before the next pass starts,
    // and the last pass is synced once per region (checked in settle() before anything counts
    // as written), not once per step.
    algo.setDeferFinalSync(true);
    const AlgorithmSpec* spec = WipingAlgo::algorithm(algorithm);
    passes = spec ? spec->passCount : 1;
}

// Filler files until the volume is full, a stop comes or the item fails.
void FreeSpaceEraser::Fill::fillVolume()
{
    int emptyFiles = 0;    // filler files in a row that received nothing
    for (int fileNo = 0; fileNo < kMaxFillerFiles && !failed; ++fileNo) {
        const FileEnd end = fillFile(fileNo);
        if (end == FileEnd::Last)
            break;
        if (end == FileEnd::Wrote) {
            emptyFiles = 0;
            continue;
        }
        // A filler file that received nothing: nothing more can be allocated. Blocks that the
        // file system freed during the fill (the unused end of a file whose write failed) come
        // back only when its journal commits; commit, and try once more before giving up.
        if (++emptyFiles > 1)
            break;
        folder.syncVolume();
    }
}

FreeSpaceEraser::Fill::FileEnd FreeSpaceEraser::Fill::fillFile(int fileNo)
{
    if (eraser.stopRequested()) {
        r.stopped = true;
        return FileEnd::Last;
    }
    const int64_t freeNow = folder.freeBytes();
    if (freeNow < 0) {
        fail(errno, QStringLiteral("The free space of %1 could not be read").arg(rootPath));
        return FileEnd::Last;
    }
    if (freeNow == 0)
        return FileEnd::Last;
    const int64_t stepBytes = std::min(StepSize(freeNow), eraser.m_maxStep);
    if (!eraser.ensureBuffers(stepBytes, verify)) {
        fail(ENOMEM, QStringLiteral("No memory for the overwrite buffer"));
        return FileEnd::Last;
    }
    algo.setBufferBytes(stepBytes);
    algo.setMaxWrite(stepBytes); // one write per step: progress and stops keep the step's grain

    platform::RawFile file;
    const int error = createFillerFile(&file);
    if (error != 0) {
        // No room even for the name of a further filler file: the volume is full.
        if (fileNo > 0 && volumeFull(error)) {
            fullError = error;
            return FileEnd::Last;
        }
        fail(error, QStringLiteral("A filler file could not be made in %1: %2")
                        .arg(folder.path(), errnoText(error)));
        return FileEnd::Last;
    }
    const int64_t offset = writeRegions(file, stepBytes);
    closeFillerFile(file, offset);
    if (failed || r.stopped)
        return FileEnd::Last;
    return offset > 0 ? FileEnd::Wrote : FileEnd::Empty;
}

int FreeSpaceEraser::Fill::createFillerFile(platform::RawFile* file)
{
    int error = EEXIST;
    for (int i = 0; i < kNameAttempts && error == EEXIST; ++i)
        error = folder.createFile(
            QStringLiteral("$$VWUSTEMP%1").arg(QRandomGenerator::global()->bounded(32768)), file);
    return error;
}

// Writes the filler file region after region until the volume is full; returns the bytes it
// received (what counts as written).
int64_t FreeSpaceEraser::Fill::writeRegions(platform::RawFile& file, int64_t stepBytes)
{
    WipeParams params;
    params.bytesPerSector = 512;
    params.sectorsPerChunk = int32_t(stepBytes / 512);
    params.mixValue = 16384;
    // A region: as many steps as a large write needs, whatever the step.
    const int64_t regionBytes = std::max<int64_t>(stepBytes, kRegionBytes / stepBytes * stepBytes);

    int64_t offset = 0;
    bool full = false;
    while (!full) {
        if (eraser.stopRequested()) {
            r.stopped = true;
            break;
        }
        if (!writeRegion(file, params, stepBytes, regionBytes, offset, full))
            break;
    }
    return offset;
}

// One region at offset with every pass, counted once it is on the medium; at a full volume
// (full set) what landed of it is written once more with every pass. False when the file ends
// here: a stop, a failure, or nothing more landed.
bool FreeSpaceEraser::Fill::writeRegion(platform::RawFile& file, const WipeParams& params,
                                        int64_t stepBytes, int64_t regionBytes, int64_t& offset,
                                        bool& full)
{
    // A progress record per step as the writes of all passes over the region go by; the
    // bytes count only once the region is on the medium.
    const int64_t base = run.llBytesDone;
    int64_t unitsDone = 0;
    int32_t stepClock = RunClock();
    algo.setWriteObserver([&](int64_t n) {
        unitsDone += n;
        const int64_t at = unitsDone / passes;
        const int32_t now = RunClock();
        eraser.m_reporter.sendProgress(run.llItemsDone, base + at, run.llTotalBytes,
                                       run.nStartClock, now, FormatSpeed(stepClock, now, n),
                                       displayPath, 1, (offset + at) / 512 % 8192 == 0 ? 1 : 0);
        stepClock = now;
    });
    const int64_t length = regionLength(regionBytes);
    int64_t landed = length;
    const bool written = algo.WriteChunk(offset / 512, eraser.m_buffer.get(), length, &file, params,
                                         algorithm, 0, eraser.m_readBack.get());
    algo.setWriteObserver(nullptr);
    if (!written && algo.lastError() == ECANCELED && eraser.stopRequested()) {
        // Stopped inside the region: what its last pass reached has every pass and
        // counts once it is on the medium; the rest of the region does not.
        const int64_t prefix = algo.stoppedPrefix();
        if (prefix > 0)
            settle(file, prefix, stepBytes, offset, base, stepClock);
        r.stopped = true;
        return false;
    }
    if (!written) {
        const int e = algo.lastError();
        if (algo.lastFailureWasMismatch() || !volumeFull(e)) {
            fail(e ? e : EIO, QStringLiteral("Writing a filler file failed: %1")
                                  .arg(errnoText(e ? e : EIO)));
            return false;
        }
        // The volume is full. What landed of this region is written once more with
        // every pass, in place (no new blocks are needed), so that it carries the whole
        // algorithm like every other region.
        full = true;
        fullError = e;
        int sizeError = 0;
        const int64_t size = file.size(&sizeError);
        if (size < 0) {
            fail(sizeError, QStringLiteral("The size of a filler file could not be read"));
            return false;
        }
        landed = std::max<int64_t>(0, size - offset);
        if (landed > 0
            && !algo.WriteChunk(offset / 512, eraser.m_buffer.get(), landed, &file, params,
                                algorithm, 0, eraser.m_readBack.get())) {
            const int e2 = algo.lastError() ? algo.lastError() : EIO;
            if (e2 == ECANCELED && eraser.stopRequested()) {
                const int64_t prefix = algo.stoppedPrefix();
                if (prefix > 0)
                    settle(file, prefix, stepBytes, offset, base, stepClock);
                r.stopped = true;
                return false;
            }
            fail(e2, QStringLiteral("Writing the end of a filler file failed: %1")
                         .arg(errnoText(e2)));
            return false;
        }
    }
    if (landed <= 0)
        return false;
    return settle(file, landed, stepBytes, offset, base, stepClock);
}

// A region ends a little short of the end of the free space this process may take, so that the
// volume is normally found full between two regions and not inside one: the part of a region
// that landed before the volume said it was full is written once more with every pass, and for
// the first region of a fill that was nearly all of it. The margin leaves room for the blocks
// that map the file's own extents; a file system that takes more just runs into the full volume
// as before.
int64_t FreeSpaceEraser::Fill::regionLength(int64_t regionBytes)
{
    int64_t length = regionBytes;
    const int64_t reachable = platform::sysinfo::isRoot() ? folder.freeBytes() : folder.availableBytes();
    const int64_t margin = std::max<int64_t>(reachable / 256, kRegionMargin);
    if (reachable - margin >= kRegionAlign && reachable - margin < length)
        length = (reachable - margin) / kRegionAlign * kRegionAlign;
    return length;
}

// Syncs what the region's last pass wrote from offset on, reads the chosen steps of it back and
// counts it; false (with the item failed) when any of that fails.
bool FreeSpaceEraser::Fill::settle(platform::RawFile& file, int64_t landed, int64_t stepBytes,
                                   int64_t& offset, int64_t base, int32_t stepClock)
{
    // The last pass reaches the medium before it is read back or counted.
    int syncError = 0;
    if (!file.sync(&syncError)) {
        fail(syncError, QStringLiteral("Syncing a filler file failed: %1").arg(errnoText(syncError)));
        return false;
    }
    for (int64_t at = 0; at < landed; at += stepBytes, ++step) {
        const int64_t count = std::min(stepBytes, landed - at);
        const bool chosen = verify
                            && (verification == 2 || step == 0 || count < stepBytes
                                || (verificationInterval > 0 && step % verificationInterval == 0));
        if (chosen
            && !algo.VerifyLastPass(at, count, &file, eraser.m_buffer.get(), eraser.m_readBack.get())) {
            fail(EIO, QStringLiteral("A filler file did not read back as written"));
            return false;
        }
    }
    offset += landed;
    r.erasedBytes += landed;
    run.llBytesDone = base + landed;
    const int32_t now = RunClock();
    eraser.m_reporter.sendProgress(run.llItemsDone, run.llBytesDone, run.llTotalBytes,
                                   run.nStartClock, now, FormatSpeed(stepClock, now, 0), displayPath,
                                   1, (offset / 512) % 8192 == 0 && offset > 0 ? 1 : 0);
    return true;
}

void FreeSpaceEraser::Fill::closeFillerFile(platform::RawFile& file, int64_t offset)
{
    int syncError = 0;
    if (!failed && offset > 0 && !file.sync(&syncError))
        fail(syncError, QStringLiteral("Syncing a filler file failed: %1").arg(errnoText(syncError)));
    int closeError = 0;
    if (!file.close(&closeError) && !failed)
        fail(closeError, QStringLiteral("Closing a filler file failed: %1").arg(errnoText(closeError)));
}

// Directory and extent blocks that the file system took during the fill were written to the
// journal only; the deleted data at their places goes only when they are written in place, and
// that must happen before the folder is gone.
void FreeSpaceEraser::Fill::syncVolume()
{
    const int error = folder.syncVolume();
    if (error != 0)
        fail(error, QStringLiteral("Syncing the volume %1 failed: %2").arg(rootPath, errnoText(error)));
}

// Free blocks that are still free now were not overwritten: whatever deleted data they hold
// survives. They are blocks this user may not take (ext4 keeps 5 % for root, a quota ends the
// fill early) or blocks the file system would not give to a file.
void FreeSpaceEraser::Fill::judgeWhatIsLeft()
{
    const int64_t left = folder.freeBytes();
    const int64_t available = folder.availableBytes();
    if (left > 0) {
        int reasonId = ids::kFreeSpaceNoRoom;
        if (fullError == EDQUOT)
            reasonId = ids::kFreeSpaceQuota;
        else if (!platform::sysinfo::isRoot() && available >= 0 && available < left)
            reasonId = ids::kFreeSpaceReserved; // (part of) what is left is kept for root
        fail(fullError ? fullError : ENOSPC, eraser.m_reporter.text(reasonId).arg(FormatSize(left)));
    }
}

// The space goes back to the volume in every case: after the fill, a stop or a failure.
void FreeSpaceEraser::Fill::removeFillerFolder()
{
    const int removeError = folder.remove();
    if (removeError != 0 && !failed)
        fail(removeError, QStringLiteral("The filler folder could not be removed: %1").arg(errnoText(removeError)));
}

FreeSpaceEraser::Result FreeSpaceEraser::EraseFreeSpace(const QString& rootPath,
                                                        const QString& displayPath, int algorithm,
                                                        int verification,
                                                        int verificationInterval, RunState& run,
                                                        bool volumeMode)
{
    Fill fill(*this, rootPath, displayPath, algorithm, verification, verificationInterval, run);
    if (!fill.makeFillerFolder(volumeMode))
        return fill.r;
    fill.prepareAlgorithm();
    fill.fillVolume();
    if (!fill.failed && !fill.r.stopped)
        fill.syncVolume();
    if (!fill.failed && !fill.r.stopped)
        fill.judgeWhatIsLeft();
    fill.removeFillerFolder();
    fill.r.ok = !fill.failed && !fill.r.stopped;
    return fill.r;
}
