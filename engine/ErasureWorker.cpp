#include "engine/ErasureWorker.h"
#include "engine/WipingAlgo.h"

#include "app/ErrorReasons.h"
#include "app/LogFile.h"
#include "app/RegistryKeys.h"
#include "app/StringIds.h"
#include "app/StringTable.h"
#include "app/TextScrambler.h"
#include "app/Texts.h"
#include "app/EraseJobList.h"
#include "app/ListJobSource.h"
#include "engine/EraseJobExpansion.h"
#include "engine/FileEraser.h"
#include "engine/FolderEraser.h"
#include "engine/ProtectedPaths.h"
#include "platform/FileWalk.h"
#include "engine/RegistryTraceEraser.h"
#include "platform/RawIo.h"
#include "platform/Registry.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSet>
#include <QLocale>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// A counted job of these kinds leaves a row of the record store and a cloud entry.
constexpr const char* kSystemDiskRefusal =
    "Cannot erase this Drive-It contains the version of Windows you are using.";
constexpr int kLanguageJapanese = 3;   // m_nLanguage of Japanese: its own timestamp form
constexpr const char* kCloudInsertFailed = "Failed to insert data on cloud";
constexpr const char* kDeviceErasureMissing =
    "Erasure of free space, volumes and disks is not available in this build";

// The write buffer of a run: the file eraser writes each pass of a chunk through it. A few MiB
// in flight keep the disk busy; more would only raise the program's peak memory.
constexpr size_t kWipeBufferBytes = size_t(16) << 20;

// Rows and held result lines are committed at least this often while files are erased.
constexpr qint64 kCommitIntervalMs = 250;

} // namespace

// ---- device operations that a build without volume erasure provides ----------------------------

bool ErasureWorker::DeviceOperations::EraseFreeSpace(ErasureWorker&, const Job&, RunState&,
                                                     int64_t& erasedBytes, QString& reason)
{
    erasedBytes = 0;
    reason = QString::fromLatin1(kDeviceErasureMissing);
    return false;
}

bool ErasureWorker::DeviceOperations::EraseVolume(ErasureWorker&, const Job&, RunState&,
                                                  QString& totalSectors, QString& erasedSectors,
                                                  QString&, QString& reason)
{
    totalSectors = erasedSectors = QStringLiteral("0");
    reason = QString::fromLatin1(kDeviceErasureMissing);
    return false;
}

bool ErasureWorker::DeviceOperations::IsSystemDisk(int)
{
    return false;
}

bool ErasureWorker::DeviceOperations::EraseDisk(ErasureWorker&, const Job&, RunState&,
                                                QString& totalSectors, QString& erasedSectors,
                                                QString& reason)
{
    totalSectors = erasedSectors = QStringLiteral("0");
    reason = QString::fromLatin1(kDeviceErasureMissing);
    return false;
}

QString ErasureWorker::DeviceOperations::DriveLabel(const QString&)
{
    return {};
}

bool ErasureWorker::DeviceOperations::DiskIdentity(int, QString*, QString*, int64_t*)
{
    return false;
}

void ErasureWorker::DeviceOperations::VolumeLetterAndLabel(const QString& path, QString* letter,
                                                           QString* label)
{
    *letter = letterOf(path);
    *label = DriveLabel(path);
}

void ErasureWorker::DeviceOperations::EmptyRecycleBin(ErasureWorker& worker)
{
    // A Linux desktop has no shell call that empties every trash at once, and none is needed: the
    // recycle-bin jobs erased the entries of its folders. What is checked here is that those
    // folders are empty now; an entry that could not be erased (its job failed) or that arrived
    // during the run is named in the log, never removed without being overwritten.
    int left = 0;
    for (const QString& folder : worker.recycleBinFolders()) {
        const QStringList names = platform::fs::folderEntryNames(folder);
        left += int(names.size());
        if (!names.isEmpty())
            worker.writeLog(QStringLiteral("Recycle bin: %1 entries remain in %2").arg(names.size()).arg(folder));
    }
    if (left == 0)
        worker.writeLog(QStringLiteral("Recycle bin: emptied"));
}

QStringList ErasureWorker::recycleBinFolders() const
{
    // The folders the recycle-bin trace emptied: the parents of its jobs that are not jobs
    // themselves (a trashed folder is a job of its own, below its trash folder).
    QSet<QString> jobPaths;
    for (const Job& job : m_jobs)
        if (job.nTraceId == kRecycleBinTraceId)
            jobPaths.insert(job.strPath);
    QStringList folders;
    for (const Job& job : m_jobs) {
        if (job.nTraceId != kRecycleBinTraceId)
            continue;
        if (job.bWalked && job.bKeepFolder) {
            // A trash folder that the run walked and emptied.
            if (!folders.contains(job.strPath))
                folders.append(job.strPath);
            continue;
        }
        const int slash = job.strPath.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            continue;
        const QString parent = job.strPath.left(slash);
        if (!jobPaths.contains(parent) && !folders.contains(parent))
            folders.append(parent);
    }
    return folders;
}

// ---- construction --------------------------------------------------------------------------------

ErasureWorker::Settings ErasureWorker::SettingsFrom(const AppSettings& settings,
                                                    const SystemFacts& facts)
{
    Settings s;
    s.nAlgorithm = settings.m_nAlgorithm;
    s.nVerification = settings.m_nVerification;
    s.nLanguage = settings.m_nLanguage;
    s.strCloudUserId = settings.m_strCloudUserId;
    // The cloud password leaves the settings only scrambled.
    s.strScrambledPassword = ScrambleText(settings.m_strCloudPassword, facts.m_byScrambleKey);
    s.userData = RunStartUserData(settings, facts);
    s.nCloudDummyId = settings.m_nCloudDummyId;
    return s;
}

QList<ErasureWorker::Job> ErasureWorker::JobsFrom(const EraseJobList& list)
{
    QList<Job> jobs;
    for (const EraseItemNode* p = list.head(); p; p = p->pNext) {
        Job job = *p;
        job.pNext = nullptr;
        jobs.append(job);
    }
    return jobs;
}

