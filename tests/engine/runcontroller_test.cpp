// The run controller runs a real erasure of scratch files: it says whether its run is going
// until it reports the end, it stops the run on its own flag (not on whatever the windows hold,
// reached also by a stop signal while the run goes), and the run keeps to the settings it was
// started with.

#include "app/VantrellFileEraserApp.h"
#include "engine/RunController.h"
#include "engine/RunRecorder.h"
#include "platform/StopSignals.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <mutex>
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

ErasureWorker::Job fileJob(const QString& path)
{
    ErasureWorker::Job j;
    j.nKind = EraseKindFile;
    j.strPath = path;
    j.nSize = QFileInfo(path).size();
    return j;
}

class RunControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        initStringResources();
        root = home.path() + QStringLiteral("/data");
        QDir().mkpath(root);
        // The windows' own copies hold something else than the run throughout.
        theApp().m_ignoreList = {QStringLiteral("/nothing-of-this-run")};
        theApp().m_nEraseSource = 7;
        settings.nMode = EraseMode::FilesFolders;
    }
    void TearDown() override
    {
        theApp().m_ignoreList.clear();
        theApp().m_nEraseSource = 6;
    }
    // Runs until the controller says the run has ended; the lines it relayed, by path.
    int runToEnd(RunController& run, QList<ErasureWorker::Job> jobs)
    {
        int result = -1;
        QEventLoop loop;
        QObject::connect(&run, &RunController::resultLine, &loop,
                         [this](ResultRecordPtr r) { lines[r->strPath] = r->strStatus; });
        QObject::connect(&run, &RunController::finished, &loop, [&](int notCancelled) {
            result = notCancelled;
            runningAtFinish = run.isRunning() ? 1 : 0;
            loop.quit();
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        run.start(std::move(jobs), settings, recorder, nullptr);
        runningAtStart = run.isRunning() ? 1 : 0;
        loop.exec();
        return result;
    }

    testsupport::ScratchHome home;
    QString root;
    ErasureWorker::Settings settings;
    NullRunRecorder recorder;
    QHash<QString, QString> lines;
    int runningAtStart = -1;
    int runningAtFinish = -1;
};

TEST_F(RunControllerTest, StopOnTheControllersFlagAbortsTheFileAndLeavesTheRestOfIt)
{
    const QString path = root + QStringLiteral("/big.bin");
    const int size = 16 << 20;
    const QByteArray original = marker('s', size);
    writeFile(path, original);
    RunController run;
    run.requestStop();   // a stop left from before: a new run starts cleared
    run.setFileChunkSectors(256);   // 128 KiB chunks: many polls inside the file
    run.setProgressInterval(0);     // every record: the stop is pressed on one inside the file
    std::atomic<int64_t> stoppedAt{-1};
    // The Stop button: pressed on this thread when the relayed progress shows the run inside
    // the file.
    QObject::connect(&run, &RunController::progress, &run, [&](ProgressRecordPtr r) {
        if (r->strCurrentPath == path && r->llBytesDone >= (1 << 20) && stoppedAt.load() < 0) {
            stoppedAt.store(r->llBytesDone);
            run.requestStop();
        }
    });
    const int notCancelled = runToEnd(run, {fileJob(path)});

    EXPECT_EQ(runningAtStart, 1);
    EXPECT_EQ(runningAtFinish, 0) << "the run was still going when its end was reported";
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(notCancelled, 0);
    ASSERT_GE(stoppedAt.load(), 1 << 20);
    EXPECT_EQ(lines.value(path), QStringLiteral("Aborted"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    ASSERT_EQ(now.size(), size);
    EXPECT_NE(now.left(1 << 20), original.left(1 << 20)) << "nothing was overwritten before the stop";
    // The relayed progress reaches the button a little after the run: its last half is untouched.
    EXPECT_EQ(now.mid(size / 2), original.mid(size / 2)) << "the erasure went on after the stop";
    EXPECT_TRUE(run.stopRequested());
    // How the run ended is the controller's to tell.
    EXPECT_TRUE(run.outcome().stopped);
    EXPECT_EQ(run.outcome().failed, 1);
}

TEST_F(RunControllerTest, RunKeepsToItsOwnIgnoreListAndSums)
{
    const QString kept = root + QStringLiteral("/keep.txt");
    const QString erased = root + QStringLiteral("/erase.txt");
    writeFile(kept, marker('k', 20000));
    writeFile(erased, marker('e', 30000));
    settings.ignoreList = {kept};
    QList<ErasureWorker::Job> jobs = {fileJob(kept), fileJob(erased)};
    settings.nAlgorithm = 1;
    RunController run;
    EXPECT_EQ(runToEnd(run, jobs), 1);

    EXPECT_EQ(run.totals().bytes, 50000);
    EXPECT_EQ(run.totals().algorithm, 1);
    EXPECT_EQ(lines.value(kept.toLower()), QStringLiteral("Ignored"));
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), marker('k', 20000));
    EXPECT_FALSE(QFileInfo::exists(erased));
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(run.stopRequested());
}

// A controller that goes away while its run is going stops the run and waits for it, even
// though the run's end never reached an event loop; a stop signal no longer reaches it.
TEST_F(RunControllerTest, GoingAwayStopsTheRunAndWaitsForIt)
{
    const QString path = root + QStringLiteral("/big.bin");
    const QByteArray original = marker('g', 16 << 20);
    writeFile(path, original);
    {
        RunController run;
        run.setFileChunkSectors(256);
        run.start({fileJob(path)}, settings, recorder, nullptr);
        EXPECT_TRUE(run.isRunning());
    }
    EXPECT_FALSE(platform::StopSignals::stopRegisteredRuns()) << "the run's flag outlived it";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the file was erased whole";
    EXPECT_EQ(f.size(), original.size());
}

// A stop signal stops the run that is going, the way its Stop button does; once the run has
// ended its flag is no longer reached, and a later run starts cleared.
TEST_F(RunControllerTest, StopSignalStopsTheRunThatIsGoing)
{
    ASSERT_NE(platform::StopSignals::install(), nullptr);
    const QString path = root + QStringLiteral("/big.bin");
    // Large enough that the run is still inside the file when the user-interface thread gets
    // round to the first progress record, even on a busy machine.
    const int size = 128 << 20;
    const QByteArray original = marker('t', size);
    writeFile(path, original);
    RunController idle;
    RunController run;
    run.setFileChunkSectors(256);
    run.setProgressInterval(0);     // every record: the signal comes on one inside the file
    QObject::connect(&run, &RunController::progress, &run, [&](ProgressRecordPtr r) {
        static bool raised = false;
        if (r->strCurrentPath == path && r->llBytesDone >= (1 << 20) && !raised) {
            raised = true;
            ::raise(SIGTERM);
        }
    });
    EXPECT_EQ(runToEnd(run, {fileJob(path)}), 0);
    EXPECT_TRUE(run.stopRequested());
    EXPECT_FALSE(idle.stopRequested()) << "a controller without a run was stopped";
    EXPECT_EQ(lines.value(path), QStringLiteral("Aborted"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray now = f.readAll();
    ASSERT_EQ(now.size(), size);
    EXPECT_EQ(now.mid(size / 2), original.mid(size / 2)) << "the erasure went on after the signal";
    EXPECT_FALSE(platform::StopSignals::stopRegisteredRuns());

    // The next run is not stopped by what the signal left.
    const QString small = root + QStringLiteral("/small.bin");
    writeFile(small, marker('n', 4096));
    lines.clear();
    EXPECT_EQ(runToEnd(run, {fileJob(small)}), 1);
    EXPECT_EQ(lines.value(small), QStringLiteral("Successful"));
}

// The run keeps to its settings, not to what the application object holds, and writes nothing
// into the application object while it goes: what it leaves for the program is handed over once,
// after its thread has ended, and only to whoever asked for it.
TEST_F(RunControllerTest, RunUsesItsSettingsAndHandsItsOutcomeOverAtTheEnd)
{
    CVantrellFileEraserApp& app = theApp();
    const int savedLanguage = app.m_nLanguage;
    const unsigned savedDummyId = app.m_nCloudDummyId;
    app.m_nLanguage = 3;
    app.m_bCloudSession = true;
    app.m_nCloudDummyId = 500;

    settings.nLanguage = 0;
    settings.bCloudSession = false;
    settings.nCloudDummyId = 3;
    QStringList logged;
    settings.log = [&logged](const QString& text) { logged << text; };
    std::vector<ErasureWorker::RunOutcome> kept;
    settings.keepOutcome = [&](const ErasureWorker::RunOutcome& o) {
        EXPECT_EQ(app.m_nCloudDummyId, 500u) << "the run wrote into the app while it went";
        kept.push_back(o);
    };

    QList<ErasureWorker::Job> jobs;
    for (const char* name : {"/a.bin", "/b.bin"}) {
        const QString path = root + QLatin1String(name);
        writeFile(path, marker('o', 8192));
        jobs << fileJob(path);
    }
    RunController run;
    int appCountsSeen = 0;
    QObject::connect(&run, &RunController::resultLine, &run, [&](ResultRecordPtr) {
        appCountsSeen += app.m_bCloudSession && app.m_nCloudDummyId == 500;
    });
    EXPECT_EQ(runToEnd(run, jobs), 1);

    EXPECT_EQ(appCountsSeen, 2) << "the app's fields changed during the run";
    for (const ErasureWorker::Job& job : std::as_const(jobs))
        EXPECT_EQ(lines.value(job.strPath), QStringLiteral("Successful")) << "not in English";
    ASSERT_NE(run.worker(), nullptr);
    EXPECT_EQ(run.worker()->processId(), QStringLiteral("Local3"));
    EXPECT_EQ(run.worker()->runStatusText(), QStringLiteral("Completed"));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].erased, 2);
    EXPECT_EQ(kept[0].failed, 0);
    EXPECT_EQ(kept[0].total, 2);
    EXPECT_FALSE(kept[0].cloudSession);
    EXPECT_EQ(kept[0].nextCloudDummyId, 4u);
    // Logged through the run's own log.
    EXPECT_FALSE(logged.isEmpty());
    EXPECT_TRUE(app.m_bCloudSession);
    EXPECT_EQ(app.m_nCloudDummyId, 500u);

    app.m_nLanguage = savedLanguage;
    app.m_nCloudDummyId = savedDummyId;
    app.m_bCloudSession = false;
}

// The recorder is told before the run's thread starts and after it has ended, on the thread
// that started the run; every row in between comes from the run's own thread.
class ThreadNotingRecorder : public NullRunRecorder
{
public:
    void prepareRun() override { note(QStringLiteral("prepare")); }
    void runEnded() override { note(QStringLiteral("ended")); }
    void InsertProcessInfo(const ProcessRecord&) override { note(QStringLiteral("row")); }
    void InsertFileData(const FileEraseRecord&) override { note(QStringLiteral("row")); }

    QStringList calls;
    QList<QThread*> threads;

private:
    void note(const QString& what)
    {
        std::lock_guard lock(m_mutex);
        if (calls.isEmpty() || calls.last() != what)
            calls << what;
        threads << QThread::currentThread();
    }
    std::mutex m_mutex;
};

TEST_F(RunControllerTest, RecorderIsPreparedBeforeAndToldAfterTheRunOnTheStartingThread)
{
    const QString path = root + QStringLiteral("/r.bin");
    writeFile(path, marker('r', 4096));
    ThreadNotingRecorder noting;
    RunController run;
    int result = -1;
    QEventLoop loop;
    QObject::connect(&run, &RunController::finished, &loop, [&](int n) {
        result = n;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    run.start({fileJob(path)}, settings, noting, nullptr);
    loop.exec();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(noting.calls, (QStringList{QStringLiteral("prepare"), QStringLiteral("row"), QStringLiteral("ended")}));
    ASSERT_GE(noting.threads.size(), 3);
    EXPECT_EQ(noting.threads.first(), QThread::currentThread());
    EXPECT_EQ(noting.threads.last(), QThread::currentThread());
    EXPECT_NE(noting.threads.at(1), QThread::currentThread());
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
