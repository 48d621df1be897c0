// The erasure worker run for real on a scratch folder and a scratch registry hive: every job
// gets its result line, erased data is gone (and its bytes with it), the registry traces leave
// the hive file, ignored files stay, and a stop ends the run at the item it interrupts.

#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "platform/Registry.h"
#include "support/ControlledRun.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "app/StringIds.h"
#include "app/StringTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>
#include <QTimer>
#include <gtest/gtest.h>

namespace reg = platform::registry;

// The string tables are resources of an object library; referencing them keeps them linked in.
static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

constexpr uint32_t kHkcu = 0x80000001u;

// Collects what a run reports, on the test's (user-interface) thread.
struct RunLog : QObject
{
    std::vector<ResultRecordPtr> lines;
    int progressCount = 0;
    int finished = -1;
};

// A recorder that keeps the rows it was given and counts commits.
struct MemoryRecorder : NullRunRecorder
{
    std::vector<FileEraseRecord> files;
    std::vector<ProcessRecord> processes;
    std::vector<ProcessRecord> updates;
    int commits = 0;
    QStringList usedIds;
    void InsertProcessInfo(const ProcessRecord& r) override { processes.push_back(r); }
    void InsertFileData(const FileEraseRecord& r) override { files.push_back(r); }
    void UpdateProcessInfo(const ProcessRecord& r) override { updates.push_back(r); }
    bool Commit() override { ++commits; return true; }
    bool IsProcessIdUsed(const QString& id) override { return usedIds.contains(id); }
};

QByteArray marker(char c, int size)
{
    // A recognisable pattern that an overwrite must not leave anywhere in the file's old bytes.
    QByteArray b(size, c);
    for (int i = 0; i < size; i += 64)
        b.replace(i, 8, "SECRET!!");
    return b;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

ErasureWorker::Job fileJob(const QString& path)
{
    ErasureWorker::Job j;
    j.nKind = EraseKindFile;
    j.strPath = path;
    j.nSize = QFileInfo(path).size();
    return j;
}

ErasureWorker::Job folderJob(const QString& path)
{
    ErasureWorker::Job j;
    j.nKind = EraseKindFolder;
    j.strPath = path;
    return j;
}

ErasureWorker::Job registryJob(const QString& path)
{
    ErasureWorker::Job j;
    j.nKind = EraseKindRegistry;
    j.nRef = kHkcu;
    j.strPath = path;
    return j;
}

// The log's observers of a run, connected before its thread starts.
void observe(ErasureWorker& worker, RunLog& log,
             const std::function<void(const ProgressRecord&)>& onProgressInWorker)
{
    QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &log,
                     [&log](ResultRecordPtr r) { log.lines.push_back(r); }, Qt::QueuedConnection);
    QObject::connect(&worker, &ErasureNotifier::WM_ERASURE_PROGRESS, &log,
                     [&log](ProgressRecordPtr) { ++log.progressCount; }, Qt::QueuedConnection);
    if (onProgressInWorker) {
        // The hook acts on the records as the run goes: it sees every one of them.
        worker.setProgressInterval(0);
        QObject::connect(&worker, &ErasureNotifier::WM_ERASURE_PROGRESS, &worker,
                         [onProgressInWorker](ProgressRecordPtr r) { onProgressInWorker(*r); },
                         Qt::DirectConnection);
    }
}

// Runs the worker on its own thread; returns when WM_ERASURE_FINISHED arrived.
void runOnThread(ErasureWorker& worker, RunLog& log,
                 std::function<void(const ProgressRecord&)> onProgressInWorker = {})
{
    observe(worker, log, onProgressInWorker);
    QEventLoop loop;
    QObject::connect(&worker, &ErasureNotifier::WM_ERASURE_FINISHED, &log,
                     [&log, &loop](int notCancelled) {
                         log.finished = notCancelled;
                         loop.quit();
                     },
                     Qt::QueuedConnection);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QThread* thread = worker.Start();
    QObject::connect(thread, &QThread::finished, &loop, [] {});
    loop.exec();
    thread->wait();
}

