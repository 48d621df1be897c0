/*
 * Reads small files under a size limit, tells whether a path still names the same file system
 * object, renames without replacing, and keeps locks and counters on files. Paths are converted to
 * native bytes and handed straight to Linux calls, and failures come back as a status, a bool or
 * -1 rather than as exceptions. An identity is taken with identityOf() and compared later with a
 * fresh one by sameObject(), or by sameObjectNotedBefore() when only device, inode and a time were
 * noted. FileLock owns one descriptor, and its lock lasts as long as that stays open.
 */
#include "platform/SafeFile.h"
#include "platform/ByteNames.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <sys/sysmacros.h>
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
    // Starts as Error, so the fstat and read failures below only need to fill in errno.
    ReadResult r;
    bytes.clear();
    const QByteArray native = names::toBytes(path);
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer; the type is checked on the
    // descriptor right after, so nothing but a regular file is ever read.
    UniqueFd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        r.error = errno;
        // O_NOFOLLOW makes open fail with ELOOP when the last name is a link; links among the
        // folders above it are still followed.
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
    // Set before the type and size checks, so refused files report their owner too.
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
        // The buffer is full, at once for an empty file. It grows by at most 64 KiB and up to one
        // byte past the limit, and that byte reveals a file that grew. With maxBytes 100 and a
        // 100-byte file, the buffer becomes 101: a read of 0 ends with Ok, a read of 1 makes done
        // 101 and gives TooLarge.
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
    struct statx st {};
    if (::statx(AT_FDCWD, names::toBytes(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_TYPE | STATX_INO | STATX_CTIME | STATX_BTIME, &st)
        != 0)
        return id;
    id.exists = true;
    id.device = uint64_t(::makedev(st.stx_dev_major, st.stx_dev_minor));
    id.inode = uint64_t(st.stx_ino);
    const auto ns = [](const struct statx_timestamp& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // A file system without a birth time leaves the bit clear (or answers zero).
    if ((st.stx_mask & STATX_BTIME) && (st.stx_btime.tv_sec != 0 || st.stx_btime.tv_nsec != 0)) {
        id.hasBirth = true;
        id.birth = ns(st.stx_btime);
    }
    if (st.stx_mask & STATX_CTIME) {
        id.hasChange = true;
        id.change = ns(st.stx_ctime);
    }
    // Only a file or folder is opened (opening a device or FIFO can act on it), without
    // following a link, and only when the descriptor is still the object just looked at.
    const mode_t type = st.stx_mode & S_IFMT;
    if (type == S_IFREG || type == S_IFDIR) {
        const UniqueFd fd(::open(names::toBytes(path).constData(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        uint32_t generation = 0;
        // The name may have been replaced since statx, hence the device and inode check. Where the
        // ioctl is not supported, hasGeneration stays false and the identity rests on the times.
        if (fd.get() >= 0 && ::fstat(fd.get(), &opened) == 0 && uint64_t(opened.st_dev) == id.device
            && uint64_t(opened.st_ino) == id.inode && ::ioctl(fd.get(), FS_IOC_GETVERSION, &generation) == 0) {
            id.hasGeneration = true;
            id.generation = generation;
        }
    }
    return id;
}

bool sameObject(const Identity& noted, const Identity& now)
{
    if (!noted.exists || !now.exists || noted.device != now.device || noted.inode != now.inode)
        return false;
    // Two identities without a generation both hold 0 and pass; one with and one without never
    // match.
    if (noted.hasGeneration != now.hasGeneration || noted.generation != now.generation)
        return false;
    // A birth time decides alone, so a later write or chmod does not make the object a different
    // one.
    if (noted.hasBirth && now.hasBirth)
        return noted.birth == now.birth;
    if (noted.hasBirth != now.hasBirth)
        return false;   // the file system answers otherwise than when noted: not the same to tell
    // Without birth times, any status change in between, even a chmod, gives false.
    return noted.hasChange && now.hasChange && noted.change == now.change;
}

bool sameObjectNotedBefore(const Identity& noted, int64_t notedAt, const Identity& now)
{
    if (!noted.exists || !now.exists || noted.device != now.device || noted.inode != now.inode)
        return false;
    // Strictly earlier: an object born at exactly notedAt is refused.
    if (now.hasBirth)
        return now.birth < notedAt;
    return now.hasChange && now.change < notedAt;
}

bool renameNoReplace(const QString& from, const QString& to, int* error)
{
    // The kernel checks and renames in one step, so no other process can create the target in
    // between; an existing one gives EEXIST.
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
    // Leaves the source without a descriptor, so its destructor cannot close the one taken over.
    other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    // Without this test, self-assignment would close the descriptor and lose the lock.
    if (this != &other) {
        unlock();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool FileLock::tryLock(const QString& path)
{
    // Any earlier lock is given up first, so a failed call leaves the object unlocked.
    unlock();
    const int fd = ::open(names::toBytes(path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // flock belongs to the open file, so a second FileLock on the same path fails even within this
    // process.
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
    // Room for 15 characters, enough for any int; a longer value makes fgetxattr fail and reads as
    // -1.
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
    // An attribute that is already absent counts as removed. Afterwards fileCounter() returns -1,
    // not 0.
    if (value <= 0)
        return ::fremovexattr(fd, attribute.constData()) == 0 || errno == ENODATA;
    const QByteArray text = QByteArray::number(value);
    return ::fsetxattr(fd, attribute.constData(), text.constData(), size_t(text.size()), 0) == 0;
}

} // namespace platform::safefile
