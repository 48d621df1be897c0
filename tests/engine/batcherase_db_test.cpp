// A folder job of many small files recorded in the record store, as unattended runs record
// them: at the moment a file's result line leaves the worker, its row is already committed
// (seen from another connection), and every file has exactly one row with the right status.

#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "records/DatabaseRunRecorder.h"
#include "records/ErasureDatabase.h"
#include "records/database_fixture.h"
#include "support/TestSupport.h"
#include "support/ControlledRun.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

class BatchRecordsTest : public dbtest::StoreTest
{
protected:
    void SetUp() override
    {
        dbtest::StoreTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        initStringResources();
        root = home.path() + QStringLiteral("/tree");
        theApp().m_ignoreList.clear();
        settings.nMode = EraseMode::FilesFolders;
        settings.nLanguage = 0;
        settings.bUnattended = true;
        storePtr = std::shared_ptr<ErasureDatabase>(&store, [](ErasureDatabase*) {});
    }

    void runAndCheck(bool asFileJobs);

    testsupport::ScratchHome home;
    QString root;
    ErasureWorker::Settings settings;
    std::shared_ptr<ErasureDatabase> storePtr;
};

void BatchRecordsTest::runAndCheck(bool asFileJobs)
{
    QStringList paths;
    for (int d = 0; d < 3; ++d) {
        const QString dir = root + QStringLiteral("/d%1").arg(d);
        ASSERT_TRUE(QDir().mkpath(dir));
        for (int f = 0; f < 200; ++f) {
            const QString p = dir + QStringLiteral("/f%1.dat").arg(f);
            QFile file(p);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(QByteArray(4096, 's')), 4096);
            paths << p;
        }
    }

    QList<ErasureWorker::Job> jobs;
    if (asFileJobs) {
        // What the files page makes of a folder: its files, then its folders.
        for (const QString& p : paths) {
            ErasureWorker::Job j;
            j.nKind = EraseKindFile;
            j.strPath = p;
            j.nSize = 4096;
            jobs << j;
        }
        for (int d = 0; d < 3; ++d) {
            ErasureWorker::Job j;
            j.nKind = EraseKindFolder;
            j.strPath = root + QStringLiteral("/d%1").arg(d);
            jobs << j;
        }
    }
    ErasureWorker::Job job;
    job.nKind = EraseKindFolder;
    job.strPath = root;
    jobs << job;
    DatabaseRunRecorder recorder(storePtr, DatabaseRunRecorder::CloudAccount{});
    testsupport::ControlledRun run;

    // Runs on the worker's thread when the line is sent, with a connection of the test's own.
    dbtest::RawConnection observer(m_db, m_name);
    ASSERT_TRUE(observer.ok()) << observer.error().toStdString();
    QStringList uncommittedWhenReported;
    int successLines = 0;
    run.setWorkerSetup([&](ErasureWorker& worker) {
        QObject::connect(
            &worker, &ErasureNotifier::WM_RESULT_LINE, &worker,
            [&](ResultRecordPtr r) {
                if (r->strStatus != QLatin1String("Successful"))
                    return;
                ++successLines;
                const int rows = observer.count(
                    QStringLiteral("SELECT COUNT(*) FROM `VantrellFileData` WHERE `FilePath` = ")
                    + observer.literal(r->strPath));
                if (rows != 1)
                    uncommittedWhenReported << r->strPath;
            },
            Qt::DirectConnection);
    });
    run.start(jobs, settings, recorder);
    ErasureWorker& worker = run.worker();

    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(successLines, paths.size());
    EXPECT_TRUE(uncommittedWhenReported.isEmpty())
        << uncommittedWhenReported.size() << " files were reported before their row was committed, "
        << "first " << uncommittedWhenReported.value(0).toStdString();
    EXPECT_EQ(worker.erasedCount(), paths.size());   // folder jobs are not counted
    EXPECT_EQ(observer.count(QStringLiteral("SELECT COUNT(*) FROM `VantrellFileData` WHERE `FileStatus` = 'Completed' AND `FilePath` LIKE '%.dat'")),
              paths.size());
    EXPECT_EQ(observer.count(QStringLiteral("SELECT COUNT(*) FROM `VantrellFileData` WHERE `FilePath` LIKE '%.dat'")),
              paths.size());
}


TEST_F(BatchRecordsTest, FolderJobCommitsEveryRowBeforeItsLine)
{
    runAndCheck(false);
}

TEST_F(BatchRecordsTest, FileJobsCommitEveryRowBeforeTheirLine)
{
    runAndCheck(true);
}

} // namespace