// Runs jobs through a run controller, as the program does; returns its worker once the
// controller has reported the end. setup: more observers or settings of the worker.
ErasureWorker& runOnThread(testsupport::ControlledRun& run, QList<ErasureWorker::Job> jobs,
                           const ErasureWorker::Settings& settings, RunRecorder& recorder,
                           RunLog& log,
                           std::function<void(const ProgressRecord&)> onProgressInWorker = {},
                           std::function<void(ErasureWorker&)> setup = {})
{
    run.setWorkerSetup([&log, onProgressInWorker, setup](ErasureWorker& worker) {
        observe(worker, log, onProgressInWorker);
        if (setup)
            setup(worker);
    });
    log.finished = run.start(std::move(jobs), settings, recorder);
    return run.worker();
}

const ResultRecord* lineFor(const RunLog& log, const QString& path)
{
    const ResultRecord* found = nullptr;
    for (const auto& l : log.lines)
        if (l->strPath == path) {
            EXPECT_EQ(found, nullptr) << "two result lines for " << path.toStdString();
            found = l.get();
        }
    return found;
}

class WorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initStringResources();
        reg::resetForTests();
        root = home.path() + QStringLiteral("/data");
        QDir().mkpath(root);
        theApp().m_ignoreList.clear();
        settings.nMode = EraseMode::FilesFolders;
        settings.nLanguage = 0;
    }
    void TearDown() override
    {
        theApp().m_ignoreList.clear();
        theApp().m_nEraseSource = 6;
        theApp().CurrentMode = EraseMode::Traces;
        reg::resetForTests();
    }

    testsupport::ScratchHome home;
    QString root;
    ErasureWorker::Settings settings;
    MemoryRecorder recorder;
};

