// Expansion and protection across mounts: a mounted volume or a bind mount inside a chosen
// folder is neither walked nor queued nor erased by the run, and a data volume keeps only its own
// system folders.
#include "app/EraseJobTarget.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "app/EraseJobList.h"
#include "engine/ProtectedPaths.h"
#include "support/AppRunSettings.h"
#include "support/LoopVolume.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write("data");
}

QStringList jobPaths()
{
    QStringList out;
    for (const EraseItemNode* p = theApp().EraseList().head(); p; p = p->pNext)
        out << p->strPath;
    return out;
}

// Runs the application's job list as Erase Now does and empties it.
void runAppList()
{
    ErasureWorker::Settings settings = testsupport::appRunSettings(theApp());
    settings.log = nullptr;
    settings.logFlush = nullptr;
    settings.keepOutcome = nullptr;
    NullRunRecorder recorder;
    std::atomic<int> stop{0};
    ErasureWorker worker(ErasureWorker::JobsFrom(theApp().EraseList()), settings, recorder, stop);
    worker.EraseThreadProc();
    theApp().FreeEraseItemList();
}

class MountExpansionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_LOOP_DEVICES();
        h = QDir::cleanPath(home.path());
        theApp().FreeEraseItemList();
        theApp().m_nEraseSource = EraseSourceFiles;
    }
    void TearDown() override { theApp().FreeEraseItemList(); }

    testsupport::ScratchHome home;
    QString h;
};

TEST_F(MountExpansionTest, MountsInsideAChosenFolderAreNotWalkedOrQueued)
{
    const QString tree = h + "/tree";
    ASSERT_TRUE(QDir().mkpath(tree + "/vol"));
    ASSERT_TRUE(QDir().mkpath(tree + "/etc_view"));
    writeFile(tree + "/mine.txt");
    testsupport::ScratchMount vol({"-t", "tmpfs", "none"}, tree + "/vol");
    ASSERT_TRUE(vol.ok()) << vol.error().toStdString();
    writeFile(tree + "/vol/on_volume.txt");
    testsupport::ScratchMount bind({"--bind", "/etc"}, tree + "/etc_view");
    ASSERT_TRUE(bind.ok()) << bind.error().toStdString();

    // The trace walk queues a job per entry; the files page queues the folder, which the run
    // walks with the same rules.
    theApp().m_nEraseSource = EraseSourceTraces;
    ScanFolder(theApp().JobTarget(), "", tree);
    EXPECT_EQ(jobPaths(), QStringList{tree + "/mine.txt"});
    theApp().FreeEraseItemList();
    theApp().m_nEraseSource = EraseSourceFiles;
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), tree, LanguageTexts::system()));
    EXPECT_EQ(jobPaths(), QStringList{tree});
    ASSERT_EQ(theApp().EraseList().itemCount(), 2) << "mine.txt and the chosen folder";
    runAppList();
    EXPECT_FALSE(QFileInfo::exists(tree + "/mine.txt"));
    EXPECT_TRUE(QFileInfo::exists(tree + "/vol/on_volume.txt"));
    EXPECT_TRUE(QFileInfo::exists(tree + "/etc_view/passwd"));
    // Named directly, a mount root is emptied but stays.
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), tree + "/vol", LanguageTexts::system()));
    ASSERT_EQ(theApp().EraseList().itemCount(), 1) << "on_volume.txt";
    runAppList();
    EXPECT_FALSE(QFileInfo::exists(tree + "/vol/on_volume.txt"));
    EXPECT_TRUE(QFileInfo(tree + "/vol").isDir());
    EXPECT_TRUE(QFileInfo::exists(tree + "/etc_view/passwd"));
    AddEraseItem(theApp().JobTarget(), "", 0, tree + "/vol", 0, EraseKindFolder);
    AddEraseItem(theApp().JobTarget(), "", 0, tree + "/etc_view", 0, EraseKindFolder);
    // Queued only as refused jobs, which the run reports with their reason and never touches.
    EXPECT_EQ(jobPaths(), (QStringList{tree + "/vol", tree + "/etc_view"}));
    for (const EraseItemNode* n = theApp().EraseList().head(); n; n = n->pNext)
        EXPECT_EQ(n->nRefusal, ProtectedPaths::ReasonMountRoot) << n->strPath.toStdString();
}

TEST_F(MountExpansionTest, ADataVolumeKeepsOnlyItsOwnSystemFolders)
{
    const QString vol = h + "/usb";
    ASSERT_TRUE(QDir().mkpath(vol));
    testsupport::ScratchMount m({"-t", "tmpfs", "none"}, vol);
    ASSERT_TRUE(m.ok()) << m.error().toStdString();
    for (const char* folder : {"/lost+found", "/.Trash-1000/files", "/photos/2020", "/vmlinuz-notes"})
        ASSERT_TRUE(QDir().mkpath(vol + folder));
    writeFile(vol + "/photos/2020/a.jpg");
    writeFile(vol + "/vmlinuz");

    const ProtectedPaths rules = ProtectedPaths::current();
    for (int source : {EraseSourceFiles, EraseSourceExplorerMenu}) {
        EXPECT_FALSE(rules.canErasePath(vol + "/lost+found", 1, source));
        EXPECT_FALSE(rules.canErasePath(vol + "/.Trash-1000/files", 1, source));
        EXPECT_TRUE(rules.canErasePath(vol + "/photos/2020", 1, source));
        EXPECT_TRUE(rules.canErasePath(vol + "/photos/2020/a.jpg", 0, source));
        EXPECT_FALSE(rules.canErasePath(vol, 1, source));
    }
    EXPECT_FALSE(rules.isBootConfigurationVolume(vol + "/photos"));
    ASSERT_TRUE(QDir().mkpath(vol + "/boot/grub"));
    EXPECT_TRUE(rules.isBootConfigurationVolume(vol + "/photos"));
    // A volume that boots the system keeps its volume folders as well.
    EXPECT_FALSE(rules.canErasePath(vol + "/lost+found", 1, EraseSourceFiles));
    QDir(vol + "/boot").removeRecursively();

    ScanFolder(theApp().JobTarget(), "", vol);
    QStringList paths = jobPaths();
    paths.sort();
    EXPECT_EQ(paths, (QStringList{vol + "/photos", vol + "/photos/2020", vol + "/photos/2020/a.jpg",
                                  vol + "/vmlinuz", vol + "/vmlinuz-notes"}));
    theApp().FreeEraseItemList();
    // The files page's job of the volume: the run erases the same and keeps the same.
    ASSERT_TRUE(CollectFilesUnderPath(theApp().JobTarget(), vol, LanguageTexts::system()));
    EXPECT_EQ(theApp().EraseList().itemCount(), 5);
    runAppList();
    for (const char* gone : {"/photos", "/vmlinuz", "/vmlinuz-notes"})
        EXPECT_FALSE(QFileInfo::exists(vol + gone)) << gone;
    EXPECT_TRUE(QFileInfo(vol + "/lost+found").isDir());
    EXPECT_TRUE(QFileInfo(vol + "/.Trash-1000/files").isDir());
}

} // namespace
