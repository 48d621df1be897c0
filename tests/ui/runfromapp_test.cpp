// A run the windows start takes its settings from the application object once, when it starts:
// every job is overwritten with the algorithm and verification of that moment, its log and its
// record name the same, and what the run leaves for the next one goes back into the object once
// it has ended.

#include "app/EraseJobList.h"
#include "app/EraseJobTarget.h"
#include "app/StringIds.h"
#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/EraseJobExpansion.h"
#include "engine/RunRecorder.h"
#include "engine/WipingAlgo.h"
#include "support/ControlledRun.h"
#include "support/TestSupport.h"
#include "ui/RunFromApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <set>
#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

QByteArray marker(char c, int size)
{
    QByteArray b(size, c);
    for (int i = 0; i < size; i += 64)
        b.replace(i, 8, "SECRET!!");
    return b;
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(data), data.size());
}

// The user-data record of the run, as the record store and the cloud receive it.
class UserDataRecorder : public NullRunRecorder
{
public:
    void InsertUserData(const UserDataRecord& rec) override
    {
        user = rec;
        ++inserted;
    }
    UserDataRecord user;
    int inserted = 0;
};

class RunFromAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initStringResources();
        root = home.path() + QStringLiteral("/data");
        QDir().mkpath(root);
        CVantrellFileEraserApp& app = theApp();
        app.FreeEraseItemList();
        app.m_ignoreList.clear();
        app.m_nEraseSource = EraseSourceFiles;
        app.CurrentMode = EraseMode::FilesFolders;
        app.m_nLanguage = 0;
        app.m_bCloudSession = false;
        saved = static_cast<const AppSettings&>(app);
    }
    void TearDown() override
    {
        CVantrellFileEraserApp& app = theApp();
        app.FreeEraseItemList();
        static_cast<AppSettings&>(app) = saved;
        app.m_bCloudSession = false;
    }

    testsupport::ScratchHome home;
    QString root;
    AppSettings saved;
};

