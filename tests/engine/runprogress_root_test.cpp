// The progress a run reports while it goes: halfway through a volume on a loop device the time
// left is within a fifth of the time the run really still needs, with an algorithm that only
// writes and with one whose passes read back what they wrote (reading goes at a speed of its
// own), and the records name each pass as it is written and count the items that failed so far.

#include "app/VantrellFileEraserApp.h"
#include "engine/RunController.h"
#include "engine/RunRecorder.h"
#include "engine/VolumeOperations.h"
#include "engine/WipingAlgo.h"
#include "support/LoopVolume.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <set>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

void expectTimeLeftHalfwayWithinAFifth(int algorithmCode, int verification, int64_t size)
{
    testsupport::LoopVolume image(size);
    ASSERT_TRUE(image.attach());
    // Writes reach the image file as they are made, like a disk's: without this the loop device
    // takes the whole gigabyte into the page cache at once and the run's time goes into its
    // final sync, which no rate can foresee.
    QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("--direct-io=on"), image.device()});

    ErasureWorker::Job job;
    job.nKind = EraseKindVolume;
    job.strCaption = QStringLiteral("Erase Volume");
    job.strPath = image.device();
    job.nSize = size;
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::Volume;
    settings.nAlgorithm = algorithmCode;
    settings.nVerification = verification;
    NullRunRecorder recorder;
    RunController run;

    QElapsedTimer clock;
    int64_t halfwayMs = -1;
    int64_t estimateSeconds = -2;
    int64_t endMs = -1;
    std::set<int> passesSeen;
    int passCount = 0;
    QString passName;
    int64_t failed = -1;
    QEventLoop loop;
    QObject::connect(&run, &RunController::runProgress, &loop, [&](const RunController::Progress& p) {
        if (p.pass > 0) {
            passesSeen.insert(p.pass);
            passCount = p.passCount;
            passName = p.passName;
        }
        failed = p.failedItems;
        if (halfwayMs < 0 && p.bytesTotal == size && p.bytesDone >= size / 2) {
            halfwayMs = clock.elapsed();
            estimateSeconds = p.secondsLeft;
        }
    });
    QObject::connect(&run, &RunController::finished, &loop, [&] {
        endMs = clock.elapsed();
        loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    clock.start();
    run.start({job}, settings, recorder, VolumeOperations::fromApp(theApp()));
    loop.exec();

    ASSERT_GE(endMs, 0) << "the run did not end";
    ASSERT_GE(halfwayMs, 0) << "no record reached half the volume";
    const double remainder = double(endMs - halfwayMs) / 1000.0;
    ASSERT_GE(estimateSeconds, 0) << "no time left shown halfway (the run took " << endMs << " ms)";
    EXPECT_NEAR(double(estimateSeconds), remainder, std::max(1.0, 0.2 * remainder))
        << "estimate " << estimateSeconds << " s, real remainder " << remainder << " s";
    const int passes = WipingAlgo::algorithm(algorithmCode)->passCount;
    EXPECT_EQ(passCount, passes);
    EXPECT_EQ(passesSeen.size(), size_t(passes));
    EXPECT_EQ(*passesSeen.begin(), 1);
    EXPECT_EQ(*passesSeen.rbegin(), passes);
    EXPECT_FALSE(passName.isEmpty());
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(run.currentProgress().bytesDone, size);
    image.detach();
}

TEST(RunProgress, TimeLeftHalfwayThroughAVolumeIsWithinAFifthOfTheRealRemainder)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    initStringResources();
    // Thirty-three passes (none read back): a run long enough to be steady halfway (a disk's
    // writes come in bursts), whose records go through its passes.
    expectTimeLeftHalfwayWithinAFifth(14, 0, int64_t(1) << 30);
}

TEST(RunProgress, TimeLeftHalfwayCountsTheReadingBackAtItsOwnSpeed)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    initStringResources();
    // Seven passes, six of them read back after they are written, and a verification that
    // reads the last pass back once more. Over 1 GiB such a run takes some 7 s here, too short
    // for a time left in whole seconds to be within a fifth; 3 GiB take some 25 s.
    const AlgorithmSpec* spec = WipingAlgo::algorithm(5);
    ASSERT_NE(spec, nullptr);
    ASSERT_EQ(std::count_if(spec->passes.begin(), spec->passes.begin() + spec->passCount,
                            [](const PassSpec& p) { return p.readBack; }),
              6);
    expectTimeLeftHalfwayWithinAFifth(5, 2, int64_t(3) << 30);
}

} // namespace
