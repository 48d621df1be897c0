#include "platform/SafeFile.h"
#include "platform/ByteNames.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::safefile {

namespace {


} // namespace

uint32_t effectiveUid()
{
    return uint32_t(::geteuid());
}

ReadResult readRegularFile(const QString& path, int64_t maxBytes, QByteArray& bytes)
{
    ReadResult r;
    bytes.clear();
    const QByteArray native = names::toBytes(path);
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer; the type is checked on the
    // descriptor right after, so nothing but a regular file is ever read.
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        r.error = errno;
        if (r.error == ENOENT)
            r.status = ReadStatus::Missing;
        else if (r.error == ELOOP)
            r.status = ReadStatus::Link;
        else
            r.status = ReadStatus::Error;
        return r;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        r.error = errno;
        return r;
    }
    r.owner = uint32_t(st.st_uid);
    if (!S_ISREG(st.st_mode)) {
        r.status = ReadStatus::NotRegular;
        return r;
    }
    r.size = st.st_size;
    if (st.st_size > maxBytes) {
        r.status = ReadStatus::TooLarge;
        return r;
    }
    bytes.resize(qsizetype(st.st_size));
    int64_t done = 0;
    // The file may shrink or grow while it is read: read to its end, never past the limit.
    for (;;) {
        if (done == bytes.size()) {
            if (done >= maxBytes + 1)
                break;
            bytes.resize(qsizetype(std::min<int64_t>(done + 65536, maxBytes + 1)));
        }
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.error = errno;
            bytes.clear();
            return r;
        }
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(qsizetype(done));
    if (done > maxBytes) {
        bytes.clear();
        r.size = done;
        r.status = ReadStatus::TooLarge;
        return r;
    }
    r.size = done;
    r.status = ReadStatus::Ok;
    return r;
}

Identity identityOf(const QString& path)
{
    Identity id;
    struct stat st {};
    if (::lstat(names::toBytes(path).constData(), &st) != 0)
        return id;
    id.exists = true;
    id.device = uint64_t(st.st_dev);
    id.inode = uint64_t(st.st_ino);
    return id;
}

bool renameNoReplace(const QString& from, const QString& to, int* error)
{
    if (::renameat2(AT_FDCWD, names::toBytes(from).constData(), AT_FDCWD,
                    names::toBytes(to).constData(), RENAME_NOREPLACE)
        == 0)
        return true;
    if (error)
        *error = errno;
    return false;
}

FileLock::~FileLock()
{
    unlock();
}

FileLock::FileLock(FileLock&& other) noexcept : m_fd(other.m_fd)
{
    other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        unlock();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool FileLock::tryLock(const QString& path)
{
    unlock();
    const int fd = ::open(names::toBytes(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void FileLock::unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd);   // closing the descriptor drops the lock
        m_fd = -1;
    }
}

int fileCounter(int fd, const char* name)
{
    const QByteArray attribute = QByteArray("user.") + name;
    char value[16] = {};
    const ssize_t n = ::fgetxattr(fd, attribute.constData(), value, sizeof value - 1);
    if (n <= 0)
        return -1;
    bool ok = false;
    const int count = QByteArray(value, int(n)).toInt(&ok);
    return ok && count >= 0 ? count : -1;
}

bool setFileCounter(int fd, const char* name, int value)
{
    const QByteArray attribute = QByteArray("user.") + name;
    if (value <= 0)
        return ::fremovexattr(fd, attribute.constData()) == 0 || errno == ENODATA;
    const QByteArray text = QByteArray::number(value);
    return ::fsetxattr(fd, attribute.constData(), text.constData(), size_t(text.size()), 0) == 0;
}

} // namespace platform::safefile
