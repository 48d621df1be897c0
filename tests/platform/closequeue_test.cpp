// The background close queue: every file handed over is closed once drain() returns or the
// queue ends, more files than may wait at once all get through, and a file that is not open is
// ignored.

#include "platform/CloseQueue.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Opens `count` files of the folder, each with its name already removed, as the erasure hands
// them over; their descriptors go to fds.
std::vector<platform::RawFile> unlinkedFiles(const QTemporaryDir& dir, int count, std::vector<int>* fds)
{
    std::vector<platform::RawFile> files;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(i));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(8192, 'c')) != 8192)
            return {};
        f.close();
        int error = 0;
        platform::RawFile file = platform::RawFile::open(
            path, platform::RawFile::ReadWrite | platform::RawFile::RegularOnly, &error);
        if (!file.isOpen() || ::unlink(QFile::encodeName(path).constData()) != 0)
            return {};
        fds->push_back(file.fd());
        files.push_back(std::move(file));
    }
    return files;
}

bool isOpenDescriptor(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(CloseQueue, EveryFileHandedOverIsClosedWhenDrainReturns)
{
    // More files than may wait at once: close() waits for room rather than growing without end.
    QTemporaryDir dir;
    std::vector<int> fds;
    std::vector<platform::RawFile> files = unlinkedFiles(dir, 40, &fds);
    ASSERT_EQ(files.size(), 40u);
    platform::CloseQueue queue(2, 4);
    for (platform::RawFile& f : files) {
        queue.close(std::move(f));
        EXPECT_FALSE(f.isOpen()) << "the caller keeps no descriptor";
    }
    queue.drain();
    for (int fd : fds)
        EXPECT_FALSE(isOpenDescriptor(fd)) << "descriptor " << fd << " still open";
    // A closed file handed over is ignored, and drain with nothing waiting returns.
    queue.close(platform::RawFile());
    queue.drain();
}

TEST(CloseQueue, TheQueueClosesWhatIsLeftWhenItEnds)
{
    QTemporaryDir dir;
    std::vector<int> fds;
    std::vector<platform::RawFile> files = unlinkedFiles(dir, 10, &fds);
    ASSERT_EQ(files.size(), 10u);
    {
        platform::CloseQueue queue;
        for (platform::RawFile& f : files)
            queue.close(std::move(f));
    }
    for (int fd : fds)
        EXPECT_FALSE(isOpenDescriptor(fd)) << "descriptor " << fd << " still open";
}

} // namespace