// The mode bits of a file (the "User" flags say what the caller may do, not what the mode is).
QFile::Permissions ownerGroupOther(QFile::Permissions p)
{
    return p & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

TEST_F(WorkerTest, FilesFolderTreeAndRegistryTracesEachGetTheirLine)
{
    const QString a = root + QStringLiteral("/a.txt");
    const QString b = root + QStringLiteral("/b.bin");
    writeFile(a, marker('a', 10000));
    writeFile(b, marker('b', 70000));
    const QString tree = root + QStringLiteral("/tree");
    const QStringList treeFiles = {tree + QStringLiteral("/one.txt"),
                                   tree + QStringLiteral("/sub/two.txt"),
                                   tree + QStringLiteral("/sub/deeper/three.txt")};
    for (const QString& f : treeFiles)
        writeFile(f, marker('t', 5000));
    QDir().mkpath(tree + QStringLiteral("/sub/empty"));
    const QString kept = root + QStringLiteral("/kept");
    const QString ignored = kept + QStringLiteral("/keep-me.txt");
    const QString notIgnored = kept + QStringLiteral("/erase-me.txt");
    writeFile(ignored, marker('i', 3000));
    writeFile(notIgnored, marker('e', 3000));
    settings.ignoreList = {ignored};

    const QString key = QStringLiteral("Software\\Traces\\App");
    ASSERT_EQ(reg::setValue(reg::Root::CurrentUser, key,
                            reg::Value::fromString(QStringLiteral("MRU0"), QStringLiteral("secret-recent-doc"))),
              reg::Success);
    ASSERT_EQ(reg::setValue(reg::Root::CurrentUser, key,
                            reg::Value::fromString(QStringLiteral("Blank"), QStringLiteral("secret-to-blank"))),
              reg::Success);
    ASSERT_EQ(reg::setValue(reg::Root::CurrentUser, key + QStringLiteral("\\Sub\\Inner"),
                            reg::Value::fromString(QStringLiteral("Deep"), QStringLiteral("secret-deep"))),
              reg::Success);
    ASSERT_EQ(reg::setValue(reg::Root::CurrentUser, QStringLiteral("Software\\Other"),
                            reg::Value::fromString(QStringLiteral("Stay"), QStringLiteral("unrelated"))),
              reg::Success);

    QList<ErasureWorker::Job> jobs = {fileJob(a), fileJob(b), folderJob(tree), folderJob(kept),
                                      registryJob(key + QStringLiteral("\\Blank\\#")),
                                      registryJob(key + QStringLiteral("\\MRU0")),
                                      registryJob(key + QStringLiteral("\\Sub\\*"))};
    testsupport::ControlledRun run;
    RunLog log;
    ErasureWorker& worker = runOnThread(run, jobs, settings, recorder, log);

    ASSERT_EQ(log.finished, 1);
    // Files named in the list: one line each, completed, and gone.
    for (const QString& f : {a, b}) {
        const ResultRecord* line = lineFor(log, f);
        ASSERT_NE(line, nullptr) << f.toStdString();
        EXPECT_EQ(line->strStatus, QStringLiteral("Successful")) << f.toStdString();
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
    }
    // The folder tree: every file has its line and the whole tree is gone.
    for (const QString& f : treeFiles) {
        const ResultRecord* line = lineFor(log, f);
        ASSERT_NE(line, nullptr) << f.toStdString();
        EXPECT_EQ(line->strStatus, QStringLiteral("Successful"));
    }
    EXPECT_FALSE(QFileInfo::exists(tree));
    // The folder that holds an ignored file is passed over whole in a run from the windows: both
    // of its files stay.
    EXPECT_TRUE(QFileInfo::exists(ignored));
    EXPECT_TRUE(QFileInfo::exists(notIgnored));
    EXPECT_TRUE(QFileInfo::exists(kept));
    const ResultRecord* keptLine = lineFor(log, kept);
    ASSERT_NE(keptLine, nullptr);
    EXPECT_EQ(keptLine->strStatus, QStringLiteral("Ignored"));
    QFile keptFile(ignored);
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), marker('i', 3000));

    // Registry: blanked value stays as one blank, the deleted value and the key tree are gone,
    // nothing else is touched; the hive file no longer holds the secrets.
    reg::resetForTests();
    const auto blank = reg::queryValue(reg::Root::CurrentUser, key, QStringLiteral("Blank"));
    ASSERT_TRUE(blank.has_value());
    EXPECT_EQ(blank->type, reg::Type::Sz);
    EXPECT_EQ(blank->toString(), QStringLiteral(" "));
    EXPECT_FALSE(reg::queryValue(reg::Root::CurrentUser, key, QStringLiteral("MRU0")).has_value());
    EXPECT_FALSE(reg::keyExists(reg::Root::CurrentUser, key + QStringLiteral("\\Sub")));
    EXPECT_TRUE(reg::queryValue(reg::Root::CurrentUser, QStringLiteral("Software\\Other"),
                                QStringLiteral("Stay")).has_value());
    QFile hive(reg::hiveFile(reg::Root::CurrentUser));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QString hiveText = QString::fromUtf16(
        reinterpret_cast<const char16_t*>(hive.readAll().constData() + 2), (hive.size() - 2) / 2);
    for (const char* secret : {"secret-recent-doc", "secret-to-blank", "secret-deep", "Inner"})
        EXPECT_FALSE(hiveText.contains(QLatin1String(secret))) << secret;
    EXPECT_NE(lineFor(log, key + QStringLiteral("\\Blank")), nullptr);
    EXPECT_NE(lineFor(log, key + QStringLiteral("\\MRU0")), nullptr);
    EXPECT_NE(lineFor(log, key + QStringLiteral("\\Sub\\Inner")), nullptr);
    EXPECT_NE(lineFor(log, key + QStringLiteral("\\Sub")), nullptr);

    // Counted jobs: the two file jobs, both erased; rows for each; the run is "Completed".
    EXPECT_EQ(worker.erasedCount(), 2);
    EXPECT_EQ(worker.failedCount(), 0);
    EXPECT_EQ(worker.totalCount(), 2);
    ASSERT_EQ(recorder.files.size(), 2u);
    EXPECT_EQ(recorder.files[0].strStatus, QStringLiteral("Completed"));
    EXPECT_EQ(recorder.files[0].llFileSize, 10000);
    ASSERT_EQ(recorder.updates.size(), 1u);
    EXPECT_EQ(recorder.updates[0].strStatus, QStringLiteral("Completed"));
    EXPECT_EQ(recorder.updates[0].nTotalFiles, 2);
}