ErasureWorker::ErasureWorker(QList<Job> jobs, Settings settings, RunRecorder& recorder,
                             std::atomic<int>& stopFlag, QObject* parent)
    : ErasureNotifier(parent),
      m_jobs(std::move(jobs)),
      m_settings(std::move(settings)),
      m_recorder(recorder),
      m_stop(stopFlag),
      m_ops(std::make_shared<DeviceOperations>()),
      // Built here, on the thread that makes the run, from the system as it is now.
      m_protect(std::make_unique<ProtectedPaths>(ProtectedPaths::current())),
      m_nCloudDummyId(m_settings.nCloudDummyId)
{
    // The run's records (the rows and the cloud's documents) name what this run overwrites
    // with, whatever the settings said when the rest of its user data was taken.
    m_settings.userData.nWipingAlgorithm = m_settings.nAlgorithm;
    m_settings.userData.nVerification = m_settings.nVerification;
}

ErasureWorker::RunOutcome ErasureWorker::outcome() const
{
    RunOutcome o;
    o.erased = m_nErasedCount;
    o.failed = m_nFailedCount;
    o.total = m_nTotalCount;
    o.cloudSession = m_bCloudSession;
    o.nextCloudDummyId = m_nCloudDummyId;
    o.diskCaptionPending = m_bDiskCaptionPending;
    o.stopped = m_stop.load() != 0;
    return o;
}

ErasureWorker::~ErasureWorker() = default;

EraseContext ErasureWorker::eraseContext() const
{
    EraseContext c;
    c.stop = &m_stop;
    c.ignoreList = m_settings.ignoreList;
    c.eraseSource = m_settings.nEraseSource;
    c.deviceMode = m_settings.nMode == EraseMode::Disk;
    c.itemPattern = m_settings.strItemPattern;
    return c;
}

void ErasureWorker::setDeviceOperations(std::shared_ptr<DeviceOperations> ops)
{
    m_ops = ops ? std::move(ops) : std::make_shared<DeviceOperations>();
}

