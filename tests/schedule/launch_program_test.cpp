// The real program started by a file-manager action ("2") and by a scheduled task ("$VTFST-"):
// it erases what the list or task file names, writes its log and exits without a main window.
// The record store is unreachable here (see launch_records_db_test for the rows).
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "launch_support.h"
#include "app/StringTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace launchtest;

namespace {

class UnattendedProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::ScratchHome>();
        seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                           QStringLiteral("nobody"), QStringLiteral("pw-of-nobody"));
        work = home->path() + QStringLiteral("/work");
        QDir().mkpath(work);
    }
    void TearDown() override
    {
        home.reset();
        platform::registry::resetForTests();
    }

    std::unique_ptr<testsupport::ScratchHome> home;
    QString work;
};

const QByteArray kMarker("SECRET-MARKER-7f3a9c-");

TEST_F(UnattendedProgram, ListFileRunErasesFilesAndFolderThenExits)
{
    const QString a = work + QStringLiteral("/a.txt");
    const QString b = work + QStringLiteral("/b with blank.doc");
    const QString folder = work + QStringLiteral("/folder");
    const QString keep = work + QStringLiteral("/keep.txt");
    writeMarkedFile(a, kMarker, 100000);
    writeMarkedFile(b, kMarker, 4096 * 3 + 17);
    writeMarkedFile(folder + QStringLiteral("/one.bin"), kMarker, 70000);
    writeMarkedFile(folder + QStringLiteral("/sub/two.bin"), kMarker, 1);
    writeMarkedFile(keep, kMarker, 5000);

    // The list file as the file-manager action writes it: names as bytes, marked.
    const QString list = TaskFiles::ExplorerListFilePath();
    ASSERT_TRUE(list.startsWith(home->dataHome()));
    ASSERT_TRUE(TaskFiles::WriteListFile(list, {a, b, folder}));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.readLine();
        ASSERT_EQ(head, QByteArray(TaskFiles::kByteListMark) + '\n');
    }

    const Outcome o = runProgram({QStringLiteral("2")});
    ASSERT_EQ(o.exitCode, 0) << o.output.toStdString();

    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(keep));
    // Nothing of the erased data is left in a file of the home (the kept file aside).
    QStringList hits = filesHolding(home->path(), kMarker);
    hits.removeAll(keep);
    EXPECT_EQ(hits, QStringList());
    // The list is used once.
    EXPECT_FALSE(QFileInfo::exists(list));

    const QString log = readLog(home->dataHome());
    EXPECT_TRUE(log.contains(QStringLiteral("Start Erasing Process"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("End Erasing Process"))) << log.toStdString();
    // No main window was built: the program never got past the unattended run.
    EXPECT_FALSE(o.output.contains("could not be started")) << o.output.toStdString();

    // A second start with "2" finds no list, erases nothing more and says it could not start.
    const Outcome again = runProgram({QStringLiteral("2")});
    EXPECT_EQ(again.exitCode, int(ScheduledLaunch::ExitNotStarted)) << again.output.toStdString();
    EXPECT_TRUE(again.output.contains("There is no list of chosen items")) << again.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(keep));
}

TEST_F(UnattendedProgram, ScheduledTaskFileRunErasesItsPaths)
{
    const QString a = work + QStringLiteral("/task-a.txt");
    const QString folder = work + QStringLiteral("/task-folder");
    const QString keep = work + QStringLiteral("/task-keep.txt");
    writeMarkedFile(a, kMarker, 65536 + 3);
    writeMarkedFile(folder + QStringLiteral("/x.dat"), kMarker, 2000);
    writeMarkedFile(keep, kMarker, 100);

    CVantrellFileEraserApp app;   // its data folder, as the program computes it
    app.CompleteConstruction();
    const QString appFolder = app.m_strAppFolder;
    ASSERT_FALSE(appFolder.isEmpty());
    ASSERT_TRUE(TaskFiles::WriteTaskFile(TaskFiles::TaskFilePath(appFolder, QStringLiteral("some_task")),
                                         {a, folder}));

    const Outcome o = runProgram({QStringLiteral("$VTFST-some_task")});
    ASSERT_EQ(o.exitCode, 0) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(keep));
    QStringList hits = filesHolding(home->path(), kMarker);
    hits.removeAll(keep);
    EXPECT_EQ(hits, QStringList());
    const QString log = readLog(home->dataHome());
    EXPECT_TRUE(log.contains(QStringLiteral("End Erasing Process"))) << log.toStdString();
    // The task file stays for the next run of the task.
    EXPECT_TRUE(QFileInfo::exists(TaskFiles::TaskFilePath(appFolder, QStringLiteral("some_task"))));
}

TEST_F(UnattendedProgram, TaskNameThatLeavesTheTaskFolderErasesNothing)
{
    const QString victim = work + QStringLiteral("/victim.txt");
    writeMarkedFile(victim, kMarker, 1000);
    CVantrellFileEraserApp app;
    app.CompleteConstruction();
    // A file one level above the task folder that lists the victim.
    const QString outside = app.m_strAppFolder + QStringLiteral("x");
    ASSERT_TRUE(TaskFiles::WriteTaskFile(outside, {victim}));

    for (const QString& arg : {QStringLiteral("$VTFST-../x"), QStringLiteral("$VTFST-/etc/passwd"),
                               QStringLiteral("$VTFST-a/../../x")}) {
        const Outcome o = runProgram({arg});
        EXPECT_NE(o.exitCode, 0) << arg.toStdString();
        EXPECT_TRUE(QFileInfo::exists(victim)) << arg.toStdString();
        EXPECT_EQ(filesHolding(work, kMarker), QStringList{victim});
    }
    EXPECT_TRUE(readLog(home->dataHome()).contains(QStringLiteral("not a plain task name")));
}

TEST_F(UnattendedProgram, HelperModeWritesTheListFileWithAbsolutePaths)
{
    const QString cwd = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    const int rc = ScheduledLaunch::WriteExplorerList(
        {QStringLiteral("rel.txt"), work + QStringLiteral("/abs dir"), QString(),
         QStringLiteral("file://") + work + QStringLiteral("/url%20name")},
        false);
    QDir::setCurrent(cwd);
    ASSERT_EQ(rc, 0);
    const TaskFiles::ReadResult read = TaskFiles::ReadPathFile(TaskFiles::ExplorerListFilePath(), LanguageTexts::system());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.lines, (QStringList{work + QStringLiteral("/rel.txt"), work + QStringLiteral("/abs dir"),
                                  work + QStringLiteral("/url name")}));
    EXPECT_EQ(ScheduledLaunch::WriteExplorerList({}, false), int(ScheduledLaunch::ExitNotStarted));
}

// A list that no start has taken over yet is not overwritten by the next action: after a while
// the new paths join it.
TEST_F(UnattendedProgram, HelperModeNeverOverwritesAWaitingList)
{
    const QString list = TaskFiles::ExplorerListFilePath();
    const QString first = work + QStringLiteral("/first");
    const QString second = work + QStringLiteral("/second");
    ASSERT_TRUE(TaskFiles::WriteListFile(list, {first}));
    ASSERT_EQ(ScheduledLaunch::WriteExplorerList({second}, false), 0);
    const TaskFiles::ReadResult read = TaskFiles::ReadPathFile(list, LanguageTexts::system());
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.lines, (QStringList{first, second}));
}

} // namespace
