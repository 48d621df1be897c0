// The real program started by a file-manager action ("2") and by a scheduled task ("$VTFST-"),
// fed lists and task files of every awkward kind: what it erases, what it keeps, what it says,
// and the exit status it ends with. The record store is unreachable here.
#include "app/RegistryKeys.h"
#include "platform/Registry.h"
#include "platform/SingleInstance.h"
#include "schedule/PendingList.h"
#include "schedule/ScheduledLaunch.h"
#include "schedule/TaskFiles.h"
#include "support/TestSupport.h"
#include "launch_support.h"
#include "app/StringTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

using namespace launchtest;

namespace {

namespace reg = platform::registry;

const QByteArray kMarker("LIST-MARKER-51c2e8-");
constexpr int kNotStarted = ScheduledLaunch::ExitNotStarted;
constexpr int kSomeFailed = ScheduledLaunch::ExitSomeFailed;

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray utf16le(const QString& s)
{
    QByteArray b("\xFF\xFE", 2);
    for (QChar c : s) {
        b.append(char(c.unicode() & 0xFF));
        b.append(char(c.unicode() >> 8));
    }
    return b;
}

void setAlgorithm(int index)
{
    reg::setValue(reg::Root::CurrentUser, kErasureKey,
                  reg::Value::fromDword(QStringLiteral("Vantrell File Algorithm"), uint32_t(index)));
    reg::resetForTests();
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// Creates path with bytes until the new file has the inode of was (removed before); each miss
// keeps its inode taken under another name, so the free numbers below it are used up (ext4
// hands out the lowest free number of the group).
bool recreateAtInode(const QString& path, const struct stat& was, const QByteArray& bytes)
{
    QStringList fillers;
    bool reused = false;
    for (int i = 0; i < 5000 && !reused; ++i) {
        testsupport::writeFile(path, bytes);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            break;
        reused = st.st_dev == was.st_dev && st.st_ino == was.st_ino;
        if (!reused) {
            fillers << path + QStringLiteral(".filler-%1").arg(i);
            if (!QFile::rename(path, fillers.last()))
                break;
        }
    }
    for (const QString& f : std::as_const(fillers))
        QFile::remove(f);
    return reused;
}

class UnattendedLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = std::make_unique<testsupport::ScratchHome>();
        seedConfiguredUser(QStringLiteral("vtdb"), QStringLiteral("127.0.0.1"), 1,
                           QStringLiteral("nobody"), QStringLiteral("pw-of-nobody"));
        work = home->path() + QStringLiteral("/work");
        QDir().mkpath(work);
        CVantrellFileEraserApp app;
        app.CompleteConstruction();
        appFolder = app.m_strAppFolder;
        list = TaskFiles::ExplorerListFilePath();
    }
    void TearDown() override
    {
        home.reset();
        reg::resetForTests();
    }
    QString file(const QString& name, int size = 5000)
    {
        const QString path = work + QLatin1Char('/') + name;
        writeMarkedFile(path, kMarker, size);
        return path;
    }
    QStringList pendingLists() const
    {
        return QDir(PendingList::Folder(appFolder)).entryList({QStringLiteral("list-*.txt")}, QDir::Files);
    }

    std::unique_ptr<testsupport::ScratchHome> home;
    QString work;
    QString appFolder;
    QString list;
};

// Exit 0 only when every chosen item was erased; a path that names nothing is a failure; an
// empty or missing list, or a task without a usable task file, never started.
TEST_F(UnattendedLists, ExitStatusSaysWhetherEveryItemWasErased)
{
    struct Case
    {
        const char* name;
        std::function<QStringList()> prepare;   // returns the arguments
        int exitCode;
        const char* said;                        // in the output; empty: nothing required
    };
    const QString task = TaskFiles::TaskFilePath(appFolder, QStringLiteral("nightly"));
    const Case cases[] = {
        {"all erased", [&] {
             TaskFiles::WriteListFile(list, {file("a1"), file("a2")});
             return QStringList{"2"};
         }, 0, ""},
        {"a missing path", [&] {
             TaskFiles::WriteListFile(list, {file("b1"), work + "/never-was"});
             return QStringList{"2"};
         }, kSomeFailed, "Some of the chosen items were not erased."},
        {"empty list", [&] {
             writeBytes(list, utf16le("\r\n\r\n"));
             return QStringList{"2"};
         }, kNotStarted, "The list holds no path"},
        {"no list", [&] { return QStringList{"2"}; }, kNotStarted, "There is no list of chosen items"},
        {"task without task file", [&] { return QStringList{"$VTFST-no_such_task"}; }, kNotStarted,
         "does not exist"},
        {"task of a missing path", [&] {
             TaskFiles::WriteTaskFile(task, {work + "/gone-long-ago"});
             return QStringList{"$VTFST-nightly"};
         }, kSomeFailed, ""},
        {"task of an empty list", [&] {
             TaskFiles::WriteTaskFile(task, {});
             return QStringList{"$VTFST-nightly"};
         }, kNotStarted, "The list holds no path"},
    };
    for (const Case& c : cases) {
        const QStringList args = c.prepare();
        const Outcome o = runProgram(args);
        EXPECT_EQ(o.exitCode, c.exitCode) << c.name << "\n" << o.output.toStdString();
        if (*c.said) {
            EXPECT_TRUE(o.output.contains(c.said)) << c.name << "\n" << o.output.toStdString();
        }
        QFile::remove(list);
    }
    // What the runs were asked to erase is gone, byte for byte.
    EXPECT_EQ(filesHolding(home->path(), kMarker), QStringList());
}

