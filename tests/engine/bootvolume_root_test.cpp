// Erasing the boot volume, with an ext4 loop image standing in for the volume of "/": the
// worker's volume job deletes the user files and folders that the protection rules let go,
// keeps the system folders, empties the home folders without removing them, never follows a
// link or enters another mount or opens a FIFO, and then fills the free space so that the
// deleted files' bytes are gone from the raw image. A stop before the fill leaves no filler
// folder and an aborted item. Nothing outside the image and the scratch home is ever touched.

#include "app/VantrellFileEraserApp.h"
#include "engine/BootVolumeEraser.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "engine/VolumeOperations.h"
#include "platform/FileWalk.h"
#include "platform/Registry.h"
#include "support/ControlledRun.h"
#include "support/LogCapture.h"
#include "support/LoopVolume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace reg = platform::registry;

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

QByteArray uniqueMarker(const char* kind)
{
    return QByteArray("VT-BOOT-") + kind + "-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "|";
}

// The system that the image stands for: one person "alice" (and root), the usual XDG folders.
ProtectionSetup imageSystem()
{
    ProtectionSetup s;
    s.currentHome = QStringLiteral("/home/alice");
    s.homes = {QStringLiteral("/home/alice"), QStringLiteral("/root")};
    s.xdgConfigHome = QStringLiteral("/home/alice/.config");
    s.xdgDataHome = QStringLiteral("/home/alice/.local/share");
    s.xdgCacheHome = QStringLiteral("/home/alice/.cache");
    s.xdgStateHome = QStringLiteral("/home/alice/.local/state");
    s.xdgUserFolders = {QStringLiteral("/home/alice/Documents"), QStringLiteral("/home/alice/Desktop")};
    s.tempFolder = QStringLiteral("/tmp");
    s.executable = QStringLiteral("/usr/bin/vantrell");
    s.checkMounts = false;
    return s;
}

struct MemoryRecorder : NullRunRecorder
{
    std::vector<VolumeEraseRecord> volumes;
    void InsertEraseVolume(const VolumeEraseRecord& r) override { volumes.push_back(r); }
};