TEST_F(WorkerTest, StopInTheMiddleAbortsTheCurrentItemAndTouchesNoLaterOne)
{
    QList<ErasureWorker::Job> jobs;
    QStringList paths;
    for (int i = 0; i < 4; ++i) {
        const QString p = root + QStringLiteral("/big%1.bin").arg(i);
        writeFile(p, marker(char('0' + i), 4 << 20));
        paths << p;
        jobs << fileJob(p);
    }
    testsupport::ControlledRun run;
    run.controller.setFileChunkSectors(256);   // 128 KiB chunks: many polls inside one file
    RunLog log;
    std::atomic<int> stopsSet{0};
    runOnThread(run, jobs, settings, recorder, log, [&](const ProgressRecord& r) {
        // Inside the second file, after it began to be overwritten.
        if (r.strCurrentPath == paths[1] && r.llBytesDone > (4 << 20) + (512 << 10)
            && stopsSet.exchange(1) == 0)
            run.requestStop();
    });

    ASSERT_EQ(stopsSet.load(), 1);
    EXPECT_EQ(log.finished, 0);
    const ResultRecord* first = lineFor(log, paths[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->strStatus, QStringLiteral("Successful"));
    const ResultRecord* second = lineFor(log, paths[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->strStatus, QStringLiteral("Aborted"));
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(lineFor(log, paths[i]), nullptr);
        QFile f(paths[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), marker(char('0' + i), 4 << 20)) << "later item was touched";
    }
    ASSERT_EQ(recorder.updates.size(), 1u);
    EXPECT_EQ(recorder.updates[0].strStatus, QStringLiteral("Aborted"));
    EXPECT_EQ(recorder.updates[0].nTotalFiles, 2);
    EXPECT_EQ(recorder.updates[0].nFailedToErase, 1);
}

// The run obeys only what it was given: a stop on its own flag ends the file it is in, whatever
// the windows' flag says, and the bytes after the point of the stop keep their old data.
TEST_F(WorkerTest, StopOnTheRunsOwnFlagAbortsTheFileAndLeavesTheRestOfItUntouched)
{
    theApp().m_ignoreList = {QStringLiteral("/nothing-of-this-run")};
    theApp().m_nEraseSource = 7;
    const QString path = root + QStringLiteral("/big.bin");
    const int size = 16 << 20;
    const QByteArray original = marker('s', size);
    writeFile(path, original);
    std::atomic<int> stop{0};
    ErasureWorker worker({fileJob(path)}, settings, recorder, stop);
    worker.setFileChunkSectors(256);   // 128 KiB chunks
    RunLog log;
    std::atomic<int64_t> stoppedAt{-1};
    runOnThread(worker, log, [&](const ProgressRecord& r) {
        if (r.strCurrentPath == path && r.llBytesDone >= (4 << 20) && stoppedAt.load() < 0) {
            stoppedAt.store(r.llBytesDone);
            stop.store(1);
        }
    });

    ASSERT_GE(stoppedAt.load(), 4 << 20);
    EXPECT_EQ(log.finished, 0);
    const ResultRecord* line = lineFor(log, path);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->strStatus, QStringLiteral("Aborted"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    ASSERT_EQ(now.size(), size);
    // The chunk in work when the stop came may end its pass; nothing after it is written.
    const int64_t untouchedFrom = stoppedAt.load() + 2 * (256 * 512);
    ASSERT_LT(untouchedFrom, size);
    EXPECT_EQ(now.mid(int(untouchedFrom)), original.mid(int(untouchedFrom)))
        << "the erasure went on after the stop";
    EXPECT_NE(now.left(4 << 20), original.left(4 << 20)) << "nothing was overwritten before the stop";
}

// A file job on the run's ignore list is kept, whatever the windows' list holds meanwhile.
TEST_F(WorkerTest, FileOnTheRunsIgnoreListIsKept)
{
    const QString kept = root + QStringLiteral("/keep.txt");
    const QString erased = root + QStringLiteral("/erase.txt");
    writeFile(kept, marker('k', 20000));
    writeFile(erased, marker('e', 20000));
    theApp().m_ignoreList = {QStringLiteral("/nothing-of-this-run")};
    theApp().m_nEraseSource = 7;
    settings.ignoreList = {kept};
    std::atomic<int> stop{0};
    ErasureWorker worker({fileJob(kept), fileJob(erased), fileJob(root + QStringLiteral("/gone"))},
                         settings, recorder, stop);
    RunLog log;
    runOnThread(worker, log);

    ASSERT_EQ(log.finished, 1);
    // The line of an ignored file names it in lower case.
    const ResultRecord* keptLine = lineFor(log, kept.toLower());
    ASSERT_NE(keptLine, nullptr);
    EXPECT_EQ(keptLine->strStatus, QStringLiteral("Ignored"));
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), marker('k', 20000));
    EXPECT_FALSE(QFileInfo::exists(erased));
}

