// Folder jobs erase small files in batches (one sync for many files). A stop in the middle of a
// batch: files whose overwrite ended before it are finished and reported only once their data
// was synced, the file being written is "Aborted" and stays, and every file after it is left
// byte for byte as it was.

#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/FileEraser.h"
#include "engine/FolderEraser.h"
#include "engine/RunRecorder.h"
#include "platform/RawIo.h"
#include "support/RecordingReporter.h"
#include "support/TestSupport.h"
#include "support/ControlledRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <chrono>
#include <thread>
#include <map>
#include <mutex>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

QByteArray marker(int index)
{
    QByteArray b(4096, 'm');
    const QByteArray tag = QByteArray("SECRET-") + QByteArray::number(index) + '-';
    for (int i = 0; i + tag.size() <= b.size(); i += 64)
        b.replace(i, tag.size(), tag);
    return b;
}

struct Observed
{
    std::mutex mutex;
    std::vector<QString> written;          // paths in the order their overwrite began
    std::map<QString, QString> status;     // path -> status of its result line
    QStringList reportedWhileStillThere;   // "Successful" lines sent while the file still existed
    int duplicateLines = 0;
};

class BatchEraseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initStringResources();
        root = home.path() + QStringLiteral("/many");
        QDir().mkpath(root);
        theApp().m_ignoreList.clear();
        settings.nMode = EraseMode::FilesFolders;
        settings.nLanguage = 0;
    }

    QStringList makeFiles(int count)
    {
        QStringList paths;
        for (int i = 0; i < count; ++i) {
            const QString p = root + QStringLiteral("/f%1.dat").arg(i);
            QFile f(p);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            EXPECT_EQ(f.write(marker(i)), 4096);
            paths << p;
        }
        return paths;
    }

    // The jobs the files page makes of a folder: one job per file, then the folder's own.
    QList<ErasureWorker::Job> fileJobsThenFolder(const QStringList& paths)
    {
        QList<ErasureWorker::Job> jobs;
        for (const QString& p : paths) {
            ErasureWorker::Job j;
            j.nKind = EraseKindFile;
            j.strPath = p;
            j.nSize = 4096;
            jobs << j;
        }
        ErasureWorker::Job folder;
        folder.nKind = EraseKindFolder;
        folder.strPath = root;
        jobs << folder;
        return jobs;
    }

    // Runs the jobs (default: one folder job) on a thread of their own; the hooks run on the
    // worker's thread at the moment the worker sends the record.
    void run(Observed& seen, int stopAtFile, QList<ErasureWorker::Job> jobs = {})
    {
        if (jobs.isEmpty()) {
            ErasureWorker::Job job;
            job.nKind = EraseKindFolder;
            job.strPath = root;
            jobs << job;
        }
        testsupport::ControlledRun controlled;
        controlled.controller.setProgressInterval(0);   // a record per file: the hooks see each file's write
        controlled.setWorkerSetup([&seen, stopAtFile, &controlled](ErasureWorker& worker) {
            QObject::connect(
                &worker, &ErasureNotifier::WM_ERASURE_PROGRESS, &worker,
                [&seen, stopAtFile, &controlled](ProgressRecordPtr r) {
                    std::lock_guard lock(seen.mutex);
                    if (!r->strCurrentPath.endsWith(QLatin1String(".dat")))
                        return;
                    if (seen.written.empty() || seen.written.back() != r->strCurrentPath)
                        seen.written.push_back(r->strCurrentPath);
                    if (stopAtFile > 0 && int(seen.written.size()) == stopAtFile)
                        controlled.requestStop();
                },
                Qt::DirectConnection);
            QObject::connect(
                &worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
                [&seen](ResultRecordPtr r) {
                    std::lock_guard lock(seen.mutex);
                    if (seen.status.count(r->strPath))
                        ++seen.duplicateLines;
                    seen.status[r->strPath] = r->strStatus;
                    // A file is removed only after its data was synced: a success line for a
                    // file that is still there was sent too early.
                    if (r->strStatus == QLatin1String("Successful") && QFileInfo::exists(r->strPath))
                        seen.reportedWhileStillThere << r->strPath;
                },
                Qt::DirectConnection);
        });
        controlled.start(jobs, settings, recorder);
    }

    testsupport::ScratchHome home;
    QString root;
    ErasureWorker::Settings settings;
    NullRunRecorder recorder;
};

