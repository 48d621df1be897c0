// Files of awkward shapes erased on real ext4 loop images, checked by scanning the raw image for
// their markers after unmounting: tails of files on a full 1 KiB-block volume, sparse files,
// hard links met in one job, a file listed twice, and files whose mode or attributes forbid
// writing. Every file is erased the way the user would erase it (a file job alone, file jobs in
// a row, a folder job), and a run that erased everything must not say "Failed".

#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/FileEraser.h"
#include "engine/RunRecorder.h"
#include "platform/RawIo.h"
#include "support/ControlledRun.h"
#include "support/TestSupport.h"
#include "support/LoopVolume.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <map>
#include <ostream>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

// Readable failure output.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

constexpr uid_t kNobody = 65534;

QByteArray markerText(const char* tag, qint64 size)
{
    const QByteArray unit = QByteArray("VT-SHAPE-") + tag + "-5d81e0|";
    QByteArray out;
    out.reserve(size + unit.size());
    while (out.size() < size)
        out += unit;
    out.truncate(size);
    return out;
}

QByteArray markerOf(const char* tag)
{
    return QByteArray("VT-SHAPE-") + tag + "-5d81e0|";
}

bool writeAt(const QString& path, qint64 offset, const QByteArray& data, qint64 finalSize = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset) || f.write(data) != data.size())
        return false;
    if (finalSize >= 0 && !f.resize(finalSize))
        return false;
    f.flush();
    return ::fsync(f.handle()) == 0;
}

// Fills every free block of the volume (root may use the reserved ones too).
void fillVolume(const QString& mountPoint)
{
    QFile fill(mountPoint + QStringLiteral("/filler"));
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    for (int size : {1 << 20, 65536, 4096, 1024}) {
        const QByteArray block(size, 'z');
        while (fill.write(block) == block.size()) {
        }
    }
    ::fsync(fill.handle());
    ::sync();
}

qint64 freeBytes(const QString& mountPoint)
{
    struct statvfs s;
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &s) != 0)
        return -1;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

// A worker run over jobs, with every result line and log entry it produced.
struct RunResult
{
    std::map<QString, QStringList> status;   // path -> statuses of its lines, in order
    int lines = 0;
    int failed = 0;
    int erased = 0;
    QStringList log;
};

RunResult runJobs(const QList<ErasureWorker::Job>& jobs, int algorithm = 0, int verification = 0)
{
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.nLanguage = 0;
    settings.nAlgorithm = algorithm;
    settings.nVerification = verification;
    NullRunRecorder recorder;
    testsupport::ControlledRun run;
    RunResult result;
    std::mutex mutex;
    run.setWorkerSetup([&](ErasureWorker& worker) {
        QObject::connect(
            &worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
            [&](ResultRecordPtr r) {
                std::lock_guard lock(mutex);
                result.status[r->strPath] << r->strStatus;
                ++result.lines;
            },
            Qt::DirectConnection);
        worker.setLogSink([&](const QString& text) {
            std::lock_guard lock(mutex);
            result.log << text;
    });
    });
    run.start(jobs, settings, recorder);
    ErasureWorker& worker = run.worker();
    result.failed = worker.failedCount();
    result.erased = worker.erasedCount();
    return result;
}

ErasureWorker::Job fileJob(const QString& path)
{
    ErasureWorker::Job j;
    j.nKind = EraseKindFile;
    j.strPath = path;
    j.nSize = std::max<qint64>(0, QFileInfo(path).size());
    return j;
}

ErasureWorker::Job folderJob(const QString& path)
{
    ErasureWorker::Job j;
    j.nKind = EraseKindFolder;
    j.strPath = path;
    return j;
}

// How a file reaches the eraser.
enum class Way { FileJobAlone, FileJobsInARow, FolderJob };

const char* wayName(Way w)
{
    switch (w) {
    case Way::FileJobAlone: return "FileJobAlone";
    case Way::FileJobsInARow: return "FileJobsInARow";
    case Way::FolderJob: return "FolderJob";
    }
    return "?";
}

