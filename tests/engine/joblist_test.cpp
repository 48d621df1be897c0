// The erase job list on the application object: order of adding, the settings a job takes,
// emptying, and the places that never become a file or folder job.
#include "app/EraseJobTarget.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "app/EraseJobList.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// The jobs that would be erased (a refused job is reported, never erased).
QStringList paths(EraseJobList& list)
{
    QStringList out;
    for (const EraseItemNode* p = list.head(); p; p = p->pNext)
        if (p->nRefusal == 0)
            out << p->strPath;
    return out;
}

int refusedCount(EraseJobList& list)
{
    int n = 0;
    for (const EraseItemNode* p = list.head(); p; p = p->pNext)
        n += p->nRefusal != 0 ? 1 : 0;
    return n;
}

class JobListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.FreeEraseItemList();
    }
    void TearDown() override { app.FreeEraseItemList(); }

    testsupport::ScratchHome home;
    CVantrellFileEraserApp& app = theApp();
};

TEST_F(JobListTest, EmptyListHasNoHeadTailOrBytes)
{
    EraseJobList& list = app.EraseList();
    EXPECT_EQ(list.head(), nullptr);
    EXPECT_EQ(list.tail(), nullptr);
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.totalSize(), 0);
}

TEST_F(JobListTest, KeepsOrderOfAddingAndDuplicates)
{
    const QString a = home.path() + "/a.txt";
    const QString b = home.path() + "/b.txt";
    AddEraseItem(app.JobTarget(), "Add Items", 0, a, 10, EraseKindFile);
    AddEraseItem(app.JobTarget(), "Add Items", 0, b, 20, EraseKindFile);
    AddEraseItem(app.JobTarget(), "Add Items", 0, a, 10, EraseKindFile);
    EraseJobList& list = app.EraseList();
    EXPECT_EQ(paths(list), (QStringList{a, b, a}));
    EXPECT_EQ(list.tail()->pNext, nullptr);
    EXPECT_EQ(list.tail()->strPath, a);
    EXPECT_EQ(list.totalSize(), 40);
}

TEST_F(JobListTest, EachKindCarriesWhatItsProducerGives)
{
    AddEraseItem(app.JobTarget(), "Firefox", 0x80000001, "Software\\Mozilla\\x", 0, EraseKindRegistry);
    AddEraseItem(app.JobTarget(), "Erase Deleted Data", 0, "/", 5000, EraseKindFreeSpace);
    AddEraseItem(app.JobTarget(), "Erase Volume", 0, "/", 0, EraseKindVolume);
    app.AddDiskEraseItem("Erase Disk", 0, 512 * 1000, EraseKindDisk, 0x81);

    const EraseItemNode* p = app.EraseList().head();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nKind, EraseKindRegistry);
    EXPECT_EQ(p->nRef, int32_t(0x80000001));
    EXPECT_EQ(p->nSize, 0);
    p = p->pNext;
    ASSERT_NE(p, nullptr);
    // "/" is fine for a free-space or volume job: only file and folder jobs are refused there.
    EXPECT_EQ(p->nKind, EraseKindFreeSpace);
    EXPECT_EQ(p->strPath, "/");
    EXPECT_EQ(p->nSize, 5000);
    p = p->pNext;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nKind, EraseKindVolume);
    p = p->pNext;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->nKind, EraseKindDisk);
    EXPECT_TRUE(p->strPath.isEmpty());
    EXPECT_EQ(p->byDisk, 0x81);
    EXPECT_EQ(p->nSize, 512000);
    EXPECT_EQ(p->strCaption, "Erase Disk");
    EXPECT_EQ(p->pNext, nullptr);
    EXPECT_EQ(app.EraseList().totalSize(), 5000 + 512000);
}

TEST_F(JobListTest, FreeingStartsANewList)
{
    AddEraseItem(app.JobTarget(), "", 0, home.path() + "/old", 1, EraseKindFile);
    app.FreeEraseItemList();
    EXPECT_EQ(app.EraseList().head(), nullptr);
    AddEraseItem(app.JobTarget(), "", 0, home.path() + "/new", 7, EraseKindFile);
    EraseJobList& list = app.EraseList();
    ASSERT_NE(list.head(), nullptr);
    EXPECT_EQ(list.head(), list.tail());
    EXPECT_EQ(list.head()->strPath, home.path() + "/new");
    EXPECT_EQ(list.head()->pNext, nullptr);
}

TEST_F(JobListTest, LinksStayValidAcrossManyJobsAndFreeingIsFlat)
{
    // A chain of owning pointers would free 300 000 nodes recursively; the list must not.
    for (int i = 0; i < 300000; ++i)
        AddEraseItem(app.JobTarget(), "", 0, QString(), i, EraseKindRegistry);
    int64_t n = 0;
    int64_t expect = 0;
    for (const EraseItemNode* p = app.EraseList().head(); p; p = p->pNext) {
        ASSERT_EQ(p->nSize, n);
        expect += n++;
    }
    EXPECT_EQ(n, 300000);
    EXPECT_EQ(app.EraseList().totalSize(), expect);
    app.FreeEraseItemList();
    EXPECT_TRUE(app.EraseList().isEmpty());
}

// Whatever the source, these never become a file or folder job.
TEST_F(JobListTest, RefusesRootMountRootsHomesAndSystemFoldersAsFileOrFolderJobs)
{
    const QString refused[] = {"/", "/usr", "/etc", "/var", "/boot", "/proc", "/usr/", "/usr/lib/..",
                               "/home/../etc", home.path(), home.path() + "/", "/tmp/../usr"};
    for (int source : {0, 2, 6, 7}) {
        app.m_nEraseSource = source;
        for (const QString& path : refused) {
            AddEraseItem(app.JobTarget(), "x", 0, path, 0, EraseKindFolder);
            AddEraseItem(app.JobTarget(), "x", 0, path, 0, EraseKindFile);
        }
    }
    EXPECT_EQ(paths(app.EraseList()), QStringList{});
    // Each is queued refused, so that the run reports it with its reason.
    EXPECT_EQ(refusedCount(app.EraseList()), 4 * 2 * int(std::size(refused)));
    app.FreeEraseItemList();
    app.m_nEraseSource = 6;

    // Below them, or beside them, jobs are queued (the protection rules decide before adding).
    AddEraseItem(app.JobTarget(), "x", 0, "/usr/share/doc/x", 0, EraseKindFile);
    AddEraseItem(app.JobTarget(), "x", 0, home.path() + "/Work", 0, EraseKindFolder);
    AddEraseItem(app.JobTarget(), "x", 0, "/usrx", 0, EraseKindFolder);
    EXPECT_EQ(paths(app.EraseList()),
              (QStringList{"/usr/share/doc/x", home.path() + "/Work", "/usrx"}));
}

TEST_F(JobListTest, RefusesALinkedPathThatLeadsToASystemFolder)
{
    const QString link = home.path() + "/sys_link";
    ASSERT_TRUE(QFile::link("/", link));
    AddEraseItem(app.JobTarget(), "x", 0, link + "/etc", 0, EraseKindFolder);
    // The link itself is only a name: it may go.
    AddEraseItem(app.JobTarget(), "x", 0, link, 0, EraseKindFile);
    EXPECT_EQ(paths(app.EraseList()), QStringList{link});
    EXPECT_EQ(refusedCount(app.EraseList()), 1);
}

} // namespace
