#pragma once
// Erases one folder job: whatever the folder still holds is erased depth-first (every file
// through the file eraser, every subfolder emptied and removed), then the folder itself is
// removed once it is empty. Ignored and protected entries are left alone, and so are the
// folders that hold them. Folders leave log texts and progress records, not result lines (an
// ignored folder job is the exception); the files inside report through the file eraser.
//
// The walk never follows a symbolic link: a link found inside the folder is removed by name
// (its target is never read, written or removed), and special files are never opened. Below
// the job's root nothing is reached by its path: every folder is entered by its name relative to
// the descriptor of the folder that holds it, and every file is opened, renamed and unlinked,
// every folder removed, the same way; the descriptors stay open until the last step that needs
// them (a removal waiting for a batch's sync) has run. A folder of the path swapped for a link
// while the walk is in it cannot redirect the walk.
//
// The walk holds the chain of folders it is in and, for each, a part of its entries: a folder is
// read kListPart entries at a time while its files are erased, so a job of a million files
// holds no more than one of a thousand. An entry that comes into a folder while the walk is in
// it is erased when the read still reaches it; else it is left untouched, and its folder, which
// is then not empty although the walk left nothing in it, stays and is reported failed with the
// reason (never removed with something in it, never passed over in silence).
//
// Small files are erased in batches: each is overwritten and left open, then one sync covers
// the whole batch, and only then is each file checked, removed and reported (result line, log
// text, the caller's record). A file whose write or sync failed is "Failed"; nothing is reported
// erased before its data is on the medium. Folder removals that follow the files of a batch in
// the walk wait for the batch too, so the order of the walk is kept.

#include "engine/EraseReporter.h"
#include "engine/FileEraser.h"
#include "engine/WorkerMessages.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ProtectedPaths;

class FolderEraser
{
public:
    // protect (may be null: no folder is refused) decides which emptied folders may be removed;
    // what may be erased is the reporter's canErasePath. itemPattern: which files of the folder
    // are erased (see MatchesItemPattern).
    FolderEraser(IEraseReporter& reporter, FileEraser& files, RunState& run,
                 const std::atomic<int>& stop, QStringList ignoreList, int algorithm,
                 int verification, const ProtectedPaths* protect = nullptr,
                 QString itemPattern = QStringLiteral("*.*"));

    // One folder job. 1 when it was worked through, 0 when it was skipped (stop requested
    // before it began, or ignored).
    int EraseTraceFiles(const QString& path);
    // Empties a folder recursively: files erased, emptied subfolders removed.
    void EraseFolderContents(const QString& folder);

    // 1 when the path is not a folder or the folder holds nothing; 0 when it holds anything or
    // cannot be listed (a missing path cannot be listed).
    static int IsFolderEmpty(const QString& path);

    // Called just before a file is handed to the file eraser; what it returns (the file's start
    // time) comes back with the file's onFileErased.
    std::function<QString(const QString& path)> onFileStarting;
    // Called once a file handed to the file eraser has its outcome (after the sync that covers
    // it): the path, the eraser's result, the bytes of the file counted in the run, and the
    // start time from onFileStarting (unattended runs record each file).
    std::function<void(const QString& path, int result, int64_t fileBytes, const QString& started)>
        onFileErased;

    // The protection decisions of the walk: made once per folder from these rules for a job
    // list from source (m_nEraseSource), per file only what depends on its name. Without rules,
    // every entry is put to the reporter's canErasePath.
    void setWalkRules(const ProtectedPaths* rules, int source);

    // A link found by the walk leaves a result line and goes to onFileErased, as a link chosen
    // by itself does (a folder chosen on the files page); otherwise only its name goes.
    void setLinksReported(bool reported) { m_linksReported = reported; }
    // The job's folder is emptied and stays; the FIFOs, sockets and device nodes directly in it
    // stay too (a system trace's folder, the temporary folder).
    void setKeepFolder(bool keep) { m_keepFolder = keep; }
    // The ignore list judges each folder when it would be removed (the job's folder too), after
    // the walk has been through it, instead of the job's folder as a whole before the walk: an
    // ignored folder stays with its "Ignored" line. The files are judged one by one in any case.
    void setIgnoreFoldersAtRemoval(bool atRemoval) { m_ignoreAtRemoval = atRemoval; }