void PrintTo(Way w, std::ostream* os)
{
    *os << wayName(w);
}

// Erases the files of folder the given way: one run per file, one run of a file job each, or
// one run of a folder job; every run with the given algorithm and verification.
RunResult eraseFiles(Way way, const QString& folder, const QStringList& files, int algorithm = 0,
                     int verification = 0)
{
    if (way == Way::FolderJob)
        return runJobs({folderJob(folder)}, algorithm, verification);
    if (way == Way::FileJobsInARow) {
        QList<ErasureWorker::Job> jobs;
        for (const QString& f : files)
            jobs << fileJob(f);
        return runJobs(jobs, algorithm, verification);
    }
    RunResult all;
    for (const QString& f : files) {
        const RunResult one = runJobs({fileJob(f)}, algorithm, verification);
        for (const auto& [path, statuses] : one.status)
            all.status[path] << statuses;
        all.lines += one.lines;
        all.failed += one.failed;
        all.erased += one.erased;
        all.log << one.log;
    }
    return all;
}

class FileShapesRootTest : public ::testing::TestWithParam<Way>
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        initStringResources();
        theApp().m_ignoreList.clear();
        theApp().m_nEraseSource = 6;
    }

    // An ext4 image of `bytes` with blocks of blockSize, mounted; job is its folder "job".
    void makeVolume(qint64 bytes, int blockSize)
    {
        image = std::make_unique<testsupport::LoopVolume>(bytes);
        ASSERT_TRUE(image->setUp(QStringLiteral("ext4"), {QStringLiteral("-b"), QString::number(blockSize),
                                                          QStringLiteral("-m"), QStringLiteral("0")}))
            << image->error().toStdString();
        job = image->mountPoint() + QStringLiteral("/job");
        ASSERT_TRUE(QDir().mkpath(job));
    }

    void expectErased(const RunResult& r, const QStringList& files)
    {
        for (const QString& f : files) {
            EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
            const QStringList statuses = r.status.count(f) ? r.status.at(f) : QStringList();
            EXPECT_FALSE(statuses.isEmpty()) << "no line for " << f.toStdString();
            for (const QString& s : statuses)
                EXPECT_EQ(s, QStringLiteral("Successful")) << f.toStdString();
        }
        EXPECT_EQ(r.failed, 0) << r.log.join(QLatin1Char('\n')).toStdString();
    }

    void expectNoMarkerOnTheVolume(const std::vector<QByteArray>& markers)
    {
        image->unmount();
        const QByteArray disk = image->readImage();
        ASSERT_GT(disk.size(), 0);
        for (const QByteArray& m : markers)
            EXPECT_EQ(disk.indexOf(m), -1) << "marker " << m.toStdString() << " survived";
    }

    std::unique_ptr<testsupport::LoopVolume> image;
    QString job;
};

// On a full volume of 1 KiB blocks, a 3,000-byte file has three blocks and a 5,000-byte file
// five: their tails are overwritten over those blocks exactly, which needs no new block.
TEST_P(FileShapesRootTest, TailsOnAFullSmallBlockVolumeAreErased)
{
    makeVolume(qint64(16) << 20, 1024);
    const QString a = job + QStringLiteral("/tail3000.dat");
    const QString b = job + QStringLiteral("/tail5000.dat");
    ASSERT_TRUE(writeAt(a, 0, markerText("T3", 3000)));
    ASSERT_TRUE(writeAt(b, 0, markerText("T5", 5000)));
    fillVolume(image->mountPoint());
    ASSERT_LT(freeBytes(image->mountPoint()), 1024) << "the volume is not full";

    const RunResult r = eraseFiles(GetParam(), job, {a, b});
    expectErased(r, {a, b});
    expectNoMarkerOnTheVolume({markerOf("T3"), markerOf("T5")});
}

