// The erasure worker in its unattended mode: a folder job whose path touches the ignore list is
// still worked through (the ignored files inside stay, recorded as failed), and every file of a
// folder job leaves its own record. The interactive mode is the contrast.
#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"
#include "launch_support.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

struct MemoryRecorder : NullRunRecorder
{
    std::vector<FileEraseRecord> files;
    void InsertFileData(const FileEraseRecord& r) override { files.push_back(r); }
};

const QByteArray kMarker("WORKER-MODE-MARK-");

struct RunResult
{
    std::vector<FileEraseRecord> files;
    bool folderExists;
    bool keptExists;
    bool erasedExists;
};

RunResult runFolderJob(bool unattended)
{
    testsupport::ScratchHome home;
    platform::registry::resetForTests();
    const QString folder = home.path() + QStringLiteral("/work/traces");
    const QString kept = folder + QStringLiteral("/keep-me.txt");
    const QString erased = folder + QStringLiteral("/sub/erase-me.txt");
    launchtest::writeMarkedFile(kept, kMarker, 2000);
    launchtest::writeMarkedFile(erased, kMarker, 3000);

    CVantrellFileEraserApp& app = theApp();
    // A file inside the folder is on the ignore list: the entry contains the folder's path.
    app.m_ignoreList = {folder + QStringLiteral("/keep-me")};
    ErasureWorker::Job job;
    job.nKind = EraseKindFolder;
    job.strPath = folder;
    job.nSize = 5000;
    ErasureWorker::Settings settings;
    settings.nEraseSource = unattended ? 2 : 7;
    settings.nProcessMode = unattended ? 2 : 1;
    settings.ignoreList = app.m_ignoreList;
    settings.bUnattended = unattended;
    MemoryRecorder recorder;
    std::atomic<int> stop{0};
    {
        ErasureWorker worker({job}, settings, recorder, stop);
        worker.EraseThreadProc();
    }
    app.m_ignoreList.clear();
    RunResult r{recorder.files, QFileInfo::exists(folder), QFileInfo::exists(kept),
                QFileInfo::exists(erased)};
    platform::registry::resetForTests();
    return r;
}

TEST(UnattendedWorker, FolderJobOnTheIgnoreListIsWorkedThroughAndEachFileRecorded)
{
    const RunResult r = runFolderJob(true);
    EXPECT_FALSE(r.erasedExists);
    EXPECT_TRUE(r.keptExists);        // an ignored file inside is still passed over
    EXPECT_TRUE(r.folderExists);      // and so the folder that holds it stays
    ASSERT_EQ(r.files.size(), 2u);
    std::map<QString, QString> status;
    for (const FileEraseRecord& f : r.files)
        status[f.strFileName] = f.strStatus;
    EXPECT_EQ(status[QStringLiteral("erase-me.txt")], QStringLiteral("Completed"));
    EXPECT_EQ(status[QStringLiteral("keep-me.txt")], QStringLiteral("Failed"));
    for (const FileEraseRecord& f : r.files) {
        if (f.strFileName == QLatin1String("keep-me.txt")) {
            EXPECT_EQ(f.llFileSize, 2000);
        }
    }
}

TEST(UnattendedWorker, InteractiveFolderJobOnTheIgnoreListIsLeftAlone)
{
    const RunResult r = runFolderJob(false);
    EXPECT_TRUE(r.erasedExists);
    EXPECT_TRUE(r.keptExists);
    EXPECT_TRUE(r.files.empty());
}

} // namespace