QThread* ErasureWorker::Start()
{
    QThread* thread = QThread::create([this] { EraseThreadProc(); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

// ---- the run -------------------------------------------------------------------------------------

int ErasureWorker::EraseThreadProc()
{
    // The progress records name the pass that any eraser of this thread is writing.
    WipingAlgo::setThreadPassListener(
        [](void* context, int pass, int passCount, const PassSpec& spec) {
            auto* self = static_cast<ErasureWorker*>(context);
            self->m_nPass = pass;
            self->m_nPassCount = passCount;
            self->m_strPassName = WipingAlgo::passName(spec, self->text(ids::kRandomPassName));
        },
        this);
    openRun();
    walk();
    closeRun();
    WipingAlgo::setThreadPassListener(nullptr, nullptr);
    return 0;
}

void ErasureWorker::openRun()
{
    m_nErasedCount = m_nFailedCount = m_nTotalCount = 0;
    m_llFailedLines = 0;
    m_nPass = m_nPassCount = 0;
    m_strPassName.clear();

    // Sums of the job list.
    m_run = RunState{};
    for (const Job& job : m_jobs) {
        if (job.nKind != EraseKindRegistry)
            m_run.llTotalBytes += job.nSize;
    }

    platform::AlignedBuffer buffer = platform::alignedBuffer(kWipeBufferBytes);
    m_wipeBuffer = std::move(buffer);
    m_fileEraser = std::make_unique<FileEraser>(*this, m_wipeBuffer.get(), nullptr,
                                                kWipeBufferBytes, eraseContext());
    if (m_fileChunkSectors > 0)
        m_fileEraser->setSectorsPerChunk(m_fileChunkSectors);

    writeLog(text(ids::kStartErasingProcess));
    m_strRunStartTime = FormatReportDateTime();
    m_strRunEndTime.clear();

    takeProcessId();

    ProcessRecord process = RunStartProcess(m_strProcessId, m_strRunStartTime, m_settings.nMode,
                                            m_settings.nProcessMode);
    m_recorder.InsertProcessInfo(process);
    UserDataRecord user = m_settings.userData;
    user.strProcessId = m_strProcessId;
    user.nProcessId = m_nProcessId;
    user.strSoftwareVersion = QStringLiteral("Vantrell File Eraser ") + QLatin1String(kSoftwareVersion);
    m_recorder.InsertUserData(user);
    m_recorder.InsertUserInfo(m_settings.strCloudUserId, m_settings.strScrambledPassword);
    m_recorder.Commit();

    m_run.nStartClock = RunClock();
    // The log speaks the run's language throughout, the names of the algorithm and the
    // verification included.
    const int language = m_settings.nLanguage;
    const int algorithm = m_settings.nAlgorithm;
    const int verification = m_settings.nVerification;
    writeLog(text(ids::kAlgorithm) + QStringLiteral(" : ") + GetAlgorithmName(algorithm, language));
    writeLog(text(ids::kAlgorithmPass) + QStringLiteral(" : ") + GetWritePassesText(algorithm, language));
    writeLog(text(ids::kVerification) + QStringLiteral(" : ")
             + GetVerificationName(verification, language));
    m_run.nVerifyInterval = VerificationInterval(m_run.llTotalBytes, verification);
    // What the run reads back: every pass that compares reads its stretch again, a verification
    // of all reads it once more, a random one about one chunk in every interval.
    int64_t comparing = 0;
    if (const AlgorithmSpec* spec = WipingAlgo::algorithm(algorithm))
        comparing = std::count_if(spec->passes.begin(), spec->passes.begin() + spec->passCount,
                                  [](const PassSpec& p) { return p.readBack; });
    for (const Job& job : m_jobs) {
        if (job.nKind == EraseKindRegistry)
            continue;
        m_run.llReadBackTotal += job.nSize * comparing;
        if (verification == 2)
            m_run.llReadBackTotal += job.nSize;
        else if (verification == 1 && m_run.nVerifyInterval > 0)
            m_run.llReadBackTotal += job.nSize / m_run.nVerifyInterval;
    }
    WipingAlgo::resetThreadReadBack();

    m_run.llBytesDone = 0;
    m_run.llItemsDone = 0;
    SendProgress(1, 0, 999999999, QStringLiteral("Vantrell File Eraser"), QString(),
                 m_run.nStartClock, m_run.nStartClock, 0, 0);
    if (m_settings.bUnattended)
        countItems();
}

void ErasureWorker::countItems()
{
    // The unattended window shows how many files the run holds: they are counted here, on the
    // run's thread, before the first one is erased, and every progress record carries the count.
    int64_t items = 0;
    for (const Job& job : std::as_const(m_jobs)) {
        if (m_stop.load() != 0)
            break;
        if (job.pListSource) {
            items += job.pListSource->countItems(m_stop);
            continue;
        }
        switch (job.nKind) {
        case EraseKindFile:
        case EraseKindFreeSpace:
        case EraseKindVolume:
            ++items;
            break;
        case EraseKindFolder: {
            const platform::fs::ChosenEntry chosen = platform::fs::chooseEntry(job.strPath);
            if (job.nRefusal != 0 || chosen.type != platform::fs::EntryType::Directory)
                ++items;   // the one line that says why it is not erased
            else
                items += CountFilesBelow(chosen.path, m_stop);
            break;
        }
        default:
            break;
        }
    }
    m_run.llItemsTotal = items;
    sendProgress(0, 0, m_run.llTotalBytes, m_run.nStartClock, RunClock(), QString(),
                 QStringLiteral("Vantrell File Eraser"), 0, 1);
}

void ErasureWorker::takeProcessId()
{
    m_bCloudSession = m_settings.bCloudSession;
    QString id;
    if (m_bCloudSession) {
        ProcessRecord initial = RunStartProcess(QString(), m_strRunStartTime, m_settings.nMode,
                                                m_settings.nProcessMode);
        UserDataRecord user = m_settings.userData;
        user.nProcessId = 0;   // the cloud assigns the ID in its reply
        user.strSoftwareVersion = QLatin1String(kSoftwareVersion);
        id = ProcessIdFromReply(m_recorder.CloudSendInitialRun(initial, user));
    }
    if (id.isEmpty()) {
        // A local ID, never one that a recorded run already has.
        const QString prefix = text(ids::kLocal);
        do {
            id = prefix + QString::number(m_nCloudDummyId);
            ++m_nCloudDummyId;
        } while (m_recorder.IsProcessIdUsed(id));
        namespace reg = platform::registry;
        if (reg::keyExists(reg::Root::CurrentUser, kErasureKey))
            reg::setValue(reg::Root::CurrentUser, kErasureKey,
                          reg::Value::fromDword(QStringLiteral("CloudDummyId"), m_nCloudDummyId));
        m_bCloudSession = false;
    }
    m_strProcessId = id;
    m_nProcessId = LeadingNumber(id);
}

// The jobs of the run in order: the jobs of the list, and in place of a list job the jobs its
// source reads, a batch at a time. Before the next batch is read the files of the last one are
// finished, so that the source can tell which of its paths are still there.
class ErasureWorker::ListFeed
{
public:
    explicit ListFeed(ErasureWorker& worker) : m_worker(worker) {}

    const Job* next()
    {
        for (;;) {
            if (m_source) {
                if (m_inBatch < m_batch.size())
                    return &m_batch[m_inBatch++];
                m_worker.flushFileBatch();
                if (!m_batch.empty())
                    m_source->batchDone();
                m_batch.clear();
                m_inBatch = 0;
                if (m_worker.m_stop.load() == 0 && m_source->next(m_batch, kListBatch, *m_model))
                    continue;
                m_source = nullptr;
                m_worker.m_fileEraser->setRemembersRemoved({});
                continue;
            }
            if (m_index >= m_worker.m_jobs.size())
                return nullptr;
            const Job& job = m_worker.m_jobs[m_index++];
            if (!job.pListSource)
                return &job;
            m_model = &job;
            m_source = job.pListSource.get();
            // Only a path that another line names too is remembered once erased: a million lines
            // would otherwise be held as a million paths.
            ListJobSource* source = m_source;
            m_worker.m_fileEraser->setRemembersRemoved(
                [source](const QString& path) { return source->namedAgain(path); });
        }
    }

private:
    // Jobs read from a list at a time: a multiple of the small files synced together.
    static constexpr std::size_t kListBatch = std::size_t(FolderEraser::kBatchFiles) * 4;

    ErasureWorker& m_worker;
    qsizetype m_index = 0;
    const Job* m_model = nullptr;
    ListJobSource* m_source = nullptr;
    std::vector<Job> m_batch;
    std::size_t m_inBatch = 0;
};

void ErasureWorker::walk()
{
    ListFeed feed(*this);
    while (const Job* next = feed.next()) {
        const Job& job = *next;
        if (m_stop.load() != 0)
            break;
        // Whatever follows a run of small files may depend on them being gone (the folder job
        // after its files): they are finished first.
        if (job.nKind != EraseKindFile) {
            flushFileBatch();
            // A folder (whose files may be among them), free space, a volume or a disk needs
            // the erased files closed and their blocks freed.
            m_fileEraser->drainCloses();
        }
        // Decided by the trace item the job came from, never by its caption (the catalogue's
        // leaves carry their own names).
        if (!m_bEmptyRecycleBin && job.nTraceId == kRecycleBinTraceId)
            m_bEmptyRecycleBin = true;
        ++m_run.llItemsDone;

        if ((job.nKind == EraseKindFile || job.nKind == EraseKindFolder) && job.nRefusal != 0) {
            // Refused when it was queued: nothing of it is touched.
            failJob(job, text(job.nRefusal));
            continue;
        }

        switch (job.nKind) {
        case EraseKindFile:
            if (goneWithFolderDone(job.strPath)) {
                // Erased and recorded with a folder this run walked (a file chosen by itself and
                // with its folder): nothing is left to report.
                --m_run.llItemsDone;
                break;
            }
            eraseFileJob(job);
            break;
        case EraseKindFolder: {
            // What the job's text names is decided once; the walk then uses that folder only.
            const platform::fs::ChosenEntry chosen = platform::fs::chooseEntry(job.strPath);
            QString root = job.strPath;
            if (chosen.type == platform::fs::EntryType::Missing) {
                // Gone with a folder this run already worked through (a folder chosen twice, or
                // inside another chosen folder): nothing is left to report.
                if (!goneWithFolderDone(job.strPath))
                    failJob(job, reasonOfErrno(chosen.error));
                else
                    --m_run.llItemsDone;
                break;
            }
            if (chosen.path != job.strPath) {
                // A text that reaches its folder through a link or "..": judged as the folder
                // it reaches.
                root = chosen.path;
                if (chosen.type == platform::fs::EntryType::Directory
                    && (m_protect->isNeverAJob(root) || m_protect->isClosedTree(root))) {
                    failJob(job, text(m_protect->isClosedTree(root) ? ProtectedPaths::ReasonSystem
                                                                    : ProtectedPaths::ReasonProfile));
                    break;
                }
            }
            m_foldersDone.insert(job.strPath);
            m_foldersDone.insert(root);
            // The folder walk counts what it erases itself.
            --m_run.llItemsDone;
            commitRows(true);
            // An unattended run's folder, and a folder the run walks in place of a job per file
            // (the files page), record every file as a file job would be recorded; the ignore list
            // then passes over its files one by one, never over the folder as a whole.
            // A trace's folder keeps the ignore list for its folders, each judged when it would
            // be removed, as the folder jobs a trace queued per folder were.
            const bool everyFile = m_settings.bUnattended || job.bWalked;
            const bool folderIgnore = !everyFile || (job.bTraceFolder && !m_settings.bUnattended);
            FolderEraser folders(*this, *m_fileEraser, m_run, m_stop,
                                 folderIgnore ? m_settings.ignoreList : QStringList(),
                                 m_settings.nAlgorithm, m_settings.nVerification, m_protect.get(),
                                 job.bWalked && job.bTraceFolder ? GetTextInAngleBrackets(job.strPath)
                                                                 : m_settings.strItemPattern);
            // The walk decides protection once per folder from the run's own rules.
            folders.setWalkRules(m_protect.get(), m_settings.nEraseSource);
            folders.setLinksReported(job.bWalked);
            folders.setKeepFolder(job.bWalked && job.bKeepFolder);
            folders.setIgnoreFoldersAtRemoval(job.bWalked && job.bTraceFolder);
            if (everyFile) {
                // Every file leaves a row, and its line waits until that row is committed.
                m_bHoldLines = true;
                folders.onFileStarting = [this](const QString&) { return itemTime(); };
                folders.onFileErased = [this](const QString& path, int result, int64_t fileBytes,
                                              const QString& started) {
                    m_strItemStartTime = started;
                    m_strItemEndTime = itemTime();
                    recordFile(path, result != 0, fileBytes);
                };
            }
            folders.EraseTraceFiles(root);
            m_bHoldLines = false;
            commitRows(true);
            break;
        }
        case EraseKindRegistry: {
            commitRows(true);
            RegistryTraceEraser registry(*this, m_run, m_stop, m_settings.registryInstallation.get());
            if (!registry.EraseRegistryTraces(job.nRef, job.strPath)) {
                QString status, code;
                countJob(false, status, code);
            }
            break;
        }
        case EraseKindFreeSpace:
            commitRows(true);
            eraseFreeSpaceJob(job);
            break;
        case EraseKindVolume:
            commitRows(true);
            eraseVolumeJob(job);
            break;
        case EraseKindDisk:
            commitRows(true);
            eraseDiskJob(job);
            break;
        default: {
            // A job of a kind this program does not know is not erased; it must not pass as done.
            QString status, code;
            countJob(false, status, code);
            writeLog(QStringLiteral("Unknown erase job kind %1: ").arg(job.nKind) + job.strPath);
            sendResultLine(job.strPath, 0, 0, status);
            break;
        }
        }
    }
    flushFileBatch();
    commitRows(true);
}

bool ErasureWorker::goneWithFolderDone(const QString& path) const
{
    if (m_foldersDone.isEmpty() || platform::fs::lstatPath(path).type != platform::fs::EntryType::Missing)
        return false;
    return std::any_of(m_foldersDone.cbegin(), m_foldersDone.cend(), [&](const QString& done) {
        return path == done || path.startsWith(done + QLatin1Char('/'));
    });
}

void ErasureWorker::countJob(bool ok, QString& status, QString& code)
{
    if (ok) {
        status = text(ids::kCompleted);
        code = QStringLiteral("0");
        ++m_nErasedCount;
    } else if (m_stop.load() != 0) {
        status = text(ids::kAborted);
        code = QStringLiteral("1");
        ++m_nFailedCount;
    } else {
        status = text(ids::kFailed);
        code = QStringLiteral("2");
        ++m_nFailedCount;
    }
}

void ErasureWorker::eraseFileJob(const Job& job)
{
    m_strItemStartTime = itemTime();
    const int64_t bytesBefore = m_run.llBytesDone;
    // The file's own result line waits until its row is committed.
    m_bHoldLines = true;
    // What the name is now decides, not what it was when the list was made: a link only loses
    // its name (its target is never opened or changed), and a name that has become a regular
    // file since may hold data, so it is overwritten rather than merely unlinked.
    m_reasons.remove(job.strPath);   // a reason of an earlier item of that name is not this one's
    const platform::fs::EntryInfo info = platform::fs::lstatPath(job.strPath);
    if (info.type != platform::fs::EntryType::Missing) {
        // The files page refused at add time what this refuses, for the same reason.
        if (const int refusal = m_protect->chosenRefusal(job.strPath, false, m_settings.nEraseSource)) {
            m_bHoldLines = false;
            failJob(job, text(refusal));
            return;
        }
    }
    // A FIFO, socket or device node holds no data: like a link, only its name goes.
    const bool link = info.type == platform::fs::EntryType::Symlink
                      || info.type == platform::fs::EntryType::Special;
    const bool small = info.type == platform::fs::EntryType::Regular
                       && info.size <= FolderEraser::kSmallFileBytes;
    int ok = 0;
    if (link) {
        ok = removeLinkJob(job);
    } else if (!small) {
        flushFileBatch();
        ok = m_fileEraser->EraseFileList(job.strPath, &m_run.llBytesDone, &m_run.llItemsDone,
                                         m_run.llTotalBytes, m_settings.nAlgorithm,
                                         m_settings.nVerification, m_run.nVerifyInterval,
                                         m_run.nStartClock, 1);
    } else {
        // The protection rules were asked above.
        ok = m_fileEraser->checkFile(job.strPath, &m_run.llBytesDone, m_run.llTotalBytes,
                                     m_settings.nVerification, true);
        if (ok < 0) {
            // Overwritten now, synced with the files that follow it, reported after that.
            auto written = std::make_unique<FileEraser::WrittenFile>();
            ok = m_fileEraser->writeFile(*written, &m_run.llItemsDone, &m_run.llBytesDone,
                                         m_settings.nAlgorithm, m_settings.nVerification,
                                         m_run.nVerifyInterval, m_run.nStartClock, 1,
                                         text(ids::kFileName), job.strPath, job.strPath, nullptr, false);
            if (ok) {
                if (m_fileBatch.empty())
                    m_fileBatchTimer.start();
                m_fileBatchBytes += written->bytesCounted;
                m_fileBatch.push_back(WaitingFile{std::move(written), m_strItemStartTime});
                m_bHoldLines = false;
                if (int(m_fileBatch.size()) >= FolderEraser::kBatchFiles
                    || m_fileBatchBytes >= FolderEraser::kBatchBytes
                    || m_fileBatchTimer.elapsed() >= FolderEraser::kBatchMillis
                    || m_stop.load() != 0)
                    flushFileBatch();
                return;
            }
        }
    }
    m_bHoldLines = false;
    m_strItemEndTime = itemTime();
    recordFile(job.strPath, ok != 0, m_run.llBytesDone - bytesBefore);
}

void ErasureWorker::flushFileBatch()
{
    if (m_fileBatch.empty())
        return;
    std::vector<WaitingFile> batch;
    batch.swap(m_fileBatch);
    m_fileBatchBytes = 0;
    std::vector<FileEraser::WrittenFile*> files;
    for (WaitingFile& w : batch)
        files.push_back(w.file.get());
    const std::vector<int> errors = FileEraser::syncWrittenFiles(files, true);
    const bool held = m_bHoldLines;
    const QString currentStart = m_strItemStartTime;   // of the job that made the batch end
    m_bHoldLines = true;
    for (size_t i = 0; i < batch.size(); ++i) {
        FileEraser::WrittenFile& f = *batch[i].file;
        // Its overwrite ended before any stop: its outcome is reported whatever came after.
        const int ok = m_fileEraser->finishFile(f, errors[i], &m_run.llBytesDone, true);
        m_strItemStartTime = batch[i].started;
        m_strItemEndTime = itemTime();
        recordFile(f.path, ok != 0, f.bytesCounted);
        batch[i].file.reset();   // closes a descriptor the finish left open
    }
    m_bHoldLines = held;
    m_strItemStartTime = currentStart;
}

void ErasureWorker::recordFile(const QString& path, bool ok, int64_t fileBytes)
{
    QString status, code;
    countJob(ok, status, code);

    FileEraseRecord rec;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    rec.strFileName = slash < 0 ? path : path.mid(slash + 1);
    rec.strFilePath = path;
    rec.strStatus = status;
    rec.strFileStartTime = m_strItemStartTime;
    rec.strFileEndTime = m_strItemEndTime;
    if (ok)
        rec.llFileSize = std::min(fileBytes, m_run.llBytesDone);
    else if (m_stop.load() != 0)
        rec.llFileSize = m_run.llBytesDone;
    else
        rec.llFileSize = std::max<int64_t>(0, platform::regularFileSize(path));
    // The Error column says why a file was not erased.
    if (ok)
        m_reasons.remove(path);
    else
        rec.strError = m_reasons.take(path);
    rec.strProcessId = m_strProcessId;
    rec.nProcessId = m_nProcessId;
    m_recorder.InsertFileData(rec);
    if (m_bCloudSession) {
        FileEraseRecord cloud = rec;
        cloud.strStatus = code;
        if (!ok)
            cloud.strFilePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
        m_recorder.CloudAddFileEntry(cloud);
    }
    ++m_uncommittedRows;
    commitRows(false);
}

int ErasureWorker::removeLinkJob(const Job& job)
{
    // A link holds no data of its own beyond its name; unlinking it never reaches the target.
    const int error = platform::removeFile(job.strPath);
    if (error != 0) {
        logErasureError(ErrorReasons::win32FromErrno(error), job.strPath, text(ids::kFileName));
        sendResultLine(job.strPath, m_run.llBytesDone, 0, text(ids::kFailed));
        return 0;
    }
    sendResultLine(job.strPath, m_run.llBytesDone, 0, text(ids::kSuccessful));
    return 1;
}

void ErasureWorker::failJob(const Job& job, const QString& reason)
{
    m_strItemStartTime = itemTime();
    const bool held = m_bHoldLines;
    m_bHoldLines = true;   // the line waits for its row
    const QString label = text(job.nKind == EraseKindFolder ? ids::kFolderName : ids::kFileName);
    writeLog(label + QStringLiteral(": ") + job.strPath + QStringLiteral(" | ") + text(ids::kErasingFailed)
             + QStringLiteral(" | ") + reason);
    noteReason(job.strPath, reason);
    sendResultLine(job.strPath, m_run.llBytesDone, job.nSize, text(ids::kFailed));
    m_strItemEndTime = itemTime();
    recordFile(job.strPath, false, 0);
    m_bHoldLines = held;
}

QString ErasureWorker::reasonOfErrno(int error)
{
    if (error == ENOENT)
        return text(ProtectedPaths::ReasonNothing);
    const std::optional<QString> why =
        ErrorReasons::reason(ErrorReasons::win32FromErrno(error), m_settings.nLanguage);
    if (why)
        return *why;
    return QString::fromLocal8Bit(std::strerror(error));
}

void ErasureWorker::noteReason(const QString& path, const QString& reason)
{
    if (reason.isEmpty())
        return;
    m_reasons.insert(path, reason);
    bool completed = false;
    for (auto& [linePath, line] : m_linesAwaitingReason) {
        if (line && linePath == path && line->strReason.isEmpty()) {
            line->strReason = reason;
            line.reset();
            completed = true;
        }
    }
    if (completed) {
        std::erase_if(m_linesAwaitingReason, [](const auto& w) { return !w.second; });
        // Lines that wait for nothing else go out now.
        if (m_linesAwaitingReason.empty() && m_uncommittedRows == 0 && !m_bHoldLines)
            releaseHeldLines();
    }
}

void ErasureWorker::releaseHeldLines()
{
    m_linesAwaitingReason.clear();
    for (ResultRecordPtr& line : m_heldLines)
        emit WM_RESULT_LINE(std::move(line));
    m_heldLines.clear();
}

void ErasureWorker::eraseFreeSpaceJob(const Job& job)
{
    m_strItemStartTime = itemTime();
    int64_t erased = 0;
    QString reason;
    const bool ok = m_ops->EraseFreeSpace(*this, job, m_run, erased, reason);
    m_strItemEndTime = itemTime();
    QString status, code;
    countJob(ok, status, code);
    if (!ok && !reason.isEmpty())
        writeLog(job.strPath + QStringLiteral(" : ") + reason);
    sendItemLine(job.strPath, job.nSize, erased, status, ok ? QString() : reason);

    DeletedDataRecord rec;
    rec.strDriveLetter = job.strPath;
    rec.strDriveLabel = m_ops->DriveLabel(job.strPath);
    rec.llTotalUnusedSpace = job.nSize;
    rec.llErasedUnusedSpace = ok ? job.nSize : erased;
    rec.strStatus = status;
    rec.strFileStartTime = m_strItemStartTime;
    rec.strFileEndTime = m_strItemEndTime;
    rec.strProcessId = m_strProcessId;
    rec.nProcessId = m_nProcessId;
    m_recorder.InsertDeletedData(rec);
    if (m_bCloudSession) {
        DeletedDataRecord cloud = rec;
        cloud.strDriveLetter = letterOf(job.strPath);
        cloud.strStatus = code;
        m_recorder.CloudAddDeletedDataEntry(cloud);
    }
    commitRows(true);
    writeLog(QStringLiteral("Drive Letter: %1 | Total Unused Space = %2 | Erased Unused Space = %3")
                 .arg(job.strPath).arg(job.nSize).arg(erased));
}

void ErasureWorker::eraseVolumeJob(const Job& job)
{
    m_strItemStartTime = itemTime();
    // Before the overwrite: it takes the volume's label and UUID with it.
    QString letter, label;
    m_ops->VolumeLetterAndLabel(job.strPath, &letter, &label);
    QString total, erased, fileSystem, reason;
    const bool ok = m_ops->EraseVolume(*this, job, m_run, total, erased, fileSystem, reason);
    m_strItemEndTime = itemTime();
    QString status, code;
    countJob(ok, status, code);
    if (!ok && !reason.isEmpty())
        writeLog(job.strPath + QStringLiteral(" : ") + reason);
    // An unmounted volume has no letter in its path: the summary names it by label and device.
    if (job.strPath.startsWith(QLatin1String("/dev/")))
        m_strResultCaption = (label.isEmpty() ? QStringLiteral("Local Disk") : label)
                             + QStringLiteral(" (") + job.strPath + QLatin1Char(')');
    sendItemLine(job.strPath, total.toLongLong(), erased.toLongLong(), status, ok ? QString() : reason);
    m_strResultCaption.clear();

    VolumeEraseRecord rec;
    rec.strDriveLetter = letter;
    rec.strDriveLabel = label;
    rec.strFileSystem = fileSystem;
    rec.strTotalSector = total;
    rec.strTotalErasedSector = erased;
    recordVolumeRow(job, rec, status, &code);
}

void ErasureWorker::eraseDiskJob(const Job& job)
{
    const int diskNumber = int(job.byDisk) - 0x80;
    QString total = QStringLiteral("0"), erased = QStringLiteral("0"), reason;
    bool ok = false;
    m_strItemStartTime = itemTime();
    if (m_ops->IsSystemDisk(diskNumber)) {
        // The disk of the running system is refused; the run goes on with the next job.
        reason = QString::fromLatin1(kSystemDiskRefusal);
        emit workerMessage(reason);
    } else {
        ok = m_ops->EraseDisk(*this, job, m_run, total, erased, reason);
    }
    m_strItemEndTime = itemTime();
    QString status, code;
    countJob(ok, status, code);
    if (!ok && !reason.isEmpty())
        writeLog(job.strPath + QStringLiteral(" : ") + reason);
    sendItemLine(job.strPath, total.toLongLong(), erased.toLongLong(), status, ok ? QString() : reason);

    // The disk's row in the volume table names the disk: model and device, serial number, size.
    QString name, serial;
    int64_t sectors = 0;
    if (!m_ops->DiskIdentity(diskNumber, &name, &serial, &sectors))
        name = QStringLiteral("Disk %1").arg(diskNumber);
    VolumeEraseRecord rec;
    rec.strDriveLabel = name.left(100);
    rec.strFileSystem = serial.left(50);
    rec.strTotalSector = total.toLongLong() > 0 ? total : QString::number(sectors);
    rec.strTotalErasedSector = erased;
    recordVolumeRow(job, rec, status, nullptr);
}

void ErasureWorker::recordVolumeRow(const Job& job, VolumeEraseRecord& rec, const QString& status,
                                    const QString* cloudCode)
{
    rec.strStatus = status;
    rec.strFileStartTime = m_strItemStartTime;
    rec.strFileEndTime = m_strItemEndTime;
    rec.strProcessId = m_strProcessId;
    rec.nProcessId = m_nProcessId;
    m_recorder.InsertEraseVolume(rec);
    if (cloudCode && m_bCloudSession) {
        VolumeEraseRecord cloud = rec;
        cloud.strStatus = *cloudCode;
        m_recorder.CloudAddVolumeEntry(cloud);
    }
    commitRows(true);
    writeLog(QStringLiteral("Drive Letter: %1 | Total Unused Space = %2 | Erased Unused Space = %3")
                 .arg(job.strPath).arg(job.nSize).arg(m_run.llBytesDone));
}

void ErasureWorker::commitRows(bool force)
{
    if (m_uncommittedRows == 0 && m_heldLines.empty())
        return;
    if (!force && m_uncommittedRows < m_commitBatch && m_commitTimer.isValid()
        && m_commitTimer.elapsed() < kCommitIntervalMs)
        return;
    if (m_uncommittedRows > 0 && !m_recorder.Commit())
        writeLog(QStringLiteral("The erasure records of the last files could not be committed"));
    m_uncommittedRows = 0;
    releaseHeldLines();
    m_commitTimer.start();
}

void ErasureWorker::closeRun()
{
    // The erased files' blocks are free before the run says it ended, and the closing threads
    // have ended with it.
    if (m_fileEraser)
        m_fileEraser->endCloses();
    commitRows(true);
    m_nTotalCount = m_nFailedCount + m_nErasedCount;

    if (m_bEmptyRecycleBin)
        m_ops->EmptyRecycleBin(*this);

    if (m_settings.nMode == EraseMode::Traces || m_settings.nMode == EraseMode::FreeSpace
        || m_settings.nMode == EraseMode::FilesFolders || m_settings.nMode == EraseMode::Volume) {
        const QString reply = m_recorder.CloudSendLiveDocument(m_settings.nMode);
        if (reply.left(6) == QLatin1String("Failed")) {
            writeLog(QString::fromLatin1(kCloudInsertFailed));
            emit workerMessage(QString::fromLatin1(kCloudInsertFailed));
        }
    }

    m_strRunEndTime = FormatReportDateTime();
    // A run in which a job failed does not pass as completed.
    const bool stopped = m_stop.load() != 0;
    m_strRunStatus = stopped ? text(ids::kAborted)
                     : m_nFailedCount > 0 ? text(ids::kFailed)
                                          : text(ids::kCompleted);

    // The stored status is what happened to the items; a run whose rows did not all reach the
    // record store says so in the log and the summary (the record note below), not in its
    // status, which readers and reports take as one of the three words.
    ProcessRecord final = RunEndProcess(m_strProcessId, m_nProcessId, m_nTotalCount,
                                        m_nErasedCount, m_nFailedCount, m_strRunStartTime,
                                        m_strRunEndTime, m_settings.nMode, m_settings.nProcessMode,
                                        m_strRunStatus);
    final.nSendData = m_bCloudSession ? 1 : 0;
    m_recorder.UpdateProcessInfo(final);
    m_recorder.Commit();
    m_recorder.SignRun(m_strRunStatus);
    if (m_bCloudSession) {
        UserDataRecord update;
        update.nProcessId = m_nProcessId;
        ProcessRecord cloudFinal = final;
        cloudFinal.strStatus = stopped ? QStringLiteral("1") : QStringLiteral("0");
        m_recorder.CloudSendFinal(update, cloudFinal);
    }

    // A run of a cloud account that did not reach the cloud stays under its local ID: the log,
    // the summary and an unattended run's output say so, and why.
    m_strCloudNote.clear();
    if (!m_settings.strCloudUserId.isEmpty() && !m_settings.bCloudAfterRun) {
        const QString reason = m_settings.bCloudSession ? m_recorder.cloudFailure()
                                                        : text(ids::kCloudNotSignedIn);
        if (!reason.isEmpty()) {
            m_strCloudNote = text(ids::kCloudNotSent).arg(reason);
            writeLog(m_strCloudNote);
        }
    }

    // The end of the run itself may have lost rows too: the log and the summary tell the whole.
    m_recordReport = m_recorder.recordReport();
    m_strRecordNote = recordNoteText(m_recordReport, m_settings.nLanguage);
    if (!m_strRecordNote.isEmpty())
        writeLog(m_strRecordNote);

    writeLog(text(ids::kEndErasingProcess));
    // The last progress record and the whole log are out before the run says it has ended.
    flushProgress();
    if (m_settings.logFlush)
        m_settings.logFlush(false);
    m_jobs.clear();
    m_fileEraser.reset();
    m_wipeBuffer.reset();
    emit WM_ERASURE_FINISHED(stopped ? 0 : 1);
}

// ---- helpers -------------------------------------------------------------------------------------

int ErasureWorker::VerificationInterval(int64_t totalBytes, int mode)
{
    constexpr int64_t kGiB = int64_t(1) << 30;
    const int64_t g = static_cast<int64_t>(static_cast<float>(totalBytes / kGiB));
    int64_t base = 1;
    if (totalBytes >= (int64_t(1) << 40))
        base = 2 * (g / 100);
    else if (totalBytes >= 401 * kGiB)
        base = g / 100 + 1;
    switch (mode) {
    case 1:
        return static_cast<int>(4 * base);
    case 2:
        return 1;
    default:
        return 0;
    }
}

QString ErasureWorker::ProcessIdFromReply(const QString& reply)
{
    if (reply.isEmpty() || !reply.startsWith(QLatin1String("Success")))
        return {};
    const qsizetype bar = reply.lastIndexOf(QLatin1Char('|'));
    if (bar < 0)
        return {};   // no ID in the reply
    const QString id = reply.mid(bar + 2);
    return id.trimmed().isEmpty() ? QString() : id;
}

int ErasureWorker::LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    bool any = false;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9')) {
        value = std::min<int64_t>(value * 10 + (text.at(i).unicode() - '0'), INT32_MAX);
        any = true;
        ++i;
    }
    if (!any)
        return 0;
    return static_cast<int>(negative ? -value : value);
}

QString ErasureWorker::FormatReportDateTime()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    return c.monthName(now.date().month(), QLocale::LongFormat)
           + QStringLiteral(" %1, %2  %3:%4:%5")
                 .arg(now.date().day(), 2, 10, QLatin1Char('0'))
                 .arg(now.date().year(), 4, 10, QLatin1Char('0'))
                 .arg(now.time().hour(), 2, 10, QLatin1Char('0'))
                 .arg(now.time().minute(), 2, 10, QLatin1Char('0'))
                 .arg(now.time().second(), 2, 10, QLatin1Char('0'));
}