QStringList fillerEntries(const QString& root)
{
    return QDir(root).entryList({QStringLiteral("$$VWUS*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

bool exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool writeSmall(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.flush();
    return ::fsync(f.handle()) == 0;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An immutable file cannot be deleted even by root: the one delete that must fail.
struct ImmutableFile
{
    QString path;
    bool set(const QString& p)
    {
        path = p;
        return testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("+i"), p}) == 0;
    }
    void clear()
    {
        if (!path.isEmpty())
            testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        path.clear();
    }
    ~ImmutableFile() { clear(); }
};

ErasureWorker::Job volumeJob(const QString& path)
{
    ErasureWorker::Job j;
    j.nKind = EraseKindVolume;
    j.strCaption = QStringLiteral("Erase Volume");
    j.strPath = path;
    return j;
}

// Algorithm and verification of a run: one pass of zeros unverified, and a random pass read back
// in full.
struct RunChoice
{
    int algorithm;
    int verification;
};

// A mounted ext4 image shaped like the volume of a running system.
class BootVolume : public ::testing::TestWithParam<RunChoice>
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        initStringResources();
        reg::resetForTests();
        image = std::make_unique<testsupport::LoopVolume>(96LL << 20);
        ASSERT_TRUE(image->attach());
        ASSERT_TRUE(image->mkfs(image->device(), QStringLiteral("VTBOOT")));
        ASSERT_TRUE(image->mount(image->device()));
        root = image->mountPoint();
        userMarker = uniqueMarker("USER");
        keepMarker = uniqueMarker("KEEP");
        lockedMarker = uniqueMarker("LOCKED");

        // System folders and their files: never entered, never deleted.
        for (const char* p : {"/etc/hostname", "/etc/ssh/sshd_config", "/usr/bin/tool",
                              "/usr/share/doc/readme", "/var/log/syslog", "/var/lib/mysql/ibdata1",
                              "/boot/vmlinuz-6.1.0", "/opt/app/run"})
            systemFiles << root + QString::fromUtf8(p);
        // Kept by a rule although they lie in user folders or the root.
        for (const char* p : {"/home/alice/.config/app.conf", "/home/alice/.local/share/app/db",
                              "/home/alice/.cache/thumbs/1.png", "/swapfile"})
            systemFiles << root + QString::fromUtf8(p);
        for (const QString& f : systemFiles)
            ASSERT_TRUE(writeSmall(f, keepMarker + f.toUtf8()));
        // The kernel link in the root goes with the system.
        ASSERT_EQ(::symlink("boot/vmlinuz-6.1.0", QFile::encodeName(root + QStringLiteral("/vmlinuz")).constData()), 0);

        // User files: every one of them must go, with its bytes.
        for (const char* p : {"/home/alice/notes.txt", "/home/alice/.bashrc",
                              "/home/alice/Documents/report.txt", "/home/alice/Documents/sub/deep/plan.txt",
                              "/home/alice/Desktop/todo.txt", "/home/alice/project/src/main.c",
                              "/home/alice/project/README", "/home/bob/letter.txt",
                              "/root/secret.key", "/tmp/session.bin", "/srv/www/index.html",
                              "/data/archive/2024/big.bin"})
            userFiles << root + QString::fromUtf8(p);
        for (const QString& f : userFiles) {
            QDir().mkpath(QFileInfo(f).absolutePath());
            ASSERT_TRUE(testsupport::writeMarkerFile(f, userMarker, 1 << 20));
        }
        QDir().mkpath(root + QStringLiteral("/home/alice/empty-folder"));
        QDir().mkpath(root + QStringLiteral("/media/usb"));

        // Links that point out of the image, to a file and a folder of the scratch home.
        outsideFile = home.path() + QStringLiteral("/outside-target.txt");
        outsideFolder = home.path() + QStringLiteral("/outside-folder");
        ASSERT_TRUE(writeSmall(outsideFile, "outside data must stay"));
        ASSERT_TRUE(writeSmall(outsideFolder + QStringLiteral("/inner.txt"), "outside folder data must stay"));
        ASSERT_EQ(::symlink(QFile::encodeName(outsideFile).constData(),
                            QFile::encodeName(root + QStringLiteral("/home/alice/link-to-file")).constData()), 0);
        ASSERT_EQ(::symlink(QFile::encodeName(outsideFolder).constData(),
                            QFile::encodeName(root + QStringLiteral("/home/alice/Documents/link-to-folder")).constData()), 0);
        // A link inside the image to a system file: the link goes, the file stays.
        ASSERT_EQ(::symlink("/etc/hostname", QFile::encodeName(root + QStringLiteral("/tmp/hostname-link")).constData()), 0);

        // A FIFO: opening it for writing would block the walk; it stays, and so does its folder.
        fifo = root + QStringLiteral("/home/alice/project/control.fifo");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

        ::sync();
        ASSERT_TRUE(image->readImage().contains(userMarker));

        // Another file system mounted inside the image, holding a file that must survive.
        ASSERT_TRUE(nested.mountTmpfs(root + QStringLiteral("/mnt/inner")));
        nestedFile = root + QStringLiteral("/mnt/inner/keep.txt");
        ASSERT_TRUE(writeSmall(nestedFile, "nested mount data"));
    }

    void TearDown() override
    {
        nested.unmount();
        reg::resetForTests();
    }

    // Runs one volume job for the image through a run controller; the erasers poll its stop flag.
    void runJob(std::function<void(const QString&)> onStatus = {})
    {
        auto ops = std::make_shared<VolumeOperations>(std::vector<DiskInfo>{}, nullptr);
        ops->setBootVolumeRoot(root);
        ops->setBootVolumeProtection(imageSystem());
        ErasureWorker::Settings settings;
        settings.nMode = EraseMode::Volume;
        settings.nLanguage = 0;
        settings.nAlgorithm = GetParam().algorithm;
        settings.nVerification = GetParam().verification;
        settings.log = theApp().RunLogSink();
        settings.logFlush = theApp().RunLogFlush();
        const ErasureWorker::Job job = volumeJob(root);
        run.setWorkerSetup([this, onStatus](ErasureWorker& worker) {
            QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
                             [this](ResultRecordPtr r) { lines.push_back(r); }, Qt::DirectConnection);
            QObject::connect(&worker, &ErasureWorker::statusText, &worker,
                             [this, onStatus](const QString& t) {
                                 statuses << t;
                                 if (onStatus)
                                     onStatus(t);
                             },
                             Qt::DirectConnection);
        });
        run.start({job}, settings, recorder, ops);
    }

    testsupport::ScratchHome home;
    std::unique_ptr<testsupport::LoopVolume> image;
    testsupport::ScratchMount nested; // a mount on top of a folder of the image
    QString root;
    QByteArray userMarker, keepMarker, lockedMarker;
    QStringList systemFiles, userFiles;
    QString outsideFile, outsideFolder, fifo, nestedFile;
    MemoryRecorder recorder;
    testsupport::ControlledRun run;
    std::vector<ResultRecordPtr> lines;
    QStringList statuses;
};

