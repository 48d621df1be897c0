// What a run says about its own record: a run with no record store behind it says it was not
// recorded, in its log line and in the note the summary shows.

#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "platform/Registry.h"
#include "records/DatabaseRunRecorder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

TEST(RunRecordReport, ARunWithoutARecordStoreSaysItWasNotRecorded)
{
    initStringResources();
    testsupport::ScratchHome home;
    platform::registry::resetForTests();
    const QString path = home.path() + QStringLiteral("/secret.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(5000, 'x'));
    f.close();

    ErasureWorker::Job job;
    job.nKind = EraseKindFile;
    job.strPath = path;
    job.nSize = 5000;
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    DatabaseRunRecorder recorder(nullptr, {});
    std::atomic<int> stop{0};
    ErasureWorker worker({job}, settings, recorder, stop);
    QStringList log;
    worker.setLogSink([&](const QString& line) { log << line; });
    worker.EraseThreadProc();

    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(worker.recordReport().state, RunRecorder::RecordReport::State::NotRecorded);
    EXPECT_EQ(worker.recordNote(), QStringLiteral("This run was not recorded: no database is connected."));
    EXPECT_TRUE(log.contains(worker.recordNote())) << log.join(QLatin1Char('\n')).toStdString();
    platform::registry::resetForTests();
}

} // namespace
