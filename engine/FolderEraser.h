#pragma once
// Erases one folder job: whatever the folder still holds is erased depth-first (every file
// through the file eraser, every subfolder emptied and removed), then the folder itself is
// removed once it is empty. Ignored and protected entries are left alone, and so are the
// folders that hold them. Folders leave log texts and progress records, not result lines (an
// ignored folder job is the exception); the files inside report through the file eraser.
//
// The walk never follows a symbolic link: a link found inside the folder is removed by name
// (its target is never read, written or removed), and special files are never opened.

#include "engine/EraseReporter.h"
#include "engine/WorkerMessages.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class FileEraser;
class ProtectedPaths;

class FolderEraser
{
public:
    // protect (may be null: no folder is refused) decides which emptied folders may be removed;
    // what may be erased is the reporter's canErasePath.
    FolderEraser(IEraseReporter& reporter, FileEraser& files, RunState& run,
                 const std::atomic<int>& stop, QStringList ignoreList, int algorithm,
                 int verification, const ProtectedPaths* protect = nullptr);

    // One folder job. 1 when it was worked through, 0 when it was skipped (stop requested
    // before it began, or ignored).
    int EraseTraceFiles(const QString& path);
    // Empties a folder recursively: files erased, emptied subfolders removed.
    void EraseFolderContents(const QString& folder);

    // 1 when the path is not a folder or the folder holds nothing; 0 when it holds anything or
    // cannot be listed (a missing path cannot be listed).
    static int IsFolderEmpty(const QString& path);

    // Called after every file handed to the file eraser: the path, the eraser's result and the
    // run's bytes done before the file (unattended runs record each file).
    std::function<void(const QString& path, int result, int64_t bytesBefore)> onFileErased;
    // Called just before a file is handed to the file eraser.
    std::function<void(const QString& path)> onFileStarting;

private:
    // Removal of one emptied folder; returns the removal result.
    int removeFolder(const QString& path);
    void folderLog(const QString& path, bool removed);
    void sendProgress(const QString& path, int32_t clock);
    bool canRemoveFolder(const QString& path) const;

    IEraseReporter& m_reporter;
    FileEraser& m_files;
    RunState& m_run;
    const std::atomic<int>& m_stop;
    QStringList m_ignoreList;
    int m_nAlgorithm;
    int m_nVerification;
    const ProtectedPaths* m_protect;
    QString m_strFolderLabel;
    QString m_strFileLabel;
    QString m_strFailed;
    QString m_strErased;
};
