// A file-manager run of the real program over files on an ext4 loop image: after the run and
// unmounting, no byte of the erased files' contents is left anywhere in the raw image.
#include "app/RegistryKeys.h"
#include "platform/Registry.h"
#include "schedule/TaskFiles.h"
#include "support/LoopVolume.h"
#include "support/TestSupport.h"
#include "launch_support.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <signal.h>
#include <gtest/gtest.h>

using namespace launchtest;

namespace {

// Runs the real program over marked files on a mounted loop image and then searches the raw image
// for the marker, so that data left outside any file is found too. Both tests follow one order:
// write the files, sync, write the list, run, unmount and detach, read the image. The first lets a
// single run finish; the second kills one run and has another complete the list.
TEST(UnattendedOverwrite, ListedFilesLeaveNoBytesInTheImage)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::ScratchHome home;
    seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                       QStringLiteral("nobody"), QStringLiteral("pw-of-nobody"));
    // An image of 64 MiB filled with zeros, so a marker found later can only come from the files
    // written here.
    testsupport::LoopVolume img(64 << 20, testsupport::LoopVolume::Fill::Zeros);
    ASSERT_TRUE(img.setUp()) << img.error().toStdString();

    const QByteArray marker("LOOP-IMAGE-SECRET-0c9d2e-");
    const QString root = img.mountPoint();
    const QString a = root + QStringLiteral("/a.txt");
    const QString b = root + QStringLiteral("/b.bin");
    const QString folder = root + QStringLiteral("/folder");
    writeMarkedFile(a, marker, 5000);               // small: may share a block with nothing else
    // 3,145,735 bytes: the 7 beyond the full 3 MiB leave the last block partly used, so the
    // erasure has to deal with a tail as well.
    writeMarkedFile(b, marker, 3 * 1024 * 1024 + 7);
    writeMarkedFile(folder + QStringLiteral("/c.dat"), marker, 70000);
    writeMarkedFile(folder + QStringLiteral("/deep/d.dat"), marker, 1);
    // Brings the contents onto the image before the run. Otherwise they might exist only in the
    // page cache, and the search would find nothing even if the erasure had overwritten nothing.
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("sync"), {}), 0);
    ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), {a, b, folder}));

    const Outcome o = runProgram({QStringLiteral("2")});
    ASSERT_EQ(o.exitCode, 0) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(folder));

    // The image is read only after unmounting, which writes out what the file system still holds.
    // Detaching is tried only if the unmount succeeded.
    ASSERT_TRUE(img.unmount() && img.detach()) << img.error().toStdString();
    QFile f(img.imagePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_EQ(raw.indexOf(marker), -1) << "erased data left in the image at byte " << raw.indexOf(marker);
}

// A run killed in the middle of its list, then the next start over what is left: afterwards no
// byte of any listed file is left in the image, whichever of the two runs erased it.
TEST(UnattendedOverwrite, KilledRunAndItsRestLeaveNoBytesInTheImage)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::ScratchHome home;
    seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                       QStringLiteral("nobody"), QStringLiteral("pw-of-nobody"));
    // Stores the choice in the registry, where the program, a process of its own, finds it; so it
    // has to be called before each start.
    auto setAlgorithm = [](int index) {
        platform::registry::setValue(platform::registry::Root::CurrentUser,
                                     kErasureKey,
                                     platform::registry::Value::fromDword(QStringLiteral("Vantrell File Algorithm"),
                                                                          uint32_t(index)));
        platform::registry::resetForTests();
    };
    testsupport::LoopVolume img(128 << 20, testsupport::LoopVolume::Fill::Zeros);
    ASSERT_TRUE(img.setUp()) << img.error().toStdString();

    const QByteArray marker("KILLED-RUN-SECRET-4be1f0-");
    const QString root = img.mountPoint();
    const QString small = root + QStringLiteral("/small.txt");
    const QString large = root + QStringLiteral("/large.bin");
    const QString folder = root + QStringLiteral("/folder");
    writeMarkedFile(small, marker, 5000);
    // With 35 passes this file means writing about 880 MB (25,165,829 bytes times 35), which
    // leaves time for the kill.
    writeMarkedFile(large, marker, 24 * 1024 * 1024 + 5);
    writeMarkedFile(folder + QStringLiteral("/c.dat"), marker, 70000);
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("sync"), {}), 0);
    ASSERT_TRUE(TaskFiles::WriteListFile(TaskFiles::ExplorerListFilePath(), {small, large, folder}));

    // 35 passes: the run is still on the large file when it is killed.
    setAlgorithm(10);
    // Started directly, not through runProgram, because the test needs the process while it is
    // still running.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VANTRELL_EXE), {QStringLiteral("2")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QElapsedTimer t;
    t.start();
    // The small file is first in the list, so its disappearance shows that the run has moved on.
    // The loop also ends after 60 seconds or when the program exits; the checks after the kill
    // tell these cases apart.
    while (QFileInfo::exists(small) && t.elapsed() < 60000 && p.state() != QProcess::NotRunning)
        QThread::msleep(20);
    ::kill(pid_t(p.processId()), SIGKILL);
    // The killed process has to be gone before the next start, so that two runs never work on the
    // same files.
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_FALSE(QFileInfo::exists(small));
    ASSERT_TRUE(QFileInfo::exists(large)) << "the run ended before it could be killed";

    setAlgorithm(0);
    // No new list is written: this run can know of the large file and the folder only from what
    // the killed one left on disk.
    const Outcome o = runProgram({QStringLiteral("2")});
    ASSERT_EQ(o.exitCode, 0) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(large));
    EXPECT_FALSE(QFileInfo::exists(folder));

    ASSERT_TRUE(img.unmount() && img.detach()) << img.error().toStdString();
    QFile f(img.imagePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    EXPECT_EQ(raw.indexOf(marker), -1) << "erased data left in the image at byte " << raw.indexOf(marker);
}

} // namespace
