#include "platform/RawIo.h"

#include "platform/ByteNames.h"
#include "platform/MountTable.h"

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <blkid/blkid.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/xattr.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

static_assert(kNoFolder == AT_FDCWD);

namespace {

void setError(int* error, int value)
{
    if (error)
        *error = value;
}

QByteArray nativePath(const QString& path)
{
    return names::toBytes(path);
}

bool isAligned(const void* p, size_t length, uint64_t offset)
{
    return (reinterpret_cast<uintptr_t>(p) % kDirectAlignment) == 0
        && (length % kDirectAlignment) == 0 && (offset % kDirectAlignment) == 0;
}

} // namespace

void FreeDeleter::operator()(uint8_t* p) const
{
    std::free(p);
}

AlignedBuffer alignedBuffer(size_t size)
{
    // A buffer of megabytes sits on huge pages where the kernel has them: its first fill would
    // otherwise take a page fault per 4 KiB, which on a virtual machine costs as much as writing
    // tens of megabytes.
    constexpr size_t kHugePage = size_t(2) << 20;
    if (size >= kHugePage) {
        const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        void* p = std::aligned_alloc(kHugePage, rounded);
        if (p)
            ::madvise(p, rounded, MADV_HUGEPAGE);
        return AlignedBuffer(static_cast<uint8_t*>(p));
    }
    const size_t rounded = (size + kDirectAlignment - 1) / kDirectAlignment * kDirectAlignment;
    void* p = std::aligned_alloc(kDirectAlignment, rounded ? rounded : kDirectAlignment);
    return AlignedBuffer(static_cast<uint8_t*>(p));
}

RawFile::~RawFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

RawFile::RawFile(RawFile&& other) noexcept
    : m_fd(other.m_fd), m_direct(other.m_direct), m_blockDevice(other.m_blockDevice),
      m_openFacts(other.m_openFacts)
{
    other.m_fd = -1;
}

RawFile& RawFile::operator=(RawFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        m_direct = other.m_direct;
        m_blockDevice = other.m_blockDevice;
        m_openFacts = other.m_openFacts;
        other.m_fd = -1;
    }
    return *this;
}

namespace {

// One name of a folder: a slash or a dot name would let the call walk through other folders.
bool isOneName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
}

} // namespace

RawFile RawFile::open(const QString& path, unsigned flags, int* error)
{
    return openIn(AT_FDCWD, nativePath(path), flags, error);
}

RawFile RawFile::openAt(int folderFd, const QString& name, unsigned flags, int* error)
{
    const QByteArray native = nativePath(name);
    if (folderFd < 0 || !isOneName(native)) {
        setError(error, folderFd < 0 ? EBADF : EINVAL);
        return RawFile();
    }
    return openIn(folderFd, native, flags, error);
}

