// Names are bytes: files and folders whose names are not UTF-8 (raw bytes, Latin-1) or hold a
// backslash, chosen through the file-manager action on a real ext4 loop image. The action hands
// the program each path's bytes; the run erases every one of them, and a scan of the raw image
// finds none of their contents.
#include "platform/SingleInstance.h"
#include "platform/ByteNames.h"
#include "schedule/PendingList.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "support/LoopVolume.h"
#include "support/TestSupport.h"
#include "launch_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace launchtest;

namespace {

QByteArray markerOf(int i)
{
    return QByteArray("VT-BYTE-NAME-") + QByteArray::number(i) + "-9e4b71|";
}

// A file of the given raw name holding its marker, synced.
void writeRaw(const QByteArray& path, const QByteArray& marker)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.toHex().constData();
    QByteArray data;
    while (data.size() < 20000)
        data += marker;
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
}

bool rawExists(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

// Does what the file-manager helper does once the user has said yes: writes the list of the
// paths exactly as the file manager gave their bytes, then starts the unattended run. (The
// question itself needs a screen; its own tests answer it.) The run's exit status.
int runHelper(const QList<QByteArray>& args)
{
    QStringList paths;
    for (const QByteArray& a : args)
        paths << platform::names::fromBytes(a);
    if (ScheduledLaunch::WriteExplorerList(paths, false) != 0)
        return -1;
    const QByteArray exe(VANTRELL_EXE);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(exe.constData(), exe.constData(), "2", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ByteNamesRoot, FileManagerActionErasesNamesThatAreNotUtf8)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::ScratchHome home;
    seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1, QStringLiteral("nobody"),
                       QStringLiteral("pw-of-nobody"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::LoopVolume volume(64 * 1024 * 1024, testsupport::LoopVolume::Fill::Zeros);
    ASSERT_TRUE(volume.setUp()) << volume.error().toStdString();
    const QByteArray mnt = QFile::encodeName(volume.mountPoint());

    // A chosen folder of awkward names (one of them a folder itself), and a file chosen alone.
    const QByteArray folder = mnt + "/chosen \xff";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QList<QByteArray> names = {"bad\xff\xfe.txt", "caf\xe9.txt", "back\\slash.txt",
                                     "\\x41 not an escape", "mixed \xc3\xa9 and \xe9"};
    int next = 0;
    for (const QByteArray& name : names)
        writeRaw(folder + '/' + name, markerOf(next++));
    ASSERT_EQ(::mkdir((folder + "/sub\x80").constData(), 0700), 0);
    writeRaw(folder + "/sub\x80/inner\xfe", markerOf(next++));
    const QByteArray alone = mnt + "/alone\xe9\\.bin";
    writeRaw(alone, markerOf(next++));
    const QByteArray kept = mnt + "/kept\xe9.bin";
    writeRaw(kept, "VT-BYTE-NAME-KEPT-9e4b71|");

    ASSERT_EQ(runHelper({folder, alone}), 0);
    // The helper started the run: wait until it has taken the list, finished it and ended.
    const QString list = TaskFiles::ExplorerListFilePath();
    CVantrellFileEraserApp app;
    app.CompleteConstruction();
    const QString pending = PendingList::Folder(app.m_strAppFolder);
    QElapsedTimer timer;
    timer.start();
    platform::SingleInstance lock;
    bool ended = false;
    while (timer.elapsed() < 90000) {
        QThread::msleep(100);
        if (QFile::exists(list)
            || !QDir(pending).entryList({QStringLiteral("list-*.txt")}, QDir::Files).isEmpty())
            continue;
        if (lock.tryAcquire()) {
            ended = true;
            lock.release();
            break;
        }
    }
    ASSERT_TRUE(ended) << readLog(home.dataHome()).toStdString();

    EXPECT_FALSE(rawExists(folder)) << readLog(home.dataHome()).toStdString();
    EXPECT_FALSE(rawExists(alone));
    EXPECT_TRUE(rawExists(kept));
    // The log names them in their stored form, never with a replacement character.
    const QString log = readLog(home.dataHome());
    EXPECT_FALSE(log.contains(QChar(0xFFFD))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("bad\\xff\\xfe.txt"))) << log.toStdString();

    ASSERT_TRUE(volume.unmount());
    const QByteArray image = volume.readImageUncached();
    for (int i = 0; i < next; ++i)
        EXPECT_FALSE(image.contains(markerOf(i))) << "file " << i << " left its contents";
    EXPECT_TRUE(image.contains("VT-BYTE-NAME-KEPT-9e4b71|"));
}