TEST_P(BootVolume, DeletesUserDataKeepsTheSystemAndFillsTheFreeSpace)
{
    // One user file that cannot be deleted: counted and named in the log, the item still ends
    // with its free-space erasure.
    const QString locked = root + QStringLiteral("/data/locked/cannot-go.txt");
    ASSERT_TRUE(writeSmall(locked, lockedMarker));
    ImmutableFile immutable;
    ASSERT_TRUE(immutable.set(locked));

    testsupport::LogCapture logFile;
    ASSERT_TRUE(logFile.isOpen());
    runJob();

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->strPath, root);
    EXPECT_EQ(lines[0]->strStatus, QStringLiteral("Completed"));
    EXPECT_GT(lines[0]->llFirst, 0);
    EXPECT_EQ(lines[0]->llFirst, lines[0]->llSecond);
    ASSERT_EQ(recorder.volumes.size(), 1u);
    EXPECT_EQ(recorder.volumes[0].strStatus, QStringLiteral("Completed"));
    EXPECT_EQ(recorder.volumes[0].strFileSystem, QStringLiteral("ext4"));
    EXPECT_EQ(recorder.volumes[0].strTotalSector, QString::number(lines[0]->llFirst));
    ASSERT_GE(statuses.size(), 2);
    EXPECT_EQ(statuses[0], QStringLiteral("Analyzing files and folders of boot volume"));
    EXPECT_TRUE(statuses.last().startsWith(QStringLiteral("Currently erasing selected volume ("))) << statuses.last().toStdString();

    // User data is gone; the folders that hold the system's structure are still there.
    for (const QString& f : userFiles)
        EXPECT_FALSE(exists(f)) << f.toStdString();
    for (const char* gone : {"/home/alice/Documents/sub", "/home/alice/project/src", "/home/bob",
                             "/data/archive", "/srv/www", "/home/alice/empty-folder", "/media/usb",
                             "/home/alice/link-to-file", "/home/alice/Documents/link-to-folder",
                             "/tmp/hostname-link"})
        EXPECT_FALSE(exists(root + QString::fromUtf8(gone))) << gone;
    for (const char* kept : {"/home", "/home/alice", "/home/alice/Documents", "/home/alice/Desktop",
                             "/root", "/tmp", "/srv", "/media", "/mnt", "/etc", "/usr", "/var",
                             "/lost+found", "/vmlinuz"})
        EXPECT_TRUE(exists(root + QString::fromUtf8(kept))) << kept;
    for (const QString& f : systemFiles)
        EXPECT_EQ(readAll(f), keepMarker + f.toUtf8()) << f.toStdString();

    // Links were removed as links: what they pointed to is untouched.
    EXPECT_EQ(readAll(outsideFile), QByteArray("outside data must stay"));
    EXPECT_EQ(readAll(outsideFolder + QStringLiteral("/inner.txt")), QByteArray("outside folder data must stay"));
    // The FIFO stays (and with it its folder); the nested mount was not entered.
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(readAll(nestedFile), QByteArray("nested mount data"));
    // The undeletable file and its folders stay, and the log says so.
    EXPECT_TRUE(exists(locked));
    const QString log = logFile.text();
    EXPECT_TRUE(log.contains(QStringLiteral("1 could not be deleted"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Not deleted: ") + locked)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("1 FIFOs, sockets or device nodes left in place"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("1 other mounted file systems not entered"))) << log.toStdString();

    EXPECT_TRUE(fillerEntries(root).isEmpty()) << fillerEntries(root).join(u' ').toStdString();

    immutable.clear();
    nested.unmount();
    image->unmount();
    const QByteArray bytes = image->readImage();
    EXPECT_FALSE(bytes.contains(userMarker)) << "deleted user data survived in the image";
    EXPECT_TRUE(bytes.contains(keepMarker));
    EXPECT_TRUE(bytes.contains(lockedMarker));
}

TEST_P(BootVolume, StopBeforeTheFillLeavesNoFillerFolderAndAbortsTheItem)
{
    runJob([this](const QString& status) {
        if (status == QLatin1String("Analyzing files and folders of boot volume"))
            run.requestStop();
    });

    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->strStatus, QStringLiteral("Aborted"));
    ASSERT_EQ(recorder.volumes.size(), 1u);
    EXPECT_EQ(recorder.volumes[0].strStatus, QStringLiteral("Aborted"));
    EXPECT_EQ(recorder.volumes[0].strTotalErasedSector, QStringLiteral("0"));
    EXPECT_TRUE(fillerEntries(root).isEmpty()) << fillerEntries(root).join(u' ').toStdString();
    // The stop came before the first entry: nothing was deleted and nothing was filled.
    for (const QString& f : userFiles)
        EXPECT_TRUE(exists(f)) << f.toStdString();
    for (const QString& s : statuses)
        EXPECT_FALSE(s.startsWith(QStringLiteral("Currently erasing"))) << s.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Runs, BootVolume,
                         ::testing::Values(RunChoice{0, 0}, RunChoice{1, 2}),
                         [](const ::testing::TestParamInfo<RunChoice>& info) {
                             return "Algorithm" + std::to_string(info.param.algorithm) + "Verification"
                                    + std::to_string(info.param.verification);
                         });

// Which job paths name the boot volume: its letter only while "/" is the root, its root path
// whatever stands in for it. Nothing is erased here.
TEST(BootVolumeChoice, LetterAndRootNameTheBootVolume)
{
    std::atomic<int> stop{0};
    VolumeOperations system({}, &stop);
    EXPECT_TRUE(system.isBootVolume(QStringLiteral("C:\\")));
    EXPECT_TRUE(system.isBootVolume(QStringLiteral("/")));
    EXPECT_FALSE(system.isBootVolume(QStringLiteral("/dev/sda1")));
    EXPECT_FALSE(system.isBootVolume(QString()));

    VolumeOperations standIn({}, &stop);
    standIn.setBootVolumeRoot(QStringLiteral("/srv/image/"));
    EXPECT_EQ(standIn.bootVolumeRoot(), QStringLiteral("/srv/image"));
    EXPECT_TRUE(standIn.isBootVolume(QStringLiteral("/srv/image")));
    EXPECT_TRUE(standIn.isBootVolume(QStringLiteral("/srv/image/")));
    EXPECT_FALSE(standIn.isBootVolume(QStringLiteral("C:\\")));
    EXPECT_FALSE(standIn.isBootVolume(QStringLiteral("/")));
    EXPECT_FALSE(standIn.isBootVolume(QStringLiteral("/srv/image/home")));
}

// A tree deeper than any path the system resolves (PATH_MAX) is walked and deleted by
// descriptors, in a scratch folder that stands in for the root.
TEST(BootVolumeWalk, TreeDeeperThanPathMaxIsDeleted)
{
    testsupport::ScratchHome home;
    const QString rootPath = home.path() + QStringLiteral("/standin");
    ASSERT_TRUE(QDir().mkpath(rootPath + QStringLiteral("/data")));
    const std::string name(200, 'd');
    int fd = ::open(QFile::encodeName(rootPath + QStringLiteral("/data")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const int depth = 40; // 40 x 201 characters: about twice PATH_MAX
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0700), 0);
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
    }
    const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "deep", 4), 4);
    ::close(file);
    ::close(fd);

    ProtectionSetup setup = imageSystem();
    ProtectedPaths rules(setup);
    std::atomic<int> stop{0};
    BootVolumeEraser eraser(&stop, rules, rootPath);
    const BootVolumeEraser::Result r = eraser.EraseBootVolumeFiles(rootPath);
    EXPECT_TRUE(r.walked);
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.failed, 0) << r.firstFailures.join(u'\n').toStdString();
    EXPECT_EQ(r.deletedFiles, 1);
    EXPECT_EQ(r.deletedFolders, depth + 1);
    EXPECT_FALSE(exists(rootPath + QStringLiteral("/data")));
    EXPECT_TRUE(exists(rootPath));
}

