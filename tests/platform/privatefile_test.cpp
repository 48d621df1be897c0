// The private-file writer on real files: the file it leaves, its mode, and that any failure
// (an unwritable folder, a write the file system refuses, a given-up write) keeps the old file
// whole and says why.

#include "platform/PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::PrivateFile;
using platform::writePrivateFile;

namespace {

// The marker text keeps an unreadable file from passing as an empty one in a comparison.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Sets the mode with chmod after writing, because the mode of a newly created file would be cut by
// the umask.
void put(const QString& path, const QByteArray& bytes, mode_t mode)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Uses lstat, so a link is not followed to the file behind it. The mask 07777 also keeps the
// set-id and sticky bits, so a stray one fails the comparison. If lstat fails, the zeroed struct
// gives mode 0.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    return st.st_mode & 07777;
}

// Every name in the folder: a write leaves its target and nothing beside it.
QStringList namesIn(const QString& folder)
{
    // Hidden and System are needed to see leftovers: without them dot files and dangling links
    // would not be listed.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

TEST(PrivateFile, NewFileIsTheOwnersAloneWithItsBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.reg"));
    QString error;
    // The CR LF pairs must arrive unchanged, which rules out any text-mode translation.
    ASSERT_TRUE(writePrivateFile(path, QByteArray("one\r\ntwo\r\n"), &error)) << error.toStdString();
    EXPECT_EQ(readAll(path), QByteArray("one\r\ntwo\r\n"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("settings.reg")});
}

TEST(PrivateFile, ReplacesTheOldFileWholeAndMakesItPrivate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("task.job"));
    // The old content is far longer than the three new bytes, so a write over it without
    // truncation would leave a tail of 'o'. Mode 0644 shows that the default access tightens an
    // existing file to 0600.
    put(path, QByteArray(100000, 'o'), 0644);
    ASSERT_TRUE(writePrivateFile(path, QByteArray("new")));
    EXPECT_EQ(readAll(path), QByteArray("new"));
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("task.job")});
}

TEST(PrivateFile, SharedFileKeepsTheOldModeOrTakesTheUmasks)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old.pdf"));
    // 0640 differs both from the private 0600 and from the 0644 that a umask of 022 gives, so only
    // keeping the old mode can pass.
    put(old, QByteArray("x"), 0640);
    ASSERT_TRUE(writePrivateFile(old, QByteArray("y"), nullptr, PrivateFile::Access::Shared));
    EXPECT_EQ(modeOf(old), mode_t(0640));

    // A new shared file gets 0666 without the mask bits: 0666 & ~022 = 0644. The mask is fixed for
    // this one write and restored before the ASSERT, which could otherwise leave the test with it
    // still changed.
    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath(QStringLiteral("new.pdf"));
    const bool ok = writePrivateFile(fresh, QByteArray("z"), nullptr, PrivateFile::Access::Shared);
    ::umask(mask);
    ASSERT_TRUE(ok);
    EXPECT_EQ(modeOf(fresh), mode_t(0644));
}

TEST(PrivateFile, LinkAtTheTargetIsReplacedNotWrittenThrough)
{
    QTemporaryDir dir;
    const QString victim = dir.filePath(QStringLiteral("victim"));
    put(victim, QByteArray("keep me"), 0644);
    const QString path = dir.filePath(QStringLiteral("IgnoreFileList"));
    // The link target is relative and resolves inside the same folder, so writing through the link
    // would hit the victim file.
    ASSERT_EQ(::symlink("victim", QFile::encodeName(path).constData()), 0);
    ASSERT_TRUE(writePrivateFile(path, QByteArray("list")));
    EXPECT_EQ(readAll(victim), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readAll(path), QByteArray("list"));
}

TEST(PrivateFile, UnwritableFolderKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/user.reg");
    put(path, QByteArray("old hive"), 0600);
    // Without write permission on the folder, no name in it can be created, renamed or removed,
    // although user.reg itself stays writable for its owner.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    // Root passes every permission check: the write is made as nobody (the file-system uid of
    // this thread only), for whom the folder is as unwritable as for its owner.
    const bool root = ::geteuid() == 0;
    if (root)
        ::setfsuid(65534);
    QString error;
    const bool ok = writePrivateFile(path, QByteArray("new hive"), &error);
    // Identity and folder mode go back before the checks: nobody could not read a 0600 file of
    // root's, and QTemporaryDir can only empty a folder that is writable again.
    if (root)
        ::setfsuid(0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    EXPECT_FALSE(ok);
    EXPECT_EQ(readAll(path), QByteArray("old hive"));
    // The message must carry both the system's reason and the folder, so that a user can tell
    // which place refused the write.
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << error.toStdString();
    EXPECT_TRUE(error.contains(folder)) << error.toStdString();
    EXPECT_EQ(namesIn(folder), QStringList{QStringLiteral("user.reg")});
}

TEST(PrivateFile, RefusedWriteKeepsTheOldFileAndRemovesTheTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("journal"));
    put(path, QByteArray("old rows\n"), 0600);
    // A file-size limit makes the kernel refuse the write past it (EFBIG), as a full disk
    // refuses it with ENOSPC.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write return EFBIG instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The first 4000 bytes fit below 4096. The second block would end at 8000, so only 96 of its
    // bytes have room and the write must report -1, not a short count.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    PrivateFile file(path);
    const bool opened = file.open();
    const qint64 first = file.write(QByteArray(4000, 'a'));
    const qint64 second = file.write(QByteArray(4000, 'b'));
    // Results are only collected while the limit holds, because it applies to the whole process,
    // including test output sent to a file. The checks follow once limit and handler are restored.
    const bool committed = file.commit();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(opened);
    EXPECT_EQ(first, 4000);
    EXPECT_EQ(second, -1);
    // After a failed write, commit() must refuse too; otherwise a cut-off file would replace the
    // old one.
    EXPECT_FALSE(committed);
    EXPECT_TRUE(file.errorString().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << file.errorString().toStdString();
    EXPECT_EQ(readAll(path), QByteArray("old rows\n"));
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("journal")});
}

TEST(PrivateFile, GivenUpOrUncommittedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.xml"));
    put(path, QByteArray("<old/>"), 0644);
    {
        PrivateFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_EQ(file.write(QByteArray("<half")), 5);
        // Once cancelled, a later commit() fails and leaves an error text, so a caller that checks
        // only commit() still learns that nothing was saved.
        file.cancel();
        EXPECT_FALSE(file.commit());
        EXPECT_FALSE(file.errorString().isEmpty());
    }
    {
        PrivateFile file(path);
        ASSERT_TRUE(file.open());
        ASSERT_EQ(file.write(QByteArray("<half")), 5);
        // Gone out of scope without commit(), as on an exception or an early return.
    }
    // One check serves both blocks: neither the cancelled nor the abandoned writer may have
    // touched the target or left its temporary behind.
    EXPECT_EQ(readAll(path), QByteArray("<old/>"));
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("report.xml")});
}