// A sparse file is overwritten where it holds data and nowhere else: its holes are never filled,
// so it is erased on a volume far smaller than its size, and the files after it too.
TEST_P(FileShapesRootTest, SparseFilesAreErasedWithoutFillingTheirHoles)
{
    makeVolume(qint64(64) << 20, 4096);
    // 8 GiB, data at the start and past 1 GiB; and a small one, data at its start and end.
    const QString big = job + QStringLiteral("/sparse-big.img");
    ASSERT_TRUE(writeAt(big, 0, markerText("SB0", 256 << 10)));
    ASSERT_TRUE(writeAt(big, (qint64(1) << 30) + 12288, markerText("SB1", 256 << 10),
                        qint64(8) << 30));
    const QString small = job + QStringLiteral("/sparse-small.img");
    ASSERT_TRUE(writeAt(small, 0, markerText("SS0", 8192)));
    ASSERT_TRUE(writeAt(small, (3 << 20) - 5000, markerText("SS1", 5000)));
    const QString after = job + QStringLiteral("/after.dat");
    ASSERT_TRUE(writeAt(after, 0, markerText("AF", 1 << 20)));
    ::sync();
    const qint64 freeBefore = freeBytes(image->mountPoint());

    const RunResult r = eraseFiles(GetParam(), job, {big, small, after});
    expectErased(r, {big, small, after});
    EXPECT_GE(freeBytes(image->mountPoint()), freeBefore) << "the erasure filled the volume";
    expectNoMarkerOnTheVolume(
        {markerOf("SB0"), markerOf("SB1"), markerOf("SS0"), markerOf("SS1"), markerOf("AF")});
}

// Files larger than the run's buffer go pass by pass through it, each pass over a whole region
// read back where the algorithm asks: three passes with read-back and verification leave none
// of the data, whether the file is one range or several (a hole between two large ranges).
TEST_P(FileShapesRootTest, LargeFilesWithReadBackPassesAreErasedThroughTheBuffer)
{
    makeVolume(qint64(160) << 20, 4096);
    const QString whole = job + QStringLiteral("/whole.dat");
    ASSERT_TRUE(writeAt(whole, 0, markerText("LW", (40 << 20) + 3000)));
    const QString holed = job + QStringLiteral("/holed.dat");
    ASSERT_TRUE(writeAt(holed, 0, markerText("LH0", 20 << 20)));
    ASSERT_TRUE(writeAt(holed, 28 << 20, markerText("LH1", (18 << 20) + 512)));
    ::sync();

    const RunResult r = eraseFiles(GetParam(), job, {whole, holed}, 2, 1);
    expectErased(r, {whole, holed});
    int verified = 0;
    for (const QString& line : r.log) {
        if (line.contains(QStringLiteral("whole.dat")) || line.contains(QStringLiteral("holed.dat"))) {
            ++verified;
            EXPECT_TRUE(line.contains(QStringLiteral("Verification Successful"))) << line.toStdString();
        }
    }
    EXPECT_EQ(verified, 2) << r.log.join(QLatin1Char('\n')).toStdString();
    expectNoMarkerOnTheVolume({markerOf("LW"), markerOf("LH0"), markerOf("LH1")});
}