QString ErasureWorker::itemTime() const
{
    QString t = LogFile::formatTimestamp(LogFile::now(), m_settings.nLanguage == kLanguageJapanese);
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

QString ErasureWorker::letterOf(const QString& path)
{
    QString letter = path;
    letter.remove(QStringLiteral(":\\"));
    return letter;
}

QString ErasureWorker::recordNoteText(const RunRecorder::RecordReport& report, int language)
{
    using State = RunRecorder::RecordReport::State;
    switch (report.state) {
    case State::Complete:
        return {};
    case State::Incomplete:
        return StringTable::instance()
            .text(language, ids::kRecordIncompleteNote)
            .arg(report.refused)
            .arg(report.journaled);
    case State::NotRecorded:
        return StringTable::instance().text(language, ids::kNotRecordedNote);
    }
    return {};
}

// ---- IEraseReporter ------------------------------------------------------------------------------

void ErasureWorker::sendProgress(int64_t itemsDone, int64_t bytesDone, int64_t bytesTotal,
                                 int startClock, int currentClock, const QString& speedText,
                                 const QString& currentPath, int longAlgorithm, int milestone)
{
    ProgressRecord rec;
    rec.llItemsDone = itemsDone;
    rec.llBytesDone = bytesDone;
    rec.llBytesTotal = bytesTotal;
    rec.nStartClock = startClock;
    rec.nCurrentClock = currentClock;
    rec.strSpeed = speedText;
    rec.strCurrentPath = currentPath;
    rec.bLongAlgorithm = longAlgorithm;
    rec.bMilestone = milestone;
    rec.nPass = m_nPass;
    rec.nPassCount = m_nPassCount;
    rec.strPassName = m_strPassName;
    rec.llFailedItems = m_llFailedLines;
    rec.llItemsTotal = m_run.llItemsTotal;
    const WipingAlgo::ReadBackTally readBack = WipingAlgo::threadReadBack();
    rec.llReadBackTotal = m_run.llReadBackTotal;
    rec.llReadBackDone = std::min(readBack.bytes, m_run.llReadBackTotal);
    rec.llReadBackMs = readBack.nanoseconds / 1000000;
    // Milestones always go at once; other records at most every m_progressIntervalMs.
    if (milestone == 0 && m_progressTimer.isValid()
        && m_progressTimer.elapsed() < m_progressIntervalMs) {
        m_heldProgress = std::move(rec);
        m_progressHeld = true;
        return;
    }
    emitProgress(std::move(rec));
    // The log's waiting entries go to the file on the same beat.
    if (m_settings.logFlush)
        m_settings.logFlush(true);
}

void ErasureWorker::emitProgress(ProgressRecord record)
{
    m_progressHeld = false;
    m_heldProgress = ProgressRecord{};
    m_progressTimer.start();
    emit WM_ERASURE_PROGRESS(std::make_shared<ProgressRecord>(std::move(record)));
}

void ErasureWorker::flushProgress()
{
    if (m_progressHeld)
        emitProgress(std::move(m_heldProgress));
}

void ErasureWorker::sendResultLine(const QString& path, int64_t firstValue, int64_t secondValue,
                                   const QString& status)
{
    sendItemLine(path, firstValue, secondValue, status, QString());
}

void ErasureWorker::sendItemLine(const QString& path, int64_t firstValue, int64_t secondValue,
                                 const QString& status, const QString& givenReason)
{
    // A failed line carries its reason; some erasers log the reason just after the line, so a
    // failed line without one waits for it.
    const bool failed = status == text(ids::kFailed);
    if (failed)
        ++m_llFailedLines;
    QString reason = givenReason;
    if (failed && reason.isEmpty())
        reason = m_reasons.value(path);
    const bool awaitsReason = failed && reason.isEmpty();
    auto rec = std::make_shared<ResultRecord>();
    rec->strPath = path;
    rec->strStatus = status;
    rec->llFirst = firstValue;
    rec->llSecond = secondValue;
    rec->strReason = reason;
    rec->strCaption = m_strResultCaption;
    if (!m_bHoldLines && m_heldLines.empty() && !awaitsReason) {
        emit WM_RESULT_LINE(std::move(rec));
        return;
    }
    // Lines keep their order: once one waits for its row, the later ones wait too.
    if (awaitsReason)
        m_linesAwaitingReason.emplace_back(path, rec);
    m_heldLines.push_back(std::move(rec));
}

void ErasureWorker::setStatusText(const QString& text)
{
    emit statusText(text);
}

void ErasureWorker::writeLog(const QString& text)
{
    // "<label>: <path> | <failed> | <reason>": the reason of a failed item, for its line and
    // its record.
    const QString failedMarker = QStringLiteral(" | ") + this->text(ids::kErasingFailed) + QStringLiteral(" | ");
    const qsizetype colon = text.indexOf(QLatin1String(": "));
    const qsizetype marker = colon < 0 ? -1 : text.indexOf(failedMarker, colon + 2);
    if (marker > colon)
        noteReason(text.mid(colon + 2, marker - colon - 2), text.mid(marker + failedMarker.size()));
    if (m_settings.log)
        m_settings.log(text);
    if (m_logSink)
        m_logSink(text);
}

void ErasureWorker::logErasureError(uint32_t code, const QString& path, const QString& label)
{
    const std::optional<QString> why = ErrorReasons::reason(code, m_settings.nLanguage);
    QString reason;
    if (why) {
        reason = *why;
    } else {
        // A system error without a reason text of its own: the system's words for it.
        const int err = ErrorReasons::errnoFromWin32(code);
        reason = err != 0 ? QString::fromLocal8Bit(std::strerror(err))
                          : QStringLiteral("error %1").arg(code);
    }
    noteReason(path, reason);
    writeLog(ErrorReasons::composeLogText(label, path, LoadStringDefault(ids::kErasingFailed), reason));
}

QString ErasureWorker::text(int id, bool defaultLookup)
{
    return defaultLookup ? LoadStringDefault(id) : StringTable::instance().text(m_settings.nLanguage, id);
}

bool ErasureWorker::canErasePath(const QString& path, int kind)
{
    return m_protect->canErasePath(path, kind, m_settings.nEraseSource);
}