RawFile RawFile::openIn(int folderFd, const QByteArray& native, unsigned flags, int* error)
{
    RawFile file;
    int oflags = O_CLOEXEC | ((flags & ReadWrite) ? O_RDWR : O_RDONLY);
    if (flags & NoFollow)
        oflags |= O_NOFOLLOW;
    if (flags & Exclusive)
        oflags |= O_EXCL; // on a block device: refuse when mounted or opened exclusively elsewhere
    // A FIFO or device node opened for writing could block or do harm: open non-blocking, check
    // the type, and only then use it.
    if (flags & RegularOnly)
        oflags |= O_NONBLOCK;

    int fd = -1;
    bool direct = false;
    if (flags & Direct) {
        fd = ::openat(folderFd, native.constData(), oflags | O_DIRECT);
        if (fd >= 0)
            direct = true;
        else if (errno != EINVAL && errno != EOPNOTSUPP)
            fd = -2; // a real error, not a refusal of O_DIRECT
    }
    if (fd == -1)
        fd = ::openat(folderFd, native.constData(), oflags);
    if (fd < 0) {
        setError(error, errno);
        return file;
    }
    file.m_fd = fd;
    file.m_direct = direct;

    struct stat st;
    if (::fstat(fd, &st) != 0) {
        setError(error, errno);
        ::close(fd);
        file.m_fd = -1;
        return file;
    }
    file.m_blockDevice = S_ISBLK(st.st_mode);
    file.m_openFacts = FileFacts{int64_t(st.st_size), uint64_t(st.st_dev), uint64_t(st.st_ino),
                                 int64_t(st.st_nlink)};
    if ((flags & RegularOnly) && !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        ::close(fd);
        file.m_fd = -1;
        setError(error, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return file;
    }
    // O_NONBLOCK stays: it changes nothing for regular files and block devices, whose reads
    // and writes wait for the device all the same (open(2)), and clearing it would cost two
    // calls per file.
    setError(error, 0);
    return file;
}

bool RawFile::close(int* error)
{
    if (m_fd < 0) {
        setError(error, EBADF);
        return false;
    }
    const int rc = ::close(m_fd);
    m_fd = -1;
    if (rc != 0 && errno != EINTR) {
        setError(error, errno);
        return false;
    }
    return true;
}

bool RawFile::setDirect(bool on)
{
    const int fl = ::fcntl(m_fd, F_GETFL);
    if (fl < 0)
        return false;
    const int want = on ? (fl | O_DIRECT) : (fl & ~O_DIRECT);
    if (::fcntl(m_fd, F_SETFL, want) != 0)
        return false;
    m_direct = on;
    return true;
}

bool RawFile::transfer(bool write, void* data, size_t length, uint64_t offset, int* error)
{
    if (m_fd < 0) {
        setError(error, EBADF);
        return false;
    }
    // A range that starts aligned and ends inside a block (the tail of a file on a file system
    // of small blocks): the aligned part goes past the page cache, only the rest through it.
    if (m_direct && length > kDirectAlignment && length % kDirectAlignment != 0
        && isAligned(data, 0, offset)) {
        const size_t head = length / kDirectAlignment * kDirectAlignment;
        return transfer(write, data, head, offset, error)
            && transfer(write, static_cast<uint8_t*>(data) + head, length - head, offset + head,
                        error);
    }
    // O_DIRECT needs aligned buffer, offset and length. An unaligned transfer (the tail of a
    // file, a single sector) goes through the page cache instead; the caller's sync makes it
    // durable all the same.
    const bool wasDirect = m_direct;
    if (wasDirect && !isAligned(data, length, offset))
        setDirect(false);

    auto* p = static_cast<uint8_t*>(data);
    size_t done = 0;
    int failure = 0;
    bool retriedBuffered = false;
    while (done < length) {
        const ssize_t n = write ? ::pwrite(m_fd, p + done, length - done, off_t(offset + done))
                                : ::pread(m_fd, p + done, length - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Some file systems accept O_DIRECT at open and refuse it per transfer (logical block
            // larger than our alignment): retry once through the page cache.
            if (errno == EINVAL && m_direct && !retriedBuffered) {
                retriedBuffered = true;
                if (setDirect(false))
                    continue;
            }
            failure = errno;
            break;
        }
        if (n == 0) {
            failure = write ? ENOSPC : EIO; // no progress: full medium, or reading past the end
            break;
        }
        done += size_t(n);
    }
    // After an unaligned transfer go back to direct I/O; after a refused direct transfer stay
    // buffered, since this file system will refuse the next one too.
    if (wasDirect && !m_direct && !retriedBuffered)
        setDirect(true);
    if (failure) {
        setError(error, failure);
        return false;
    }
    setError(error, 0);
    return true;
}

bool RawFile::writeAt(const void* data, size_t length, uint64_t offset, int* error)
{
    return transfer(true, const_cast<void*>(data), length, offset, error);
}

bool RawFile::readAt(void* data, size_t length, uint64_t offset, int* error)
{
    return transfer(false, data, length, offset, error);
}

bool RawFile::sync(int* error)
{
    if (m_fd < 0) {
        setError(error, EBADF);
        return false;
    }
    // fdatasync also flushes the drive's write cache; on a block device it is the only way to
    // know the data left the cache.
    while (::fdatasync(m_fd) != 0) {
        if (errno == EINTR)
            continue;
        // A descriptor that cannot be synced (some pseudo files) has nothing to flush.
        if (errno == EINVAL || errno == EROFS)
            break;
        setError(error, errno);
        return false;
    }
    setError(error, 0);
    return true;
}

bool RawFile::readBackAt(void* data, size_t length, uint64_t offset, int* error)
{
    if (m_direct && isAligned(data, length, offset))
        return readAt(data, length, offset, error);
    // Buffered: make the range clean, then drop it from the page cache so that the read has to
    // come from the medium.
    if (!sync(error))
        return false;
    ::posix_fadvise(m_fd, off_t(offset), off_t(length), POSIX_FADV_DONTNEED);
    if (m_blockDevice)
        ::ioctl(m_fd, BLKFLSBUF, 0); // needs CAP_SYS_ADMIN; a refusal leaves fadvise's effect
    return readAt(data, length, offset, error);
}

int64_t RawFile::size(int* error) const
{
    if (m_fd < 0) {
        setError(error, EBADF);
        return -1;
    }
    if (m_blockDevice) {
        uint64_t bytes = 0;
        if (::ioctl(m_fd, BLKGETSIZE64, &bytes) != 0) {
            setError(error, errno);
            return -1;
        }
        return int64_t(bytes);
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0) {
        setError(error, errno);
        return -1;
    }
    return int64_t(st.st_size);
}

int64_t RawFile::blockSize() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || st.st_blksize < 512)
        return 512;
    return int64_t(st.st_blksize);
}