// Two names of one file in one job: its data is erased once, both names go, both are reported
// erased; the same for a large file and for a file with three names.
TEST_P(FileShapesRootTest, HardLinksInOneJobAreErasedOnceAndAllNamesGo)
{
    makeVolume(qint64(64) << 20, 4096);
    const QString a = job + QStringLiteral("/a.dat");
    const QString a2 = job + QStringLiteral("/a-link.dat");
    const QString big = job + QStringLiteral("/big.dat");
    const QString big2 = job + QStringLiteral("/big-link.dat");
    const QString c = job + QStringLiteral("/c.dat");
    const QString c2 = job + QStringLiteral("/c-link1.dat");
    const QString c3 = job + QStringLiteral("/c-link2.dat");
    ASSERT_TRUE(writeAt(a, 0, markerText("HA", 10000)));
    ASSERT_TRUE(writeAt(big, 0, markerText("HB", 6 << 20)));
    ASSERT_TRUE(writeAt(c, 0, markerText("HC", 4096)));
    for (const auto& [from, to] : {std::pair{a, a2}, {big, big2}, {c, c2}, {c, c3}})
        ASSERT_EQ(::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    ::sync();

    const QStringList files{a, a2, big, big2, c, c2, c3};
    const RunResult r = eraseFiles(GetParam(), job, files);
    expectErased(r, files);
    if (GetParam() == Way::FolderJob) {
        EXPECT_FALSE(QFileInfo::exists(job)) << "the emptied folder stayed";
    }
    expectNoMarkerOnTheVolume({markerOf("HA"), markerOf("HB"), markerOf("HC")});
}

INSTANTIATE_TEST_SUITE_P(Ways, FileShapesRootTest,
                         ::testing::Values(Way::FileJobAlone, Way::FileJobsInARow, Way::FolderJob),
                         [](const auto& info) { return std::string(wayName(info.param)); });

// A file listed twice in one run is erased once: no line of the run says it failed.
TEST(FileListedTwiceRootTest, IsErasedOnceAndNeverReportedFailed)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    initStringResources();
    theApp().m_ignoreList.clear();
    testsupport::LoopVolume image(qint64(64) << 20);
    ASSERT_TRUE(image.attach());
    ASSERT_TRUE(image.mkfs(image.device()));
    ASSERT_TRUE(image.mount(image.device()));
    const QString small = image.mountPoint() + QStringLiteral("/twice-small.dat");
    const QString large = image.mountPoint() + QStringLiteral("/twice-large.dat");
    const QString other = image.mountPoint() + QStringLiteral("/between.dat");
    ASSERT_TRUE(writeAt(small, 0, markerText("LS", 20000)));
    ASSERT_TRUE(writeAt(large, 0, markerText("LL", 6 << 20)));
    ASSERT_TRUE(writeAt(other, 0, markerText("LO", 4096)));
    ::sync();

    // Next to each other (one batch), and apart (the second comes after the first was removed).
    const RunResult r = runJobs({fileJob(small), fileJob(small), fileJob(large), fileJob(other),
                                 fileJob(large), fileJob(small)});
    for (const QString& f : {small, large, other}) {
        EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
        ASSERT_TRUE(r.status.count(f)) << f.toStdString();
        for (const QString& s : r.status.at(f))
            EXPECT_EQ(s, QStringLiteral("Successful")) << f.toStdString();
    }
    EXPECT_EQ(r.failed, 0) << r.log.join(QLatin1Char('\n')).toStdString();
    image.unmount();
    const QByteArray disk = image.readImage();
    for (const char* tag : {"LS", "LL", "LO"})
        EXPECT_EQ(disk.indexOf(markerOf(tag)), -1) << tag;
}

// ---- files without write permission -----------------------------------------------------------

struct ModeCase
{
    const char* name;
    mode_t mode;
    bool ownedByUser;      // the file belongs to the user who erases it
    bool runAsUser;        // erase as an ordinary user (else as root)
    const char* attribute; // chattr argument, or null
    bool erased;
    const char* reason;    // what the log line must contain when the file is not erased
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileModesRootTest : public ::testing::TestWithParam<ModeCase>
{
};

// Erases path in a child process, as the user nobody when asUser; returns the child's report:
// the eraser's result, the status of its line and its log, one per line.
QStringList eraseInChild(const QString& path, bool asUser)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (asUser && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0
                       || ::setuid(kNobody) != 0))
            ::_exit(3);
        const size_t bufferSize = 4u << 20;
        auto buffer = platform::alignedBuffer(bufferSize);
        testsupport::RecordingReporter reporter;
        FileEraser eraser(reporter, buffer.get(), nullptr, bufferSize);
        int64_t bytes = 0, items = 0;
        const int result = eraser.EraseFileList(path, &bytes, &items, 1 << 20, 0, 0, 0, 0, 1);
        const QString status = reporter.lines().empty() ? QString() : reporter.lines().back().status;
        const QByteArray out = (QStringList{QString::number(result), status} + reporter.log())
                                   .join(QLatin1Char('\n'))
                                   .toUtf8();
        const bool written = ::write(fds[1], out.constData(), size_t(out.size())) == out.size();
        ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    QByteArray all;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0)
        all.append(chunk, int(n));
    ::close(fds[0]);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0)
        return {QStringLiteral("child failed: %1").arg(wstatus)};
    return QString::fromUtf8(all).split(QLatin1Char('\n'));
}