TEST_F(BatchEraseTest, EveryFileOfAFolderJobGetsOneLineAfterItIsGone)
{
    const QStringList paths = makeFiles(600);   // more than two batches
    Observed seen;
    run(seen, 0);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(seen.duplicateLines, 0);
    EXPECT_TRUE(seen.reportedWhileStillThere.isEmpty()) << seen.reportedWhileStillThere.first().toStdString();
    for (const QString& p : paths)
        EXPECT_EQ(seen.status[p], QStringLiteral("Successful")) << p.toStdString();
}

TEST_F(BatchEraseTest, StopInTheMiddleOfABatchLeavesLaterFilesUntouched)
{
    const QStringList paths = makeFiles(400);
    Observed seen;
    constexpr int kStopAt = 100;   // inside the first batch: nothing of it was synced yet
    run(seen, kStopAt);

    ASSERT_EQ(int(seen.written.size()), kStopAt) << "the walk went on after the stop";
    EXPECT_TRUE(seen.reportedWhileStillThere.isEmpty());
    EXPECT_EQ(seen.duplicateLines, 0);
    // Written before the stop: synced, removed and reported.
    for (int i = 0; i + 1 < kStopAt; ++i) {
        const QString& p = seen.written[size_t(i)];
        EXPECT_EQ(seen.status[p], QStringLiteral("Successful")) << p.toStdString();
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    }
    // Being written when the stop came: aborted, still there.
    const QString current = seen.written.back();
    EXPECT_EQ(seen.status[current], QStringLiteral("Aborted"));
    EXPECT_TRUE(QFileInfo::exists(current));
    // Never begun: no line, every byte as it was.
    int untouched = 0;
    for (int i = 0; i < paths.size(); ++i) {
        if (std::find(seen.written.begin(), seen.written.end(), paths[i]) != seen.written.end())
            continue;
        ++untouched;
        EXPECT_EQ(seen.status.count(paths[i]), 0u) << paths[i].toStdString();
        QFile f(paths[i]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << paths[i].toStdString();
        EXPECT_EQ(f.readAll(), marker(i)) << "later file was touched: " << paths[i].toStdString();
    }
    EXPECT_EQ(untouched, paths.size() - kStopAt);
    EXPECT_TRUE(QFileInfo::exists(root));
}

TEST_F(BatchEraseTest, FifoAmongTheFilesLosesItsNameAndTheFolderGoes)
{
    // A FIFO, a socket or a device node holds no data: its name is removed (never opened), so
    // the folder that held it can go.
    const QStringList paths = makeFiles(20);
    const QString fifo = root + QStringLiteral("/pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = root + QStringLiteral("/sock");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray raw = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(raw.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, raw.constData(), size_t(raw.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    Observed seen;
    run(seen, 0);
    for (const QString& special : {fifo, socketPath}) {
        EXPECT_EQ(seen.status.count(special), 0u) << "removed like a link, without a line";
        struct stat st {};
        EXPECT_NE(::lstat(QFile::encodeName(special).constData(), &st), 0) << special.toStdString();
    }
    for (const QString& p : paths) {
        EXPECT_EQ(seen.status[p], QStringLiteral("Successful")) << p.toStdString();
        EXPECT_FALSE(QFileInfo::exists(p));
    }
    EXPECT_FALSE(QFileInfo::exists(root));
}

// The sync of one file after another (also what a failed syncfs falls back to) finishes every
// file of a batch just as well.
TEST_F(BatchEraseTest, SyncingEachFileOnItsOwnFinishesTheBatchToo)
{
    testsupport::RecordingReporter reporter;
    const QStringList paths = makeFiles(300);
    platform::AlignedBuffer buffer = platform::alignedBuffer(1 << 20);
    FileEraser files(reporter, buffer.get(), nullptr, 1 << 20);
    RunState state;
    std::atomic<int> stop{0};
    FolderEraser folders(reporter, files, state, stop, {}, 0, 0);
    folders.setBatchSync(FolderEraser::BatchSync::EachFile);
    int recorded = 0;
    folders.onFileErased = [&recorded](const QString&, int result, int64_t bytes, const QString&) {
        recorded += result == 1 && bytes == 4096 ? 1 : 0;
    };
    EXPECT_EQ(folders.EraseTraceFiles(root), 1);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(recorded, paths.size());
    for (const QString& p : paths)
        EXPECT_EQ(reporter.statusOf(p), QStringLiteral("Successful")) << p.toStdString();
}

// A batch ends 250 ms after its first file even when no further file comes to end it: here each
// subfolder holds one small file among many entries that take at least 3 ms each to pass (links
// whose protection check is slow), so the walk meets a file only now and then. A file's line
// must not wait for the rest of the walk: at most the entries of about 250 ms pass before it.
TEST_F(BatchEraseTest, BatchEndsOnTimeWhenTheWalkMeetsNoFurtherFile)
{
    testsupport::RecordingReporter reporter;
    int slowPassed = 0;
    std::map<QString, int> passedAtWrite;
    std::map<QString, int> waited;   // slow entries passed between the write and the line
    reporter.canErase = [&slowPassed](const QString& path, int) {
        if (path.contains(QLatin1String("/slow"))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
            ++slowPassed;
        }
        return true;
    };
    reporter.onProgress = [&](const testsupport::RecordingReporter::Progress& p, int) {
        passedAtWrite.emplace(p.path, slowPassed);
    };
    reporter.onResultLine = [&](const testsupport::RecordingReporter::Line& l) {
        auto it = passedAtWrite.find(l.path);
        waited[l.path] = it == passedAtWrite.end() ? -1 : slowPassed - it->second;
    };
    QStringList files;
    for (int d = 0; d < 8; ++d) {
        const QString dir = root + QStringLiteral("/d%1").arg(d);
        ASSERT_TRUE(QDir().mkpath(dir));
        const QString p = dir + QStringLiteral("/f.dat");
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(marker(d)), 4096);
        files << p;
        for (int l = 0; l < 150; ++l)
            ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), dir + QStringLiteral("/slow%1").arg(l)));
    }
    platform::AlignedBuffer buffer = platform::alignedBuffer(1 << 20);
    FileEraser eraser(reporter, buffer.get(), nullptr, 1 << 20);
    RunState state;
    std::atomic<int> stop{0};
    FolderEraser folders(reporter, eraser, state, stop, {}, 0, 0);
    EXPECT_EQ(folders.EraseTraceFiles(root), 1);
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(slowPassed, 8 * 150);
    // 250 ms hold at most 84 entries of at least 3 ms; the margin covers the entry under way.
    constexpr int kMostEntriesWaited = 100;
    for (const QString& p : files) {
        EXPECT_EQ(reporter.statusOf(p), QStringLiteral("Successful")) << p.toStdString();
        EXPECT_GE(waited[p], 0) << p.toStdString();
        EXPECT_LE(waited[p], kMostEntriesWaited)
            << p.toStdString() << ": its line waited while " << waited[p]
            << " more entries of the walk were passed";
    }
}