// A stop between entries ends the walk at once: no entry after it is reported (so none is
// deleted), and every folder already entered is left again, innermost first.
TEST(BootVolumeWalk, StopBetweenEntriesEndsTheWalk)
{
    testsupport::ScratchHome home;
    const QString rootPath = home.path() + QStringLiteral("/standin");
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 5; ++b)
            ASSERT_TRUE(writeSmall(rootPath + QStringLiteral("/f%1/g%2/file.txt").arg(a).arg(b), "x"));

    struct Counting : platform::fs::FileWalk::Visitor
    {
        int files = 0, stopAfter = 7, depth = 0, asked = 0;
        bool reportedAfterStop = false;
        bool enterFolder(const platform::fs::FileWalk::Entry&) override
        {
            reportedAfterStop |= files >= stopAfter;
            ++depth;
            return true;
        }
        void leaveFolder(const platform::fs::FileWalk::Entry&) override { --depth; }
        void file(const platform::fs::FileWalk::Entry& e) override
        {
            reportedAfterStop |= files >= stopAfter;
            ++files;
            EXPECT_EQ(platform::fs::FileWalk::removeEntry(e), 0);
        }
        bool stopRequested() override
        {
            ++asked;
            return files >= stopAfter;
        }
    } visitor;
    ASSERT_TRUE(platform::fs::FileWalk::walk(rootPath, visitor));
    EXPECT_EQ(visitor.files, 7);
    EXPECT_FALSE(visitor.reportedAfterStop);
    EXPECT_EQ(visitor.depth, 0);
    EXPECT_GE(visitor.asked, 7);
    int left = 0;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 5; ++b)
            left += exists(rootPath + QStringLiteral("/f%1/g%2/file.txt").arg(a).arg(b)) ? 1 : 0;
    EXPECT_EQ(left, 20 - 7);
}