bool RawFile::facts(FileFacts* out, int* error) const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        setError(error, m_fd < 0 ? EBADF : errno);
        return false;
    }
    out->size = int64_t(st.st_size);
    out->device = uint64_t(st.st_dev);
    out->inode = uint64_t(st.st_ino);
    out->links = int64_t(st.st_nlink);
    setError(error, 0);
    return true;
}

int64_t RawFile::allocationUnit() const
{
    struct statfs fs;
    // A power of two between a sector and 64 MiB is a block or cluster size; anything else
    // (a network file system's transfer size, nothing at all) is not trusted.
    if (m_fd >= 0 && ::fstatfs(m_fd, &fs) == 0 && fs.f_bsize >= 512 && fs.f_bsize <= (64 << 20)
        && (fs.f_bsize & (fs.f_bsize - 1)) == 0)
        return int64_t(fs.f_bsize);
    return blockSize();
}

bool RawFile::truncate(int64_t length, int* error)
{
    while (::ftruncate(m_fd, off_t(length)) != 0) {
        if (errno == EINTR)
            continue;
        setError(error, errno);
        return false;
    }
    setError(error, 0);
    return true;
}

int64_t RawFile::linkCount() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return -1;
    return int64_t(st.st_nlink);
}

bool RawFile::isNamedBy(const QString& path) const
{
    struct stat own;
    struct stat named;
    if (m_fd < 0 || ::fstat(m_fd, &own) != 0
        || ::lstat(nativePath(path).constData(), &named) != 0)
        return false;
    return own.st_dev == named.st_dev && own.st_ino == named.st_ino;
}

