#include "engine/FileEraser.h"

#include "platform/CloseQueue.h"

#include "app/ErrorReasons.h"
#include "app/StringIds.h"
#include "engine/SectorAccess.h"
#include "engine/WipingAlgo.h"
#include "engine/WorkerMessages.h"
#include "platform/EventLog.h"
#include "platform/ByteNames.h"
#include "platform/FileWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kSourceFiles = 6;
constexpr int kSourceExplorerMenu = 0;
constexpr int kMilestoneSteps = 8192;
// Chunks written pass by pass as one region (64 chunks of 16 MiB: 1 GiB).
constexpr int64_t kChunksPerRegion = 64;
constexpr int kEventLogSuffixLength = 25;

// Files this small may live inside the NTFS file record: writing past their end would move
// them out of it and leave the old bytes behind, so they are overwritten over their size only.
constexpr int64_t kNtfsResidentLimit = 1024;

QString joinLog(const QString& label, const QString& path, const QString& status)
{
    return label + QStringLiteral(": ") + path + QStringLiteral(" | ") + status;
}

int64_t sizeOfFile(const QString& path)
{
    const int64_t size = platform::regularFileSize(path);
    return size < 0 ? 0 : size;
}

int64_t roundUp(int64_t value, int64_t unit)
{
    return (value + unit - 1) / unit * unit;
}

} // namespace

QString FormatSpeed(int startClock, int endClock, int64_t byteCount)
{
    float seconds = float(endClock - startClock) / 1000.0f;
    if (seconds == 0.0f)
        seconds = 0.0001f;
    const double rate = double(byteCount) / double(seconds) * 8.0;
    constexpr double kG = 1073741824.0, kM = 1048576.0, kK = 1024.0;
    if (rate / kG >= 1.0)
        return QString::asprintf("%.1f Gb/s", rate / kG);
    if (rate / kM >= 1.0)
        return QString::asprintf("%.1f Mb/s", rate / kM);
    if (rate / kK >= 1.0)
        return QString::asprintf("%.1f Kb/s", rate / kK);
    return QString::asprintf("%.1f b/s", rate);
}

bool VerifySectors(uint8_t driveByte, int64_t sector, const uint8_t* expected, int64_t length,
                   platform::RawDevice* handle, uint8_t* scratch)
{
    if (length <= 0)
        return true;
    platform::AlignedBuffer own;
    if (!scratch) {
        own = platform::alignedBuffer(size_t(length));
        if (!own)
            return false;
        std::memset(own.get(), 0, size_t(length));
        scratch = own.get();
    }
    // Past the page cache: a verification that reads our own cached write proves nothing.
    bool ok;
    if (handle)
        ok = ReadSectors(scratch, sector, uint64_t(length), handle);
    else
        ok = SectorReadWrite(driveByte, scratch, sector, uint32_t(length), nullptr, false);
    return ok && std::memcmp(scratch, expected, size_t(length)) == 0;
}

bool FileEraser::IsEventLogMarker(const QString& path)
{
    // The marker ends the trace's path and names no file. A file or folder that merely has the
    // marker somewhere in its name is user data like any other: it is overwritten, and it never
    // turns its job into clearing the system's logs.
    if (!path.endsWith(QLatin1String(kEventLogMarker)))
        return false;
    const QFileInfo entry(path);
    return !entry.exists() && !entry.isSymLink();
}

QString ReverseFileNameInPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString file = path.mid(slash + 1);
    qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        dot = file.size(); // no extension (a leading dot names a hidden file, not an extension)
    QString name = file.left(dot);
    std::reverse(name.begin(), name.end());
    return folder + name + file.mid(dot);
}

QString fillerName(int counter, int length)
{
    const QChar letter(char16_t(u'A' + (counter / 10) % 26));
    const QChar digit(char16_t(u'0' + counter % 10));
    QString name;
    name.reserve(length);
    for (int i = 0; i < length; ++i)
        name.append(i % 2 == 0 ? letter : digit);
    return name;
}

// The length of the filler name of a name: as many UTF-16 units as the name has (at most 255),
// which is how NTFS counts and stores it. Its name attribute and index entry then take exactly
// the room the old name's took.
static int fillerLength(const QString& name)
{
    return int(std::min<qsizetype>(name.size(), 255));
}

// NTFS (ntfs-3g) renames by adding the new name and then removing the old one, moving what
// follows it down over it: what was at the end of the file record and of the index block stays
// there, past the used part. A one-character name first, then the filler of the old name's
// length: the filler's arrival fills the used part up to where the old name had taken it, over
// those moved bytes, and taking the short name away again leaves only bytes of fillers behind.
// Returns the name the entry has now (the old one when neither rename was taken).
static QString renameThroughFillers(int parentFd, const QString& folder, const QString& name,
                                    int counter, const QString& chosen = QString())
{
    const int length = fillerLength(name);
    if (length <= 0)
        return name;
    const QString usual = fillerName(counter, length);
    auto rename = [&](const QString& from, const QString& to) {
        return parentFd >= 0 ? platform::renameNoReplaceAt(parentFd, from, to)
                             : platform::renameNoReplace(folder + from, folder + to);
    };
    QString now = name;
    if (length > 1) {
        const QString step = fillerName(counter, 1);
        if (rename(now, step) == 0)
            now = step;
    }
    // No replace: a filler name that already exists must never cost another file its data.
    if (!chosen.isEmpty() && chosen.size() == length && rename(now, chosen) == 0)
        return chosen;
    if (rename(now, usual) == 0)
        now = usual;
    return now;
}