// UTF-8 lists are read as UTF-8; a list that is neither UTF-8 nor UTF-16 is refused with its
// reason and kept as it is, and none of its content reaches the log or the output.
TEST_F(UnattendedLists, ListEncodings)
{
    const QString a = file(QStringLiteral("r\u00e9sum\u00e9 one.txt"));
    const QString b = file(QStringLiteral("\u65e5\u672c.txt"));
    writeBytes(list, QByteArray("\xEF\xBB\xBF") + (a + QStringLiteral("\r\n")).toUtf8());
    Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, 0) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(a));

    writeBytes(list, (b + QStringLiteral("\n")).toUtf8());
    o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, 0) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_EQ(filesHolding(work, kMarker), QStringList());

    const QByteArray garbage = QByteArray("GARBAGE-CONTENT-77 \xff\xfe\xfd\x80\xc0 ") + work.toUtf8() + "\n";
    const QByteArray garbage2 = QByteArray("\xff\x00\xd8\x00GARBAGE") ;   // no mark, odd units
    for (const QByteArray& bytes : {garbage, garbage2}) {
        writeBytes(list, bytes);
        o = runProgram({QStringLiteral("2")});
        EXPECT_EQ(o.exitCode, kNotStarted) << o.output.toStdString();
        EXPECT_TRUE(o.output.contains("neither UTF-8 nor UTF-16")) << o.output.toStdString();
        EXPECT_FALSE(o.output.contains("GARBAGE")) << o.output.toStdString();
        EXPECT_FALSE(readLog(home->dataHome()).contains(QStringLiteral("GARBAGE")));
        // Kept, not consumed.
        EXPECT_EQ(readBytes(list), bytes);
    }
}

// A line holding a lone LF, a lone CR or another control character names no path: it is
// refused whole (by its number), never split into a path that nobody chose.
TEST_F(UnattendedLists, LinesWithControlCharactersAreRefusedNotSplit)
{
    const QString before = file(QStringLiteral("before"));
    const QString after = file(QStringLiteral("after"));
    const QString chosen = file(QStringLiteral("chosen"));
    const QString esc = file(QStringLiteral("esc"));
    // UTF-16: only CR LF ends a line.
    writeBytes(list, utf16le(before + QStringLiteral("\n") + after + QStringLiteral("\r\n")
                             + before + QStringLiteral("\r") + after + QStringLiteral("\r\n")
                             + esc + QStringLiteral("\x1b[0m\r\n") + chosen + QStringLiteral("\r\n")));
    const Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, kSomeFailed) << o.output.toStdString();
    EXPECT_TRUE(QFileInfo::exists(before));
    EXPECT_TRUE(QFileInfo::exists(after));
    EXPECT_TRUE(QFileInfo::exists(esc));
    EXPECT_FALSE(QFileInfo::exists(chosen));
    for (const char* line : {"Line 1 of the list was not used: it holds a control character.",
                             "Line 2 of the list was not used", "Line 3 of the list was not used"})
        EXPECT_TRUE(o.output.contains(line)) << line << "\n" << o.output.toStdString();
    const QString log = readLog(home->dataHome());
    EXPECT_TRUE(log.contains(QStringLiteral("Line 3 of the list was not used"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("[0m")));
}