bool RawFile::isNamedAt(int folderFd, const QString& name) const
{
    struct stat own;
    struct stat named;
    const QByteArray native = nativePath(name);
    if (m_fd < 0 || !isOneName(native) || ::fstat(m_fd, &own) != 0
        || ::fstatat(folderFd, native.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return own.st_dev == named.st_dev && own.st_ino == named.st_ino;
}

bool RawFile::isNamedBy(const QString& path, const FileFacts& own) const
{
    struct stat named;
    if (m_fd < 0 || ::lstat(nativePath(path).constData(), &named) != 0)
        return false;
    return own.device == uint64_t(named.st_dev) && own.inode == uint64_t(named.st_ino);
}

bool RawFile::isNamedAt(int folderFd, const QString& name, const FileFacts& own) const
{
    struct stat named;
    const QByteArray native = nativePath(name);
    if (m_fd < 0 || !isOneName(native)
        || ::fstatat(folderFd, native.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    return own.device == uint64_t(named.st_dev) && own.inode == uint64_t(named.st_ino);
}

uint64_t RawFile::deviceNumber() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return uint64_t(st.st_dev);
}

bool RawFile::syncFileSystem(int* error)
{
    if (m_fd < 0) {
        setError(error, EBADF);
        return false;
    }
    // syncfs puts the data on the medium only where the file system's own sync ends with a
    // flush of the device's write cache, as ext2/3/4's always does. FUSE (ntfs-3g) and FAT
    // only write back their pages, XFS and btrfs flush only when they had something to log, so
    // there the data could still sit in the drive's cache: refused, and the caller syncs each
    // file (fdatasync flushes the cache everywhere).
    struct statfs fs;
    if (::fstatfs(m_fd, &fs) != 0) {
        setError(error, errno);
        return false;
    }
    if (fs.f_type != EXT4_SUPER_MAGIC) {
        setError(error, EOPNOTSUPP);
        return false;
    }
    while (::syncfs(m_fd) != 0) {
        if (errno == EINTR)
            continue;
        setError(error, errno);
        return false;
    }
    setError(error, 0);
    return true;
}

bool RawFile::extents(std::vector<Extent>* out, int* error) const
{
    out->clear();
    constexpr unsigned kBatch = 256;
    std::vector<uint8_t> storage(sizeof(struct fiemap) + kBatch * sizeof(struct fiemap_extent));
    uint64_t start = 0;
    for (;;) {
        std::memset(storage.data(), 0, storage.size());
        auto* fm = reinterpret_cast<struct fiemap*>(storage.data());
        fm->fm_start = start;
        fm->fm_length = FIEMAP_MAX_OFFSET - start;
        fm->fm_flags = FIEMAP_FLAG_SYNC; // delayed allocations get their blocks first
        fm->fm_extent_count = kBatch;
        if (::ioctl(m_fd, FS_IOC_FIEMAP, fm) != 0) {
            setError(error, errno);
            return false;
        }
        if (fm->fm_mapped_extents == 0)
            break;
        bool last = false;
        for (unsigned i = 0; i < fm->fm_mapped_extents; ++i) {
            const fiemap_extent& e = fm->fm_extents[i];
            out->push_back({e.fe_logical, e.fe_physical, e.fe_length, e.fe_flags});
            if (e.fe_flags & FIEMAP_EXTENT_LAST)
                last = true;
        }
        const fiemap_extent& tail = fm->fm_extents[fm->fm_mapped_extents - 1];
        start = tail.fe_logical + tail.fe_length;
        if (last)
            break;
    }
    setError(error, 0);
    return true;
}

bool RawFile::dataRanges(int64_t size, std::vector<Extent>* out, int* error) const
{
    out->clear();
    if (m_fd < 0) {
        setError(error, EBADF);
        return false;
    }
    off_t pos = 0;
    while (pos < size) {
        const off_t data = ::lseek(m_fd, pos, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO)
                break; // nothing but a hole from pos on
            if (errno == EINVAL && pos == 0) {
                // The file system knows no holes: all of it is data.
                out->push_back({0, 0, uint64_t(size), 0});
                break;
            }
            setError(error, errno);
            return false;
        }
        if (data >= size)
            break;
        off_t hole = ::lseek(m_fd, data, SEEK_HOLE);
        if (hole < 0) {
            setError(error, errno);
            return false;
        }
        if (hole > size || hole <= data)
            hole = size;
        out->push_back({uint64_t(data), 0, uint64_t(hole - data), 0});
        pos = hole;
    }
    setError(error, 0);
    return true;
}

std::vector<ByteRange> overwriteRanges(std::vector<Extent> mapped, int64_t end)
{
    std::sort(mapped.begin(), mapped.end(),
              [](const Extent& a, const Extent& b) { return a.logical < b.logical; });
    std::vector<ByteRange> out;
    for (const Extent& e : mapped) {
        const int64_t from = int64_t(e.logical / kSectorSize * kSectorSize);
        const int64_t to = std::min<int64_t>(end, int64_t(e.logical + e.length));
        if (from >= end || to <= from)
            continue;
        if (!out.empty() && from <= out.back().offset + out.back().length) {
            out.back().length = std::max(out.back().length, to - out.back().offset);
            continue;
        }
        out.push_back({from, to - from});
    }
    return out;
}

namespace {

// statx names the attributes without opening the file (a file of mode 0000 cannot be opened to
// ask); where it does not report them, FS_IOC_GETFLAGS on a read-only descriptor.
LockAttribute lockAttributeOf(int folderFd, const QByteArray& native)
{
    struct statx stx;
    if (::statx(folderFd, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_TYPE, &stx) == 0) {
        constexpr uint64_t kBoth = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
        if ((stx.stx_attributes_mask & kBoth) == kBoth) {
            if (stx.stx_attributes & STATX_ATTR_IMMUTABLE)
                return LockAttribute::Immutable;
            if (stx.stx_attributes & STATX_ATTR_APPEND)
                return LockAttribute::AppendOnly;
            return LockAttribute::None;
        }
    }
    const int fd = ::openat(folderFd, native.constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return LockAttribute::None;
    int flags = 0;
    LockAttribute result = LockAttribute::None;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        if (flags & FS_IMMUTABLE_FL)
            result = LockAttribute::Immutable;
        else if (flags & FS_APPEND_FL)
            result = LockAttribute::AppendOnly;
    }
    ::close(fd);
    return result;
}

} // namespace

LockAttribute lockAttributeAt(int folderFd, const QString& name)
{
    const QByteArray native = nativePath(name);
    if (native.isEmpty() || (folderFd != AT_FDCWD && !isOneName(native)))
        return LockAttribute::None;
    return lockAttributeOf(folderFd, native);
}

int grantOwnerReadWriteAt(int folderFd, const QString& name)
{
    const QByteArray native = nativePath(name);
    if (native.isEmpty() || (folderFd != AT_FDCWD && !isOneName(native)))
        return EINVAL;
    // An O_PATH descriptor pins the inode without needing any permission on it; its
    // /proc/self/fd name then reaches exactly that inode, so a link, or a name swapped for
    // one, never passes the change on to whatever it points at.
    const int fd = ::openat(folderFd, native.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int result = 0;
    struct stat st;
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    if (::fstat(fd, &st) != 0) {
        result = errno;
    } else if (!S_ISREG(st.st_mode)) {
        result = EINVAL;
    } else if ((st.st_mode & kOwnerReadWrite) == kOwnerReadWrite) {
        result = EEXIST;
    } else {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
        if (::chmod(self.constData(), (st.st_mode & 07777) | kOwnerReadWrite) != 0)
            result = errno;
    }
    ::close(fd);
    return result;
}

bool extentsStayedInPlace(const std::vector<Extent>& before, const std::vector<Extent>& after)
{
    // Extents whose physical place is unknown, shared (reflinked) or encoded (compressed,
    // inline) cannot be proven overwritten in place.
    constexpr uint32_t kDoubtful = FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_DELALLOC
        | FIEMAP_EXTENT_ENCODED | FIEMAP_EXTENT_SHARED | FIEMAP_EXTENT_DATA_ENCRYPTED
        | FIEMAP_EXTENT_NOT_ALIGNED | FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL;
    for (const Extent& b : before) {
        if (b.flags & FIEMAP_EXTENT_UNWRITTEN)
            continue; // preallocated, never held data
        if (b.flags & kDoubtful)
            return false;
        uint64_t pos = b.logical;
        const uint64_t end = b.logical + b.length;
        while (pos < end) {
            const Extent* hit = nullptr;
            for (const Extent& a : after) {
                if (a.logical <= pos && pos < a.logical + a.length) {
                    hit = &a;
                    break;
                }
            }
            if (!hit || (hit->flags & kDoubtful))
                return false;
            if (hit->physical - hit->logical != b.physical - b.logical)
                return false;
            pos = std::min(end, hit->logical + hit->length);
        }
    }
    return true;
}

namespace {

} // namespace

bool mountOfDevice(dev_t dev, QString* fsType, QString* source, const QString& mountInfoPath)
{
    bool found = false;
    for (const MountEntry& e : readMountTable(mountInfoPath)) {
        if (e.major != ::major(dev) || e.minor != ::minor(dev))
            continue;
        *fsType = e.fsType;
        *source = e.source;
        found = true; // keep the last: later mounts hide earlier ones
    }
    return found;
}

namespace {

QString probeType(const QString& device)
{
    char* value = blkid_get_tag_value(nullptr, "TYPE", QFile::encodeName(device).constData());
    if (!value)
        return {};
    QString type = QString::fromUtf8(value);
    std::free(value);
    return type;
}

QString windowsName(const QString& linuxType)
{
    const QString t = linuxType.toLower();
    if (t == u"ntfs" || t == u"ntfs3" || t == u"ntfs-3g")
        return QStringLiteral("NTFS");
    if (t == u"vfat" || t == u"fat" || t == u"msdos")
        return QStringLiteral("FAT32");
    if (t == u"exfat")
        return QStringLiteral("exFAT");
    return linuxType;
}

} // namespace

QString fileSystemName(const QString& path)
{
    const QByteArray native = nativePath(path);
    struct stat st;
    if (::lstat(native.constData(), &st) != 0)
        return {};
    struct statfs sfs;
    if (::statfs(native.constData(), &sfs) == 0) {
        constexpr long kNtfsMagic = 0x5346544e;
        if (long(sfs.f_type) == kNtfsMagic)
            return QStringLiteral("NTFS");
    }
    QString type, source;
    if (!mountOfDevice(st.st_dev, &type, &source))
        return {};
    if (type == u"fuseblk" || type.startsWith(u"fuse")) {
        const QString probed = probeType(source);
        if (!probed.isEmpty())
            return windowsName(probed);
    }
    return windowsName(type);
}

int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray a = nativePath(from);
    const QByteArray b = nativePath(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // The file system does not know the flag (some FUSE file systems): check, then rename. The
    // window between the two is ours alone in practice (a filler name nobody else uses).
    struct stat st;
    if (::lstat(b.constData(), &st) == 0)
        return EEXIST;
    if (::rename(a.constData(), b.constData()) != 0)
        return errno;
    return 0;
}

int renameNoReplaceAt(int folderFd, const QString& from, const QString& to)
{
    const QByteArray a = nativePath(from);
    const QByteArray b = nativePath(to);
    if (!isOneName(a) || !isOneName(b))
        return EINVAL;
    if (::renameat2(folderFd, a.constData(), folderFd, b.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // As renameNoReplace: check, then rename, where the file system does not know the flag.
    struct stat st;
    if (::fstatat(folderFd, b.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (::renameat(folderFd, a.constData(), folderFd, b.constData()) != 0)
        return errno;
    return 0;
}

int removeFileAt(int folderFd, const QString& name)
{
    const QByteArray native = nativePath(name);
    if (!isOneName(native))
        return EINVAL;
    return ::unlinkat(folderFd, native.constData(), 0) == 0 ? 0 : errno;
}

int createEmptyFileAt(int folderFd, const QString& name)
{
    const QByteArray native = nativePath(name);
    if (!isOneName(native))
        return EINVAL;
    const int fd = ::openat(folderFd, native.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    return ::close(fd) == 0 ? 0 : errno;
}

int setExtendedAttribute(int fd, const char* name, const QByteArray& value, bool create)
{
    return ::fsetxattr(fd, name, value.constData(), size_t(value.size()),
                       create ? XATTR_CREATE : XATTR_REPLACE) == 0
        ? 0
        : errno;
}

int removeExtendedAttribute(int fd, const char* name)
{
    return ::fremovexattr(fd, name) == 0 ? 0 : errno;
}

int removeDirectoryAt(int folderFd, const QString& name)
{
    const QByteArray native = nativePath(name);
    if (!isOneName(native))
        return EINVAL;
    return ::unlinkat(folderFd, native.constData(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int removeFile(const QString& path)
{
    return ::unlink(nativePath(path).constData()) == 0 ? 0 : errno;
}

int removeDirectory(const QString& path)
{
    return ::rmdir(nativePath(path).constData()) == 0 ? 0 : errno;
}

bool nameExistsAt(int folderFd, const QString& name)
{
    const QByteArray native = nativePath(name);
    if (native.isEmpty() || (folderFd != AT_FDCWD && !isOneName(native)))
        return false;
    struct stat st;
    if (::fstatat(folderFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}

int64_t regularFileSize(const QString& path)
{
    struct stat st;
    if (::lstat(nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return int64_t(st.st_size);
}

} // namespace platform
