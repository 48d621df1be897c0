// Folder jobs of many small files on a real ext4 volume (a loop image): every file is gone, one
// result line each, and no byte of any file's marker is left anywhere on the volume. A file
// that cannot be written in the middle of a batch (immutable, or a write the kernel refuses) is
// "Failed" with its reason while the rest of its batch completes.

#include "app/ErrorReasons.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "platform/RawIo.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"
#include "support/ControlledRun.h"
#include "support/LoopVolume.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <csignal>
#include <mutex>
#include <sys/resource.h>
#include <unistd.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

const QByteArray kMarker = QByteArrayLiteral("VT-BATCH-MARKER-7f3a9c");

QByteArray markerData(int index)
{
    QByteArray b;
    const QByteArray tag = kMarker + QByteArray::number(index) + '|';
    while (b.size() < 4096)
        b += tag;
    b.truncate(4096);
    return b;
}

struct Lines : QObject
{
    std::map<QString, QString> status;
    int count = 0;
};

class BatchEraseRootTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        initStringResources();
        theApp().m_ignoreList.clear();
        settings.nMode = EraseMode::FilesFolders;
        settings.nLanguage = 0;
        image = std::make_unique<testsupport::LoopVolume>(qint64(96) << 20);
        ASSERT_TRUE(image->attach());
        ASSERT_TRUE(image->mkfs(image->device()));
        ASSERT_TRUE(image->mount(image->device()));
        root = image->mountPoint() + QStringLiteral("/job");
    }

    QStringList makeTree(int folders, int perFolder)
    {
        QStringList paths;
        int index = 0;
        for (int d = 0; d < folders; ++d) {
            const QString dir = root + QStringLiteral("/d%1").arg(d);
            EXPECT_TRUE(QDir().mkpath(dir));
            for (int f = 0; f < perFolder; ++f, ++index) {
                const QString p = dir + QStringLiteral("/f%1.dat").arg(f);
                QFile file(p);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                EXPECT_EQ(file.write(markerData(index)), 4096);
                paths << p;
            }
        }
        ::sync();   // the markers are on the volume before the erasure begins
        return paths;
    }

    void run(Lines& lines, std::unique_ptr<testsupport::ControlledRun>* keep = nullptr)
    {
        ErasureWorker::Job job;
        job.nKind = EraseKindFolder;
        job.strPath = root;
        // The log as the program hands it to a run: on when a test captures it.
        settings.log = theApp().RunLogSink();
        settings.logFlush = theApp().RunLogFlush();
        auto controlled = std::make_unique<testsupport::ControlledRun>();
        controlled->timeoutMs = 300000;
        controlled->setWorkerSetup([&lines](ErasureWorker& worker) {
            QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &lines,
                             [&lines](ResultRecordPtr r) {
                                 ++lines.count;
                                 lines.status[r->strPath] = r->strStatus;
                             },
                             Qt::QueuedConnection);
        });
        controlled->start({job}, settings, recorder);
        QCoreApplication::processEvents();
        if (keep)
            *keep = std::move(controlled);
    }

    ErasureWorker::Settings settings;
    NullRunRecorder recorder;
    std::unique_ptr<testsupport::LoopVolume> image;
    QString root;
};

TEST_F(BatchEraseRootTest, ManySmallFilesLeaveNoMarkerOnTheVolume)
{
    const QStringList paths = makeTree(6, 100);   // 600 files: more than two batches
    ASSERT_NE(image->readImage().indexOf(kMarker), -1) << "the markers never reached the volume";
    Lines lines;
    run(lines);

    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(lines.count, paths.size()) << "one result line per file";
    for (const QString& p : paths)
        EXPECT_EQ(lines.status[p], QStringLiteral("Successful")) << p.toStdString();

    image->unmount();
    const QByteArray disk = image->readImage();
    ASSERT_GT(disk.size(), 0);
    EXPECT_EQ(disk.indexOf(kMarker), -1) << "a marker survived on the volume";
}

