#include "engine/FolderEraser.h"

#include "app/ErrorReasons.h"
#include "app/StringIds.h"
#include "engine/EraseJobExpansion.h"
#include "engine/FileEraser.h"
#include "engine/ProtectedPaths.h"
#include "platform/FileWalk.h"
#include "platform/RawIo.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

// Kinds of the protection check.
constexpr int kKindFile = 0;
constexpr int kKindFolder = 1;

// The bytes an NTFS index entry of a name of `units` UTF-16 units takes: the entry's header (16),
// the file name attribute (66) and the name, to a multiple of 8.
int64_t ntfsEntryBytes(qsizetype units)
{
    return (16 + 66 + 2 * int64_t(units) + 7) / 8 * 8;
}

} // namespace

FolderEraser::FolderEraser(IEraseReporter& reporter, FileEraser& files, RunState& run,
                           const std::atomic<int>& stop, QStringList ignoreList, int algorithm,
                           int verification, const ProtectedPaths* protect, QString itemPattern)
    : m_reporter(reporter),
      m_files(files),
      m_run(run),
      m_stop(stop),
      m_ignoreList(std::move(ignoreList)),
      m_nAlgorithm(algorithm),
      m_nVerification(verification),
      m_protect(protect),
      m_itemPattern(std::move(itemPattern))
{
    m_strFolderLabel = m_reporter.text(ids::kFolderName);
    m_strFileLabel = m_reporter.text(ids::kFileName);
    m_strFailed = m_reporter.text(ids::kErasingFailed);
    m_strErased = m_reporter.text(ids::kErasingSuccessful);
}

int FolderEraser::IsFolderEmpty(const QString& path)
{
    // By the name's own bytes (Qt's file classes would lose a name that is not UTF-8); a link
    // is never a folder.
    const platform::fs::EntryInfo info = platform::fs::lstatPath(path);
    if (info.type != platform::fs::EntryType::Missing && info.type != platform::fs::EntryType::Directory)
        return 1;
    int error = 0;
    const platform::fs::FolderHandle folder = platform::fs::openFolder(path, &error);
    return folder ? isFolderEmptyFd(*folder) : 0;
}

int FolderEraser::isFolderEmptyFd(int folderFd)
{
    // One entry tells: a folder of a million files is not read whole to learn that it holds one.
    platform::fs::FolderReader reader(folderFd);
    std::vector<platform::fs::FolderEntry> entries;
    int error = 0;
    if (!reader.next(&entries, 1, &error))
        return 0;
    return entries.empty() ? 1 : 0;
}

// What the walk decides once per folder.
struct FolderEraser::FolderFacts
{
    QString canonical;       // the folder's resolved form
    bool holdsNoPlace = false; // no protected place in or above it: its files need no full test
    QString fsName;          // file system of the folder
};

void FolderEraser::setWalkRules(const ProtectedPaths* rules, int source)
{
    m_walkRules = rules;
    m_nSource = source;
}

QString FolderEraser::canonicalOf(const QString& path) const
{
    if (m_canonicalRoot == m_walkRoot || !path.startsWith(m_walkRoot))
        return path;
    return m_canonicalRoot + path.mid(m_walkRoot.size());
}

