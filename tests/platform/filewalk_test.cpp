// The safe walk: links are reported and never followed, special files are never opened, a walk
// root that is a link is refused, and the order is depth first with every folder left after its
// entries.
#include "platform/FileWalk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = platform::fs;

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

// Records every event of a walk as "<event> <path relative to root>".
class Recorder : public fs::FileWalk::Visitor
{
public:
    // The root is kept only to shorten paths, and has to be the same string that is given to
    // walk().
    explicit Recorder(QString root) : m_root(std::move(root)) {}
    bool enterFolder(const fs::FileWalk::Entry& e) override
    {
        // Recorded before the skip list is looked at, so a refused folder still shows its enter
        // event.
        events << "enter " + rel(e.path);
        return !skip.contains(e.name);
    }
    void leaveFolder(const fs::FileWalk::Entry& e) override { events << "leave " + rel(e.path); }
    void file(const fs::FileWalk::Entry& e) override
    {
        // Links arrive through the same callback as regular files, and only the entry's type tells
        // them apart.
        events << QString(e.type == fs::EntryType::Symlink ? "link " : "file ") + rel(e.path);
        sizes[rel(e.path)] = e.size;
    }
    void special(const fs::FileWalk::Entry& e) override { events << "special " + rel(e.path); }
    void otherMount(const fs::FileWalk::Entry& e) override { events << "mount " + rel(e.path); }
    void error(const QString& path, int err) override { errors << QString("%1 %2").arg(rel(path)).arg(err); }

    // Cuts by length without comparing the prefix: with the root "/t/tree", "/t/tree/a/b" becomes
    // "/a/b" and the root itself becomes an empty string.
    QString rel(const QString& p) const { return p.mid(m_root.size()); }
    QStringList events;
    QStringList errors;
    // Holds bare names, not paths, so a name here refuses folders at any depth.
    QStringList skip;
    QMap<QString, int64_t> sizes;

private:
    QString m_root;
};

// Builds a tree to walk and, beside it, a folder that the walk must not reach. The tree has two
// links into that folder and a FIFO that no process has open.
class FileWalkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        root = m_dir.path() + "/tree";
        outside = m_dir.path() + "/outside";
        ASSERT_TRUE(QDir().mkpath(root + "/a/b"));
        ASSERT_TRUE(QDir().mkpath(root + "/c"));
        ASSERT_TRUE(QDir().mkpath(outside + "/deep"));
        writeFile(root + "/top.txt", "12345");
        writeFile(root + "/a/one.bin", QByteArray(4096, 'x'));
        writeFile(root + "/a/b/two.bin", QByteArray(10, 'y'));
        writeFile(outside + "/secret.txt", "do not touch");
        writeFile(outside + "/deep/inner.txt", "inner");
        // The link names avoid the words "secret", "inner" and "deep", which occur only in names
        // behind the links. NeverReachesTheTargetsOfLinks searches the events for these words, so
        // new entries in the tree must avoid them too.
        ASSERT_EQ(::symlink(outside.toLocal8Bit().constData(), (root + "/c/to_folder").toLocal8Bit().constData()), 0);
        ASSERT_EQ(::symlink((outside + "/secret.txt").toLocal8Bit().constData(), (root + "/c/to_file").toLocal8Bit().constData()), 0);
        ASSERT_EQ(::mkfifo((root + "/a/pipe").toLocal8Bit().constData(), 0600), 0);
    }

    QTemporaryDir m_dir;
    QString root;
    QString outside;
};