// Homes, XDG folders and the program's own folders are often links to folders elsewhere on
// the same volume. The folders the links lead to are the protected places themselves: they are
// kept (and never entered where the place is closed), and so are the links standing at the
// places; only the user files in the folders go.
TEST(BootVolumeWalk, ProtectedPlacesReachedThroughLinksAreKept)
{
    testsupport::ScratchHome home;
    const QString r = home.path() + QStringLiteral("/standin");
    auto link = [&](const char* target, const char* at) {
        QDir().mkpath(QFileInfo(r + QString::fromUtf8(at)).absolutePath());
        return ::symlink(target, QFile::encodeName(r + QString::fromUtf8(at)).constData()) == 0;
    };
    // carol's home is an absolute link; alice's Documents a relative one, her ~/.local an
    // absolute one (the private database's data lies below it).
    ASSERT_TRUE(link("/data/carol", "/home/carol"));
    ASSERT_TRUE(link("../../data/alicedocs", "/home/alice/Documents"));
    ASSERT_TRUE(link("/data/alicelocal", "/home/alice/.local"));
    const QStringList kept = {r + QStringLiteral("/data/carol/.config/app.conf"),
                              r + QStringLiteral("/data/carol/.local/share/Vantrell/mariadb/ibdata1"),
                              r + QStringLiteral("/data/alicelocal/share/Vantrell/mariadb/ibdata1"),
                              r + QStringLiteral("/data/alicelocal/share/app/db")};
    const QStringList gone = {r + QStringLiteral("/data/carol/notes.txt"),
                              r + QStringLiteral("/data/carol/Documents/letter.txt"),
                              r + QStringLiteral("/data/alicedocs/report.txt"),
                              r + QStringLiteral("/data/other/old.txt")};
    for (const QString& f : kept + gone)
        ASSERT_TRUE(writeSmall(f, "x"));

    ProtectionSetup setup = imageSystem();
    setup.homes << QStringLiteral("/home/carol");
    ProtectedPaths rules(setup);
    std::atomic<int> stop{0};
    BootVolumeEraser eraser(&stop, rules, r);
    const BootVolumeEraser::Result result = eraser.EraseBootVolumeFiles(r);
    EXPECT_TRUE(result.walked);
    EXPECT_EQ(result.failed, 0) << result.firstFailures.join(u'\n').toStdString();

    for (const QString& f : kept)
        EXPECT_TRUE(exists(f)) << f.toStdString();
    for (const QString& f : gone)
        EXPECT_FALSE(exists(f)) << f.toStdString();
    // The folders the links lead to are the home and the Documents folder: emptied, not removed.
    for (const char* p : {"/data/carol", "/data/alicedocs", "/home/carol", "/home/alice/Documents",
                          "/home/alice/.local"})
        EXPECT_TRUE(exists(r + QString::fromUtf8(p))) << p;
    EXPECT_FALSE(exists(r + QStringLiteral("/data/other")));
}