int FolderEraser::EraseTraceFiles(const QString& path)
{
    m_files.deleteState().deleteFailed = false;
    if (m_stop.load() != 0)
        return 0;
    const int32_t itemClock = RunClock();

    if (!m_ignoreAtRemoval && isIgnoredFolder(path)) {
        reportIgnoredFolder(path);
        return 0;
    }

    if (m_walkRules) {
        // Resolved once for the job: every path below it resolves the same way, since the walk
        // never follows a link.
        m_walkRoot = path;
        while (m_walkRoot.size() > 1 && m_walkRoot.endsWith(QLatin1Char('/')))
            m_walkRoot.chop(1);
        m_canonicalRoot = platform::fs::canonicalPath(m_walkRoot);
        if (m_canonicalRoot.isEmpty())
            m_canonicalRoot = m_walkRoot;
        m_mountRoot = platform::fs::mountRootOf(m_walkRoot);
    }

    const int64_t leftBefore = m_leftBehind;
    if (IsFolderEmpty(path) != 1)
        EraseFolderContents(path);

    const bool removable = !m_keepFolder && canRemoveFolder(path);
    if (removable && m_ignoreAtRemoval && isIgnoredFolder(path)) {
        reportIgnoredFolder(path);
        return 1;
    }
    if (IsFolderEmpty(path) != 1) {
        if (removable && m_leftBehind == leftBefore && m_stop.load() == 0) {
            ++m_run.llItemsDone;
            reportFolderGrew(path, QString());
            sendProgress(path, itemClock);
        }
    } else if (m_keepFolder) {
        // Emptied and kept: no line, no log, as a folder that stays by rule.
    } else {
        ++m_run.llItemsDone;
        if (!removable)
            folderLog(path, false);
        else {
            const int removed = removeFolder(path);
            if (!m_files.deleteState().deleteFailed)
                folderLog(path, removed != 0);
        }
        sendProgress(path, itemClock);
    }
    return 1;
}

bool FolderEraser::entryAllowed(const QString& child, const FolderFacts& facts, bool folder,
                                bool otherMount)
{
    const int kind = folder ? kKindFolder : kKindFile;
    if (!m_walkRules)
        return m_reporter.canErasePath(child, kind);
    // A mount point or a bind-mounted file inside the folder belongs to another mount: never
    // part of this job.
    if (otherMount)
        return false;
    const QString canonical = facts.canonical.isEmpty()
        ? child
        : facts.canonical + child.mid(child.lastIndexOf(QLatin1Char('/')));
    if (!folder && facts.holdsNoPlace && !m_walkRules->isShallowFile(child)
        && !m_walkRules->isShallowFile(canonical))
        return true;
    return m_walkRules->canErasePathInWalk(child, canonical, kind, m_nSource, m_mountRoot);
}

bool FolderEraser::fileAllowedByName(const QString& child, const FolderFacts& facts)
{
    // The file eraser's own test of a file job (the folder kind, for the files page and the
    // file-manager menu); in a walk its path needs no resolving.
    if (m_nSource != 6 && m_nSource != 0)
        return true;
    const QString canonical = facts.canonical + child.mid(child.lastIndexOf(QLatin1Char('/')));
    return m_walkRules->canErasePathInWalk(child, canonical, kKindFolder, m_nSource, m_mountRoot);
}

QString FolderEraser::refusalOf(const QString& child, const FolderFacts& facts, int kind,
                                bool otherMount)
{
    int reason = ProtectedPaths::ReasonSystem;
    if (otherMount) {
        reason = ProtectedPaths::ReasonMountRoot;
    } else if (m_walkRules) {
        const QString canonical = facts.canonical.isEmpty()
            ? child
            : facts.canonical + child.mid(child.lastIndexOf(QLatin1Char('/')));
        if (const int r = m_walkRules->refusalReasonInWalk(child, canonical, kind, m_nSource,
                                                           m_mountRoot))
            reason = r;
    } else if (m_protect) {
        if (const int r = m_protect->refusalReason(child, kind, m_nSource))
            reason = r;
    }
    return QStringLiteral(" | ") + m_reporter.text(reason);
}

void FolderEraser::EraseFolderContents(const QString& folder)
{
    if (!folder.isEmpty()) {
        // The walk never leaves the folder's mount: one file system for all of it.
        m_readWhole = platform::fileSystemName(folder) == QLatin1String("NTFS");
        // The job's root is the one folder reached by its path, as the user named it.
        m_jobFolder = folder;
        int openError = 0;
        const platform::fs::FolderHandle root = platform::fs::openFolder(folder, &openError);
        walkFolder(root, openError, folder);
    }
    flushBatch();
}