TEST_F(FileWalkTest, ReportsEveryEntryOnceWithFoldersLeftAfterTheirEntries)
{
    Recorder rec(root);
    ASSERT_TRUE(fs::FileWalk::walk(root, rec));
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.errors.join(", ").toStdString();

    QStringList sorted = rec.events;
    // Sorting allows one comparison of the whole set, which also catches duplicates, but loses the
    // order; the loop below therefore works on the unsorted events. The walk root has no event of
    // its own.
    sorted.sort();
    const QStringList expected = {
        "enter /a", "enter /a/b", "enter /c", "file /a/b/two.bin", "file /a/one.bin",
        "file /top.txt", "leave /a", "leave /a/b", "leave /c", "link /c/to_file",
        "link /c/to_folder", "special /a/pipe",
    };
    EXPECT_EQ(sorted, expected);

    // Depth first: everything below a folder comes between its enter and its leave.
    for (const QString& folder : {QString("/a"), QString("/a/b"), QString("/c")}) {
        const int enter = rec.events.indexOf("enter " + folder);
        const int leave = rec.events.indexOf("leave " + folder);
        ASSERT_LT(enter, leave);
        for (int i = 0; i < rec.events.size(); ++i) {
            // Takes all that follows the first space, so "file /a/b/two.bin" gives "/a/b/two.bin".
            // The slash added in the next test keeps a folder's own enter and leave out of the
            // comparison.
            const QString path = rec.events[i].section(' ', 1);
            if (path.startsWith(folder + "/")) {
                EXPECT_GT(i, enter) << rec.events[i].toStdString();
                EXPECT_LT(i, leave) << rec.events[i].toStdString();
            }
        }
    }
    EXPECT_EQ(rec.sizes["/a/one.bin"], 4096);
    EXPECT_EQ(rec.sizes["/top.txt"], 5);
    // Neither the 12 bytes of the target nor the length of the link's own text is reported: a link
    // counts as 0.
    EXPECT_EQ(rec.sizes["/c/to_file"], 0);
}

TEST_F(FileWalkTest, NeverReachesTheTargetsOfLinks)
{
    Recorder rec(root);
    ASSERT_TRUE(fs::FileWalk::walk(root, rec));
    for (const QString& e : rec.events) {
        EXPECT_FALSE(e.contains("secret")) << e.toStdString();
        EXPECT_FALSE(e.contains("inner")) << e.toStdString();
        EXPECT_FALSE(e.contains("deep")) << e.toStdString();
    }
}