// Anyone may nest folders far deeper than a path can name (mkdirat below mkdirat). The walk
// holds one descriptor and some stack per level; on the worker thread's stack (2 MiB where the
// stack limit is unlimited) such a tree must not crash the program: what lies too deep is left,
// counted and named, and the rest of the volume is still cleaned.
TEST(BootVolumeWalk, FoldersNestedTooDeepAreLeftWithoutACrash)
{
    constexpr int depth = 6000;
    struct rlimit files {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    if (files.rlim_max != RLIM_INFINITY && files.rlim_max < rlim_t(depth + 200))
        GTEST_SKIP() << "needs room for " << depth + 200 << " open files";
    const struct rlimit savedFiles = files;
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, depth + 200);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &files), 0);

    testsupport::ScratchHome home;
    const QString rootPath = home.path() + QStringLiteral("/standin");
    ASSERT_TRUE(writeSmall(rootPath + QStringLiteral("/data/top.txt"), "top"));
    // The chain data/d/d/.../d/bottom.txt, built and taken down again by descriptors.
    std::vector<int> chain;
    chain.push_back(::open(QFile::encodeName(rootPath + QStringLiteral("/data")).constData(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(chain.back(), 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(chain.back(), "d", 0700), 0);
        chain.push_back(::openat(chain.back(), "d", O_RDONLY | O_DIRECTORY));
        ASSERT_GE(chain.back(), 0);
    }
    const int bottom = ::openat(chain.back(), "bottom.txt", O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(bottom, 0);
    ::close(bottom);
    struct TakeDown
    {
        std::vector<int>& chain;
        ~TakeDown()
        {
            if (chain.empty())
                return;
            ::unlinkat(chain.back(), "bottom.txt", 0);
            for (size_t i = chain.size() - 1; i > 0; --i) {
                ::close(chain[i]);
                ::unlinkat(chain[i - 1], "d", AT_REMOVEDIR);
            }
            ::close(chain[0]);
        }
    } takeDown{chain};

    ProtectedPaths rules(imageSystem());
    std::atomic<int> stop{0};
    BootVolumeEraser eraser(&stop, rules, rootPath);
    BootVolumeEraser::Result r;
    std::unique_ptr<QThread> thread(QThread::create([&] { r = eraser.EraseBootVolumeFiles(rootPath); }));
    thread->setStackSize(2u << 20);
    thread->start();
    ASSERT_TRUE(thread->wait(QDeadlineTimer(120000)));
    ::setrlimit(RLIMIT_NOFILE, &savedFiles);

    EXPECT_TRUE(r.walked);
    EXPECT_FALSE(exists(rootPath + QStringLiteral("/data/top.txt")));
    struct stat st {};
    EXPECT_EQ(::fstatat(chain.back(), "bottom.txt", &st, AT_SYMLINK_NOFOLLOW), 0) << "the bottom of the chain went";
    EXPECT_EQ(r.failed, 1) << r.firstFailures.join(u'\n').toStdString();
    ASSERT_EQ(r.firstFailures.size(), 1);
    EXPECT_TRUE(r.firstFailures[0].contains(QStringLiteral("nested"))) << r.firstFailures[0].toStdString();
    EXPECT_EQ(r.deletedFolders, 0);
}

// Links are followed inside the system at the root: an absolute target starts again at the
// root, a loop gives nothing; with the root "/" the links are this system's.
// Names that are not valid UTF-8 are deleted by their bytes.
TEST(BootVolumeWalk, LinksResolveInsideTheRootAndAnyNameIsDeleted)
{
    testsupport::ScratchHome home;
    const QString r = home.path() + QStringLiteral("/standin");
    QDir().mkpath(r + QStringLiteral("/data/real"));
    QDir().mkpath(r + QStringLiteral("/home"));
    auto link = [&](const char* target, const QString& at) {
        return ::symlink(target, QFile::encodeName(at).constData()) == 0;
    };
    ASSERT_TRUE(link("/data/real", r + QStringLiteral("/home/abs")));
    ASSERT_TRUE(link("loop2", r + QStringLiteral("/home/loop1")));
    ASSERT_TRUE(link("loop1", r + QStringLiteral("/home/loop2")));
    ProtectedPaths rules(imageSystem());
    std::atomic<int> stop{0};
    BootVolumeEraser standIn(&stop, rules, r);
    EXPECT_EQ(standIn.resolvedSystemPath(QStringLiteral("/home/abs/x/y")), QStringLiteral("/data/real/x/y"));
    EXPECT_EQ(standIn.resolvedSystemPath(QStringLiteral("/home/./abs/../abs")), QStringLiteral("/data/real"));
    EXPECT_EQ(standIn.resolvedSystemPath(QStringLiteral("/home/missing/abs")), QStringLiteral("/home/missing/abs"));
    EXPECT_EQ(standIn.resolvedSystemPath(QStringLiteral("/home/loop1/x")), QString());

    BootVolumeEraser system(&stop, rules, QStringLiteral("/"));
    ASSERT_TRUE(link(QFile::encodeName(r + QStringLiteral("/data/real")).constData(), home.path() + QStringLiteral("/to-real")));
    const QString real = QFileInfo(r + QStringLiteral("/data/real")).canonicalFilePath();
    EXPECT_EQ(system.resolvedSystemPath(home.path() + QStringLiteral("/to-real/file")), real + QStringLiteral("/file"));

    const QByteArray folder = QFile::encodeName(r + QStringLiteral("/data/")) + QByteArray("\xff\xfe-folder");
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const int f = ::open((folder + "/\x80\xc3(-file").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(f, 0);
    ::close(f);
    const BootVolumeEraser::Result result = standIn.EraseBootVolumeFiles(r);
    EXPECT_EQ(result.failed, 0) << result.firstFailures.join(u'\n').toStdString();
    EXPECT_FALSE(exists(QFile::decodeName(folder)));
    struct stat st {};
    EXPECT_NE(::lstat(folder.constData(), &st), 0);
}

// Bind mounts carry the device number of the file system they show, so a device test alone
// would walk through them: a bind of a folder from outside the root, of a file, and of the
// root's own closed "/etc" somewhere the rules allow. None is entered or deleted.
TEST(BootVolumeWalk, BindMountsOfTheSameFileSystemAreNotEntered)
{
    if (!testsupport::haveRoot())
        GTEST_SKIP() << "needs root to bind-mount folders";
    testsupport::ScratchHome home;
    const QString r = home.path() + QStringLiteral("/standin");
    const QString outside = home.path() + QStringLiteral("/outside");
    ASSERT_TRUE(writeSmall(outside + QStringLiteral("/folder/inner.txt"), "outside"));
    ASSERT_TRUE(writeSmall(outside + QStringLiteral("/file.txt"), "outside file"));
    ASSERT_TRUE(writeSmall(r + QStringLiteral("/etc/passwd"), "system"));
    ASSERT_TRUE(writeSmall(r + QStringLiteral("/data/bindfile"), ""));
    ASSERT_TRUE(writeSmall(r + QStringLiteral("/data/user.txt"), "user"));
    QDir().mkpath(r + QStringLiteral("/data/bindfolder"));
    QDir().mkpath(r + QStringLiteral("/srv/etc-view"));

    struct Binds
    {
        std::vector<std::unique_ptr<testsupport::ScratchMount>> mounts;
        bool bind(const QString& from, const QString& to)
        {
            mounts.push_back(std::make_unique<testsupport::ScratchMount>());
            return mounts.back()->mount({QStringLiteral("--bind"), from}, to);
        }
        // The last bind first: a later one may lie on top of an earlier one.
        ~Binds()
        {
            while (!mounts.empty())
                mounts.pop_back();
        }
    } binds;
    ASSERT_TRUE(binds.bind(outside + QStringLiteral("/folder"), r + QStringLiteral("/data/bindfolder")));
    ASSERT_TRUE(binds.bind(outside + QStringLiteral("/file.txt"), r + QStringLiteral("/data/bindfile")));
    ASSERT_TRUE(binds.bind(r + QStringLiteral("/etc"), r + QStringLiteral("/srv/etc-view")));
    struct stat a {}, b {};
    ASSERT_EQ(::stat(QFile::encodeName(r + QStringLiteral("/data/bindfolder")).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(r).constData(), &b), 0);
    ASSERT_EQ(a.st_dev, b.st_dev) << "the binds must show the same file system as the root";

    ProtectedPaths rules(imageSystem());
    std::atomic<int> stop{0};
    BootVolumeEraser eraser(&stop, rules, r);
    const BootVolumeEraser::Result result = eraser.EraseBootVolumeFiles(r);
    EXPECT_TRUE(result.walked);
    EXPECT_EQ(result.otherMounts, 3);
    EXPECT_EQ(result.failed, 0) << result.firstFailures.join(u'\n').toStdString();
    EXPECT_EQ(result.deletedFiles, 1);
    EXPECT_FALSE(exists(r + QStringLiteral("/data/user.txt")));
    EXPECT_EQ(readAll(outside + QStringLiteral("/folder/inner.txt")), QByteArray("outside"));
    EXPECT_EQ(readAll(outside + QStringLiteral("/file.txt")), QByteArray("outside file"));
    EXPECT_EQ(readAll(r + QStringLiteral("/etc/passwd")), QByteArray("system"));
}

// Paths below a stand-in root are judged as the paths of the system mounted there.
TEST(BootVolumeWalk, PathsAreJudgedAsTheSystemSeesThem)
{
    ProtectedPaths rules(imageSystem());
    std::atomic<int> stop{0};
    BootVolumeEraser eraser(&stop, rules, QStringLiteral("/mnt/image/"));
    EXPECT_EQ(eraser.systemPath(QStringLiteral("/mnt/image")), QStringLiteral("/"));
    EXPECT_EQ(eraser.systemPath(QStringLiteral("/mnt/image/etc/x")), QStringLiteral("/etc/x"));
    EXPECT_EQ(eraser.systemPath(QStringLiteral("/mnt/imagex/etc")), QStringLiteral("/mnt/imagex/etc"));

    struct Case { const char* path; bool enter; bool remove; };
    const Case cases[] = {
        {"/etc", false, false},
        {"/var", false, false},
        {"/home", true, false},
        {"/home/alice", true, false},
        {"/home/alice/Documents", true, false},
        {"/home/alice/Documents/old", true, true},
        {"/home/alice/.config", false, true},
        {"/home/alice/.local/share/app", false, true},
        {"/opt/app", false, true},
        {"/root", true, false},
        {"/tmp", true, false},
        {"/data", true, true},
        {"/swapfile", true, false},
        {"/vmlinuz", true, false},
        {"/lost+found", true, false},
        {"/usr/bin/vantrell", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(rules.canEnterFolderInWalk(QString::fromUtf8(c.path)), c.enter);
        EXPECT_EQ(rules.canDeleteBootVolumeItemInWalk(QString::fromUtf8(c.path)), c.remove);
    }
}

} // namespace