void FolderEraser::walkFolder(const platform::fs::FolderHandle& dir, int openError,
                              const QString& folder)
{
    const int32_t walkClock = RunClock();
    if (folder.isEmpty())
        return;
    // The folder is read in parts while the walk works through it: a folder of a million files
    // never sits in memory whole. (On NTFS a file gets a meaningless name before it goes; there
    // the whole folder is read first, so that no renamed entry can be read as a new one.)
    std::vector<platform::fs::FolderEntry> entries;
    int listError = openError;
    std::unique_ptr<platform::fs::FolderReader> reader;
    if (dir)
        reader = std::make_unique<platform::fs::FolderReader>(*dir);
    const std::size_t part = m_readWhole ? SIZE_MAX : kListPart;
    if (!reader || !reader->next(&entries, part, &listError)) {
        m_reporter.logErasureError(ErrorReasons::win32FromErrno(listError ? listError : EACCES),
                                   folder, m_strFolderLabel);
        return;
    }
    if (m_readWhole) {
        int64_t indexBytes = 0;
        for (const platform::fs::FolderEntry& entry : entries)
            indexBytes += ntfsEntryBytes(entry.name.size());
        m_ntfsIndexBytes.insert(folder, indexBytes);
    }
    FolderFacts facts;
    if (m_walkRules) {
        facts.canonical = canonicalOf(folder);
        facts.holdsNoPlace = m_walkRules->holdsNoPlace(folder)
                             && m_walkRules->holdsNoPlace(facts.canonical);
    }
    bool haveFsName = false;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (!entries.empty()) {
        for (const platform::fs::FolderEntry& entry : entries) {
            const QString child = prefix + entry.name;
            using platform::fs::EntryType;
            if (entry.type == EntryType::Symlink) {
                // A link is data about a name: remove the name, never touch what it points to.
                if (!entryAllowed(child, facts, false, entry.otherMount)) {
                    ++m_leftBehind;
                } else {
                    ++m_run.llItemsDone;
                    if (!m_linksReported) {
                        if (platform::removeFileAt(*dir, entry.name) != 0)
                            ++m_leftBehind;
                    } else {
                        const QString started = onFileStarting ? onFileStarting(child) : QString();
                        const int error = platform::removeFileAt(*dir, entry.name);
                        if (error != 0)
                            m_reporter.logErasureError(ErrorReasons::win32FromErrno(error), child,
                                                       m_strFileLabel);
                        m_reporter.sendResultLine(child, m_run.llBytesDone, 0,
                                                  m_reporter.text(error != 0 ? ids::kFailed : ids::kSuccessful));
                        runAfterBatch([this, child, error, started] {
                            afterFile(child, error == 0 ? 1 : 0, 0, started);
                        });
                    }
                }
            } else if (entry.type == EntryType::Directory) {
                if (!entryAllowed(child, facts, true, entry.otherMount)) {
                    ++m_leftBehind;
                    m_reporter.writeLog(m_strFolderLabel + QStringLiteral(": ") + child
                                        + QStringLiteral(" | ") + m_strFailed
                                        + refusalOf(child, facts, kKindFolder, entry.otherMount));
                } else {
                    // Entered by name from the folder that listed it, never through a link.
                    int childError = 0;
                    const platform::fs::FolderHandle sub =
                        platform::fs::openFolderAt(*dir, entry.name, &childError);
                    const int64_t leftBefore = m_leftBehind;
                    walkFolder(sub, childError, child);
                    // A folder that may not be removed is passed over without a count or a line.
                    if (!canRemoveWalkedFolder(child)) {
                        ++m_leftBehind;
                    } else {
                        // Its files may still wait for their sync: the removal waits with them (and
                        // keeps the folder that holds it open until then).
                        const QString name = entry.name;
                        runAfterBatch([this, dir, name, child, walkClock, leftBefore] {
                            if (m_ignoreAtRemoval && isIgnoredFolder(child)) {
                                ++m_leftBehind;
                                reportIgnoredFolder(child);
                                return;
                            }
                            ++m_run.llItemsDone;
                            int removed = 0;
                            const bool empty = isFolderEmptyAt(*dir, name) == 1;
                            if (empty)
                                removed = removeFolderAt(dir, name, child);
                            if (!removed)
                                ++m_leftBehind;
                            if (!empty && m_leftBehind == leftBefore + 1 && m_stop.load() == 0) {
                                // The walk left nothing in it, yet it is not empty: what is in it
                                // came while it was erased.
                                reportFolderGrew(child, QString());
                            } else if (!m_files.deleteState().deleteFailed) {
                                folderLog(child, removed != 0);
                            }
                            sendProgress(child, walkClock);
                        });
                    }
                }
            } else if (!entryAllowed(child, facts, false, entry.otherMount)) {
                ++m_leftBehind;
                m_reporter.writeLog(m_strFileLabel + QStringLiteral(": ") + child
                                    + QStringLiteral(" | ") + m_strFailed
                                    + refusalOf(child, facts, kKindFile, entry.otherMount));
            } else if (entry.type == EntryType::Special) {
                // A FIFO, socket or device node holds no data of its own: its name is removed
                // relative to the folder's descriptor, and it is never opened (a FIFO would block, a
                // device node is a door to a device), so the folder can go. In a job's folder that
                // stays it stays too (a program's socket in the temporary folder).
                if (!MatchesItemPattern(m_itemPattern, child) || (m_keepFolder && folder == m_jobFolder)) {
                    ++m_leftBehind;
                } else {
                    ++m_run.llItemsDone;
                    const int error = platform::removeFileAt(*dir, entry.name);
                    if (error != 0) {
                        ++m_leftBehind;
                        const QString started = onFileStarting ? onFileStarting(child) : QString();
                        m_files.deleteState().lastError = ErrorReasons::win32FromErrno(error);
                        m_reporter.logErasureError(ErrorReasons::win32FromErrno(error), child,
                                                   m_strFileLabel);
                        m_reporter.sendResultLine(child, m_run.llBytesDone, 0, m_reporter.text(ids::kFailed));
                        runAfterBatch([this, child, started] { afterFile(child, 0, 0, started); });
                    }
                }
            } else if (!MatchesItemPattern(m_itemPattern, child)) {
                ++m_leftBehind;
            } else {
                ++m_run.llItemsDone;
                if (!haveFsName) {
                    facts.fsName = platform::fileSystemName(folder);
                    haveFsName = true;
                }
                eraseFile(child, entry.size, facts, FileEraser::InFolder{dir, entry.name});
            }
            // Its time is up also where the walk meets no further file to end it (folders, links,
            // refused entries): the files written so far do not wait for the rest of the walk.
            if (!m_batch.empty() && m_batchTimer.elapsed() >= kBatchMillis)
                flushBatch();
            if (m_stop.load() != 0)
                break;
        }
        if (m_stop.load() != 0)
            break;
        if (!reader->next(&entries, part, &listError)) {
            m_reporter.logErasureError(ErrorReasons::win32FromErrno(listError ? listError : EIO),
                                       folder, m_strFolderLabel);
            break;
        }
    }
}

