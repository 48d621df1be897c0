// The end-of-run recycle-bin step: a run is marked for it by the trace item its jobs came from
// (the Recycle Bin), never by a caption; the step then checks that the trash folders the jobs
// emptied are empty and names in the log whatever is left there.
#include "engine/ErasureWorker.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/RunRecorder.h"
#include "support/LogCapture.h"
#include "support/RunWorker.h"

#include <QDir>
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

void writeFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
}

TEST(RecycleBinMark, OnlyJobsOfTheRecycleBinTraceMarkTheRun)
{
    initResources();
    struct Case
    {
        const char* what;
        int traceId;
        const char* caption;
        int emptied;
    } cases[] = {
        {"a leaf of the recycle bin, named as the catalogue names it", kRecycleBinTraceId, "Papierkorb ", 1},
        {"another system trace captioned as the category", 616000, "System Traces", 0},
        {"a page's job captioned as the category", 0, "System Traces", 0},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.path() + "/file.bin";
        writeFile(path);

        ErasureWorker::Job job;
        job.nKind = EraseKindFile;
        job.strCaption = QString::fromUtf8(c.caption);
        job.strPath = path;
        job.nTraceId = c.traceId;
        ErasureWorker::Settings settings;
        settings.nMode = EraseMode::Traces;
        NullRunRecorder recorder;
        std::atomic<int> stop{0};
        ErasureWorker worker({job}, settings, recorder, stop);
        auto ops = std::make_shared<CountingOperations>();
        worker.setDeviceOperations(ops);
        testsupport::runWorkerToEnd(worker);
        EXPECT_EQ(ops->emptied, c.emptied) << c.what;
    }
}

// The step on this desktop: the trash folders the jobs emptied are checked, and an entry left
// there (arrived during the run, or one whose erasure failed) is named, not reported emptied.
TEST(RecycleBinMark, TheStepNamesWhatIsLeftInTheTrashFolders)
{
    initResources();
    for (const bool late : {false, true}) {
        testsupport::LogCapture log;
        ASSERT_TRUE(log.isOpen());
        QTemporaryDir dir;
        const QString files = dir.path() + "/Trash/files";
        ASSERT_TRUE(QDir().mkpath(files + "/folder"));
        writeFile(files + "/report.odt");
        writeFile(files + "/folder/inner.txt");
        if (late)
            writeFile(files + "/trashed-during-the-run.txt");

        QList<ErasureWorker::Job> jobs;
        for (const auto& [path, kind] : {std::pair{files + "/report.odt", EraseKindFile},
                                         std::pair{files + "/folder/inner.txt", EraseKindFile},
                                         std::pair{files + "/folder", EraseKindFolder}}) {
            ErasureWorker::Job job;
            job.nKind = kind;
            job.strCaption = QStringLiteral("Recycle Bin");
            job.strPath = path;
            job.nTraceId = kRecycleBinTraceId;
            jobs.append(job);
        }
        ErasureWorker::Settings settings;
        settings.nMode = EraseMode::Traces;
        settings.log = theApp().RunLogSink();
        NullRunRecorder recorder;
        std::atomic<int> stop{0};
        ErasureWorker worker(jobs, settings, recorder, stop);
        testsupport::runWorkerToEnd(worker);

        EXPECT_FALSE(QFile::exists(files + "/report.odt"));
        EXPECT_FALSE(QFile::exists(files + "/folder"));
        const QString text = log.text();
        if (late) {
            EXPECT_TRUE(text.contains("Recycle bin: 1 entries remain in " + files)) << qPrintable(text);
            EXPECT_FALSE(text.contains("Recycle bin: emptied"));
        } else {
            EXPECT_TRUE(text.contains("Recycle bin: emptied")) << qPrintable(text);
            EXPECT_FALSE(text.contains("remain in"));
        }
    }
}

} // namespace