TEST_F(WorkerTest, RefusedJobFailsAloneAndTheRunSaysSo)
{
    const QString after = root + QStringLiteral("/after.txt");
    writeFile(after, marker('x', 4096));
    ErasureWorker::Job disk;
    disk.nKind = EraseKindDisk;
    disk.byDisk = 0x80;
    disk.strPath = QStringLiteral("Erase Disk");
    QList<ErasureWorker::Job> jobs = {fileJob(QStringLiteral("/etc/hostname")), disk, fileJob(after)};
    testsupport::ControlledRun run;
    RunLog log;
    ErasureWorker& worker = runOnThread(run, jobs, settings, recorder, log);

    EXPECT_EQ(log.finished, 1);
    ASSERT_NE(lineFor(log, QStringLiteral("/etc/hostname")), nullptr);
    EXPECT_NE(lineFor(log, QStringLiteral("/etc/hostname"))->strStatus, QStringLiteral("Successful"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("/etc/hostname")));
    ASSERT_NE(lineFor(log, QStringLiteral("Erase Disk")), nullptr);
    EXPECT_EQ(lineFor(log, QStringLiteral("Erase Disk"))->strStatus, QStringLiteral("Failed"));
    ASSERT_NE(lineFor(log, after), nullptr);
    EXPECT_EQ(lineFor(log, after)->strStatus, QStringLiteral("Successful"));
    EXPECT_FALSE(QFileInfo::exists(after));
    EXPECT_EQ(worker.failedCount(), 2);
    EXPECT_EQ(worker.erasedCount(), 1);
    EXPECT_EQ(worker.runStatusText(), QStringLiteral("Failed"));
}

TEST_F(WorkerTest, LinkJobRemovesTheNameAndNeverTouchesTheTarget)
{
    const QString target = home.path() + QStringLiteral("/target.txt");
    writeFile(target, marker('T', 8192));
    const QString link = root + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(target, link));
    ErasureWorker::Job job = fileJob(link);
    job.bLink = true;
    testsupport::ControlledRun run;
    RunLog log;
    ErasureWorker& worker = runOnThread(run, {job}, settings, recorder, log);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    ASSERT_NE(lineFor(log, link), nullptr);
    EXPECT_EQ(lineFor(log, link)->strStatus, QStringLiteral("Successful"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), marker('T', 8192));
    EXPECT_EQ(worker.erasedCount(), 1);
}

TEST_F(WorkerTest, EmptyListClosesWithZeroCountsAndCompleted)
{
    testsupport::ControlledRun run;
    RunLog log;
    ErasureWorker& worker = runOnThread(run, {}, settings, recorder, log);
    EXPECT_EQ(log.finished, 1);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(worker.totalCount(), 0);
    EXPECT_EQ(worker.runStatusText(), QStringLiteral("Completed"));
    ASSERT_EQ(recorder.processes.size(), 1u);
    EXPECT_TRUE(recorder.processes[0].strProcessEndTime.isEmpty());
}

TEST_F(WorkerTest, LocalProcessIdsNeverRepeat)
{
    settings.nCloudDummyId = 7;
    recorder.usedIds = {QStringLiteral("Local7"), QStringLiteral("Local8")};
    testsupport::ControlledRun run;
    run.start({}, settings, recorder);
    ErasureWorker& first = run.worker();
    EXPECT_EQ(first.processId(), QStringLiteral("Local9"));
    // The next run starts where the last one left the counter.
    settings.nCloudDummyId = first.outcome().nextCloudDummyId;
    run.start({}, settings, recorder);
    ErasureWorker& second = run.worker();
    EXPECT_EQ(second.processId(), QStringLiteral("Local10"));
}