TEST_F(BatchEraseTest, FileJobsInARowAreSyncedTogetherBeforeTheirFolderJob)
{
    const QStringList paths = makeFiles(600);
    Observed seen;
    run(seen, 0, fileJobsThenFolder(paths));
    EXPECT_FALSE(QFileInfo::exists(root)) << "the folder job ran before its files were gone";
    EXPECT_EQ(seen.duplicateLines, 0);
    EXPECT_TRUE(seen.reportedWhileStillThere.isEmpty());
    for (const QString& p : paths)
        EXPECT_EQ(seen.status[p], QStringLiteral("Successful")) << p.toStdString();
}

TEST_F(BatchEraseTest, StopInAFileListLeavesTheRestUntouched)
{
    const QStringList paths = makeFiles(300);
    Observed seen;
    constexpr int kStopAt = 50;
    run(seen, kStopAt, fileJobsThenFolder(paths));

    ASSERT_EQ(int(seen.written.size()), kStopAt);
    EXPECT_TRUE(seen.reportedWhileStillThere.isEmpty());
    for (int i = 0; i < paths.size(); ++i) {
        if (i + 1 < kStopAt) {
            EXPECT_EQ(seen.status[paths[i]], QStringLiteral("Successful")) << paths[i].toStdString();
            EXPECT_FALSE(QFileInfo::exists(paths[i]));
        } else if (i + 1 == kStopAt) {
            EXPECT_EQ(seen.status[paths[i]], QStringLiteral("Aborted"));
            EXPECT_TRUE(QFileInfo::exists(paths[i]));
        } else {
            EXPECT_EQ(seen.status.count(paths[i]), 0u) << paths[i].toStdString();
            QFile f(paths[i]);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), marker(i)) << "later file was touched: " << paths[i].toStdString();
        }
    }
    EXPECT_TRUE(QFileInfo::exists(root));
}

} // namespace