// The settings change twice: after the file was queued, and once more after the run started. The
// run overwrites with the settings of its start, and its log, its sums and its record say so.
TEST_F(RunFromAppTest, TheRecordNamesTheAlgorithmAndVerificationTheRunErasedWith)
{
    struct Choice { int algorithm; int verification; };
    struct Case { Choice queued; Choice atStart; Choice afterStart; };
    const Case cases[] = {
        {{0, 0}, {15, 2}, {1, 0}},    // Zeroes queued; RCMP (4 passes) verified in full at start
        {{15, 2}, {0, 0}, {17, 1}},   // RCMP verified queued; Zeroes unverified at start
    };
    constexpr int kSize = 5 << 20;   // a file the run overwrites on its own, not in a batch
    CVantrellFileEraserApp& app = theApp();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "algorithm at start " << c.atStart.algorithm);
        const QString path = root + QStringLiteral("/secret.bin");
        writeFile(path, marker('s', kSize));

        app.m_nAlgorithm = c.queued.algorithm;
        app.m_nVerification = c.queued.verification;
        AddEraseItem(app.JobTarget(), QString(), 0, path, kSize, EraseKindFile);
        app.m_nAlgorithm = c.atStart.algorithm;
        app.m_nVerification = c.atStart.verification;

        // As the progress page starts a run: the list and the settings of now.
        QList<ErasureWorker::Job> jobs = ErasureWorker::JobsFrom(app.EraseList());
        ErasureWorker::Settings settings = RunSettingsFromApp(app);
        app.FreeEraseItemList();
        settings.log = nullptr;
        settings.logFlush = nullptr;

        UserDataRecorder recorder;
        testsupport::ControlledRun run;
        run.controller.setProgressInterval(0);
        run.controller.setFileChunkSectors(2048);
        std::mutex mutex;
        std::set<QString> passNames;
        int passCount = 0;
        int64_t readBackTotal = -1;
        QStringList log;
        run.setWorkerSetup([&](ErasureWorker& worker) {
            // The run has its settings now: what they become does not reach it.
            app.m_nAlgorithm = c.afterStart.algorithm;
            app.m_nVerification = c.afterStart.verification;
            QObject::connect(
                &worker, &ErasureNotifier::WM_ERASURE_PROGRESS, &worker,
                [&](ProgressRecordPtr r) {
                    std::lock_guard lock(mutex);
                    if (r->nPass > 0) {
                        passNames.insert(r->strPassName);
                        passCount = std::max(passCount, r->nPassCount);
                    }
                    readBackTotal = r->llReadBackTotal;
                },
                Qt::DirectConnection);
            worker.setLogSink([&](const QString& text) {
                std::lock_guard lock(mutex);
                log << text;
            });
        });
        EXPECT_EQ(run.start(jobs, settings, recorder), 1);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(run.worker().erasedCount(), 1);

        // What the run overwrote with: the passes of the algorithm at its start, and the read-back
        // of its verification.
        const AlgorithmSpec* spec = WipingAlgo::algorithm(c.atStart.algorithm);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(passCount, spec->passCount);
        std::set<QString> expectedNames;
        for (int i = 0; i < spec->passCount; ++i)
            expectedNames.insert(WipingAlgo::passName(spec->passes[size_t(i)], run.worker().text(ids::kRandomPassName)));
        EXPECT_EQ(passNames, expectedNames);
        EXPECT_EQ(readBackTotal, c.atStart.verification == 2 ? kSize : 0);

        // What the run says it overwrote with.
        EXPECT_EQ(run.controller.totals().algorithm, c.atStart.algorithm);
        EXPECT_EQ(run.controller.totals().verification, c.atStart.verification);
        EXPECT_TRUE(log.contains(run.worker().text(ids::kAlgorithm) + QStringLiteral(" : ")
                                 + GetAlgorithmName(c.atStart.algorithm, 0)))
            << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(log.contains(run.worker().text(ids::kVerification) + QStringLiteral(" : ")
                                 + GetVerificationName(c.atStart.verification, 0)))
            << log.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(recorder.inserted, 1);
        EXPECT_EQ(recorder.user.nWipingAlgorithm, c.atStart.algorithm);
        EXPECT_EQ(recorder.user.nVerification, c.atStart.verification);
    }
}

// The run keeps to its own copy while it goes; what it leaves for the program (the next local
// process ID, the cloud session) goes back into the application object once it has ended.
TEST_F(RunFromAppTest, SettingsTakenFromTheAppHandTheOutcomeBackIntoIt)
{
    CVantrellFileEraserApp& app = theApp();
    const unsigned savedDummyId = app.m_nCloudDummyId;
    app.m_nCloudDummyId = 500;
    ErasureWorker::Settings settings = RunSettingsFromApp(app);
    settings.log = nullptr;
    settings.logFlush = nullptr;
    const QString last = root + QStringLiteral("/c.bin");
    writeFile(last, marker('p', 4096));
    ErasureWorker::Job job;
    job.nKind = EraseKindFile;
    job.strPath = last;
    job.nSize = 4096;
    NullRunRecorder recorder;
    testsupport::ControlledRun run;
    EXPECT_EQ(run.start({job}, settings, recorder), 1);
    EXPECT_EQ(run.worker().processId(), QStringLiteral("Local500"));
    // The counts are the controller's outcome; the app keeps only what the next run starts from.
    EXPECT_EQ(run.controller.outcome().erased, 1);
    EXPECT_EQ(run.controller.outcome().failed, 0);
    EXPECT_EQ(run.controller.outcome().total, 1);
    EXPECT_FALSE(run.controller.outcome().stopped);
    EXPECT_EQ(app.m_nCloudDummyId, 501u);
    app.m_nCloudDummyId = savedDummyId;
}

} // namespace
