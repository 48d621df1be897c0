#include "engine/FolderEraser.h"

#include "app/ErrorReasons.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/FileEraser.h"
#include "engine/ProtectedPaths.h"
#include "platform/RawIo.h"

#include <QDir>
#include <QFileInfo>

namespace {

enum : int {
    IdFailedErasure = 438,
    IdFileName = 439,
    IdErased = 440,
    IdFolderName = 444,
    IdIgnored = 670,
};

// Kinds of the protection check.
constexpr int kKindFile = 0;
constexpr int kKindFolder = 1;

QFileInfoList listFolder(const QString& path, bool* ok)
{
    QDir dir(path);
    *ok = dir.exists() && dir.isReadable();
    if (!*ok)
        return {};
    // Unsorted: the order the file system lists them in. Hidden and system entries are content
    // like any other; links are listed as themselves.
    return dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDir::Unsorted);
}

int64_t treeSize(const QString& path)
{
    QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return info.isSymLink() ? 0 : info.size();
    bool ok = false;
    int64_t sum = 0;
    for (const QFileInfo& entry : listFolder(path, &ok))
        sum += treeSize(entry.filePath());
    return sum;
}

} // namespace

FolderEraser::FolderEraser(IEraseReporter& reporter, FileEraser& files, RunState& run,
                           const std::atomic<int>& stop, QStringList ignoreList, int algorithm,
                           int verification, const ProtectedPaths* protect)
    : m_reporter(reporter),
      m_files(files),
      m_run(run),
      m_stop(stop),
      m_ignoreList(std::move(ignoreList)),
      m_nAlgorithm(algorithm),
      m_nVerification(verification),
      m_protect(protect)
{
    m_strFolderLabel = m_reporter.text(IdFolderName);
    m_strFileLabel = m_reporter.text(IdFileName);
    m_strFailed = m_reporter.text(IdFailedErasure);
    m_strErased = m_reporter.text(IdErased);
}

int FolderEraser::IsFolderEmpty(const QString& path)
{
    QFileInfo info(path);
    if (info.exists() && (info.isSymLink() || !info.isDir()))
        return 1;
    bool ok = false;
    const QFileInfoList entries = listFolder(path, &ok);
    if (!ok)
        return 0;
    return entries.isEmpty() ? 1 : 0;
}

int FolderEraser::EraseTraceFiles(const QString& path)
{
    theApp().m_bDeleteFailed.store(0);
    if (m_stop.load() != 0)
        return 0;
    const int32_t itemClock = RunClock();

    // Ignore list: plain, case-sensitive substring tests both ways.
    for (const QString& entry : std::as_const(m_ignoreList)) {
        if (entry.isEmpty())
            continue;
        if (path.contains(entry) || entry.contains(path)) {
            folderLog(path, false);
            m_reporter.sendResultLine(path, m_run.llBytesDone, treeSize(path),
                                      m_reporter.text(IdIgnored));
            return 0;
        }
    }

    if (IsFolderEmpty(path) != 1)
        EraseFolderContents(path);

    if (IsFolderEmpty(path) == 1) {
        ++m_run.llItemsDone;
        if (!canRemoveFolder(path))
            folderLog(path, false);
        else {
            const int removed = removeFolder(path);
            if (theApp().m_bDeleteFailed.load() != 1)
                folderLog(path, removed != 0);
        }
        sendProgress(path, itemClock);
    }
    return 1;
}

void FolderEraser::EraseFolderContents(const QString& folder)
{
    const int32_t walkClock = RunClock();
    if (folder.isEmpty())
        return;
    bool ok = false;
    const QFileInfoList entries = listFolder(folder, &ok);
    if (!ok) {
        m_reporter.logErasureError(ErrorReasons::win32FromErrno(EACCES), folder, m_strFolderLabel);
        return;
    }
    for (const QFileInfo& entry : entries) {
        const QString child = entry.filePath();
        if (entry.isSymLink()) {
            // A link is data about a name: remove the name, never touch what it points to.
            if (m_reporter.canErasePath(child, kKindFile)) {
                ++m_run.llItemsDone;
                platform::removeFile(child);
            }
        } else if (entry.isDir()) {
            if (!m_reporter.canErasePath(child, kKindFolder)) {
                m_reporter.writeLog(m_strFolderLabel + QStringLiteral(": ") + child
                                    + QStringLiteral(" | ") + m_strFailed);
            } else {
                EraseFolderContents(child);
                // A folder that may not be removed is passed over without a count or a line.
                if (canRemoveFolder(child)) {
                    ++m_run.llItemsDone;
                    int removed = 0;
                    if (IsFolderEmpty(child) == 1)
                        removed = removeFolder(child);
                    if (theApp().m_bDeleteFailed.load() != 1)
                        folderLog(child, removed != 0);
                    sendProgress(child, walkClock);
                }
            }
        } else if (!m_reporter.canErasePath(child, kKindFile)) {
            m_reporter.writeLog(m_strFileLabel + QStringLiteral(": ") + child
                                + QStringLiteral(" | ") + m_strFailed);
        } else if (theApp().MatchesItemPattern(child)) {
            ++m_run.llItemsDone;
            const int64_t bytesBefore = m_run.llBytesDone;
            if (onFileStarting)
                onFileStarting(child);
            const int result = m_files.EraseFileList(child, &m_run.llBytesDone, &m_run.llItemsDone,
                                                     m_run.llTotalBytes, m_nAlgorithm, m_nVerification,
                                                     m_run.nVerifyInterval, m_run.nStartClock, 1);
            if (onFileErased)
                onFileErased(child, result, bytesBefore);
        }
        if (m_stop.load() != 0)
            break;
    }
}

int FolderEraser::removeFolder(const QString& path)
{
    if (platform::fileSystemName(path) == QLatin1String("NTFS")) {
        // A meaningless name first, so the folder's name does not survive in the directory.
        int result = m_files.RenameAndDelete(path, 1);
        if (QFileInfo::exists(path) && IsFolderEmpty(path) == 1)
            result = RemoveFolder(path);
        return result;
    }
    return RemoveFolder(path);
}

bool FolderEraser::canRemoveFolder(const QString& path) const
{
    return m_protect == nullptr || m_protect->canRemoveFolder(path);
}

void FolderEraser::folderLog(const QString& path, bool removed)
{
    m_reporter.writeLog(m_strFolderLabel + QStringLiteral(": ") + path + QStringLiteral(" | ")
                        + (removed ? m_strErased : m_strFailed));
}

void FolderEraser::sendProgress(const QString& path, int32_t clock)
{
    const int32_t now = RunClock();
    m_reporter.sendProgress(m_run.llItemsDone, m_run.llBytesDone, m_run.llTotalBytes,
                            m_run.nStartClock, now, FormatSpeed(clock, now, 0), path, 0, 0);
}
