// Peak memory of a run: whatever the job kind, the algorithm and its size, with total
// verification on, the program holds at most 64 MiB more at its peak than it held idle just
// before the run. Each run happens in a child process of its own, whose peak resident size
// (VmHWM) is reset before the run, so that nothing else of this test program counts.

#include "app/EraseJobTarget.h"
#include "app/StringTable.h"
#include "app/EraseJobList.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/DiskInventory.h"
#include "engine/EraseJobExpansion.h"
#include "engine/ProtectedPaths.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "engine/TraceTypes.h"
#include "engine/RegistryTraceEraser.h"
#include "engine/VolumeOperations.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "support/ChildProcess.h"
#include "support/HiveWriter.h"
#include "support/LoopVolume.h"
#include "support/RunWorker.h"
#include "support/LaunchContext.h"
#include "support/TestSupport.h"
#include "support/TraceJobs.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

constexpr int64_t kMiB = int64_t(1) << 20;
constexpr int64_t kAllowedAboveIdle = 64 * kMiB;

// The trace run's person and where their home lies below the test's folder.
constexpr uint32_t kTraceUser = 4242;
constexpr int kFirefox = 2000;
constexpr int kRecycleBin = 601000;
constexpr int kRecentDocuments = 620000;
constexpr int kTraceFolderItem = 2002;   // a program's cache: its folder goes with its files
const QString kFirefoxProfile = QStringLiteral("k3v9x1qa.default-esr");
QString traceHome(const QString& top)
{
    return top + QStringLiteral("/home/alice");
}