void FolderEraser::eraseFile(const QString& child, int64_t listedSize, const FolderFacts& facts,
                             const FileEraser::InFolder& at)
{
    const QString started = onFileStarting ? onFileStarting(child) : QString();
    const int64_t bytesBefore = m_run.llBytesDone;
    // Large files take the file eraser's own way: one file, one sync.
    if (listedSize > kSmallFileBytes) {
        flushBatch();
        const int result = m_files.EraseFileList(child, &m_run.llBytesDone, &m_run.llItemsDone,
                                                 m_run.llTotalBytes, m_nAlgorithm, m_nVerification,
                                                 m_run.nVerifyInterval, m_run.nStartClock, 1,
                                                 &at);
        afterFile(child, result, m_run.llBytesDone - bytesBefore, started);
        return;
    }

    const int checked = m_files.checkFile(child, &m_run.llBytesDone, m_run.llTotalBytes,
                                          m_nVerification, m_walkRules != nullptr);
    if (checked < 0 && m_walkRules && !fileAllowedByName(child, facts)) {
        // Refused as the file eraser refuses a file job.
        m_reporter.writeLog(m_strFileLabel + QStringLiteral(": ") + child + QStringLiteral(" | ")
                            + m_strFailed + refusalOf(child, facts, kKindFolder, false));
        m_reporter.sendResultLine(child, m_run.llBytesDone,
                                  std::max<int64_t>(0, platform::regularFileSize(child)),
                                  m_reporter.text(ids::kFailed));
        afterFile(child, 0, 0, started);
        return;
    }
    if (checked >= 0) {
        afterFile(child, checked, m_run.llBytesDone - bytesBefore, started);
        return;
    }

    auto written = std::make_unique<FileEraser::WrittenFile>();
    const int ok = m_files.writeFile(*written, &m_run.llItemsDone, &m_run.llBytesDone,
                                     m_nAlgorithm, m_nVerification, m_run.nVerifyInterval,
                                     m_run.nStartClock, 1, m_strFileLabel, child, child,
                                     &facts.fsName, false, &at);
    if (!ok) {
        // Reported already ("Failed", or "Aborted" on a stop); its record follows the files
        // written before it.
        const int64_t bytes = m_run.llBytesDone - bytesBefore;
        runAfterBatch([this, child, bytes, started] { afterFile(child, 0, bytes, started); });
        if (m_stop.load() != 0)
            flushBatch();
        return;
    }
    if (m_batchFileCount == 0)
        m_batchTimer.start();
    m_batchBytes += written->bytesCounted;
    ++m_batchFileCount;
    m_batch.push_back(BatchStep{std::move(written), {}, started});
    if (m_batchFileCount >= kBatchFiles || m_batchBytes >= kBatchBytes
        || m_batchTimer.elapsed() >= kBatchMillis || m_stop.load() != 0)
        flushBatch();
}