    // How the files of a batch are made durable: one syncfs of their file system, or one
    // fdatasync per file after all of them were written.
    enum class BatchSync { FileSystem, EachFile };
    void setBatchSync(BatchSync mode) { m_batchSync = mode; }
    // Batch limits: files of at most kSmallFileBytes join a batch; a batch ends at kBatchFiles
    // files, kBatchBytes bytes or kBatchMillis after its first file was written (so that lines
    // keep coming, and a stop finds little waiting, when each file takes long, as with
    // many-pass algorithms).
    static constexpr int64_t kSmallFileBytes = int64_t(4) << 20;
    static constexpr int kBatchFiles = 256;
    static constexpr int64_t kBatchBytes = int64_t(64) << 20;
    static constexpr qint64 kBatchMillis = 250;
    // A folder's entries are read this many at a time while the walk works through them.
    static constexpr std::size_t kListPart = 1024;

private:
    struct FolderFacts;
    struct BatchStep
    {
        std::unique_ptr<FileEraser::WrittenFile> file;   // a written file, or
        std::function<void()> deferred;                   // a step that waits for the files
        QString started;
    };

    // Walks the open folder dir (null: it could not be opened, openError says why).
    void walkFolder(const platform::fs::FolderHandle& dir, int openError, const QString& folder);
    bool entryAllowed(const QString& child, const FolderFacts& facts, bool folder, bool otherMount);
    bool fileAllowedByName(const QString& child, const FolderFacts& facts);
    // Why the walk refused an entry (the reason text for its log entry and line).
    QString refusalOf(const QString& child, const FolderFacts& facts, int kind, bool otherMount);
    void eraseFile(const QString& child, int64_t listedSize, const FolderFacts& facts,
                   const FileEraser::InFolder& at);
    void afterFile(const QString& path, int result, int64_t fileBytes, const QString& started);
    // Runs step now when no file waits for its sync, else after the batch.
    void runAfterBatch(std::function<void()> step);
    // Syncs the files of the batch, then finishes them and runs the waiting steps in order.
    void flushBatch();
    QString canonicalOf(const QString& path) const;

    // Removal of one emptied folder; returns the removal result.
    int removeFolder(const QString& path);
    // The same for the folder called name inside the open folder parent (path: its text).
    int removeFolderAt(const platform::fs::FolderHandle& parent, const QString& name,
                       const QString& path);
    // Before an emptied NTFS folder goes: fills its index with entries of filler names and
    // removes them again (see the definition).
    void scrubNtfsIndex(int folderFd, const QString& path);
    // Part of the scrub: fills the emptied index root to the end of the room its record gives it.
    void fillNtfsIndexRoot(int folderFd);
    // IsFolderEmpty for the folder called name inside the open folder parentFd: 1 when it is a
    // folder (never a link) and holds nothing.
    static int isFolderEmptyAt(int parentFd, const QString& name);
    // The same for an open folder.
    static int isFolderEmptyFd(int folderFd);
    void folderLog(const QString& path, bool removed);
    // A folder that may be removed and whose walk left nothing in it is not empty: entries came
    // while it was erased. They are not erased, the folder stays, and it is reported failed.
    void reportFolderGrew(const QString& path, const QString& started);
    void sendProgress(const QString& path, int32_t clock);
    bool canRemoveFolder(const QString& path) const;
    // The same for a folder that the walk entered: by the same rule, from the walk's own
    // resolved form, nothing looked up.
    bool canRemoveWalkedFolder(const QString& path) const;
    // The ignore list's test of a folder: a plain, case-sensitive substring test both ways.
    bool isIgnoredFolder(const QString& path) const;
    void reportIgnoredFolder(const QString& path);

    IEraseReporter& m_reporter;
    FileEraser& m_files;
    RunState& m_run;
    const std::atomic<int>& m_stop;
    QStringList m_ignoreList;
    int m_nAlgorithm;
    int m_nVerification;
    const ProtectedPaths* m_protect;
    QString m_itemPattern;
    QString m_strFolderLabel;
    QString m_strFileLabel;
    QString m_strFailed;
    QString m_strErased;

    const ProtectedPaths* m_walkRules = nullptr;
    int m_nSource = 6;
    QString m_walkRoot;
    QString m_canonicalRoot;
    QString m_mountRoot;
    BatchSync m_batchSync = BatchSync::FileSystem;
    bool m_linksReported = false;
    bool m_keepFolder = false;
    bool m_ignoreAtRemoval = false;
    QString m_jobFolder;   // the folder of the running job, as its walk names it
    bool m_readWhole = false;
    // NTFS: the room the entries of each walked folder took in its index, by folder path, for
    // the scrub before the folder goes.
    QHash<QString, int64_t> m_ntfsIndexBytes;
    // Entries the walk has left so far (refused, passed over, failed, kept): a folder whose walk
    // added none and that is not empty afterwards received new entries during the run.
    int64_t m_leftBehind = 0;   // every folder of the walk is read whole before it is worked on
    std::vector<BatchStep> m_batch;
    int m_batchFileCount = 0;
    int64_t m_batchBytes = 0;
    QElapsedTimer m_batchTimer;
};