// The key a registry run deletes from the installation's SOFTWARE hive.
const QString kErasedKey = QStringLiteral("Vantrell Peak\\Erased");
const QByteArray kRegistryMarker = QByteArrayLiteral("VT-PEAK-REGISTRY-SECRET-41c7");

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
int64_t statusBytes(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Child of kind "list": path is a list of chosen files as the file manager writes it. It is handed
// to an unattended start as a file-manager action hands it ("2"), which takes it over and queues
// it; the run erases and records every file. Prints what the other kinds print, and then
// "exit <status>" of the start.
int listChild(const QString& listFile)
{
    testsupport::ScratchHome home;
    CVantrellFileEraserApp& app = theApp();
    app.m_strAppFolder = home.path() + QStringLiteral("/app/");
    const QString taken = TaskFiles::ExplorerListFilePath();
    QDir().mkpath(QFileInfo(taken).absolutePath());
    if (!QFile::rename(listFile, taken))
        return 3;
    struct CountingRecorder : NullRunRecorder
    {
        int64_t rows = 0;
        void InsertFileData(const FileEraseRecord&) override { ++rows; }
    } recorder;
    std::atomic<int> stop{0};
    int failed = -1;
    int erased = -1;
    int64_t jobs = -1;

    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 4;
    clear.close();
    const int64_t idle = statusBytes("VmRSS");
    ScheduledLaunch::RunExplorerMenuErasure(testsupport::launchContextOf(app), {QStringLiteral("2")}, [&]() {
        const QList<ErasureWorker::Job> queued = ErasureWorker::JobsFrom(app.EraseList());
        jobs = queued.size();
        ErasureWorker::Settings settings;
        settings.nMode = app.CurrentMode;
        settings.nEraseSource = JudgedSource(app.m_nEraseSource, app.CurrentMode);
        settings.bUnattended = true;
        ErasureWorker worker(queued, settings, recorder, stop);
        worker.setLogSink([](const QString&) {});
        testsupport::runWorkerToEnd(worker);
        failed = worker.failedCount();
        erased = worker.erasedCount();
        ScheduledLaunch::RunEnd end;
        end.failed = failed;
        return end;
    });
    const int64_t peak = statusBytes("VmHWM");
    std::printf("%lld %d %d %lld\n", static_cast<long long>(peak - idle), failed, erased,
                static_cast<long long>(recorder.rows));
    std::printf("exit %d jobs %lld\n", app.m_nExitCode, static_cast<long long>(jobs));
    std::fflush(stdout);
    return 0;
}

// Child: args kind, path, size, algorithm. Runs the job with total verification through the
// worker and prints "<peak above idle> <failed jobs>". Kind "traces" (path: the folder that holds
// the scratch home) makes its jobs the way the traces page does; kind "registry" (path: the root of
// a Windows installation, opened for writing its hives) deletes one key tree of its SOFTWARE hive,
// the job a registry leaf queues. What a run needs is built before the peak is reset, as it is
// before a run starts (the installation's hives opened, the catalogue scanned).
int peakMemoryChild(const QStringList& args)
{
    if (args.size() < 4)
        return 2;
    initStringResources();
    const QString kind = args[0];
    if (kind == u"list")
        return listChild(args[1]);
    ErasureWorker::Job job;
    job.strPath = args[1];
    job.nSize = args[2].toLongLong();
    const int algorithm = args[3].toInt();
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.nAlgorithm = algorithm;
    settings.nVerification = 2;
    QList<ErasureWorker::Job> jobs;
    std::vector<DiskInfo> disks;
    if (kind == u"file") {
        job.nKind = EraseKindFile;
    } else if (kind == u"folder") {
        job.nKind = EraseKindFolder;
    } else if (kind == u"page") {
        // A folder chosen on the files page: queued as the page queues it (below, inside the
        // measured peak), walked by the run, every file recorded.
        job.nKind = EraseKindFolder;
    } else if (kind == u"tracefolder") {
        // The folder of a trace ("<folder>/*"), queued as the traces page queues it (below,
        // inside the measured peak), walked by the run, every file recorded.
        job.nKind = EraseKindFolder;
        settings.nMode = EraseMode::Traces;
        settings.nEraseSource = EraseSourceTraces;
    } else if (kind == u"freespace") {
        job.nKind = EraseKindFreeSpace;
    } else if (kind == u"volume") {
        job.nKind = EraseKindVolume;
        job.strCaption = QStringLiteral("Erase Volume");
        settings.nMode = EraseMode::Volume;
    } else if (kind == u"disk") {
        disks = EnumeratePhysicalDisks(true);
        for (const DiskInfo& d : disks)
            if (d.strDevicePath == job.strPath) {
                job.nKind = EraseKindDisk;
                job.strCaption = QStringLiteral("Erase Disk");
                job.byDisk = d.byDisk;
                job.nSize = d.sizeInBytes();
            }
        if (job.nKind != EraseKindDisk)
            return 3;
        settings.nMode = EraseMode::Disk;
    } else if (kind == u"traces") {
        // Firefox's cache, the recycle bin and the recent documents (with the thumbnails) of the
        // scratch home's person.
        const QString top = args[1];
        const auto view = testsupport::scratchLinuxDesktop(top + QStringLiteral("/scratch"), top + QStringLiteral("/home"),
                                                           traceHome(top), kTraceUser);
        if (!view)
            return 3;
        TraceCatalogueOptions options;
        options.linux.tempFolders = {top + QStringLiteral("/tmp")};
        options.linux.machineRoot = top + QStringLiteral("/scratch/machine");
        testsupport::QueuedTraces queued = testsupport::queueCheckedLeaves(
            view, options, [](const TraceItem& leaf, const QList<int>& ancestors) {
                if (leaf.id == kRecycleBin || leaf.id == kRecentDocuments)
                    return true;
                return ancestors.contains(kFirefox) && leaf.id - leaf.parentId == 2;   // its cache
            });
        if (queued.checkedLeaves != 3 || queued.jobs.isEmpty()) {
            std::fprintf(stderr, "%d leaves checked, %d jobs\n", queued.checkedLeaves, int(queued.jobs.size()));
            return 5;
        }
        jobs = queued.jobs;
        settings = queued.settings;
    } else if (kind == u"registry") {
        QString error;
        std::shared_ptr<platform::InstallationView> installation = platform::windowsInstallation(args[1], &error);
        if (!installation)
            return 3;
        job.nKind = EraseKindRegistry;
        job.nRef = int32_t(RegistryTraceEraser::kHkeyLocalMachine);
        job.strPath = QStringLiteral("SOFTWARE\\") + kErasedKey + QStringLiteral("\\*");
        job.nSize = 0;
        settings.nMode = EraseMode::Traces;
        settings.registryInstallation = installation;
    } else {
        return 2;
    }
    if (jobs.isEmpty())
        jobs.append(job);
    // Every file's row goes to the store as the run goes: counted, never kept.
    struct CountingRecorder : NullRunRecorder
    {
        int64_t rows = 0;
        void InsertFileData(const FileEraseRecord&) override { ++rows; }
    } recorder;
    std::atomic<int> stop{0};
    theApp().m_nEraseSource = EraseSourceFiles;

    // From here on the peak is measured: "5" resets VmHWM to the present resident size.
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return 4;
    clear.close();
    const int64_t idle = statusBytes("VmRSS");
    if (kind == u"page") {
        if (!CollectFilesUnderPath(theApp().JobTarget(), job.strPath, LanguageTexts::system()))
            return 6;
        jobs = ErasureWorker::JobsFrom(theApp().EraseList());
        theApp().FreeEraseItemList();
    } else if (kind == u"tracefolder") {
        theApp().m_nEraseSource = EraseSourceTraces;
        const TracePath folder{job.strPath + QStringLiteral("/*"), 0, {}, nullptr};
        ExpandTracePaths(theApp().JobTarget(), QStringLiteral("Cache"), &folder, kTraceFolderItem);
        jobs = ErasureWorker::JobsFrom(theApp().EraseList());
        theApp().FreeEraseItemList();
        if (jobs.size() != 1)
            return 6;
    }
    ErasureWorker worker(jobs, settings, recorder, stop);
    worker.setDeviceOperations(std::make_shared<VolumeOperations>(disks, &stop));
    worker.setLogSink([](const QString&) {});
    testsupport::runWorkerToEnd(worker);
    const int64_t peak = statusBytes("VmHWM");
    std::printf("%lld %d %d %lld\n", static_cast<long long>(peak - idle), worker.failedCount(),
                worker.erasedCount(), static_cast<long long>(recorder.rows));
    std::fflush(stdout);
    return 0;
}
const bool registered = testsupport::registerChildEntry("peak-memory-job", peakMemoryChild);

struct Outcome
{
    int64_t aboveIdle = -1;
    int failed = -1;
    int erased = -1;
    int64_t rows = -1;
    QString output;
};

Outcome runChild(const QString& kind, const QString& path, int64_t size, int algorithm)
{
    QProcess child;
    testsupport::startChild(child, "peak-memory-job",
                            {kind, path, QString::number(size), QString::number(algorithm)});
    Outcome o;
    if (!child.waitForFinished(600000))
        return o;
    o.output = QString::fromUtf8(child.readAllStandardOutput() + child.readAllStandardError())
               + QStringLiteral("(the child's exit code: %1)").arg(child.exitCode());
    for (const QString& line : o.output.split(u'\n')) {
        const QStringList parts = line.trimmed().split(u' ');
        bool a = false, b = false, c = false, d = false;
        if (parts.size() == 4) {
            const int64_t above = parts[0].toLongLong(&a);
            const int failed = parts[1].toInt(&b);
            const int erased = parts[2].toInt(&c);
            const int64_t rows = parts[3].toLongLong(&d);
            if (a && b && c && d) {
                o.aboveIdle = above;
                o.failed = failed;
                o.erased = erased;
                o.rows = rows;
            }
        }
    }
    return o;
}

bool writeFile(const QString& path, int64_t bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(int(kMiB), 'M');
    for (int64_t done = 0; done < bytes; done += block.size())
        if (f.write(block.constData(), std::min<int64_t>(block.size(), bytes - done)) < 0)
            return false;
    return f.flush();
}

void expectBounded(const Outcome& o, const char* what)
{
    std::printf("%s: %lld MiB above idle\n", what, static_cast<long long>(o.aboveIdle / kMiB));
    ASSERT_GE(o.aboveIdle, 0) << what << ": " << o.output.toStdString();
    EXPECT_EQ(o.failed, 0) << what << ": " << o.output.toStdString();
    EXPECT_LE(o.aboveIdle, kAllowedAboveIdle)
        << what << ": the run's peak was " << o.aboveIdle / kMiB << " MiB above idle";
}

// Large files: the whole file never sits in memory, written or read back.
TEST(PeakMemory, LargeFileAndFolderStayBounded)
{
    ASSERT_TRUE(registered);
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/peak-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    for (int algorithm : {0, 1, 2}) {
        const QString path = dir.path() + QStringLiteral("/big.bin");
        ASSERT_TRUE(writeFile(path, 300 * kMiB));
        const Outcome o = runChild(QStringLiteral("file"), path, 300 * kMiB, algorithm);
        expectBounded(o, qPrintable(QStringLiteral("file, code %1").arg(algorithm)));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    const QString folder = dir.path() + QStringLiteral("/folder");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/sub")));
    ASSERT_TRUE(writeFile(folder + QStringLiteral("/sub/big.bin"), 300 * kMiB));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(writeFile(folder + QStringLiteral("/small%1.bin").arg(i), 4096));
    expectBounded(runChild(QStringLiteral("folder"), folder, 300 * kMiB + 50 * 4096, 0), "folder");
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Makes files small files in folders of perFolder below root (every tenth holds a few bytes, the
// rest are empty), by name relative to each folder: a million take seconds, not minutes.
bool makeManyFiles(const QString& root, int files, int perFolder)
{
    const QByteArray top = QFile::encodeName(root);
    if (::mkdir(top.constData(), 0700) != 0)
        return false;
    for (int made = 0, folder = 0; made < files; ++folder) {
        // Two levels: 100 folders of folders, so that the walk holds a chain, not one list.
        const QByteArray outer = top + "/g" + QByteArray::number(folder % 100);
        if (folder < 100 && ::mkdir(outer.constData(), 0700) != 0)
            return false;
        const QByteArray inner = outer + "/f" + QByteArray::number(folder);
        if (::mkdir(inner.constData(), 0700) != 0)
            return false;
        const int dfd = ::open(inner.constData(), O_RDONLY | O_DIRECTORY);
        if (dfd < 0)
            return false;
        for (int i = 0; i < perFolder && made < files; ++i, ++made) {
            const QByteArray name = "file-" + QByteArray::number(i) + ".dat";
            const int fd = ::openat(dfd, name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            if (fd < 0 || (i % 10 == 0 && ::write(fd, "VT-PEAK-MILLION", 15) != 15)) {
                ::close(dfd);
                return false;
            }
            ::close(fd);
        }
        ::close(dfd);
    }
    return true;
}

// A million files on a tmpfs of its own, queued as kind queues them (a counting walk), erased as
// a stream, every file recorded, within the bound; nothing of the tree is left. A folder of
// 100,000 files among them is read in parts. (A minute and a half to three minutes on this
// machine of 8 cores at a load of 30 to 50.)
void expectAMillionFilesBounded(const QString& kind, const char* what)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "a tmpfs of its own needs root";
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/peak-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString mountPoint = dir.path() + QStringLiteral("/tmpfs");
    testsupport::ScratchMount tmpfs;
    ASSERT_TRUE(tmpfs.mountTmpfs(mountPoint, QStringLiteral("size=1g,nr_inodes=1200000,mode=0700")))
        << tmpfs.error().toStdString();
    constexpr int kFiles = 1000000;
    const QString tree = mountPoint + QStringLiteral("/million");
    QElapsedTimer made;
    made.start();
    ASSERT_TRUE(makeManyFiles(tree, kFiles - 100000, 1000));
    // One flat folder of 100,000: a folder's entries are read in parts too.
    ASSERT_TRUE(makeManyFiles(tree + QStringLiteral("/flat"), 100000, 100000));
    std::printf("made %d files in %.1f s\n", kFiles, double(made.elapsed()) / 1000.0);

    QElapsedTimer ran;
    ran.start();
    const Outcome o = runChild(kind, tree, 0, 0);
    std::printf("erased them in %.1f s\n", double(ran.elapsed()) / 1000.0);
    expectBounded(o, what);
    EXPECT_EQ(o.erased, kFiles);
    EXPECT_EQ(o.rows, kFiles) << "every file leaves its row";
    EXPECT_FALSE(QFileInfo::exists(tree));
    struct statvfs st{};
    ASSERT_EQ(::statvfs(QFile::encodeName(mountPoint).constData(), &st), 0);
    EXPECT_LE(st.f_files - st.f_ffree, 1u) << "only the mount's own folder is left";
}

// A folder chosen on the files page.
TEST(PeakMemory, AMillionFilesStayBounded)
{
    ASSERT_TRUE(registered);
    expectAMillionFilesBounded(QStringLiteral("page"), "a million files");
}

// The folder of a trace.
TEST(PeakMemory, AMillionFileTraceFolderStaysBounded)
{
    ASSERT_TRUE(registered);
    expectAMillionFilesBounded(QStringLiteral("tracefolder"), "a trace folder of a million files");
}

// A file-manager list of a million single files on a tmpfs of its own: taken over, queued and
// erased as a stream by an unattended start, every file recorded, within the bound; no file of
// it is left, and the start ends with every item erased.
TEST(PeakMemory, AMillionLineListStaysBounded)
{
    ASSERT_TRUE(registered);
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "a tmpfs of its own needs root";
    // A short folder: a million lines of it fit the list's 64 MiB.
    QTemporaryDir dir(QStringLiteral("/tmp/vtl-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString mountPoint = dir.path() + QStringLiteral("/t");
    testsupport::ScratchMount tmpfs;
    ASSERT_TRUE(tmpfs.mountTmpfs(mountPoint, QStringLiteral("size=1g,nr_inodes=1200000,mode=0700")))
        << tmpfs.error().toStdString();
    constexpr int kFiles = 1000000;
    constexpr int kPerFolder = 1000;
    const QString tree = mountPoint + QStringLiteral("/m");
    ASSERT_TRUE(makeManyFiles(tree, kFiles, kPerFolder));
    // The list as the file-manager action writes it (names as bytes), one file a line.
    const QString list = dir.path() + QStringLiteral("/list.txt");
    {
        QFile out(list);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray block = QByteArray(TaskFiles::kByteListMark) + '\n';
        const QByteArray top = QFile::encodeName(tree);
        for (int folder = 0, made = 0; made < kFiles; ++folder)
            for (int i = 0; i < kPerFolder && made < kFiles; ++i, ++made) {
                block += top + "/g" + QByteArray::number(folder % 100) + "/f" + QByteArray::number(folder)
                         + "/file-" + QByteArray::number(i) + ".dat\n";
                if (block.size() > (1 << 20)) {
                    ASSERT_EQ(out.write(block), block.size());
                    block.clear();
                }
            }
        ASSERT_EQ(out.write(block), block.size());
    }
    ASSERT_LE(QFileInfo(list).size(), TaskFiles::kMaxFileBytes);

    QElapsedTimer ran;
    ran.start();
    const Outcome o = runChild(QStringLiteral("list"), list, 0, 0);
    std::printf("erased them in %.1f s\n", double(ran.elapsed()) / 1000.0);
    expectBounded(o, "a list of a million files");
    EXPECT_EQ(o.erased, kFiles);
    EXPECT_EQ(o.rows, kFiles) << "every file leaves its row";
    EXPECT_TRUE(o.output.contains(QStringLiteral("exit 0 "))) << o.output.toStdString();
    // The list names files only: their folders stay, empty.
    struct statvfs st{};
    ASSERT_EQ(::statvfs(QFile::encodeName(mountPoint).constData(), &st), 0);
    EXPECT_LE(st.f_files - st.f_ffree, 1u + 1u + 100u + unsigned(kFiles / kPerFolder))
        << "only the folders are left";
    for (int folder : {0, 1, 499, 999})
        EXPECT_EQ(QDir(tree + QStringLiteral("/g%1/f%2").arg(folder % 100).arg(folder))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  QStringList()) << folder;
}

// Every algorithm, on a file larger than the run's buffer.
TEST(PeakMemory, EveryAlgorithmStaysBounded)
{
    ASSERT_TRUE(registered);
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/peak-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    for (int algorithm = 0; algorithm <= 17; ++algorithm) {
        const QString path = dir.path() + QStringLiteral("/file.bin");
        ASSERT_TRUE(writeFile(path, 20 * kMiB));
        expectBounded(runChild(QStringLiteral("file"), path, 20 * kMiB, algorithm),
                      qPrintable(QStringLiteral("code %1").arg(algorithm)));
        EXPECT_FALSE(QFileInfo::exists(path));
    }
}

// Free space, volume and disk of 256 MiB loop devices.
TEST(PeakMemory, DevicesStayBounded)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    ASSERT_TRUE(registered);
    {
        testsupport::LoopVolume image(256 * kMiB);
        ASSERT_TRUE(image.setUp()) << image.error().toStdString();
        struct statvfs st{};
        ASSERT_EQ(::statvfs(QFile::encodeName(image.mountPoint()).constData(), &st), 0);
        expectBounded(runChild(QStringLiteral("freespace"), image.mountPoint(),
                               int64_t(st.f_bfree) * int64_t(st.f_frsize), 2),
                      "free space");
    }
    {
        testsupport::LoopVolume image(256 * kMiB);
        ASSERT_TRUE(image.attach());
        expectBounded(runChild(QStringLiteral("volume"), image.device(), 256 * kMiB, 2), "volume");
    }
    {
        testsupport::LoopVolume image(256 * kMiB);
        ASSERT_TRUE(image.attach());
        expectBounded(runChild(QStringLiteral("disk"), image.device(), 256 * kMiB, 16), "disk");
    }
}

// A trace run of the traces page: Firefox's cache of thousands of small entries and one larger
// than the run's buffer, the recycle bin with a trashed file, the recent-documents list and the
// thumbnails of a scratch home.
TEST(PeakMemory, TraceRunStaysBounded)
{
    ASSERT_TRUE(registered);
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/peak-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString top = dir.path();
    const QString home = traceHome(top);
    const QString mozilla = home + QStringLiteral("/.mozilla/firefox");
    const QString cache = home + QStringLiteral("/.cache/mozilla/firefox/") + kFirefoxProfile + QStringLiteral("/cache2");
    const QString data = home + QStringLiteral("/.local/share");
    ASSERT_TRUE(QDir().mkpath(mozilla + u'/' + kFirefoxProfile));
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/entries")));
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/doomed")));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Trash/files")));
    ASSERT_TRUE(QDir().mkpath(data + QStringLiteral("/Trash/info")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.cache/thumbnails/normal")));
    ASSERT_TRUE(QDir().mkpath(top + QStringLiteral("/tmp")));
    auto put = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    ASSERT_TRUE(put(mozilla + QStringLiteral("/profiles.ini"),
                    "[Profile0]\nName=default-esr\nIsRelative=1\nPath=" + kFirefoxProfile.toUtf8()
                        + "\nDefault=1\n\n[General]\nStartWithLastProfile=1\nVersion=2\n"));
    const QString prefs = mozilla + u'/' + kFirefoxProfile + QStringLiteral("/prefs.js");
    ASSERT_TRUE(put(prefs, "user_pref(\"browser.startup.page\", 3);\n"));
    constexpr int kEntries = 3000;
    for (int i = 0; i < kEntries; ++i)
        ASSERT_TRUE(put(cache + QStringLiteral("/entries/")
                            + QString::number(0x5a17c0de00ULL + uint64_t(i) * 7919, 16).rightJustified(40, u'0').toUpper(),
                        QByteArray(512 + (i * 37) % 12000, char('a' + i % 26))));
    ASSERT_TRUE(writeFile(cache + QStringLiteral("/entries/0000000000000000000000000000000000BIG0"), 24 * kMiB));
    ASSERT_TRUE(put(cache + QStringLiteral("/index"), QByteArray(4096, 'i')));
    ASSERT_TRUE(writeFile(data + QStringLiteral("/Trash/files/holiday.mkv"), 2 * kMiB));
    ASSERT_TRUE(put(data + QStringLiteral("/Trash/info/holiday.mkv.trashinfo"),
                    "[Trash Info]\nPath=/home/alice/holiday.mkv\nDeletionDate=2026-12-01T10:00:00\n"));
    ASSERT_TRUE(put(data + QStringLiteral("/recently-used.xbel"),
                    "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><bookmark href=\"file:///home/alice/secret.pdf\"/></xbel>\n"));
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(put(home + QStringLiteral("/.cache/thumbnails/normal/%1.png").arg(i, 32, 16, QChar(u'0')),
                        QByteArray(6000, 'p')));
    // The person of the trace run owns their home, as on a desktop.
    QDirIterator owned(home, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (owned.hasNext())
        ASSERT_EQ(::lchown(QFile::encodeName(owned.next()).constData(), kTraceUser, kTraceUser), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(home).constData(), kTraceUser, kTraceUser), 0);

    expectBounded(runChild(QStringLiteral("traces"), top, 0, 0), "trace run");

    const auto empty = [](const QString& folder) {
        return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    };
    EXPECT_TRUE(!QFileInfo::exists(cache) || empty(cache + QStringLiteral("/entries"))) << "the cache is left";
    EXPECT_TRUE(empty(data + QStringLiteral("/Trash/files")));
    EXPECT_TRUE(empty(data + QStringLiteral("/Trash/info")));
    EXPECT_TRUE(empty(home + QStringLiteral("/.cache/thumbnails")));
    EXPECT_FALSE(QFileInfo::exists(data + QStringLiteral("/recently-used.xbel")));
    EXPECT_TRUE(QFileInfo::exists(prefs)) << "a file no checked leaf names went";
}

// A SOFTWARE hive of a Windows installation of size hiveBytes: hundreds of keys of large values,
// and the key the registry run erases, whose values carry kRegistryMarker.
void writeLargeInstallation(const QString& root, int64_t hiveBytes)
{
    const QString config = root + QStringLiteral("/Windows/System32/config");
    ASSERT_TRUE(QDir().mkpath(config));
    using testsupport::HiveValue;
    constexpr int kValueBytes = 14000;   // below the size at which Windows splits a value
    constexpr int kValuesPerKey = 4;
    const QByteArray filler(kValueBytes, 'F');   // shared by every value: the test holds it once
    std::vector<testsupport::HiveKey> keys;
    keys.push_back({QStringLiteral("Microsoft\\Windows NT\\CurrentVersion"), {HiveValue::sz("CurrentBuildNumber", "19045")}});
    const int64_t count = hiveBytes / (kValueBytes * kValuesPerKey);
    for (int64_t k = 0; k < count; ++k) {
        testsupport::HiveKey key{QStringLiteral("Vantrell Peak\\Filler\\Key%1").arg(k, 5, 10, QChar(u'0')), {}};
        for (int v = 0; v < kValuesPerKey; ++v)
            key.values.push_back({QStringLiteral("Value%1").arg(v), 3, filler});
        keys.push_back(std::move(key));
        if (k == count / 2) {
            QByteArray secret;
            while (secret.size() < 8000)
                secret += kRegistryMarker;
            keys.push_back({kErasedKey, {{QStringLiteral("Recent"), 3, secret}}});
            keys.push_back({kErasedKey + QStringLiteral("\\Inner"), {{QStringLiteral("Last"), 3, secret}}});
        }
    }
    const QString software = config + QStringLiteral("/SOFTWARE");
    ASSERT_TRUE(testsupport::writeHive(software, keys));
    ASSERT_GE(QFileInfo(software).size(), hiveBytes);
    ASSERT_TRUE(testsupport::writeHive(config + QStringLiteral("/SYSTEM"), {
        {QStringLiteral("Select"), {HiveValue::dword("Current", 1)}},
        {QStringLiteral("ControlSet001\\Control"), {}},
    }));
}

// Whether hivexget, a reader that is not ours, finds the key in the hive.
bool hiveHasKey(const QString& hive, const QString& key)
{
    QProcess p;
    p.start(QStringLiteral("hivexget"), {hive, key});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Whether a byte of the erased key's values is left in the file.
bool fileHolds(const QString& path, const QByteArray& marker)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return true;
    QByteArray carry;
    while (!f.atEnd()) {
        const QByteArray chunk = carry + f.read(8 * kMiB);
        if (chunk.contains(marker))
            return true;
        carry = chunk.right(marker.size());
    }
    return false;
}

// A registry run that deletes one key of a large SOFTWARE hive of at least hiveBytes: the key is
// gone, no byte of it is left in the hive, the rest stays, and the run keeps the bound.
void expectRegistryRunBounded(int64_t hiveBytes)
{
    QTemporaryDir dir(QDir::currentPath() + QStringLiteral("/peak-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    writeLargeInstallation(dir.path(), hiveBytes);
    const QString software = dir.path() + QStringLiteral("/Windows/System32/config/SOFTWARE");
    ASSERT_TRUE(fileHolds(software, kRegistryMarker));
    ASSERT_TRUE(hiveHasKey(software, kErasedKey));
    const QString what = QStringLiteral("registry run, hive of %1 MiB").arg(QFileInfo(software).size() / kMiB);
    expectBounded(runChild(QStringLiteral("registry"), dir.path(), 0, 0), qPrintable(what));
    EXPECT_FALSE(hiveHasKey(software, kErasedKey)) << what.toStdString();
    EXPECT_TRUE(hiveHasKey(software, QStringLiteral("Vantrell Peak\\Filler\\Key00001"))) << what.toStdString();
    EXPECT_FALSE(fileHolds(software, kRegistryMarker)) << what.toStdString() << ": a byte of the erased key is left";
}

// The run holds the hive it writes once, not once more for each step of the write.
TEST(PeakMemory, RegistryRunHoldsTheHiveOnce)
{
    ASSERT_TRUE(registered);
    expectRegistryRunBounded(32 * kMiB);
}

} // namespace