int ntfsNameOrder(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = QChar::toUpper(a[i].unicode());
        const char16_t y = QChar::toUpper(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString ntfsFillerBeside(const QString& name, const QStringList& siblings)
{
    const qsizetype length = std::min<qsizetype>(name.size(), 255);
    if (length <= 0 || length != name.size())
        return QString();
    // The sibling right before the name in the folder's order.
    const QString* before = nullptr;
    for (const QString& sibling : siblings)
        if (ntfsNameOrder(sibling, name) < 0 && (!before || ntfsNameOrder(*before, sibling) < 0))
            before = &sibling;
    QString out;
    if (!before) {
        out = QString(length, QLatin1Char('!'));
    } else if (before->size() < length) {
        out = *before + QString(length - before->size(), QLatin1Char('!'));
    } else {
        // As long as the name: the sibling's first characters with the last one raised.
        out = before->left(length);
        const char16_t last = out.back().unicode();
        if (QChar::isSurrogate(last) || (length > 1 && QChar::isHighSurrogate(out[length - 2].unicode())))
            return QString();
        char16_t raised = last;
        while (++raised < 0xFFFE)
            if (!QChar::isSurrogate(raised) && raised != u'/'
                && QChar::toUpper(raised) > QChar::toUpper(last))
                break;
        if (raised >= 0xFFFE)
            return QString();
        out.back() = QChar(raised);
    }
    if ((before && ntfsNameOrder(*before, out) >= 0) || ntfsNameOrder(out, name) >= 0)
        return QString();
    for (const QString& sibling : siblings)
        if (ntfsNameOrder(sibling, out) == 0)
            return QString();
    return out;
}

int RemovePathAnsi(const QString& path, IEraseReporter* reporter, DeleteState* state)
{
    // By the name's own bytes; a link is a name, removed as a file.
    const platform::fs::EntryInfo info = platform::fs::lstatPath(path);
    // A missing path is treated as a folder, so its failure is logged with the folder label.
    const bool folder = info.type == platform::fs::EntryType::Missing
                        || info.type == platform::fs::EntryType::Directory;
    if (folder) {
        const int error = platform::removeDirectory(path);
        if (error == 0)
            return 1;
        if (state)
            state->lastError = ErrorReasons::win32FromErrno(error);
        if (reporter)
            reporter->logErasureError(ErrorReasons::win32FromErrno(error), path,
                                      reporter->text(ids::kFolderName, true));
        if (state)
            state->deleteFailed = true;
        return 0;
    }
    if (platform::removeFile(path) != 0) {
        if (state)
            state->deleteFailed = true;
        return 0;
    }
    return 1;
}

int RemoveFolder(const QString& path, DeleteState* state)
{
    if (platform::fileSystemName(path) == u"NTFS")
        return platform::removeDirectory(path) == 0 ? 1 : 0;
    // The system's temporary folders are emptied but never removed: programs expect them.
    const QString clean = QDir::cleanPath(path);
    if (clean == u"/tmp" || clean == u"/var/tmp")
        return 1;
    return RemovePathAnsi(path, nullptr, state);
}

int RemoveFolderAt(int parentFd, const QString& name, const QString& path,
                   DeleteState* state)
{
    if (platform::fileSystemName(path) == u"NTFS")
        return platform::removeDirectoryAt(parentFd, name) == 0 ? 1 : 0;
    const QString clean = QDir::cleanPath(path);
    if (clean == u"/tmp" || clean == u"/var/tmp")
        return 1;
    const int error = platform::removeDirectoryAt(parentFd, name);
    if (error == 0)
        return 1;
    if (state) {
        state->lastError = ErrorReasons::win32FromErrno(error);
        state->deleteFailed = true;
    }
    return 0;
}

FileEraser::FileEraser(IEraseReporter& reporter, uint8_t* wipeBuffer, uint8_t* readBackBuffer,
                       size_t bufferSize, EraseContext context)
    : m_reporter(reporter), m_buffer(wipeBuffer), m_readBack(readBackBuffer),
      m_bufferSize(bufferSize), m_context(std::move(context))
{
    static const std::atomic<int> neverStopped{0};
    m_stop = m_context.stop ? m_context.stop : &neverStopped;
    // The chunk never exceeds the buffers the run gave us.
    const int64_t maxSectors = int64_t(bufferSize) / 4096 * 8;
    if (maxSectors < m_sectorsPerChunk)
        m_sectorsPerChunk = int32_t(std::max<int64_t>(8, maxSectors));
}

FileEraser::~FileEraser() = default;

void FileEraser::drainCloses()
{
    if (m_closeQueue)
        m_closeQueue->drain();
}

void FileEraser::endCloses()
{
    // The queue's destructor closes every file handed over and joins its threads.
    m_closeQueue.reset();
}

int FileEraser::RenameAndDelete(const QString& path, int folderFlag)
{
    return RenameAndDelete(path, folderFlag, QString());
}

int FileEraser::RenameAndDelete(const QString& path, int folderFlag, const QString& filler)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    const int n = m_nRenameCounter;
    m_nRenameCounter = (m_nRenameCounter + 1) % 260;
    const QString target = folder + renameThroughFillers(-1, folder, name, n, filler);
    if (folderFlag)
        return RemoveFolder(target, &m_deleteState);
    return platform::removeFile(target) == 0 ? 1 : 0;
}

int FileEraser::RenameAndDelete(const QString& path, int folderFlag, const InFolder& at)
{
    const int parentFd = *at.folder;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString folder = path.left(slash + 1);
    const int n = m_nRenameCounter;
    m_nRenameCounter = (m_nRenameCounter + 1) % 260;
    const QString targetName = renameThroughFillers(parentFd, folder, at.name, n);
    if (folderFlag)
        return RemoveFolderAt(parentFd, targetName, folder + targetName, &m_deleteState);
    return platform::removeFileAt(parentFd, targetName) == 0 ? 1 : 0;
}

int FileEraser::failFile(const QString& path, const QString& label, int64_t* runBytesDone,
                         int64_t fileSize, uint32_t code, const QString& reasonText)
{
    m_deleteState.lastError = code;
    if (reasonText.isEmpty())
        m_reporter.logErasureError(code, path, label);
    else
        m_reporter.writeLog(joinLog(label, path, m_reporter.text(ids::kErasingFailed))
                            + QStringLiteral(" | ") + reasonText);
    m_reporter.sendResultLine(path, *runBytesDone, fileSize, m_reporter.text(ids::kFailed));
    return 0;
}

int FileEraser::eraseEventLogs(const QString& path, int64_t runTotalBytes, int verification)
{
    const QString label = m_reporter.text(ids::kFileName);
    const QString shown = path.size() > kEventLogSuffixLength
        ? path.left(path.size() - kEventLogSuffixLength) + QLatin1Char('*')
        : QStringLiteral("*");
    const platform::eventlog::ClearResult cleared = platform::eventlog::clearSystemLogs();
    if (!cleared.ok) {
        // Without the rights nothing was cleared, and the line must say so.
        m_reporter.writeLog(joinLog(label, shown, m_reporter.text(ids::kErasingFailed))
                            + QStringLiteral(" | ") + m_reporter.text(ids::kReasonLogsNotCleared));
        m_reporter.sendResultLine(path, runTotalBytes, 1, m_reporter.text(ids::kFailed));
        return 0;
    }
    QString log = joinLog(label, shown, m_reporter.text(ids::kErasingSuccessful));
    if (verification != 0)
        log += QStringLiteral(" | ") + m_reporter.text(ids::kVerificationSuccessful);
    m_reporter.sendResultLine(path, runTotalBytes, 1, QStringLiteral("Successful"));
    m_reporter.writeLog(log);
    return 1;
}

QString FileEraser::fileSystemOf(const platform::RawFile& file, const QString& path)
{
    const uint64_t device = file.openFacts().device ? file.openFacts().device : file.deviceNumber();
    if (device == 0)
        return platform::fileSystemName(path);
    auto it = m_fileSystemByDevice.constFind(device);
    if (it != m_fileSystemByDevice.constEnd())
        return *it;
    const QString name = platform::fileSystemName(path);
    if (!name.isEmpty())
        m_fileSystemByDevice.insert(device, name);
    return name;
}

int FileEraser::checkFile(const QString& path, int64_t* runBytesDone, int64_t runTotalBytes,
                          int verification, bool protectionDecided)
{
    m_lastErrno = 0;
    m_runTotalBytes = runTotalBytes;
    const QString label = m_reporter.text(ids::kFileName);
    const QString failed = m_reporter.text(ids::kErasingFailed);
    m_reporter.setStatusText(m_reporter.text(ids::kCurrentlyErasing) + path);

    if (!m_removedFiles.isEmpty()) {
        // The same file listed again after it was erased and removed: it is not there to fail.
        const auto removed = m_removedFiles.constFind(path);
        if (removed != m_removedFiles.constEnd() && !platform::nameExistsAt(platform::kNoFolder, path)) {
            *runBytesDone += *removed;
            m_fileBytesDone = *removed;
            m_reporter.sendResultLine(path, *runBytesDone, *removed, m_reporter.text(ids::kSuccessful));
            QString log = joinLog(label, path, m_reporter.text(ids::kErasingSuccessful));
            if (verification != 0)
                log += QStringLiteral(" | ") + m_reporter.text(ids::kVerificationSuccessful);
            m_reporter.writeLog(log);
            return 1;
        }
    }

    if (!m_context.ignoreList.isEmpty()) {
        const QString lowered = path.toLower();
        for (const QString& entry : std::as_const(m_context.ignoreList)) {
            if (lowered.contains(entry.toLower())) {
                m_reporter.writeLog(joinLog(label, lowered, failed));
                m_reporter.sendResultLine(lowered, *runBytesDone, sizeOfFile(path),
                                          QStringLiteral("Ignored"));
                return 0;
            }
        }
    }

    if (IsEventLogMarker(path))
        return eraseEventLogs(path, runTotalBytes, verification);

    const int source = m_context.eraseSource;
    if (!protectionDecided && (source == kSourceFiles || source == kSourceExplorerMenu)
        && !m_reporter.canErasePath(path, 1)) {
        m_reporter.writeLog(joinLog(label, path, failed));
        m_reporter.sendResultLine(path, *runBytesDone, sizeOfFile(path),
                                  m_reporter.text(ids::kFailed));
        return 0;
    }
    return -1;
}

int FileEraser::EraseFileList(const QString& path, int64_t* runBytesDone, int64_t* runItemsDone,
                              int64_t runTotalBytes, int algorithm, int verification,
                              int verificationInterval, int runStartClock, int reportFlag,
                              const InFolder* inFolder)
{
    const int checked = checkFile(path, runBytesDone, runTotalBytes, verification, false);
    if (checked >= 0)
        return checked;

    m_nLastWriteResult = 0;
    // Native paths need no long form.
    m_nLastWriteResult = OverwriteFile(runItemsDone, runBytesDone, algorithm, verification,
                                       verificationInterval, runStartClock, reportFlag,
                                       m_reporter.text(ids::kFileName), path, path, inFolder);
    // There is no rename at the next restart on Linux: a file that could not be erased now
    // stays where it is, reported "Failed" with its reason.
    return m_nLastWriteResult;
}

int FileEraser::OverwriteFile(int64_t* runItemsDone, int64_t* runBytesDone, int algorithm,
                              int verification, int verificationInterval, int runStartClock,
                              int reportFlag, const QString& label, const QString& path,
                              const QString& longPath, const InFolder* inFolder)
{
    WrittenFile written;
    if (!writeFile(written, runItemsDone, runBytesDone, algorithm, verification,
                   verificationInterval, runStartClock, reportFlag, label, path, longPath,
                   nullptr, true, inFolder))
        return 0;
    // The last pass of every chunk reaches the medium here; its failure means lost writes.
    int error = 0;
    written.file.sync(&error);
    return finishFile(written, error, runBytesDone);
}

// One file of writeFile, step by step: opened for the overwrite, its plan made, its regions
// written pass by pass, and what became of it reported or handed on.
struct FileEraser::FileWrite
{
    FileWrite(FileEraser& eraser, int64_t* runItemsDone, int64_t* runBytesDone, int algorithm,
              int verification, int verificationInterval, int runStartClock,
              const QString& label, const QString& path, const QString& longPath,
              const InFolder* inFolder)
        : eraser(eraser), runItemsDone(runItemsDone), runBytesDone(runBytesDone),
          algorithm(algorithm), verification(verification),
          verificationInterval(verificationInterval), runStartClock(runStartClock), label(label),
          path(path), longPath(longPath), inFolder(inFolder), at(inFolder && inFolder->folder)
    {
    }

    FileEraser& eraser;
    int64_t* const runItemsDone;
    int64_t* const runBytesDone;
    const int algorithm;
    const int verification;
    const int verificationInterval;
    const int runStartClock;
    const QString& label;
    const QString& path;
    const QString& longPath;
    const InFolder* const inFolder;
    // A file of a folder job is opened by its name in the folder the walk holds open.
    const bool at;

    platform::RawFile file;
    int32_t fileClock = 0;
    platform::FileFacts facts;
    int64_t size = 0;
    bool ntfs = false;
    std::vector<platform::Extent> before;
    bool haveExtents = false;
    std::vector<platform::ByteRange> plan;
    const AlgorithmSpec* spec = nullptr;

    WipeParams params;
    int64_t chunkBytes = 0;
    int64_t passes = 1;
    int faults = 0;
    bool writeFailed = false;
    int writeErrno = 0;
    bool mismatch = false;
    int64_t k = 0;
    // Bytes of the file counted as done: the position reached in it, holes passed over
    // included, its slack beyond the end not.
    int64_t counted = 0;

    bool open(bool direct, int* result);
    bool joinOtherName(WrittenFile& out, int reportFlag);
    void makePlan(const QString* fsName);
    bool writeRegions();
    void writeRegion(int64_t offset, int64_t regionLength);
    void abort();
    int failWrite();
    void handOver(WrittenFile& out, int reportFlag);
};

// Opens the file for the overwrite: never through a symbolic link, never anything but a regular
// file, never truncated or created by the open itself. False when it cannot be opened; the file
// was then reported and result holds writeFile's result.
bool FileEraser::FileWrite::open(bool direct, int* result)
{
    int error = 0;
    const unsigned openFlags = platform::RawFile::ReadWrite | platform::RawFile::NoFollow
        | platform::RawFile::RegularOnly | (direct ? platform::RawFile::Direct : 0u);
    const int folderFd = at ? *inFolder->folder : platform::kNoFolder;
    const QString& openName = at ? inFolder->name : longPath;
    auto openIt = [&] {
        return at ? platform::RawFile::openAt(folderFd, openName, openFlags, &error)
                  : platform::RawFile::open(openName, openFlags, &error);
    };
    file = openIt();
    if (!file.isOpen() && (error == EACCES || error == EPERM)) {
        // An immutable or append-only file refuses even root; the user should know that this,
        // not a lack of rights, is what keeps it.
        const QString locked = eraser.lockReason(openName, inFolder);
        if (!locked.isEmpty()) {
            eraser.m_lastErrno = error;
            *result = eraser.failFile(path, label, runBytesDone, sizeOfFile(path),
                                      ErrorReasons::win32FromErrno(error), locked);
            return false;
        }
        // A file of the user's own (or any, for root) without read or write permission for its
        // owner: the owner may grant them, as clearing the read-only attribute would on Windows.
        if (platform::grantOwnerReadWriteAt(folderFd, openName) == 0)
            file = openIt();
    }
    if (!file.isOpen() || file.isBlockDevice()) {
        eraser.m_lastErrno = file.isOpen() ? EINVAL : error;
        *result = eraser.failFile(path, label, runBytesDone, sizeOfFile(path),
                                  ErrorReasons::win32FromErrno(eraser.m_lastErrno), QString());
        return false;
    }
    fileClock = RunClock();
    // What the fstat of the open told, a moment ago.
    facts = file.openFacts();
    size = facts.size;
    return true;
}

// The same file under another name (a hard link, or the name listed again) was written and
// waits for its sync: its data is not overwritten twice. This name goes once that file's
// outcome is known. Its bytes are counted under the first name (once that name's outcome is
// known, a later name finds the file empty): this one adds none, whether it comes in the same
// batch or after. False when the file is not waiting under another name.
bool FileEraser::FileWrite::joinOtherName(WrittenFile& out, int reportFlag)
{
    const QPair<quint64, quint64> key(facts.device, facts.inode);
    const std::shared_ptr<Outcome> first = eraser.m_waiting.value(key).lock();
    if (!first || first->done)
        return false;
    eraser.m_fileBytesDone = *runBytesDone - eraser.m_llFileStartBytes;
    eraser.m_reporter.sendProgress(*runItemsDone, *runBytesDone, eraser.m_runTotalBytes,
                                   runStartClock, RunClock(),
                                   FormatSpeed(fileClock, RunClock(), 0), path,
                                   (algorithm == 10 || algorithm == 14) ? 1 : 0, 0);
    out.path = path;
    out.longPath = longPath;
    out.label = label;
    out.file = std::move(file);
    out.size = 0;
    out.bytesCounted = 0;
    out.verification = verification;
    out.reportFlag = reportFlag;
    out.at = at ? *inFolder : InFolder{};
    out.otherName = true;
    out.outcome = first;
    out.device = facts.device;
    out.inode = facts.inode;
    return true;
}

// The byte ranges to overwrite, the read-back buffer where passes or verification read back,
// and the chunks the regions are written in.
void FileEraser::FileWrite::makePlan(const QString* fsName)
{
    int error = 0;
    const QString fsText = fsName ? *fsName : eraser.fileSystemOf(file, longPath);
    ntfs = fsText == u"NTFS";
    haveExtents = size > 0 && file.extents(&before, &error);
    plan = eraser.overwritePlan(file, size, facts.device, ntfs, haveExtents ? &before : nullptr);

    spec = WipingAlgo::algorithm(algorithm);
    const bool algorithmReadsBack = spec
        && std::any_of(spec->passes.begin(), spec->passes.begin() + spec->passCount,
                       [](const PassSpec& p) { return p.readBack; });
    if ((verification != 0 || algorithmReadsBack) && !eraser.m_readBack) {
        eraser.m_ownReadBack = platform::alignedBuffer(eraser.m_bufferSize);
        eraser.m_readBack = eraser.m_ownReadBack.get();
    }

    params.bytesPerSector = 512;
    params.sectorsPerChunk = eraser.m_sectorsPerChunk;
    params.mixValue = 16384;
    chunkBytes = params.fillLength();
    passes = spec ? spec->passCount : 1;
}

// Every range of the plan, region by region, until a write fails (writeFailed). False when a
// stop ended it (the file was then reported as aborted).
bool FileEraser::FileWrite::writeRegions()
{
    for (const platform::ByteRange& range : plan) {
        const int64_t rangeEnd = range.offset + range.length;
        for (int64_t offset = range.offset; offset < rangeEnd;) {
            // A region of many chunks goes pass by pass through the run's buffer: the whole
            // pass over the region, one sync, then the next pass. A sync per chunk and pass
            // would cost more than the writes on drives with a write-back cache.
            const int64_t regionLength = std::min(rangeEnd - offset, chunkBytes * kChunksPerRegion);
            writeRegion(offset, regionLength);
            offset += regionLength;
            if (writeFailed)
                return true;
            if (eraser.m_stop->load() != 0) {
                abort();
                return false;
            }
        }
    }
    if (counted < size) {
        // A hole at the end holds nothing to overwrite; it is done all the same.
        *runBytesDone += size - counted;
        counted = size;
        eraser.m_fileBytesDone = *runBytesDone - eraser.m_llFileStartBytes;
    }
    return true;
}

// The region of regionLength bytes at offset with every pass, its chosen chunks read back, and
// a progress record per chunk.
void FileEraser::FileWrite::writeRegion(int64_t offset, int64_t regionLength)
{
    const int64_t regionChunks = (regionLength + chunkBytes - 1) / chunkBytes;
    const int64_t sector = offset / 512;
    const int64_t regionOffset = offset;
    auto chunkLength = [&](int64_t i) {
        return std::min(chunkBytes, regionLength - i * chunkBytes);
    };

    WipingAlgo algo(eraser.m_stop, eraser.m_context.deviceMode);
    // One sync for the whole file, or for a batch of files (checked before anything is
    // reported).
    algo.setDeferFinalSync(true);
    algo.setBufferBytes(int64_t(eraser.m_bufferSize));
    // One write per chunk: progress and stops keep the chunk's grain.
    algo.setMaxWrite(chunkBytes);

    // A progress record per chunk as the writes of all passes over the region go by.
    int64_t sentChunks = 0;
    auto sendChunksUpTo = [&](int64_t chunks) {
        for (; sentChunks < chunks; ++sentChunks) {
            const int64_t chunkNo = k + sentChunks;
            const int64_t reached =
                std::min(regionOffset + sentChunks * chunkBytes + chunkLength(sentChunks), size);
            if (reached > counted) {
                *runBytesDone += reached - counted;
                counted = reached;
            }
            eraser.m_fileBytesDone = *runBytesDone - eraser.m_llFileStartBytes;
            eraser.m_reporter.sendProgress(*runItemsDone, *runBytesDone, eraser.m_runTotalBytes,
                                           runStartClock, RunClock(),
                                           FormatSpeed(fileClock, RunClock(), 0), path,
                                           (algorithm == 10 || algorithm == 14) ? 1 : 0,
                                           (chunkNo != 0 && chunkNo % kMilestoneSteps == 0) ? 1 : 0);
        }
    };
    const int64_t units = passes * regionLength;
    int64_t unitsDone = 0;
    if (regionChunks > 1)
        algo.setWriteObserver([&](int64_t n) {
            unitsDone += n;
            // The last chunk's record waits for its verification below.
            sendChunksUpTo(std::min(regionChunks - 1, unitsDone * regionChunks / units));
        });
    eraser.m_nLastWriteResult = algo.WriteChunk(sector, eraser.m_buffer, regionLength, &file,
                                                params, algorithm, 0, eraser.m_readBack) ? 1 : 0;
    algo.setWriteObserver(nullptr);
    // Stopped between or inside passes: handled as a stop by the caller, not as a failed write.
    const bool cancelled = !eraser.m_nLastWriteResult && algo.lastError() == ECANCELED
        && eraser.m_stop->load() != 0;
    if (!eraser.m_nLastWriteResult && !cancelled) {
        writeFailed = true;
        writeErrno = algo.lastError();
        mismatch = algo.lastFailureWasMismatch();
    }
    if (!writeFailed && !cancelled && verification != 0) {
        for (int64_t i = 0; i < regionChunks; ++i) {
            const int64_t chunkNo = k + i;
            if ((chunkNo == 0 || (verificationInterval > 0 && chunkNo % verificationInterval == 0))
                && !algo.VerifyLastPass(i * chunkBytes, chunkLength(i), &file, eraser.m_buffer,
                                        eraser.m_readBack))
                ++faults;
        }
    }
    if (!cancelled)
        sendChunksUpTo(regionChunks);
    k += regionChunks;
}

// A stop after a region: what was written is synced, the file closed and reported as aborted.
void FileEraser::FileWrite::abort()
{
    int ignored = 0;
    file.sync(&ignored);
    file.close(&ignored);
    IEraseReporter& reporter = eraser.m_reporter;
    reporter.sendResultLine(path, *runBytesDone, size, reporter.text(ids::kAborted));
    reporter.writeLog(joinLog(label, path, reporter.text(ids::kErasingFailed)) + QLatin1Char('(')
                      + reporter.text(ids::kAbort) + QLatin1Char(')'));
}

// A write failed: the file keeps its name and size so that it can be erased again; nothing
// claims the data is gone. Returns writeFile's result.
int FileEraser::FileWrite::failWrite()
{
    int ignored = 0;
    file.close(&ignored);
    eraser.m_lastErrno = writeErrno;
    IEraseReporter& reporter = eraser.m_reporter;
    QString reason;
    if (mismatch)
        reason = reporter.text(ids::kReasonMismatch);
    else if ((ErrorReasons::win32FromErrno(writeErrno) & ErrorReasons::kErrnoFlag) != 0
             || writeErrno == ENOSPC
             || writeErrno == EINVAL)
        reason = reporter.text(ids::kReasonWriteFailed) + QStringLiteral(" (")
            + QString::fromLocal8Bit(std::strerror(writeErrno)) + QLatin1Char(')');
    if (reason.isEmpty())
        reporter.logErasureError(ErrorReasons::win32FromErrno(writeErrno), path, label);
    else
        reporter.writeLog(joinLog(label, path, reporter.text(ids::kErasingFailed))
                          + QStringLiteral(" | ") + reason);
    eraser.m_deleteState.lastError = ErrorReasons::win32FromErrno(writeErrno);
    reporter.sendResultLine(path, *runBytesDone, size, reporter.text(ids::kFailed));
    return 0;
}

// The written file, still open and waiting for its sync, goes to out; another name of it met
// before that sync waits for its outcome.
void FileEraser::FileWrite::handOver(WrittenFile& out, int reportFlag)
{
    out.path = path;
    out.longPath = longPath;
    out.label = label;
    out.file = std::move(file);
    out.size = size;
    out.bytesCounted = counted;
    out.before = std::move(before);
    out.haveExtents = haveExtents;
    out.faults = faults;
    out.ntfs = ntfs;
    out.verification = verification;
    out.reportFlag = reportFlag;
    out.at = at ? *inFolder : InFolder{};
    out.device = facts.device;
    out.inode = facts.inode;
    out.outcome = std::make_shared<Outcome>();
    eraser.m_waiting.insert(QPair<quint64, quint64>(facts.device, facts.inode), out.outcome);
}

int FileEraser::writeFile(WrittenFile& out, int64_t* runItemsDone, int64_t* runBytesDone,
                          int algorithm, int verification, int verificationInterval,
                          int runStartClock, int reportFlag, const QString& label,
                          const QString& path, const QString& longPath, const QString* fsName,
                          bool direct, const InFolder* inFolder)
{
    m_llFileStartBytes = *runBytesDone;
    FileWrite w(*this, runItemsDone, runBytesDone, algorithm, verification, verificationInterval,
                runStartClock, label, path, longPath, inFolder);
    int result = 0;
    if (!w.open(direct, &result))
        return result;
    if (w.joinOtherName(out, reportFlag))
        return 1;
    w.makePlan(fsName);
    if (!w.writeRegions())
        return 0;
    if (w.writeFailed)
        return w.failWrite();
    w.handOver(out, reportFlag);
    return 1;
}

std::vector<platform::ByteRange> FileEraser::overwritePlan(
    const platform::RawFile& file, int64_t size, uint64_t device, bool ntfs,
    const std::vector<platform::Extent>* extents)
{
    if (size <= 0)
        return {};
    // Files this small may live inside the NTFS file record: see kNtfsResidentLimit.
    if (ntfs && size < kNtfsResidentLimit)
        return {{0, size}};
    // The last block's slack beyond the end of the file can still hold older data of it, so the
    // whole block is overwritten; nothing past it, which would need a block the file does not
    // have (and a full volume cannot give).
    int64_t unit = m_unitByDevice.value(device, 0);
    if (unit == 0) {
        unit = file.allocationUnit();
        if (device != 0)
            m_unitByDevice.insert(device, unit);
    }
    const int64_t end = roundUp(size, unit);
    // Only what the file has allocated: a hole written to would take a new block, and a sparse
    // file's holes can be larger than the volume.
    if (extents && !extents->empty())
        return platform::overwriteRanges(*extents, end);
    std::vector<platform::Extent> data;
    int error = 0;
    if (!file.dataRanges(size, &data, &error))
        data = {{0, 0, uint64_t(size), 0}};
    // The data ranges end at the file's size; its last block is allocated to its end.
    for (platform::Extent& e : data)
        if (int64_t(e.logical + e.length) >= size)
            e.length = uint64_t(end) - e.logical;
    return platform::overwriteRanges(std::move(data), end);
}

QString FileEraser::lockReason(const QString& openName, const InFolder* inFolder)
{
    const int folderFd = inFolder && inFolder->folder ? *inFolder->folder : platform::kNoFolder;
    switch (platform::lockAttributeAt(folderFd, openName)) {
    case platform::LockAttribute::Immutable:
        return m_reporter.text(ids::kReasonImmutable);
    case platform::LockAttribute::AppendOnly:
        return m_reporter.text(ids::kReasonAppendOnly);
    case platform::LockAttribute::None:
        break;
    }
    return {};
}

std::vector<int> FileEraser::syncWrittenFiles(const std::vector<WrittenFile*>& files,
                                              bool fileSystemSync)
{
    std::vector<int> errors(files.size(), 0);
    std::vector<bool> eachFile(files.size(), !fileSystemSync);
    if (fileSystemSync) {
        // One syncfs per file system, through the descriptor of its first file: that one was
        // opened before any of the batch was written, so the error it reports covers them all.
        std::vector<uint64_t> devices(files.size(), 0);
        for (size_t i = 0; i < files.size(); ++i)
            devices[i] = files[i]->device ? files[i]->device : files[i]->file.deviceNumber();
        std::vector<bool> done(files.size(), false);
        for (size_t i = 0; i < files.size(); ++i) {
            if (done[i])
                continue;
            int error = 0;
            // A file whose device is unknown is synced on its own.
            const bool ok = devices[i] != 0 && files[i]->file.syncFileSystem(&error);
            for (size_t j = i; j < files.size(); ++j) {
                if (j != i && (devices[j] != devices[i] || devices[i] == 0))
                    continue;
                done[j] = true;
                eachFile[j] = !ok;
                files[j]->syncedWithFileSystem = ok;
            }
        }
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (!eachFile[i])
            continue;
        int error = 0;
        if (!files[i]->file.sync(&error))
            errors[i] = error ? error : EIO;
    }
    return errors;
}

int FileEraser::finishFile(WrittenFile& f, int syncError, int64_t* runBytesDone,
                           bool reportAfterStop)
{
    if (f.otherName)
        return finishOtherName(f, runBytesDone, reportAfterStop);
    const int result = finishWritten(f, syncError, runBytesDone, reportAfterStop);
    if (f.outcome) {
        f.outcome->done = true;
        const QPair<quint64, quint64> key(f.device, f.inode);
        if (m_waiting.value(key).lock() == f.outcome)
            m_waiting.remove(key);
    }
    return result;
}

int FileEraser::removeName(WrittenFile& f, int* closeError, const platform::FileFacts* own)
{
    const bool at = f.at.folder != nullptr;
    const bool named = own ? (at ? f.file.isNamedAt(*f.at.folder, f.at.name, *own)
                                 : f.file.isNamedBy(f.longPath, *own))
                           : (at ? f.file.isNamedAt(*f.at.folder, f.at.name)
                                 : f.file.isNamedBy(f.longPath));
    if (!named)
        return EEXIST;
    if (f.ntfs) {
        // Closed before the rename: a failed close can mean lost writes.
        int error = 0;
        if (!f.file.close(&error)) {
            *closeError = error ? error : EIO;
            return EIO;
        }
        // NTFS keeps names in its file records and indexes: give the file a meaningless one first.
        if (at ? RenameAndDelete(f.path, 0, f.at) : RenameAndDelete(f.path, 0))
            return 0;
    }
    return at ? platform::removeFileAt(*f.at.folder, f.at.name) : platform::removeFile(f.longPath);
}

int FileEraser::finishOtherName(WrittenFile& f, int64_t* runBytesDone, bool reportAfterStop)
{
    const bool report = f.reportFlag == 1 && (reportAfterStop || m_stop->load() == 0);
    const Outcome& first = *f.outcome;
    int ignored = 0;
    if (!first.done || !first.erased) {
        // The file's data could not be erased through its first name: neither through this one.
        f.file.close(&ignored);
        m_lastErrno = EIO;
        return failFile(f.path, f.label, runBytesDone, f.size,
                        first.done ? first.code : ErrorReasons::win32FromErrno(EIO),
                        first.done ? first.reason : m_reporter.text(ids::kReasonWriteFailed));
    }
    f.ntfs = fileSystemOf(f.file, f.longPath) == u"NTFS";
    int closeError = 0;
    int error = removeName(f, &closeError);
    if (error == EEXIST) {
        // The name no longer leads to the file. Gone (the name listed again, removed with the
        // file's first listing): nothing of the file is left under it. Anything else now in its
        // place is not ours and stays, and the name is not reported erased.
        const bool at = f.at.folder != nullptr;
        if (!platform::nameExistsAt(at ? int(*f.at.folder) : platform::kNoFolder,
                                    at ? f.at.name : f.longPath))
            error = 0;
    }
    if (f.file.isOpen())
        f.file.close(&ignored);
    m_nLastWriteResult = 1;
    if (error != 0) {
        m_deleteState.deleteFailed = true;
        m_lastErrno = error;
        if (report) {
            m_reporter.sendResultLine(f.path, *runBytesDone, f.size, m_reporter.text(ids::kFailed));
            m_reporter.writeLog(joinLog(f.label, f.path, m_reporter.text(ids::kErasingFailed))
                                + QStringLiteral(" | ") + m_reporter.text(ids::kReasonNotDeleted));
        }
        return 0;
    }
    if (f.at.folder == nullptr && (!m_remembersRemoved || m_remembersRemoved(f.path)))
        m_removedFiles.insert(f.path, f.size);
    if (report) {
        QString log = joinLog(f.label, f.path, m_reporter.text(ids::kErasingSuccessful));
        if (f.verification != 0)
            log += QStringLiteral(" | ") + m_reporter.text(ids::kVerificationSuccessful);
        m_reporter.sendResultLine(f.path, *runBytesDone, f.size, m_reporter.text(ids::kSuccessful));
        m_reporter.writeLog(log);
    }
    return 1;
}

int FileEraser::finishWritten(WrittenFile& f, int syncError, int64_t* runBytesDone,
                              bool reportAfterStop)
{
    const bool report = f.reportFlag == 1 && (reportAfterStop || m_stop->load() == 0);
    const QString failedText = m_reporter.text(ids::kErasingFailed);
    const QString& path = f.path;
    const QString& label = f.label;
    Outcome unused;
    Outcome& outcome = f.outcome ? *f.outcome : unused;
    int error = syncError;
    auto fail = [&](uint32_t code, const QString& reason) {
        int ignored = 0;
        if (f.file.isOpen())
            f.file.close(&ignored);
        outcome.code = code;
        outcome.reason = reason;
        return failFile(path, label, runBytesDone, f.size, code, reason);
    };
    auto writeFailure = [&](int errnoValue) {
        m_lastErrno = errnoValue;
        return fail(ErrorReasons::win32FromErrno(errnoValue),
                    m_reporter.text(ids::kReasonWriteFailed) + QStringLiteral(" (")
                        + QString::fromLocal8Bit(std::strerror(errnoValue)) + QLatin1Char(')'));
    };
    // Writes that did not reach the medium: the file keeps its name and size.
    if (syncError != 0)
        return writeFailure(syncError);

    // Where the file system put the new data elsewhere (copy-on-write, reflinks, compression),
    // the old blocks still hold the file: say so instead of reporting an erasure.
    if (f.haveExtents) {
        std::vector<platform::Extent> after;
        if (f.file.extents(&after, &error) && !platform::extentsStayedInPlace(f.before, after)) {
            m_lastErrno = 0;
            return fail(0, m_reporter.text(ids::kReasonNotInPlace));
        }
    }

    if (f.faults > 0) {
        // The data read back is not what was written: the file stays for another attempt.
        int ignored = 0;
        f.file.close(&ignored);
        m_lastErrno = EIO;
        m_deleteState.lastError = ErrorReasons::win32FromErrno(EIO);
        outcome.code = m_deleteState.lastError;
        outcome.reason = m_reporter.text(ids::kVerificationFailed);
        if (f.reportFlag == 1) {
            m_reporter.sendResultLine(path, *runBytesDone, f.size, m_reporter.text(ids::kFailed));
            m_reporter.writeLog(joinLog(label, path, failedText) + QStringLiteral(" | ")
                                + m_reporter.text(ids::kVerificationFailed));
        }
        return 0;
    }

    // The data is on the medium. Truncating first matters where the name may outlive the
    // removal: on NTFS (renamed first) and for a file with other names (hard links), which keep
    // the inode alive. A file with one name is unlinked while still open and truncated only when
    // the unlink failed, so that a name left behind holds no data; an unlinked inode's blocks
    // are freed with it, so a truncation before the unlink would only cost a journal commit.
    // One fstat for the link count now and for the name check below.
    platform::FileFacts now;
    int factsError = 0;
    const bool haveNow = f.file.facts(&now, &factsError);
    const bool truncateFirst = f.ntfs || !haveNow || now.links != 1;
    if (truncateFirst && f.size > 0 && !f.file.truncate(0, &error))
        return writeFailure(error);
    // From here the data is gone, whatever becomes of the name.
    outcome.erased = true;

    int closeError = 0;
    const int deleteErrno = removeName(f, &closeError, haveNow ? &now : nullptr);
    if (closeError != 0)
        return writeFailure(closeError);
    const bool removed = deleteErrno == 0;
    // The name no longer leads to the file that was overwritten (EEXIST): whatever took its
    // place while the file waited for its sync (a save that renamed a new file over it, a link)
    // was never overwritten, so it keeps its name and the job is not reported erased.
    if (!removed && deleteErrno != EEXIST && !truncateFirst && f.size > 0 && f.file.isOpen()
        && !f.file.truncate(0, &error))
        return writeFailure(error);
    if (removed && f.syncedWithFileSystem && !f.ntfs && f.file.isOpen()) {
        // Synced and checked, its name gone, on a file system whose close reports nothing: the
        // close only frees its blocks, which the close queue does while the erasure goes on.
        if (!m_closeQueue)
            m_closeQueue = std::make_unique<platform::CloseQueue>();
        m_closeQueue->close(std::move(f.file));
    } else if (f.file.isOpen()) {
        int closeError = 0;
        if (!f.file.close(&closeError) && deleteErrno != EEXIST)
            return writeFailure(closeError);
    }
    m_nLastWriteResult = 1;

    if (!removed) {
        // The contents are gone, but the (now empty) file still exists under its name.
        m_deleteState.deleteFailed = true;
        m_lastErrno = deleteErrno;
        if (report) {
            m_reporter.sendResultLine(path, *runBytesDone, f.size, m_reporter.text(ids::kFailed));
            m_reporter.writeLog(joinLog(label, path, failedText) + QStringLiteral(" | ")
                                + m_reporter.text(ids::kReasonNotDeleted));
        }
        return 0;
    }
    if (f.at.folder == nullptr && (!m_remembersRemoved || m_remembersRemoved(path)))
        m_removedFiles.insert(path, f.size);

    if (report) {
        QString log = joinLog(label, path, m_reporter.text(ids::kErasingSuccessful));
        if (f.verification != 0)
            log += QStringLiteral(" | ") + m_reporter.text(ids::kVerificationSuccessful);
        m_reporter.sendResultLine(path, *runBytesDone, f.size, m_reporter.text(ids::kSuccessful));
        m_reporter.writeLog(log);
    }
    return 1;
}