void FolderEraser::afterFile(const QString& path, int result, int64_t fileBytes,
                             const QString& started)
{
    if (result == 0)
        ++m_leftBehind;
    if (onFileErased)
        onFileErased(path, result, fileBytes, started);
}

void FolderEraser::runAfterBatch(std::function<void()> step)
{
    if (m_batch.empty()) {
        step();
        return;
    }
    m_batch.push_back(BatchStep{nullptr, std::move(step), {}});
}

void FolderEraser::flushBatch()
{
    if (m_batch.empty())
        return;
    std::vector<BatchStep> steps;
    steps.swap(m_batch);
    m_batchFileCount = 0;
    m_batchBytes = 0;

    std::vector<FileEraser::WrittenFile*> written;
    for (BatchStep& step : steps)
        if (step.file)
            written.push_back(step.file.get());
    const std::vector<int> errors =
        FileEraser::syncWrittenFiles(written, m_batchSync == BatchSync::FileSystem);

    size_t next = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        BatchStep& step = steps[i];
        if (!step.file) {
            step.deferred();
            continue;
        }
        FileEraser::WrittenFile& f = *step.file;
        // Its overwrite ended before any stop: its outcome is reported whatever came after.
        const int result = m_files.finishFile(f, errors[next++], &m_run.llBytesDone, true);
        afterFile(f.path, result, f.bytesCounted, step.started);
        step.file.reset();   // closes the descriptor if the finish left it open
    }
}