// An immutable file cannot be opened for writing even by root.
TEST_F(BatchEraseRootTest, FileThatCannotBeWrittenFailsAloneInItsBatch)
{
    const QStringList paths = makeTree(1, 40);
    const QString locked = paths[17];
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("+i"), locked}), 0);
    Lines lines;
    testsupport::LogCapture logFile;
    run(lines);
    testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), locked});

    EXPECT_EQ(lines.status[locked], QStringLiteral("Failed"));
    QFile f(locked);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), markerData(17));
    for (const QString& p : paths) {
        if (p == locked)
            continue;
        EXPECT_EQ(lines.status[p], QStringLiteral("Successful")) << p.toStdString();
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    }
    // The reason names the attribute, not a mere lack of rights.
    bool reasonLogged = false;
    for (const QString& line : logFile.lines())
        reasonLogged = reasonLogged || (line.contains(locked) && line.contains(QLatin1String("immutable")));
    EXPECT_TRUE(reasonLogged) << "the failure's reason is not in the log:\n" << logFile.text().toStdString();
    EXPECT_TRUE(QFileInfo::exists(root)) << "the folder that still holds the file was removed";
}

// A write that fails in the middle of a batch: the kernel refuses to let a write take one file
// past the process's file-size limit (EFBIG), and the 5,000-byte file's last block reaches
// beyond it while the 4,096-byte files stay below. That file is "Failed" with its reason and
// keeps its name; every other file of the batch is overwritten in place and completes.
TEST_F(BatchEraseRootTest, WriteRefusedInTheMiddleOfABatchFailsThatFileOnly)
{
    const QStringList paths = makeTree(1, 40);
    const QString refused = root + QStringLiteral("/d0/refused.dat");
    {
        QFile f(refused);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(5000, 'r')), 5000);
    }
    ::sync();
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limit = saved;
    limit.rlim_cur = 5050;
    // Past the limit a write is refused with EFBIG instead of ending the process.
    const sighandler_t previous = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    Lines lines;
    testsupport::LogCapture logFile;
    run(lines);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previous);

    EXPECT_EQ(lines.count, paths.size() + 1);
    EXPECT_EQ(lines.status[refused], QStringLiteral("Failed"));
    EXPECT_TRUE(QFileInfo::exists(refused));
    for (const QString& p : paths) {
        EXPECT_EQ(lines.status[p], QStringLiteral("Successful")) << p.toStdString();
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    }
    // Logged with the reason of "file too large".
    const std::optional<QString> why =
        ErrorReasons::reason(ErrorReasons::win32FromErrno(EFBIG), settings.nLanguage);
    const QString reason = why ? *why : QString::fromLocal8Bit(std::strerror(EFBIG));
    bool reasonLogged = false;
    for (const QString& line : logFile.lines())
        reasonLogged = reasonLogged || (line.contains(refused) && line.contains(reason));
    EXPECT_TRUE(reasonLogged) << "the failure's reason is not in the log:\n" << logFile.text().toStdString();

    image->unmount();
    EXPECT_EQ(image->readImage().indexOf(kMarker), -1) << "a marker survived on the volume";
}

// Names that cannot be removed (their folder is immutable): the data is overwritten, synced
// and cut off, each file stays empty under its name and is reported "Failed", never erased.
TEST_F(BatchEraseRootTest, FilesThatCannotBeUnlinkedAreEmptiedAndReportedFailed)
{
    const QStringList paths = makeTree(1, 12);
    const QString folder = root + QStringLiteral("/d0");
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}), 0);
    Lines lines;
    std::unique_ptr<testsupport::ControlledRun> worker;
    run(lines, &worker);
    testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});

    for (const QString& p : paths) {
        EXPECT_EQ(lines.status[p], QStringLiteral("Failed")) << p.toStdString();
        ASSERT_TRUE(QFileInfo::exists(p)) << p.toStdString();
        EXPECT_EQ(QFileInfo(p).size(), 0) << "a name left behind still holds data: " << p.toStdString();
    }
    image->unmount();
    EXPECT_EQ(image->readImage().indexOf(kMarker), -1) << "a marker survived on the volume";
}

