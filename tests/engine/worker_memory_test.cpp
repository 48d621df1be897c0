// What a finished run keeps in memory does not grow with the entries it wrote to the log: a run
// over a million files writes about a million entries, and none of them may stay behind.

#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "support/ControlledRun.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <malloc.h>
#include <memory>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

TEST(WorkerMemory, FinishedRunHoldsNoCopyOfItsLogEntries)
{
    initStringResources();
    testsupport::ScratchHome home;
    theApp().m_ignoreList.clear();

    // Files that are not there: each one fails at once and writes its entry, so the run is all
    // log entries and no erasing.
    constexpr int kFiles = 20000;
    const QString folder = home.path() + QStringLiteral("/not-there/") + QString(120, QLatin1Char('d'));
    QList<ErasureWorker::Job> jobs;
    for (int i = 0; i < kFiles; ++i) {
        ErasureWorker::Job job;
        job.nKind = EraseKindFile;
        job.strPath = folder + QStringLiteral("/file-%1.dat").arg(i);
        jobs.append(job);
    }
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.nLanguage = 0;
    NullRunRecorder recorder;
    testsupport::LogCapture logFile;
    settings.log = theApp().RunLogSink();
    settings.logFlush = theApp().RunLogFlush();
    auto run = std::make_unique<testsupport::ControlledRun>();
    run->start(std::move(jobs), settings, recorder);
    jobs.clear();
    QCoreApplication::processEvents();

    // What the finished worker holds is what its destruction gives back.
    const size_t withWorker = heapInUse();
    run.reset();
    const qint64 held = qint64(withWorker) - qint64(heapInUse());

    // The entries reached the log ...
    const QString log = logFile.text();
    EXPECT_TRUE(log.contains(folder + QStringLiteral("/file-0.dat")));
    EXPECT_TRUE(log.contains(folder + QStringLiteral("/file-%1.dat").arg(kFiles - 1)));
    // ... and are not held by the worker: they alone take about as much memory as the log file.
    EXPECT_LT(held, qint64(1) << 20) << "the finished run holds " << held << " bytes; its log has "
                                      << log.size() * 2 << " bytes";
}

} // namespace