TEST(WorkerRules, ProcessIdFromCloudReply)
{
    struct Case { const char* reply; const char* id; };
    const Case cases[] = {
        {"Success|4711", "711"},
        {"Success", ""},            // no ID: a local one is taken instead
        {"Success|4", ""},
        {"Failed|123", ""},
        {"", ""},
        {"success|x42", ""},        // case counts
        {"Success|a|x99", "99"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErasureWorker::ProcessIdFromReply(QString::fromLatin1(c.reply)),
                  QString::fromLatin1(c.id)) << c.reply;
    EXPECT_EQ(ErasureWorker::LeadingNumber(QStringLiteral(" -12ab")), -12);
    EXPECT_EQ(ErasureWorker::LeadingNumber(QStringLiteral("Local5")), 0);
}

TEST(WorkerRules, VerificationInterval)
{
    constexpr int64_t G = int64_t(1) << 30;
    struct Case { int64_t total; int mode; int n; };
    const Case cases[] = {
        {0, 0, 0},         {0, 1, 4},          {0, 2, 1},
        {400 * G, 1, 4},   {401 * G, 1, 4 * 5}, {900 * G, 1, 4 * 10},
        {1024 * G, 1, 4 * 20}, {3000 * G, 1, 4 * 60}, {3000 * G, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErasureWorker::VerificationInterval(c.total, c.mode), c.n)
            << c.total << " mode " << c.mode;
}

} // namespace

// Whether or not the list marked it as a link, a link job removes only the link's name: the
// target (outside the erased tree, read-only) keeps its mode and its bytes.
TEST_F(WorkerTest, LinkToReadOnlyTargetKeepsTheTargetModeAndBytes)
{
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked as link" : "not marked");
        const QString target = home.path() + QStringLiteral("/outside-%1.txt").arg(int(marked));
        writeFile(target, marker('R', 12288));
        const QFile::Permissions readOnly =
            QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
        ASSERT_TRUE(QFile::setPermissions(target, readOnly));
        const QString link = root + QStringLiteral("/ro-link-%1.txt").arg(int(marked));
        ASSERT_TRUE(QFile::link(target, link));
        ErasureWorker::Job job = fileJob(link);
        job.bLink = marked;
        testsupport::ControlledRun run;
        RunLog log;
        runOnThread(run, {job}, settings, recorder, log);
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_FALSE(QFileInfo::exists(link));
        ASSERT_NE(lineFor(log, link), nullptr);
        EXPECT_EQ(lineFor(log, link)->strStatus, QStringLiteral("Successful"));
        EXPECT_EQ(ownerGroupOther(QFile::permissions(target)), readOnly);
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), marker('R', 12288));
    }
}

