#pragma once
// Erasure of one file job: ignore list, protection, overwrite of the whole allocated size with the
// run's algorithm, verification, truncation, a meaningless name on NTFS, deletion, and the
// result line and log text of the outcome. Also the helpers the folder, free-space, volume and
// registry erasers share: VerifySectors, FormatSpeed, RenameAndDelete, RemoveFolder,
// RemovePathAnsi, ReverseFileNameInPath.
//
// One FileEraser lives for one run on the erasure worker thread; it owns the rename counter and
// the per-file state of the run. The worker gives it the run's overwrite buffer.
//
// Statuses: "Completed"-type success (ids::kSuccessful) only after every chunk was written, synced
// and, where asked, verified, and the blocks were overwritten in place. Anything less is "Failed"
// (ids::kFailed) with its reason in the log; a stop is "Aborted" (ids::kAborted). Linux has no
// restart-time rename, so a file that cannot be erased now stays "Failed".

#include "engine/EraseContext.h"
#include "engine/EraseReporter.h"
#include "platform/FileWalk.h"
#include "platform/RawIo.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QPair>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What the failed deletes of the current item leave behind: the Win32-style code of the last
// failed step, and whether a delete failed (the folder walk asks it after each removal).
struct DeleteState
{
    uint32_t lastError = 0;
    bool deleteFailed = false;
};

namespace platform {
class CloseQueue;
}

class FileEraser
{
public:
    // `wipeBuffer` / `readBackBuffer`: aligned buffers of `bufferSize` bytes each (at least one
    // file chunk); readBackBuffer may be null (then allocated once by the eraser). `context`: the
    // run's stop flag, ignore list, job-list source and device mode.
    FileEraser(IEraseReporter& reporter, uint8_t* wipeBuffer, uint8_t* readBackBuffer,
               size_t bufferSize, EraseContext context = {});
    ~FileEraser();
    FileEraser(const FileEraser&) = delete;
    FileEraser& operator=(const FileEraser&) = delete;

    // A file met inside a folder job: reached by its name relative to the descriptor of the
    // folder that holds it, so that every open, rename and unlink of it resolves no path (a
    // folder of the path swapped for a link meanwhile cannot redirect them). The path texts
    // stay what lines, logs and records show.
    struct InFolder
    {
        platform::fs::FolderHandle folder;
        QString name;
    };

    // Erases one file job. 1 when the file was handled (erased or the event logs cleared), 0
    // when it was ignored, refused, could not be erased or was stopped.
    int EraseFileList(const QString& path, int64_t* runBytesDone, int64_t* runItemsDone,
                      int64_t runTotalBytes, int algorithm, int verification,
                      int verificationInterval, int runStartClock, int reportFlag,
                      const InFolder* inFolder = nullptr);

    // Overwrites, truncates, renames and deletes one file. 1 when it was erased (the result line
    // tells whether it was fully successful), 0 when it could not be opened, was stopped or
    // could not be overwritten.
    int OverwriteFile(int64_t* runItemsDone, int64_t* runBytesDone, int algorithm,
                      int verification, int verificationInterval, int runStartClock,
                      int reportFlag, const QString& label, const QString& path,
                      const QString& longPath, const InFolder* inFolder = nullptr);

    // ---- the phases of OverwriteFile, for erasing many small files with one sync ------------
    // What became of a file whose overwrite waits for its sync; its other names (hard links, or
    // the same name listed again) met before that wait for it too and share it.
    struct Outcome
    {
        bool done = false;      // finishFile has run for the file
        bool erased = false;    // its data is overwritten in place and on the medium
        uint32_t code = 0;      // else: why not (error code and reason text, as logged)
        QString reason;
    };
    // A file that was overwritten but not yet synced: it stays open until finishFile.
    struct WrittenFile
    {
        QString path;
        QString longPath;
        QString label;
        platform::RawFile file;
        int64_t size = 0;
        int64_t bytesCounted = 0;     // bytes of the file added to the run's bytes done
        std::vector<platform::Extent> before;
        bool haveExtents = false;
        int faults = 0;
        bool ntfs = false;
        int verification = 0;
        int reportFlag = 1;
        InFolder at;                  // set for a file of a folder job (at.folder not null)
        // Another name of a file written earlier and still waiting for its sync: nothing was
        // written through this one; it is removed once that file's data is known to be gone.
        bool otherName = false;
        std::shared_ptr<Outcome> outcome;
        uint64_t device = 0;
        uint64_t inode = 0;
        // Made durable by one sync of its ext2/3/4 file system (syncWrittenFiles), whose close
        // flushes nothing: once its name is gone it may be closed in the background.
        bool syncedWithFileSystem = false;
    };

