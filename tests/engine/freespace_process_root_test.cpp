// Free-space erasure run by a separate process of the program's code: as a normal user (who
// cannot reach the blocks ext4 keeps for root), and killed or stopped by a signal at a fixed
// point of its fill, followed by a new start of the program.

#include "app/Interruptions.h"
#include "app/StartupServices.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/VolumeOperations.h"
#include "freespace_support.h"
#include "platform/FillerFolder.h"
#include "platform/StopSignals.h"
#include "schedule/launch_support.h"
#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using namespace freespacetest;

constexpr uid_t kNobody = 65534;

struct DeletedDataRows : NullRunRecorder
{
    std::vector<DeletedDataRecord> rows;
    void InsertDeletedData(const DeletedDataRecord& r) override { rows.push_back(r); }
};

void printLine(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The child: one free-space job of the worker, on its own thread, with the program's handling
// of stop signals. Arguments: the volume's root, "-" or a user id to become, and the progress
// record at which it stops and waits ("PAUSED" on stdout) until it is killed or told to stop.
// Prints one JSON object with what the run reported.
int freeSpaceJobChild(const QStringList& args)
{
    if (args.size() < 3)
        return 2;
    const QString root = args[0];
    std::unique_ptr<testsupport::ScratchHome> home;
    if (args[1] != QLatin1String("-")) {
        const uid_t id = args[1].toUInt();
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
            return 3;
        // The parent's scratch home is not this user's: take one of its own.
        home = std::make_unique<testsupport::ScratchHome>();
    }
    const int pauseAt = args[2].toInt();

    CVantrellFileEraserApp& app = theApp();
    StartupServices& services = startupServices();
    InstallInterruptionServices(services);
    services.installStopSignals(app);

    ErasureWorker::Job job;
    job.nKind = EraseKindFreeSpace;
    job.strPath = root;
    job.nSize = freeBytes(root);
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.nLanguage = 0;
    DeletedDataRows recorder;
    // The run's stop flag, registered the way a run controller registers its own.
    std::atomic<int> stop{0};
    if (!platform::StopSignals::addRunStopFlag(&stop))
        return 4;
    ErasureWorker worker({job}, settings, recorder, stop);
    worker.setDeviceOperations(std::make_shared<VolumeOperations>(std::vector<DiskInfo>{}, &stop));
    worker.setProgressInterval(0);   // every record: the test follows each step

    QStringList log;
    QString status;
    int64_t progressBytes = 0;
    int progress = 0;
    worker.setLogSink([&log](const QString& line) { log << line; });
    QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
                     [&status](ResultRecordPtr r) { status = r->strStatus; }, Qt::DirectConnection);
    QObject::connect(&worker, &ErasureNotifier::WM_ERASURE_PROGRESS, &worker,
                     [&](ProgressRecordPtr r) {
                         if (r->strCurrentPath != root)
                             return;   // the run's opening record
                         progressBytes = r->llBytesDone;
                         if (++progress != pauseAt)
                             return;
                         printLine("PAUSED");
                         // The fixed point: nothing more is written until a signal arrives.
                         while (stop.load() == 0)
                             QThread::msleep(5);
                     },
                     Qt::DirectConnection);
    QEventLoop loop;
    QObject::connect(&worker, &ErasureNotifier::WM_ERASURE_FINISHED, &loop, &QEventLoop::quit,
                     Qt::QueuedConnection);
    QThread* thread = worker.Start();
    loop.exec();
    thread->wait();
    platform::StopSignals::removeRunStopFlag(&stop);

    QJsonObject out;
    out[QStringLiteral("status")] = status;
    out[QStringLiteral("progressBytes")] = double(progressBytes);
    out[QStringLiteral("recordedErased")] = recorder.rows.empty() ? -1.0 : double(recorder.rows[0].llErasedUnusedSpace);
    out[QStringLiteral("recordedStatus")] = recorder.rows.empty() ? QString() : recorder.rows[0].strStatus;
    out[QStringLiteral("log")] = log.join(QLatin1Char('\n'));
    printLine(QJsonDocument(out).toJson(QJsonDocument::Compact));
    return 0;
}
const bool registered = testsupport::registerChildEntry("free-space-job", freeSpaceJobChild);

