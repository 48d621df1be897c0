#pragma once
// Erasure of the free space of a mounted volume: filler files in a fresh filler folder in the
// volume's root are written with the run's algorithm until the volume is full, then the folder
// is removed, which gives the space back. Deleted data that lay in free blocks is overwritten on
// the way.
//
// The fill: the first filler file is written in large steps; when a write reports that the
// volume is full (ENOSPC, EDQUOT), the part of the last step that did land is written again
// with every pass of the algorithm, and further filler files with steps sized to what is still
// free (down to 512 bytes) take the rest. The fill ends when the volume reports no free bytes
// or filler files receive no data any more. Free blocks that are left then (kept for root,
// beyond a quota) hold whatever deleted data they held: the item fails and says how much and
// why, and the erased figure is what was written. Any other write error, a failed sync or a
// verification mismatch fails the item. The filler folder is removed at the end, after a stop
// and after a failure; a state file (platform::FillerFolder) lets a later start remove it when
// the process is killed before it can.

#include "engine/EraseReporter.h"
#include "engine/WorkerMessages.h"
#include "platform/RawIo.h"

#include <QString>
#include <atomic>
#include <cstdint>

class FreeSpaceEraser
{
public:
    struct Result
    {
        bool ok = false;          // the free space was filled to the end
        bool stopped = false;     // a stop request ended it
        int64_t erasedBytes = 0;  // bytes that all filler files together received
        int error = 0;            // errno of the failure, 0 when none
        QString reason;           // what failed, for the log
    };

    FreeSpaceEraser(IEraseReporter& reporter, const std::atomic<int>* stopFlag);
    ~FreeSpaceEraser();
    FreeSpaceEraser(const FreeSpaceEraser&) = delete;
    FreeSpaceEraser& operator=(const FreeSpaceEraser&) = delete;

    // Fills the free space of the volume whose root is the native folder `rootPath`.
    // `displayPath` is what progress and the status line show ("E:\"); `volumeMode` chooses the
    // status text of a volume erasure over that of a free-space erasure.
    Result EraseFreeSpace(const QString& rootPath, const QString& displayPath, int algorithm,
                          int verification, int verificationInterval, RunState& run,
                          bool volumeMode = false);

    // Bytes per write step for a volume with `freeBytes` free.
    static int64_t StepSize(int64_t freeBytes);
    // Number of filler files a volume of file system `fileSystem` with `freeBytes` free may need.
    static int64_t GetFreeSpaceFileCount(const QString& fileSystem, int64_t freeBytes);

    // The largest step actually written (default 8 MiB: larger steps measured slower on ext4
    // with direct I/O, and the buffer stays small); tests and benches change it.
    void setMaxStepBytes(int64_t bytes) { m_maxStep = bytes; }
    // The name of the filler folder of the last (or running) item, empty before the first.
    QString fillerFolderName() const { return m_folderName; }
    // Where the fill keeps its state while it runs (default: the program's data folder).
    void setStateFolder(const QString& folder) { m_stateFolder = folder; }

    static constexpr int64_t kLargeStep = 256LL * 1024 * 1024;
    static constexpr int64_t kMiddleStep = 8LL * 1024 * 1024;
    static constexpr int64_t kSmallStep = 16 * 1024;

private:
    struct Fill;   // one run of EraseFreeSpace, as its steps

    bool stopRequested() const { return m_stop && m_stop->load() != 0; }
    bool ensureBuffers(int64_t bytes, bool verify);

    IEraseReporter& m_reporter;
    const std::atomic<int>* m_stop = nullptr;
    int64_t m_maxStep = kMiddleStep;
    platform::AlignedBuffer m_buffer;
    platform::AlignedBuffer m_readBack;
    int64_t m_bufferBytes = 0;
    QString m_folderName;
    QString m_stateFolder;
};
