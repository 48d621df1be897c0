// The end-of-run recycle-bin step: a job marks the run for it only when the owner id of the
// recycle bin is known and the job's path holds it. An empty owner id (no acting user found)
// matches nothing: it must not empty the recycle bin because some trace ran.
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "support/RunWorker.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

static void initResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

struct CountingOperations : ErasureWorker::DeviceOperations
{
    int emptied = 0;
    void EmptyRecycleBin(ErasureWorker&) override { ++emptied; }
};

TEST(RecycleBinMark, OnlyAKnownOwnerInTheJobsPathMarksTheRun)
{
    initResources();
    struct Case
    {
        const char* what;
        QString sid;
        const char* folder;
        int emptied;
    } cases[] = {
        {"no owner known", QString(), "plain", 0},
        {"owner not in the path", "S-1-5-21-1-1001", "plain", 0},
        {"owner in the path", "S-1-5-21-1-1001", "S-1-5-21-1-1001", 1},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.path() + "/" + c.folder + "-file.bin";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();

        ErasureWorker::Job job;
        job.nKind = EraseKindFile;
        job.strCaption = QStringLiteral("System Traces");
        job.strPath = path;
        ErasureWorker::Settings settings;
        settings.nMode = EraseMode::Traces;
        settings.strRecycleBinSid = c.sid;
        NullRunRecorder recorder;
        std::atomic<int> stop{0};
        ErasureWorker worker({job}, settings, recorder, stop);
        auto ops = std::make_shared<CountingOperations>();
        worker.setDeviceOperations(ops);
        testsupport::runWorkerToEnd(worker);
        EXPECT_EQ(ops->emptied, c.emptied) << c.what;
    }
}

} // namespace