TEST_F(FileWalkTest, RefusesALinkAsWalkRoot)
{
    const QString link = m_dir.path() + "/rootlink";
    ASSERT_EQ(::symlink(outside.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    // The link is the recorder's root as well, so the failing path shortens to nothing and the
    // error entry is a space and the number; the last section is the number.
    Recorder rec(link);
    EXPECT_FALSE(fs::FileWalk::walk(link, rec));
    EXPECT_TRUE(rec.events.isEmpty());
    ASSERT_EQ(rec.errors.size(), 1);
    // O_DIRECTORY | O_NOFOLLOW on a link gives ENOTDIR or ELOOP, depending on the check first made.
    const int err = rec.errors[0].section(' ', -1).toInt();
    EXPECT_TRUE(err == ELOOP || err == ENOTDIR) << err;
}

TEST_F(FileWalkTest, AFolderNotEnteredIsNotWalkedButStillLeft)
{
    Recorder rec(root);
    rec.skip << "a";
    ASSERT_TRUE(fs::FileWalk::walk(root, rec));
    EXPECT_TRUE(rec.events.contains("enter /a"));
    // A refused folder gets no leave event, so a visitor must not count on leaveFolder to undo
    // what it did in an enterFolder that returned false.
    EXPECT_FALSE(rec.events.contains("leave /a"));
    for (const QString& e : rec.events)
        EXPECT_FALSE(e.contains("/a/")) << e.toStdString();
}

TEST_F(FileWalkTest, SocketsAndFifosAreSpecialAndNeverOpened)
{
    const QString sockPath = root + "/c/sock";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray p = sockPath.toLocal8Bit();
    // The path field of a socket address is small and fixed in size. Strictly less leaves room for
    // the ending zero, which the cleared struct supplies.
    ASSERT_LT(static_cast<size_t>(p.size()), sizeof addr.sun_path);
    memcpy(addr.sun_path, p.constData(), p.size());
    // Binding is what creates the socket's entry in the folder, so it has to come before the walk.
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    Recorder rec(root);
    ASSERT_TRUE(fs::FileWalk::walk(root, rec));   // a FIFO without a reader would block an open
    ::close(s);
    EXPECT_TRUE(rec.events.contains("special /c/sock"));
    EXPECT_TRUE(rec.events.contains("special /a/pipe"));
}

TEST_F(FileWalkTest, PathQueriesDoNotFollowTheLastLink)
{
    EXPECT_EQ(fs::lstatPath(root + "/c/to_folder").type, fs::EntryType::Symlink);
    EXPECT_EQ(fs::lstatPath(root + "/a/pipe").type, fs::EntryType::Special);
    EXPECT_EQ(fs::lstatPath(root + "/a/one.bin").size, 4096);
    EXPECT_EQ(fs::lstatPath(root + "/nothing").type, fs::EntryType::Missing);
    EXPECT_FALSE(fs::isMountRoot(root + "/c/to_folder"));
    EXPECT_TRUE(fs::isMountRoot("/"));

    // The folder part is resolved, the last name kept.
    const QString realTemp = QDir(m_dir.path()).canonicalPath();
    EXPECT_EQ(fs::canonicalPath(root + "/c/to_folder"), realTemp + "/tree/c/to_folder");
    // A link in the middle of the path is followed, unlike the last name in the check above:
    // to_folder resolves to the outside folder and "deep" is appended.
    EXPECT_EQ(fs::canonicalPath(root + "/c/to_folder/deep"), QDir(outside).canonicalPath() + "/deep");
    EXPECT_EQ(fs::canonicalPath(root + "/a/../top.txt"), realTemp + "/tree/top.txt");
}

} // namespace

// A tree far deeper than any path can name (anyone may build one) is walked down to the depth
// limit and reported from there, on a thread with a small stack, instead of crashing the program.
TEST_F(FileWalkTest, TreeDeeperThanThePathLimitIsReportedNotOverflowed)
{
    // Goes 10000 levels past the limit, so the walk is stopped by its own limit and not by
    // reaching the bottom.
    constexpr int kLevels = fs::FileWalk::kMaxDepth + 10000;
    const QString top = m_dir.path() + "/nested";
    ASSERT_TRUE(QDir().mkpath(top));
    // Each level is made relative to its parent's descriptor, since the full path soon grows
    // longer than a system call accepts. Only the current level stays open, so the depth does not
    // use up the descriptors.
    int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kLevels; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0700), 0) << i;
        const int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(sub, 0) << i;
        fd = sub;
    }
    ::close(fd);

    struct Counter : fs::FileWalk::Visitor
    {
        bool enterFolder(const fs::FileWalk::Entry&) override { ++entered; return true; }
        void leaveFolder(const fs::FileWalk::Entry&) override {}
        void file(const fs::FileWalk::Entry&) override {}
        // Keeps the length of the last failing path only, which is enough because exactly one
        // error is expected.
        void error(const QString& path, int err) override { errors << err; deepest = path.size(); }
        int entered = 0;
        qsizetype deepest = 0;
        QList<int> errors;
    } counter;
    // The lambda uses top and counter by reference, so both must outlive the thread; the counter
    // is read only after wait() has succeeded.
    QThread* thread = QThread::create([&] { fs::FileWalk::walk(top, counter); });
    // Must be set before start() to have an effect. It gives 4 MiB, so a walk that used much stack
    // for each level would overflow here.
    thread->setStackSize(4u << 20);
    thread->start();
    ASSERT_TRUE(thread->wait(120000));
    delete thread;
    EXPECT_EQ(counter.entered, fs::FileWalk::kMaxDepth);
    EXPECT_EQ(counter.errors, QList<int>{ENAMETOOLONG});
    // Every level adds the two characters "/d", and the folder reported is the first one not
    // entered. With a limit of 3 the walk would enter three levels and report top + "/d/d/d/d", 2
    // * (3 + 1) = 8 characters longer than top.
    EXPECT_EQ(counter.deepest, top.size() + 2 * (fs::FileWalk::kMaxDepth + 1));

    // The scratch folder's own clean-up goes by path; take the tree down by descriptors first.
    QProcess rm;
    rm.start(QStringLiteral("rm"), {QStringLiteral("-rf"), top});
    ASSERT_TRUE(rm.waitForFinished(120000));
    EXPECT_EQ(rm.exitCode(), 0);
}