int FolderEraser::removeFolder(const QString& path)
{
    // The closes of its erased files first: removing a folder whose unlinked files are still
    // open makes the kernel walk their entries while the closing threads free them, a contention
    // that costs far more than the closes themselves.
    m_files.drainCloses();
    if (platform::fileSystemName(path) == QLatin1String("NTFS")) {
        int openError = 0;
        if (const platform::fs::FolderHandle folder = platform::fs::openFolder(path, &openError))
            scrubNtfsIndex(*folder, path);
        // A meaningless name first, so the folder's name does not survive in the directory. The
        // folder that holds the job's folder is not erased and its index is never scrubbed: the
        // last name the folder takes sorts where its own name was, so that it goes into the same
        // index block and covers what the name's removal left past the block's used part.
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        QStringList siblings = platform::fs::folderEntryNames(slash > 0 ? path.left(slash) : QStringLiteral("/"));
        const QString name = path.mid(slash + 1);
        siblings.removeAll(name);
        int result = m_files.RenameAndDelete(path, 1, ntfsFillerBeside(name, siblings));
        if (platform::fs::exists(path) && IsFolderEmpty(path) == 1)
            result = RemoveFolder(path, &m_files.deleteState());
        return result;
    }
    return RemoveFolder(path, &m_files.deleteState());
}

int FolderEraser::removeFolderAt(const platform::fs::FolderHandle& parent, const QString& name,
                                 const QString& path)
{
    // The closes of its erased files first: removing a folder whose unlinked files are still
    // open makes the kernel walk their entries while the closing threads free them, a contention
    // that costs far more than the closes themselves.
    m_files.drainCloses();
    if (platform::fileSystemName(path) == QLatin1String("NTFS")) {
        int openError = 0;
        if (const platform::fs::FolderHandle folder = platform::fs::openFolderAt(*parent, name, &openError))
            scrubNtfsIndex(*folder, path);
        // A meaningless name first, so the folder's name does not survive in the directory.
        int result = m_files.RenameAndDelete(path, 1, FileEraser::InFolder{parent, name});
        if (isFolderEmptyAt(*parent, name) == 1)
            result = RemoveFolderAt(*parent, name, path, &m_files.deleteState());
        return result;
    }
    return RemoveFolderAt(*parent, name, path, &m_files.deleteState());
}

// ntfs-3g removes an index entry by moving the entries after it down over it and leaves what
// was at the end of the index block (or of the index root in the file record) where it was:
// pieces of the names of the erased files stay in the unused part of the folder's index, and
// they stay on the volume when the folder's index blocks are freed with it. Before the emptied
// folder goes, entries of filler names are created in it and removed again: the index grows
// back over its old extent, and every index block it takes anew is written whole. Twice the room
// its entries took, and a little more for the root, reaches every block the folder used (a split
// leaves a block at least half full). Only files this call creates are removed (O_EXCL), and only
// the named value it adds.
void FolderEraser::scrubNtfsIndex(int folderFd, const QString& path)
{
    const int64_t indexBytes = m_ntfsIndexBytes.take(path);
    if (indexBytes <= 0 || m_stop.load() != 0 || isFolderEmptyFd(folderFd) != 1)
        return;
    // Mostly the longest names (fewer files for the room), some shorter ones so that the root's
    // last free bytes are filled as well.
    static constexpr int kLengths[] = {255, 255, 255, 255, 128, 64, 32, 16, 8};
    int64_t room = 2 * indexBytes + 2048;
    std::vector<QString> made;
    for (int i = 0; room > 0 && m_stop.load() == 0; ++i) {
        const int length = kLengths[std::size_t(i) % std::size(kLengths)];
        QString name = QStringLiteral("~%1").arg(i, 7, 10, QLatin1Char('0'));
        if (name.size() < length)
            name += QString(length - name.size(), QLatin1Char('~'));
        const int error = platform::createEmptyFileAt(folderFd, name);
        if (error == EEXIST)
            continue;
        if (error != 0)
            break;
        made.push_back(name);
        room -= ntfsEntryBytes(name.size());
    }
    for (const QString& name : made)
        platform::removeFileAt(folderFd, name);
    if (!made.empty())
        fillNtfsIndexRoot(folderFd);

    // The folder's own file record keeps, past its used part, pieces of the index root it held
    // before the root outgrew it. A named value of the folder (a resident stream), grown in steps
    // of 8 bytes until the record has no room for it, fills that part; it goes again at once.
    static const char kValue[] = "user.vantrell-scrub";
    if (platform::setExtendedAttribute(folderFd, kValue, QByteArray(), true) != 0)
        return;
    for (int size = 8; size <= 1024 && m_stop.load() == 0; size += 8)
        if (platform::setExtendedAttribute(folderFd, kValue, QByteArray(size, '\0'), false) != 0)
            break;
    platform::removeExtendedAttribute(folderFd, kValue);
}

