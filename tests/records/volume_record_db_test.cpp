// An unmounted volume erased by a real run (loop device, root) is recorded: its row carries a
// letter that fits the letter column and stays with the volume's UUID, and the volume's real
// label; the status line and the summary line name the device.

#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/VolumeOperations.h"
#include "support/LoopVolume.h"
#include "platform/Registry.h"
#include "platform/Volumes.h"
#include "records/DatabaseRunRecorder.h"
#include "database_fixture.h"

#include <gtest/gtest.h>

static void initStringResources()
{
    // The macro declares a function of the global namespace, so it cannot be used inside the
    // unnamed namespace below.
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

namespace reg = platform::registry;

class VolumeRecordTest : public dbtest::StoreTest
{
protected:
    void SetUp() override
    {
        // Comes before the base fixture's set-up, so a machine without loop devices skips before
        // that work is done.
        SKIP_WITHOUT_LOOP_DEVICES();
        dbtest::StoreTest::SetUp();
        initStringResources();
        reg::resetForTests();
    }
    // googletest calls this after a skipped SetUp as well, so it has to work when little or
    // nothing was set up.
    void TearDown() override
    {
        reg::resetForTests();
        dbtest::StoreTest::TearDown();
    }
    testsupport::ScratchHome home;
};

TEST_F(VolumeRecordTest, AnUnmountedVolumeIsRecordedWithALetterAndItsLabel)
{
    testsupport::LoopVolume image(32LL << 20);
    ASSERT_TRUE(image.attach());
    ASSERT_TRUE(image.mkfs(image.device(), QStringLiteral("PAYROLL")));
    const QString device = image.device();

    // The letter the volume would get now, and keeps while its UUID is the same.
    const auto before = platform::volumes::unmountedVolume(device);
    ASSERT_TRUE(before);
    // Two characters here, while the recorded row holds just the first of them, as the comparison
    // with left(1) below shows.
    ASSERT_EQ(before->letter.size(), 2);
    EXPECT_EQ(platform::volumes::unmountedVolume(device)->letter, before->letter);

    ErasureWorker::Job job;
    job.nKind = EraseKindVolume;
    job.strCaption = QStringLiteral("Erase Volume");
    job.strPath = device;
    job.nSize = 32LL << 20;
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::Volume;
    settings.nProcessMode = 1;
    // The store is a member of the fixture, so the shared pointer gets a deleter that does
    // nothing; a normal one would delete an object it does not own.
    auto shared = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
    DatabaseRunRecorder recorder(shared, {});
    std::atomic<int> stop{0};
    ErasureWorker worker({job}, settings, recorder, stop);
    // The disk list is empty because the job names its volume by device path. The stop flag is the
    // one the worker watches.
    worker.setDeviceOperations(std::make_shared<VolumeOperations>(std::vector<DiskInfo>{}, &stop));
    QStringList statusLines;
    std::vector<ResultRecordPtr> lines;
    // Direct connections run the lambdas inside the emit, so the lines are collected without an
    // event loop.
    QObject::connect(&worker, &ErasureWorker::statusText, &worker,
                     [&](const QString& t) { statusLines << t; }, Qt::DirectConnection);
    QObject::connect(&worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
                     [&](ResultRecordPtr r) { lines.push_back(r); }, Qt::DirectConnection);
    // Called directly, not on a thread of its own, so the counts, the report and the collected
    // lines are final when it returns.
    worker.EraseThreadProc();
    image.detach();

    EXPECT_EQ(worker.erasedCount(), 1);
    EXPECT_EQ(worker.recordReport().state, RunRecorder::RecordReport::State::Complete)
        << notices.logged().size();
    // Prints the server's own message for each refused row, which the state checked above does not
    // tell.
    for (const auto& n : notices.shown())
        ADD_FAILURE() << "store refused a row: " << n.serverError.toStdString();

    const dbtest::Rows rows = raw->query(
        QStringLiteral("SELECT DriveLetter, DriveLabel, Status FROM VantrellEraseVolume WHERE ProcessID = ")
        + raw->literal(worker.processId()));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], before->letter.left(1));
    EXPECT_EQ(rows[0][1], QStringLiteral("PAYROLL"));

    // One status line ending in the device in brackets is enough; the run may send others that do
    // not name it.
    bool named = false;
    for (const QString& t : statusLines)
        named = named || t.endsWith(QStringLiteral("(") + device + QLatin1Char(')'));
    EXPECT_TRUE(named) << statusLines.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->strCaption, QStringLiteral("PAYROLL (") + device + QLatin1Char(')'));
}

} // namespace