// A task file is read only when it is a regular file of its own: a FIFO does not hang start-up,
// a link is not followed (its target's paths are not erased, its text not logged), a file over
// the size limit is refused with a message.
TEST_F(UnattendedLists, TaskFilesThatAreNotPlainFilesAreRefused)
{
    const QString victim = file(QStringLiteral("victim"));
    const QString elsewhere = home->path() + QStringLiteral("/elsewhere-task");
    ASSERT_TRUE(TaskFiles::WriteTaskFile(elsewhere, {victim}));
    const QString folder = TaskFiles::TaskFolder(appFolder);
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("linked")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("fifo")).constData(), 0600), 0);
    {
        QFile big(folder + QStringLiteral("big"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(TaskFiles::kMaxFileBytes + 1));
    }
    struct Case { const char* task; const char* reason; };
    for (const Case& c : {Case{"linked", "symbolic link"}, Case{"fifo", "not a regular file"},
                          Case{"big", "larger than 64 MiB"}}) {
        const Outcome o = runProgram({QStringLiteral("$VTFST-") + QLatin1String(c.task)}, 30000);
        EXPECT_EQ(o.exitCode, kNotStarted) << c.task << "\n" << o.output.toStdString();
        EXPECT_TRUE(o.output.contains(c.reason)) << c.task << "\n" << o.output.toStdString();
        EXPECT_TRUE(QFileInfo::exists(victim)) << c.task;
    }
    EXPECT_FALSE(readLog(home->dataHome()).contains(victim));
    EXPECT_EQ(filesHolding(work, kMarker), QStringList{victim});
}

// A file-manager action while another copy runs: the list is taken over at once (a later action
// cannot overwrite it), the start waits and says so, and erases the list when the other copy
// has ended.
TEST_F(UnattendedLists, SecondCopyWaitsForTheRunningOneThenErases)
{
    const QString first = file(QStringLiteral("first"));
    const QString second = file(QStringLiteral("second"));
    platform::SingleInstance running;
    ASSERT_TRUE(running.tryAcquire());
    ASSERT_TRUE(TaskFiles::WriteListFile(list, {first}));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(VANTRELL_EXE), {QStringLiteral("2")});
    ASSERT_TRUE(p.waitForStarted(10000));
    // The list is taken over while the start waits; the next action writes a list of its own.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(list) || p.state() == QProcess::NotRunning; }, 20000));
    ASSERT_EQ(ScheduledLaunch::WriteExplorerList({second}, false), 0);
    EXPECT_FALSE(p.waitForFinished(1500)) << p.readAll().toStdString();
    EXPECT_TRUE(QFileInfo::exists(first));
    EXPECT_TRUE(p.readAll().contains("Another copy of Vantrell File Eraser is running. The 1 chosen items will be erased when it ends."));

    running.release();
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    EXPECT_TRUE(readLog(home->dataHome()).contains(QStringLiteral("Another copy of Vantrell File Eraser is running.")));

    const Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, 0) << o.output.toStdString();
    EXPECT_EQ(filesHolding(home->path(), kMarker), QStringList());
    EXPECT_EQ(pendingLists(), QStringList());
}

// A run killed in the middle leaves its list; the next start erases what is left, tells what
// the killed run had already erased, and removes the list once that run has ended.
TEST_F(UnattendedLists, KilledRunLeavesItsListAndTheNextStartErasesTheRest)
{
    // Many passes over a large file: the run is still busy when it is killed.
    setAlgorithm(10);
    const QString small = file(QStringLiteral("small"), 3000);
    const QString large = file(QStringLiteral("large"), 48 * 1024 * 1024);
    const QString folder = work + QStringLiteral("/folder");
    writeMarkedFile(folder + QStringLiteral("/in.bin"), kMarker, 70000);
    ASSERT_TRUE(TaskFiles::WriteListFile(list, {small, large, folder}));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VANTRELL_EXE), {QStringLiteral("2")});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] { return readLog(home->dataHome()).contains(QStringLiteral("Start Erasing Process")); }, 30000));
    ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(small); }, 30000));
    ::kill(pid_t(p.processId()), SIGKILL);
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(large)) << "the run ended before it could be killed";

    // The list was not used up.
    EXPECT_EQ(pendingLists().size() + (QFileInfo::exists(list) ? 1 : 0), 1);

    setAlgorithm(0);
    const Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, 0) << o.output.toStdString();
    EXPECT_TRUE(o.output.contains("What is left of an interrupted erasure is erased now (3 items).")) << o.output.toStdString();
    EXPECT_TRUE(o.output.contains(QStringLiteral("No longer exists (erased by the interrupted run, or removed since): %1")
                                      .arg(small).toUtf8())) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(large));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(filesHolding(home->path(), kMarker), QStringList());
    EXPECT_EQ(pendingLists(), QStringList());
}

