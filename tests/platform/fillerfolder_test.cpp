// The state that lets a later start undo a fill killed before its clean-up: only a fill that no
// process holds any more is undone, and only its own folder (by device, inode and birth time,
// never by a name) is removed.

#include "platform/FillerFolder.h"
#include "support/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::FillerFolder;

// The child: makes a filler folder with its state and one file in it in `root`, and ends
// without any clean-up, as a killed process does.
int fillerThenExit(const QStringList& args)
{
    if (args.size() < 3)
        return 2;
    auto* folder = new FillerFolder;   // never destroyed: nothing is cleaned up
    if (folder->create(args[0], args[1]) != 0 || folder->writeState(args[2]) != 0)
        return 3;
    platform::RawFile file;
    if (folder->createFile(QStringLiteral("$$VWUSTEMP1"), &file) != 0)
        return 4;
    const QByteArray data(4096, 'x');
    int error = 0;
    if (!file.writeAt(data.constData(), size_t(data.size()), 0, &error))
        return 5;
    std::fflush(nullptr);
    ::_exit(0);
}
const bool registered = testsupport::registerChildEntry("filler-then-exit", fillerThenExit);

class StaleFillers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(registered);
        root = dir.path() + QStringLiteral("/volume");
        state = dir.path() + QStringLiteral("/state");
        ASSERT_TRUE(QDir().mkpath(root));
    }

    // A fill in another process that ended without cleaning up.
    void leaveDeadFill(const QString& name)
    {
        QProcess child;
        testsupport::startChild(child, "filler-then-exit", {root, name, state});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
        ASSERT_TRUE(QFile::exists(root + QLatin1Char('/') + name + QStringLiteral("/$$VWUSTEMP1")));
    }

    QStringList stateFiles() const
    {
        return QDir(state).entryList({QStringLiteral("*.state")}, QDir::Files);
    }

    QTemporaryDir dir;
    QString root, state;
};

TEST_F(StaleFillers, FolderOfAFillThatEndedWithoutCleanUpIsRemoved)
{
    ASSERT_NO_FATAL_FAILURE(leaveDeadFill(QStringLiteral("$$VWUS17")));
    ASSERT_EQ(stateFiles().size(), 1);
    // The state is the user's own, and no one else's to read.
    EXPECT_EQ(QFile(state + QLatin1Char('/') + stateFiles().first()).permissions() & 0x0077, 0);

    const QList<FillerFolder::StaleFill> found = FillerFolder::removeStale(state);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].folder, root + QStringLiteral("/$$VWUS17"));
    EXPECT_TRUE(found[0].folderRemoved);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/$$VWUS17")));
    EXPECT_TRUE(stateFiles().isEmpty());
    EXPECT_TRUE(FillerFolder::removeStale(state).isEmpty());
}

TEST_F(StaleFillers, FolderOfARunningFillStays)
{
    FillerFolder running;
    ASSERT_EQ(running.create(root, QStringLiteral("$$VWUS5")), 0);
    ASSERT_EQ(running.writeState(state), 0);
    ASSERT_EQ(stateFiles().size(), 1);

    EXPECT_TRUE(FillerFolder::removeStale(state).isEmpty());
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/$$VWUS5")).isDir());

    // Its own clean-up removes folder and state.
    EXPECT_EQ(running.remove(), 0);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/$$VWUS5")));
    EXPECT_TRUE(stateFiles().isEmpty());
}

TEST_F(StaleFillers, AFolderThatOnlyHasTheNameIsNeverTouched)
{
    ASSERT_NO_FATAL_FAILURE(leaveDeadFill(QStringLiteral("$$VWUS9")));
    // Someone removed the stale folder and made one of the same name with data of their own;
    // another folder has a filler folder's name but was never recorded.
    const QString same = root + QStringLiteral("/$$VWUS9");
    ASSERT_TRUE(QDir(same).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(same));
    const QString other = root + QStringLiteral("/$$VWUS10");
    ASSERT_TRUE(QDir().mkpath(other));
    for (const QString& f : {same + QStringLiteral("/mine.txt"), other + QStringLiteral("/mine.txt")}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }

    const QList<FillerFolder::StaleFill> found = FillerFolder::removeStale(state);
    ASSERT_EQ(found.size(), 1);
    EXPECT_FALSE(found[0].folderRemoved);
    EXPECT_TRUE(QFile::exists(same + QStringLiteral("/mine.txt")));
    EXPECT_TRUE(QFile::exists(other + QStringLiteral("/mine.txt")));
    EXPECT_TRUE(stateFiles().isEmpty());
}

TEST_F(StaleFillers, StateOfAVolumeThatIsNotThereIsKeptForLater)
{
    ASSERT_NO_FATAL_FAILURE(leaveDeadFill(QStringLiteral("$$VWUS3")));
    // The volume is not where it was (unmounted): its root is another folder now.
    const QString moved = dir.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().rename(root, moved));
    ASSERT_TRUE(QDir().mkpath(root));

    QList<FillerFolder::StaleFill> found = FillerFolder::removeStale(state);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].pending);
    EXPECT_EQ(stateFiles().size(), 1);

    // Back where it was: now it is undone.
    ASSERT_TRUE(QDir(root).removeRecursively());
    ASSERT_TRUE(QDir().rename(moved, root));
    found = FillerFolder::removeStale(state);
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].folderRemoved);
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/$$VWUS3")));
    EXPECT_TRUE(stateFiles().isEmpty());
}

TEST_F(StaleFillers, StateCutShortIsDroppedAndNothingElseTouched)
{
    ASSERT_NO_FATAL_FAILURE(leaveDeadFill(QStringLiteral("$$VWUS4")));
    const QString file = state + QLatin1Char('/') + stateFiles().first();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray text = f.readAll();
    ASSERT_TRUE(f.resize(text.indexOf("end\n")));
    f.close();

    const QList<FillerFolder::StaleFill> found = FillerFolder::removeStale(state);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_TRUE(stateFiles().isEmpty());
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/$$VWUS4/$$VWUSTEMP1")));
}

} // namespace