// A job listed as a link whose name has since become a regular file is overwritten, not merely
// unlinked: a second hard link to the same inode shows the data gone.
TEST_F(WorkerTest, LinkJobWhoseNameIsNowAFileIsOverwritten)
{
    const QString path = root + QStringLiteral("/was-link.txt");
    writeFile(path, marker('H', 20000));
    const QString other = home.path() + QStringLiteral("/hardlink.txt");
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ErasureWorker::Job job = fileJob(path);
    job.bLink = true;
    testsupport::ControlledRun run;
    RunLog log;
    runOnThread(run, {job}, settings, recorder, log);
    EXPECT_FALSE(QFileInfo::exists(path));
    ASSERT_NE(lineFor(log, path), nullptr);
    EXPECT_EQ(lineFor(log, path)->strStatus, QStringLiteral("Successful"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains(marker('H', 64)));
}

// Every failed or refused item says why, in its result line, its log entry and its record: a
// file below the cache folder refused by the protection rules, a file whose name is gone, a
// folder whose name is gone.
TEST_F(WorkerTest, FailedAndRefusedItemsCarryTheirReason)
{
    const QString cached = qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/app/thumb.png");
    writeFile(cached, marker('c', 4096));
    const QString goneFile = root + QStringLiteral("/gone.txt");
    const QString goneFolder = root + QStringLiteral("/gone folder");
    settings.nEraseSource = 6;
    QStringList logged;
    testsupport::ControlledRun run;
    RunLog log;
    ErasureWorker& worker = runOnThread(
        run, {fileJob(cached), fileJob(goneFile), folderJob(goneFolder)}, settings, recorder, log, {},
        [&logged](ErasureWorker& w) { w.setLogSink([&logged](const QString& text) { logged << text; }); });

    EXPECT_TRUE(QFileInfo::exists(cached));
    EXPECT_EQ(worker.failedCount(), 3) << "each counts as failed";
    for (const QString& path : {cached, goneFile, goneFolder}) {
        SCOPED_TRACE(path.toStdString());
        const ResultRecord* line = lineFor(log, path);
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(line->strStatus, QStringLiteral("Failed"));
        EXPECT_FALSE(line->strReason.isEmpty());
        const auto rec = std::find_if(recorder.files.begin(), recorder.files.end(),
                                      [&](const FileEraseRecord& r) { return r.strFilePath == path; });
        ASSERT_NE(rec, recorder.files.end());
        EXPECT_EQ(rec->strError, line->strReason) << "the Error column";
        const bool inLog = std::any_of(logged.begin(), logged.end(), [&](const QString& t) {
            return t.contains(path) && t.endsWith(QStringLiteral(" | ") + line->strReason);
        });
        EXPECT_TRUE(inLog) << line->strReason.toStdString();
    }
    // The refusal is the one the files page gives when the file is added.
    EXPECT_EQ(lineFor(log, cached)->strReason,
              QStringLiteral("Protected: it is the root folder, a home folder or part of a user "
                             "profile's structure (settings, caches, trash, special folders)."));
}

// A run over many small files sends the windows a few progress records a second, not one per
// file; the last one still arrives and carries the run's end figures.
TEST_F(WorkerTest, ProgressOfManySmallFilesIsCoalescedAndTheLastRecordArrives)
{
    constexpr int kFiles = 400;
    for (int i = 0; i < kFiles; ++i)
        writeFile(root + QStringLiteral("/d%1/f%2.dat").arg(i % 4).arg(i), marker('p', 4096));
    ErasureWorker::Job job = folderJob(root);
    job.nSize = int64_t(kFiles) * 4096;
    testsupport::ControlledRun run;
    RunLog log;
    ProgressRecord last;
    QElapsedTimer clock;
    clock.start();
    runOnThread(run, {job}, settings, recorder, log, {}, [&log, &last](ErasureWorker& w) {
        QObject::connect(&w, &ErasureNotifier::WM_ERASURE_PROGRESS, &log,
                         [&last](ProgressRecordPtr r) { last = *r; }, Qt::QueuedConnection);
    });
    const qint64 elapsed = clock.elapsed();

    EXPECT_EQ(log.finished, 1);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(int(log.lines.size()), kFiles) << "a line per file";
    // The run's opening record, one per interval of the run, and the last one.
    EXPECT_LE(log.progressCount, 3 + elapsed / 200) << "ran for " << elapsed << " ms";
    EXPECT_EQ(last.strCurrentPath, root);
    EXPECT_EQ(last.llBytesDone, int64_t(kFiles) * 4096);
    EXPECT_EQ(last.llBytesTotal, int64_t(kFiles) * 4096);
}

// The run's log is whole when the run says it has ended: a line for every file and the end of
// the run, although a run's entries go to the file in batches.
TEST_F(WorkerTest, LogIsWholeWhenTheRunEnds)
{
    testsupport::LogCapture logFile;
    ASSERT_TRUE(logFile.isOpen());
    constexpr int kFiles = 50;
    QList<ErasureWorker::Job> jobs;
    for (int i = 0; i < kFiles; ++i) {
        const QString p = root + QStringLiteral("/f%1.dat").arg(i);
        writeFile(p, marker('l', 4096));
        jobs << fileJob(p);
    }
    settings.log = theApp().RunLogSink();
    settings.logFlush = theApp().RunLogFlush();
    QString atEnd;
    testsupport::ControlledRun run;
    RunLog log;
    runOnThread(run, jobs, settings, recorder, log, {}, [&atEnd, &logFile](ErasureWorker& w) {
        QObject::connect(&w, &ErasureNotifier::WM_ERASURE_FINISHED, &w,
                         [&atEnd, &logFile](int) { atEnd = logFile.text(); }, Qt::DirectConnection);
    });

    ASSERT_EQ(log.finished, 1);
    for (int i = 0; i < kFiles; ++i)
        EXPECT_TRUE(atEnd.contains(root + QStringLiteral("/f%1.dat | ").arg(i))) << i;
    const QString endText = StringTable::instance().text(0, ids::kEndErasingProcess);
    EXPECT_TRUE(atEnd.contains(endText + QStringLiteral(" On "))) << atEnd.right(300).toStdString();
}