QJsonObject lastJsonLine(const QByteArray& output)
{
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.last()).object();
}

// ---- a normal user ----------------------------------------------------------------------------

class FreeSpaceAsUser : public ::testing::TestWithParam<int>
{
};

TEST_P(FreeSpaceAsUser, BlocksKeptForRootFailTheItemWithWhatWasWritten)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    ASSERT_TRUE(registered);
    MarkedVolume volume(64LL << 20, GetParam());
    ASSERT_NO_FATAL_FAILURE(volume.build());
    // The volume belongs to the user who erases its free space (who may pass the folder that
    // holds its mount point).
    ASSERT_EQ(::chmod(QFile::encodeName(volume.folder()).constData(), 0711), 0);
    ASSERT_EQ(::chown(QFile::encodeName(volume.root()).constData(), kNobody, kNobody), 0);
    const int64_t freeBefore = freeBytes(volume.root());
    const int64_t userBefore = availableBytes(volume.root());
    ASSERT_LT(userBefore, freeBefore);

    QProcess child;
    testsupport::startChild(child, "free-space-job", {volume.root(), QString::number(kNobody), QStringLiteral("0")});
    ASSERT_TRUE(child.waitForFinished(300000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QJsonObject out = lastJsonLine(child.readAllStandardOutput());

    EXPECT_EQ(out[QStringLiteral("status")].toString(), QStringLiteral("Failed"));
    EXPECT_EQ(out[QStringLiteral("recordedStatus")].toString(), QStringLiteral("Failed"));
    // The record holds what was written, not the free space the item was given.
    const int64_t written = int64_t(out[QStringLiteral("progressBytes")].toDouble());
    EXPECT_EQ(int64_t(out[QStringLiteral("recordedErased")].toDouble()), written);
    EXPECT_NEAR(double(written), double(userBefore), double(freeBefore) * 0.01);
    // The reason says how much was left and what to do.
    const QString log = out[QStringLiteral("log")].toString();
    const QString left = FormatSize(freeBefore - written);
    EXPECT_TRUE(log.contains(QStringLiteral("could not be overwritten"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Run the erasure as root"))) << log.toStdString();
    EXPECT_TRUE(log.contains(left.left(left.indexOf(QLatin1Char('.'))))) << left.toStdString() << "\n" << log.toStdString();

    EXPECT_TRUE(fillerEntries(volume.root()).isEmpty());
    EXPECT_EQ(readTunable(volume.pool()), volume.poolSize());
    EXPECT_NEAR(double(freeBytes(volume.root())), double(freeBefore), double(freeBefore) * 0.01);
    // Deleted data is left exactly where the user could not write.
    EXPECT_GT(volume.markedBlocksLeft(), 0);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, FreeSpaceAsUser, ::testing::Values(1024, 4096));

// ---- interruptions ----------------------------------------------------------------------------

// A fill of a 256 MiB volume in 4 MiB steps, stopped at its 20th step (80 MiB written).
class InterruptedFill : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        ASSERT_TRUE(registered);
        home = std::make_unique<testsupport::ScratchHome>();
        launchtest::seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                                       QStringLiteral("nobody"), QStringLiteral("pw-of-nobody"));
        image = std::make_unique<testsupport::LoopVolume>(256LL << 20);
        ASSERT_TRUE(image->attach());
        ASSERT_TRUE(image->mkfs(image->device()));
        ASSERT_TRUE(image->mount(image->device()));
        root = image->mountPoint();
        pool = poolTunable(image->device());
        poolSize = readTunable(pool);
        ASSERT_FALSE(poolSize.isEmpty());
        ASSERT_NE(poolSize, "0");
        freeBefore = freeBytes(root);
    }
    void TearDown() override
    {
        if (image && !pool.isEmpty() && readTunable(pool) == "0")
            writeTunable(pool, poolSize);
        image.reset();
        home.reset();
        platform::registry::resetForTests();
    }

    // Starts the child and waits until it stands still in the middle of the fill.
    void startPausedFill(QProcess& child)
    {
        testsupport::startChild(child, "free-space-job", {root, QStringLiteral("-"), QStringLiteral("20")});
        QByteArray out;
        while (!out.contains("PAUSED") && child.waitForReadyRead(120000))
            out += child.readAllStandardOutput();
        ASSERT_TRUE(out.contains("PAUSED")) << child.readAllStandardError().toStdString();
        // Sanity: the fill holds a good part of the volume now.
        ASSERT_EQ(fillerEntries(root).size(), 1);
        ASSERT_LT(freeBytes(root), freeBefore - (64LL << 20));
        ASSERT_EQ(readTunable(pool), "0");
    }

    QStringList stateFiles() const
    {
        return QDir(platform::FillerFolder::defaultStateFolder()).entryList({QStringLiteral("*.state")}, QDir::Files);
    }

    void expectVolumeRestored()
    {
        EXPECT_TRUE(fillerEntries(root).isEmpty()) << fillerEntries(root).join(u' ').toStdString();
        EXPECT_NEAR(double(freeBytes(root)), double(freeBefore), double(freeBefore) * 0.01);
        EXPECT_EQ(readTunable(pool), poolSize);
        EXPECT_TRUE(stateFiles().isEmpty()) << stateFiles().join(u' ').toStdString();
    }

    std::unique_ptr<testsupport::ScratchHome> home;
    std::unique_ptr<testsupport::LoopVolume> image;
    QString root, pool;
    QByteArray poolSize;
    int64_t freeBefore = 0;
};

// SIGTERM (shut-down, log-out), SIGINT (Ctrl-C) and SIGHUP (a closed terminal) stop the run the
// way Stop does: the fill cleans up after itself and the item is "Aborted".
TEST_P(InterruptedFill, StopSignalStopsTheRunAndCleansUp)
{
    QProcess child;
    ASSERT_NO_FATAL_FAILURE(startPausedFill(child));
    ASSERT_EQ(::kill(pid_t(child.processId()), GetParam()), 0);
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << "the signal ended the process on the spot";
    EXPECT_EQ(child.exitCode(), 0);
    const QJsonObject out = lastJsonLine(child.readAllStandardOutput());
    EXPECT_EQ(out[QStringLiteral("status")].toString(), QStringLiteral("Aborted"));
    expectVolumeRestored();

    // A new start finds nothing to do.
    const launchtest::Outcome again = launchtest::runProgram({QStringLiteral("2")});
    EXPECT_NE(again.exitCode, -1) << again.output.toStdString();
    expectVolumeRestored();
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedFill, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

class KilledFill : public InterruptedFill
{
};

// A fill killed outright leaves its folder and the opened pool; the next start of the program
// removes the one and restores the other.
TEST_F(KilledFill, NextStartGivesTheSpaceBack)
{
    QProcess child;
    ASSERT_NO_FATAL_FAILURE(startPausedFill(child));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(fillerEntries(root).size(), 1);
    ASSERT_EQ(stateFiles().size(), 1);

    const launchtest::Outcome again = launchtest::runProgram({QStringLiteral("2")});
    ASSERT_NE(again.exitCode, -1) << again.output.toStdString();
    expectVolumeRestored();
}

// The next free-space erasure removes what a killed one left before it fills, and ends with the
// pool at its own size, not at the 0 the killed fill left.
TEST_F(KilledFill, NextFreeSpaceRunRemovesTheStaleFolderFirst)
{
    QProcess child;
    ASSERT_NO_FATAL_FAILURE(startPausedFill(child));
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(fillerEntries(root).size(), 1);

    QProcess second;
    testsupport::startChild(second, "free-space-job", {root, QStringLiteral("-"), QStringLiteral("0")});
    ASSERT_TRUE(second.waitForFinished(300000));
    const QJsonObject out = lastJsonLine(second.readAllStandardOutput());
    EXPECT_EQ(out[QStringLiteral("status")].toString(), QStringLiteral("Completed")) << out[QStringLiteral("log")].toString().toStdString();
    // It filled the whole free space, the part the stale folder held included.
    EXPECT_GE(int64_t(out[QStringLiteral("progressBytes")].toDouble()), freeBefore - freeBefore / 50);
    EXPECT_TRUE(out[QStringLiteral("log")].toString().contains(QStringLiteral("Removed the filler folder")));
    expectVolumeRestored();
}

} // namespace