// Emptied again, the index is only its root, in the folder's file record or, once the root had
// outgrown that, in a second record of its own (the folder's named value below never reaches
// that one). ntfs-3g grows the root only while its record keeps 120 bytes free, and moves its
// entries out to an index block at the first entry that does not fit: the fill above stops
// wherever its next filler did not fit, and up to a filler's length past that the record can
// still hold entries of the erased names. In each round fillers go into the empty root until one
// does not fit: the first of a size from 88 to 168 bytes, the rest of 88 bytes (names of three
// characters). Entry sizes are multiples of 8, so one of the eleven rounds fills the root to
// exactly where ntfs-3g lets it end, whatever room its record has: no byte the root held before
// is left past it. Every filler goes again before the next round; the root is empty again.
void FolderEraser::fillNtfsIndexRoot(int folderFd)
{
    for (int round = 0; round < 11 && m_stop.load() == 0; ++round) {
        std::vector<QString> made;
        // The first filler's name: 4 * round characters (an entry of 88 + 8 * round bytes).
        const QString first(std::max(3, 4 * round), QLatin1Char('^'));
        for (int k = 0; k < 10; ++k) {
            const QString name = k == 0 ? first : QStringLiteral("~%1").arg(k, 2, 10, QLatin1Char('0'));
            const int error = platform::createEmptyFileAt(folderFd, name);
            if (error == EEXIST)
                continue;
            if (error != 0)
                break;
            made.push_back(name);
        }
        for (const QString& name : made)
            platform::removeFileAt(folderFd, name);
        if (made.empty())
            return;
    }
}

int FolderEraser::isFolderEmptyAt(int parentFd, const QString& name)
{
    int error = 0;
    const platform::fs::FolderHandle folder = platform::fs::openFolderAt(parentFd, name, &error);
    return folder ? isFolderEmptyFd(*folder) : 0;
}

bool FolderEraser::canRemoveFolder(const QString& path) const
{
    return m_protect == nullptr || m_protect->canRemoveFolder(path);
}

bool FolderEraser::canRemoveWalkedFolder(const QString& path) const
{
    if (m_protect == nullptr)
        return true;
    if (!m_walkRules)
        return m_protect->canRemoveFolder(path);
    return m_protect->canRemoveFolderInWalk(path, canonicalOf(path));
}

bool FolderEraser::isIgnoredFolder(const QString& path) const
{
    for (const QString& entry : std::as_const(m_ignoreList))
        if (!entry.isEmpty() && (path.contains(entry) || entry.contains(path)))
            return true;
    return false;
}

void FolderEraser::reportIgnoredFolder(const QString& path)
{
    folderLog(path, false);
    m_reporter.sendResultLine(path, m_run.llBytesDone, GetFolderSize(path, true),
                              m_reporter.text(ids::kIgnored));
}

void FolderEraser::reportFolderGrew(const QString& path, const QString& started)
{
    // Not silent: its log entry and line say why it stays, and a run that records its files
    // records it failed.
    const QString reason = m_reporter.text(ids::kFolderGrewDuringRun);
    m_files.deleteState().lastError = ErrorReasons::win32FromErrno(ENOTEMPTY);
    m_reporter.writeLog(m_strFolderLabel + QStringLiteral(": ") + path + QStringLiteral(" | ")
                        + m_strFailed + QStringLiteral(" | ") + reason);
    m_reporter.sendResultLine(path, m_run.llBytesDone, 0, m_reporter.text(ids::kFailed));
    if (onFileErased)
        onFileErased(path, 0, 0, started.isEmpty() && onFileStarting ? onFileStarting(path) : started);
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