// The rest of a killed run's list is erased only where a path still names what was chosen: a
// name that now holds a new file is left alone and reported.
TEST_F(UnattendedLists, RestOfAKilledRunErasesOnlyWhatWasChosen)
{
    const QString gone = file(QStringLiteral("gone"));
    const QString replaced = file(QStringLiteral("replaced"));
    const QString left = file(QStringLiteral("left"));
    ASSERT_TRUE(TaskFiles::WriteListFile(list, {gone, replaced, left}));
    {
        // What a killed run leaves: the list taken over, some of it done, then the process gone.
        PendingList taken;
        QString reason;
        bool missing = false;
        ASSERT_TRUE(PendingList::Claim(appFolder, list, taken, reason, missing, LanguageTexts::system())) << reason.toStdString();
        // Private to the user while it waits: it names what the user erases.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(taken.path()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(QFile::encodeName(PendingList::Folder(appFolder)).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_TRUE(QFile::remove(gone));
        ASSERT_TRUE(QFile::remove(replaced));
    }
    writeBytes(replaced, "NEW-DATA-OF-SOMEBODY");

    const Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, kSomeFailed) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_EQ(readBytes(replaced), QByteArray("NEW-DATA-OF-SOMEBODY"));
    EXPECT_TRUE(o.output.contains(QStringLiteral("Not erased, the name now holds something else than what was chosen: %1")
                                      .arg(replaced).toUtf8())) << o.output.toStdString();
    EXPECT_TRUE(o.output.contains(QStringLiteral("No longer exists (erased by the interrupted run, or removed since): %1")
                                      .arg(gone).toUtf8())) << o.output.toStdString();
    EXPECT_EQ(pendingLists(), QStringList());
}

// A new file that gets the inode number of a removed chosen one (ext4 hands out the lowest free
// number of the group) is not what was chosen: it is left alone and reported.
TEST_F(UnattendedLists, ANewFileAtTheInodeOfAChosenOneIsNotErased)
{
    const QString replaced = file(QStringLiteral("replaced"));
    const QString left = file(QStringLiteral("left"));
    ASSERT_TRUE(TaskFiles::WriteListFile(list, {replaced, left}));
    struct stat chosen {};
    ASSERT_EQ(::lstat(QFile::encodeName(replaced).constData(), &chosen), 0);
    {
        PendingList taken;
        QString reason;
        bool missing = false;
        ASSERT_TRUE(PendingList::Claim(appFolder, list, taken, reason, missing, LanguageTexts::system())) << reason.toStdString();
        ASSERT_TRUE(QFile::remove(replaced));
    }
    // Another process may take the freed number first: then this case cannot be staged here.
    if (!recreateAtInode(replaced, chosen, "NEW-DATA-OF-SOMEBODY"))
        GTEST_SKIP() << "the file system did not give the freed inode number back";

    const Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, kSomeFailed) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_EQ(readBytes(replaced), QByteArray("NEW-DATA-OF-SOMEBODY"));
    EXPECT_TRUE(o.output.contains(QStringLiteral("Not erased, the name now holds something else than what was chosen: %1")
                                      .arg(replaced).toUtf8())) << o.output.toStdString();
    EXPECT_EQ(pendingLists(), QStringList());
}

// An identities file of an older version holds device and inode only: a path is erased where
// what it names now was made before the identities were noted, a new file at the same inode
// number is left alone and reported.
TEST_F(UnattendedLists, AnOlderIdentitiesFileErasesOnlyWhatWasThereWhenNoted)
{
    const QString replaced = file(QStringLiteral("replaced"));
    const QString left = file(QStringLiteral("left"));
    ASSERT_TRUE(TaskFiles::WriteListFile(list, {replaced, left}));
    struct stat chosen {};
    struct stat kept {};
    ASSERT_EQ(::lstat(QFile::encodeName(replaced).constData(), &chosen), 0);
    ASSERT_EQ(::lstat(QFile::encodeName(left).constData(), &kept), 0);
    QString ids;
    {
        PendingList taken;
        QString reason;
        bool missing = false;
        ASSERT_TRUE(PendingList::Claim(appFolder, list, taken, reason, missing, LanguageTexts::system())) << reason.toStdString();
        ids = taken.path() + QStringLiteral(".ids");
    }
    // Written as the older version wrote it, a little after the files were made.
    QThread::msleep(30);
    testsupport::writeFile(ids, QByteArray("1 ") + QByteArray::number(qulonglong(chosen.st_dev)) + ' '
                                    + QByteArray::number(qulonglong(chosen.st_ino)) + "\n1 "
                                    + QByteArray::number(qulonglong(kept.st_dev)) + ' '
                                    + QByteArray::number(qulonglong(kept.st_ino)) + '\n');
    QThread::msleep(30);
    ASSERT_TRUE(QFile::remove(replaced));
    // Another process may take the freed number first: then this case cannot be staged here.
    if (!recreateAtInode(replaced, chosen, "NEW-DATA-OF-SOMEBODY"))
        GTEST_SKIP() << "the file system did not give the freed inode number back";

    const Outcome o = runProgram({QStringLiteral("2")});
    EXPECT_EQ(o.exitCode, kSomeFailed) << o.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_EQ(readBytes(replaced), QByteArray("NEW-DATA-OF-SOMEBODY"));
    EXPECT_TRUE(o.output.contains(QStringLiteral("Not erased, the name now holds something else than what was chosen: %1")
                                      .arg(replaced).toUtf8())) << o.output.toStdString();
    EXPECT_EQ(pendingLists(), QStringList());
}

} // namespace