    // The checks of EraseFileList before any byte is touched: ignore list, event-log marker and,
    // unless the caller already decided it (protectionDecided), the protection rules. -1 when
    // the file may be overwritten; otherwise EraseFileList's result (the line was sent).
    int checkFile(const QString& path, int64_t* runBytesDone, int64_t runTotalBytes,
                  int verification, bool protectionDecided);
    // Opens the file and writes every chunk without the final sync. 1: `out` holds the written,
    // open file, which finishFile must end once its data was synced. 0: the file was reported
    // ("Failed" or "Aborted") and nothing is left to do. fsName: the file system of the file's
    // folder (null: looked up here). direct: write past the page cache (O_DIRECT); a batch of
    // small files is written through the cache instead, so that its one sync hands the device
    // all of them at once rather than one small request per file.
    int writeFile(WrittenFile& out, int64_t* runItemsDone, int64_t* runBytesDone, int algorithm,
                  int verification, int verificationInterval, int runStartClock, int reportFlag,
                  const QString& label, const QString& path, const QString& longPath,
                  const QString* fsName = nullptr, bool direct = true,
                  const InFolder* inFolder = nullptr);
    // Ends a written file once the sync that covers it returned: syncError 0 when its data is
    // on the medium, else the errno of the failed sync (the file is then "Failed" and stays).
    // Checks that the blocks stayed in place, removes the file, and only then reports it.
    // Returns OverwriteFile's result. reportAfterStop: the file's overwrite ended before a stop
    // was requested (a batch), so its outcome is still reported after the stop.
    int finishFile(WrittenFile& f, int syncError, int64_t* runBytesDone,
                   bool reportAfterStop = false);

    // Makes the data of written files durable with as few flushes as possible, and says for
    // each whether it is (0) or why not (errno). fileSystemSync: one syncfs per file system
    // among them; when that fails (it cannot name the file), or where the file system's own sync
    // may leave the data in the device's write cache (RawFile::syncFileSystem refuses it), each
    // file of that file system is synced on its own. Otherwise one fdatasync per file, after all
    // of them were written.
    static std::vector<int> syncWrittenFiles(const std::vector<WrittenFile*>& files,
                                             bool fileSystemSync);

    // Renames a file (folderFlag 0) or empty folder (1) to a filler name of the same length and
    // deletes it under that name. Non-zero when the delete or removal succeeded.
    int RenameAndDelete(const QString& path, int folderFlag);
    // The same, with the filler name of the second rename chosen by the caller (see
    // ntfsFillerBeside); the usual filler when that name cannot be taken.
    int RenameAndDelete(const QString& path, int folderFlag, const QString& filler);
    // The same for the entry of an open folder (path: its text, for the temporary-folder rule).
    int RenameAndDelete(const QString& path, int folderFlag, const InFolder& at);

    // Chunk geometry of files: 524,288 sectors of 512 bytes.
    static constexpr int32_t kSectorsPerChunk = 524288;
    static constexpr int64_t kChunkBytes = int64_t(kSectorsPerChunk) * 512;
    // For tests: a smaller chunk (in sectors, a multiple of 8) so that stops and verification
    // intervals can be exercised on small files.
    void setSectorsPerChunk(int32_t sectors) { m_sectorsPerChunk = sectors; }
    // Which files of file jobs the eraser remembers once removed, so that the same path listed
    // again is found erased (null: every one). A long list keeps only those it names twice.
    void setRemembersRemoved(std::function<bool(const QString&)> filter) { m_remembersRemoved = std::move(filter); }
    int32_t sectorsPerChunk() const { return m_sectorsPerChunk; }

    // Files whose name is gone are closed (their blocks freed) in the background; this returns
    // once all of them are. Called before anything that needs the space or the volume.
    void drainCloses();
    // Closes what is left and ends the closing threads (the end of a run: no thread outlives it).
    void endCloses();

    // Run state.
    int m_nRenameCounter = 0;
    int m_nLastWriteResult = 0;
    int64_t m_llFileStartBytes = 0;
    // The reason of the last failure (errno; 0 when none or not a system error).
    int lastErrno() const { return m_lastErrno; }
    // The failed deletes of the current item (the folder walk clears it for each job).
    DeleteState& deleteState() { return m_deleteState; }
    // Bytes of the current file overwritten so far.
    int64_t fileBytesDone() const { return m_fileBytesDone; }

    // The event-log job's marker in a trace path.
    static constexpr const char* kEventLogMarker = "#SYSEVENT";
    // True for a path that asks for the event-log job: it ends with the marker and nothing
    // exists under that name.
    static bool IsEventLogMarker(const QString& path);

private:
    struct FileWrite;   // one file of writeFile, as its steps