// Flush requests the block device has completed (the 16th field of its sysfs stat); -1 where the
// kernel does not count them.
qint64 deviceFlushes(const QString& device)
{
    QFile f(QStringLiteral("/sys/block/") + QFileInfo(device).fileName() + QStringLiteral("/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().simplified().split(' ');
    return fields.size() >= 16 ? fields[15].toLongLong() : -1;
}

struct DurabilityCase
{
    const char* fs;
    bool fileJobs;   // a job per file (as the files page lists a folder) instead of a folder job
};

// A file is reported erased only after the device was told to flush its write cache: a sync
// that leaves the data in the drive's cache has not put it on the medium. Every "Successful"
// line must come after a flush that the device completed after the file's last write.
class BatchDurabilityRootTest : public ::testing::TestWithParam<DurabilityCase>
{
};

TEST_P(BatchDurabilityRootTest, EveryFileIsFlushedToTheDeviceBeforeItsLine)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    const DurabilityCase c = GetParam();
    initStringResources();
    theApp().m_ignoreList.clear();
    testsupport::LoopVolume image(qint64(64) << 20);
    ASSERT_TRUE(image.attach());
    if (deviceFlushes(image.device()) < 0)
        GTEST_SKIP() << "this kernel does not count flush requests in /sys/block/*/stat";
    if (QByteArray(c.fs) == "ntfs")
        ASSERT_EQ(testsupport::runProgram(QStringLiteral("mkntfs"),
                                          {QStringLiteral("-Q"), QStringLiteral("-F"),
                                           QStringLiteral("-q"), image.device()}), 0);
    else
        ASSERT_TRUE(image.mkfs(image.device()));
    ASSERT_TRUE(image.mount(image.device()));

    const QString root = image.mountPoint() + QStringLiteral("/job");
    ASSERT_TRUE(QDir().mkpath(root));
    QList<ErasureWorker::Job> jobs;
    QStringList paths;
    for (int i = 0; i < 30; ++i) {
        const QString p = root + QStringLiteral("/f%1.dat").arg(i);
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(markerData(i)), 4096);
        paths << p;
        ErasureWorker::Job j;
        j.nKind = EraseKindFile;
        j.strPath = p;
        j.nSize = 4096;
        if (c.fileJobs)
            jobs << j;
    }
    ::sync();
    ErasureWorker::Job folder;
    folder.nKind = EraseKindFolder;
    folder.strPath = root;
    jobs << folder;

    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.nLanguage = 0;
    NullRunRecorder recorder;
    testsupport::ControlledRun run;
    run.controller.setProgressInterval(0);   // a record per file: the test watches each file's write
    std::mutex mutex;
    std::map<QString, qint64> flushesAtWrite;   // path -> flush count after its last write
    std::map<QString, QString> status;
    QStringList reportedBeforeFlush;
    const QString device = image.device();
    run.setWorkerSetup([&](ErasureWorker& worker) {
        QObject::connect(
            &worker, &ErasureNotifier::WM_ERASURE_PROGRESS, &worker,
            [&](ProgressRecordPtr r) {
                std::lock_guard lock(mutex);
                if (r->strCurrentPath.endsWith(QLatin1String(".dat")))
                    flushesAtWrite[r->strCurrentPath] = deviceFlushes(device);
            },
            Qt::DirectConnection);
        QObject::connect(
            &worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
            [&](ResultRecordPtr r) {
                std::lock_guard lock(mutex);
                status[r->strPath] = r->strStatus;
                auto it = flushesAtWrite.find(r->strPath);
                if (r->strStatus == QLatin1String("Successful")
                    && (it == flushesAtWrite.end() || deviceFlushes(device) <= it->second))
                    reportedBeforeFlush << r->strPath;
            },
            Qt::DirectConnection);
    });
    run.start(jobs, settings, recorder);

    for (const QString& p : paths) {
        EXPECT_EQ(status[p], QStringLiteral("Successful")) << p.toStdString();
        EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
    }
    EXPECT_TRUE(reportedBeforeFlush.isEmpty())
        << reportedBeforeFlush.size() << " files reported erased while their data could still be "
        << "in the device's write cache, first " << reportedBeforeFlush.value(0).toStdString();
}

INSTANTIATE_TEST_SUITE_P(FileSystems, BatchDurabilityRootTest,
                         ::testing::Values(DurabilityCase{"ext4", false}, DurabilityCase{"ext4", true},
                                           DurabilityCase{"ntfs", false}, DurabilityCase{"ntfs", true}),
                         [](const auto& info) {
                             return std::string(info.param.fs)
                                    + (info.param.fileJobs ? "FileJobs" : "FolderJob");
                         });

} // namespace