TEST_P(FileModesRootTest, OwnFilesAreMadeWritableAndLockedOnesSayWhy)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "needs root (loop image, another user, file attributes)";
    const ModeCase c = GetParam();
    theApp().m_ignoreList.clear();
    theApp().m_nEraseSource = 6;
    testsupport::LoopVolume image(qint64(32) << 20);
    ASSERT_TRUE(image.attach());
    ASSERT_TRUE(image.mkfs(image.device()));
    // The user must be able to reach the mount point.
    ASSERT_EQ(::chmod(QFile::encodeName(image.folder()).constData(), 0755), 0);
    ASSERT_TRUE(image.mount(image.device()));
    const QString folder = image.mountPoint() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
    const QString path = folder + QStringLiteral("/locked.dat");
    const QByteArray content = markerText("PM", 12000);
    ASSERT_TRUE(writeAt(path, 0, content));
    const QByteArray name = QFile::encodeName(path);
    if (c.ownedByUser) {
        ASSERT_EQ(::chown(name.constData(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
    if (c.attribute) {
        ASSERT_EQ(testsupport::runProgram(QStringLiteral("chattr"),
                                          {QString::fromLatin1(c.attribute), path}), 0);
    }
    ::sync();

    const QStringList report = eraseInChild(path, c.runAsUser);
    if (c.attribute)
        testsupport::runProgram(QStringLiteral("chattr"),
                                {QStringLiteral("-ia"), path});
    ASSERT_GE(report.size(), 2) << report.join(QLatin1Char('\n')).toStdString();
    const QString all = report.join(QLatin1Char('\n'));
    if (c.erased) {
        EXPECT_EQ(report[0], QStringLiteral("1")) << all.toStdString();
        EXPECT_EQ(report[1], QStringLiteral("Successful")) << all.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
        image.unmount();
        EXPECT_EQ(image.readImage().indexOf(markerOf("PM")), -1) << "the marker survived";
    } else {
        EXPECT_EQ(report[0], QStringLiteral("0")) << all.toStdString();
        EXPECT_EQ(report[1], QStringLiteral("Failed")) << all.toStdString();
        EXPECT_TRUE(all.contains(QString::fromLatin1(c.reason))) << all.toStdString();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), content) << "a file that was not erased was changed";
        struct stat st;
        ASSERT_EQ(::stat(name.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << "the mode of a file that stays was changed";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FileModesRootTest,
    ::testing::Values(
        ModeCase{"Mode0000OwnFile", 0000, true, true, nullptr, true, nullptr},
        ModeCase{"Mode0200OwnFile", 0200, true, true, nullptr, true, nullptr},
        ModeCase{"Mode0400OwnFile", 0400, true, true, nullptr, true, nullptr},
        ModeCase{"Mode0000AsRoot", 0000, false, false, nullptr, true, nullptr},
        ModeCase{"Mode0000OfAnotherUser", 0000, false, true, nullptr, false, "<reason 5>"},
        ModeCase{"ImmutableOwnFile", 0600, true, true, "+i", false, "#9500"},
        ModeCase{"ImmutableAsRoot", 0000, false, false, "+i", false, "#9500"},
        ModeCase{"AppendOnlyAsRoot", 0644, false, false, "+a", false, "#9501"},
        ModeCase{"AppendOnlyOwnFile", 0200, true, true, "+a", false, "#9501"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