    // The parts of finishFile for a file that was written, and for another name of one.
    int finishWritten(WrittenFile& f, int syncError, int64_t* runBytesDone, bool reportAfterStop);
    int finishOtherName(WrittenFile& f, int64_t* runBytesDone, bool reportAfterStop);
    // Removes the name of a written file once its data is gone (a meaningless name first on
    // NTFS, where the file is closed first: *closeError then gets a failed close's errno).
    // Returns 0 or the errno; EEXIST when the name no longer leads to the file.
    // own: facts of the open file just asked (its name is then checked with one lookup).
    int removeName(WrittenFile& f, int* closeError, const platform::FileFacts* own = nullptr);
    // The byte ranges of an open file to overwrite: the blocks it has allocated, up to the end
    // of the block that holds its last byte, never its holes.
    std::vector<platform::ByteRange> overwritePlan(const platform::RawFile& file, int64_t size,
                                                   uint64_t device, bool ntfs,
                                                   const std::vector<platform::Extent>* extents);
    // Reason text of an open refused by a file's immutable or append-only attribute; empty when
    // neither is set.
    QString lockReason(const QString& path, const InFolder* inFolder);
    int eraseEventLogs(const QString& path, int64_t runTotalBytes, int verification);
    // The file system of an open file, looked up once per device in a run (the look-up reads
    // the mount table).
    QString fileSystemOf(const platform::RawFile& file, const QString& path);
    int failFile(const QString& path, const QString& label, int64_t* runBytesDone,
                 int64_t fileSize, uint32_t code, const QString& reasonText);

    IEraseReporter& m_reporter;
    uint8_t* m_buffer = nullptr;
    uint8_t* m_readBack = nullptr;
    platform::AlignedBuffer m_ownReadBack;
    size_t m_bufferSize = 0;
    int32_t m_sectorsPerChunk = kSectorsPerChunk;
    std::unique_ptr<platform::CloseQueue> m_closeQueue;
    int m_lastErrno = 0;
    DeleteState m_deleteState;
    int64_t m_fileBytesDone = 0;
    int64_t m_runTotalBytes = 0;
    EraseContext m_context;
    const std::atomic<int>* m_stop = nullptr;   // the context's, or one never set
    QHash<uint64_t, QString> m_fileSystemByDevice;
    QHash<uint64_t, int64_t> m_unitByDevice;
    // Files written and waiting for their sync, by device and inode.
    QHash<QPair<quint64, quint64>, std::weak_ptr<Outcome>> m_waiting;
    // Files of file jobs removed in this run, with their sizes: the same path listed again
    // finds its file already erased.
    QHash<QString, int64_t> m_removedFiles;
    // Which removed files m_removedFiles keeps (null: every one).
    std::function<bool(const QString&)> m_remembersRemoved;
};

// TRUE when the `length` bytes at sector × 512 read back from the medium equal the first `length`
// bytes of `expected`. `scratch` (at least `length` bytes, aligned) takes the read; when null a
// buffer is allocated for the call.
bool VerifySectors(uint8_t driveByte, int64_t sector, const uint8_t* expected, int64_t length,
                   platform::RawDevice* handle, uint8_t* scratch = nullptr);

// Transfer rate text: "%.1f Gb/s", "%.1f Mb/s", "%.1f Kb/s" or "%.1f b/s" (bits per second).
QString FormatSpeed(int startClock, int endClock, int64_t byteCount);

// Removes a folder; 1 when it was removed or is a protected temporary folder.
// Failures go to *state when given.
int RemoveFolder(const QString& path, DeleteState* state = nullptr);
// The same for the folder called name inside the open folder parentFd (path: its text). Only a
// folder is removed: a link or file now in its place stays.
int RemoveFolderAt(int parentFd, const QString& name, const QString& path,
                   DeleteState* state = nullptr);
// Removes a folder or deletes a file; non-zero on success. Failures go to *state when given.
// `reporter` (may be null) receives the log entry of a failed folder removal.
int RemovePathAnsi(const QString& path, IEraseReporter* reporter = nullptr,
                   DeleteState* state = nullptr);
// The path with its file name (not the extension) written backwards.
QString ReverseFileNameInPath(const QString& path);

// The filler name of RenameAndDelete: `length` characters, letter of counter/10 at even
// positions, digit of counter%10 at odd ones.
QString fillerName(int counter, int length);

// NTFS's order of the names in a folder's index: UTF-16 units compared upper-cased, and a name
// before every longer name that begins with it. Negative, zero or positive.
int ntfsNameOrder(const QString& a, const QString& b);
// A filler name as long as name (in UTF-16 units) that NTFS sorts right beside name among its
// siblings (the other names of its folder): after the sibling that comes before it, before
// name itself. Made of that sibling's characters and '!', never of name's own (apart from what
// the sibling shares with it). Empty when there is none.
QString ntfsFillerBeside(const QString& name, const QStringList& siblings);

