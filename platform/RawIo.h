#pragma once
// Raw I/O on files and block devices: positioned transfers in 512-byte sector addresses, O_DIRECT
// where the file system takes it (with a clean fallback to buffered I/O plus fdatasync), device
// size, exclusive opens, extent maps and reads that bypass the page cache.
//
// RawDevice is the small interface the overwrite engine writes through; RawFile is the real
// descriptor-backed implementation, and tests derive fakes from RawDevice to inject faults.

#include <QString>
#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

inline constexpr uint64_t kSectorSize = 512;
// Alignment of buffers, offsets and lengths for O_DIRECT: covers 512- and 4096-byte logical
// blocks. Buffers handed to RawDevice should be allocated with alignedBuffer().
inline constexpr size_t kDirectAlignment = 4096;
// The folder argument of the *At functions below that makes the name a path (AT_FDCWD).
inline constexpr int kNoFolder = -100;

class RawDevice
{
public:
    virtual ~RawDevice() = default;
    // Writes exactly `length` bytes at byte `offset`. On failure returns false and sets *error to
    // the errno (when error is not null); a short write counts as a failure (ENOSPC when the
    // system gave no reason).
    virtual bool writeAt(const void* data, size_t length, uint64_t offset, int* error) = 0;
    // Reads exactly `length` bytes at byte `offset`; reading past the end is a failure.
    virtual bool readAt(void* data, size_t length, uint64_t offset, int* error) = 0;
    // Makes everything written so far durable on the medium (fdatasync).
    virtual bool sync(int* error) = 0;
    // Reads `length` bytes at `offset` from the medium, not from the page cache: O_DIRECT where
    // possible, otherwise the range is synced and dropped from the cache before it is read.
    virtual bool readBackAt(void* data, size_t length, uint64_t offset, int* error) = 0;
};

// One extent of a file as FIEMAP reports it.
struct Extent
{
    uint64_t logical = 0;
    uint64_t physical = 0;
    uint64_t length = 0;
    uint32_t flags = 0;
};

// A byte range of a file.
struct ByteRange
{
    int64_t offset = 0;
    int64_t length = 0;
};

// What one fstat tells about an open file.
struct FileFacts
{
    int64_t size = 0;      // st_size (BLKGETSIZE64 is not asked: files only)
    uint64_t device = 0;   // st_dev
    uint64_t inode = 0;    // st_ino
    int64_t links = 0;     // st_nlink
};

// Buffer aligned for O_DIRECT, freed with std::free.
struct FreeDeleter
{
    void operator()(uint8_t* p) const;
};
using AlignedBuffer = std::unique_ptr<uint8_t[], FreeDeleter>;
// `size` is rounded up to kDirectAlignment. Returns null when memory is short.
AlignedBuffer alignedBuffer(size_t size);

class RawFile final : public RawDevice
{
public:
    enum OpenFlag : unsigned {
        ReadOnly = 0x0,
        ReadWrite = 0x1,
        Direct = 0x2,     // try O_DIRECT; falls back to buffered I/O when refused
        Exclusive = 0x4,  // O_EXCL on a block device: no other opener, no mounted file system
        NoFollow = 0x8,   // refuse a symbolic link as the last path element
        RegularOnly = 0x10, // refuse anything but a regular file or a block device
    };

    RawFile() = default;
    ~RawFile() override;
    RawFile(RawFile&& other) noexcept;
    RawFile& operator=(RawFile&& other) noexcept;
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // Opens an existing file or block device (never creates, never truncates).
    static RawFile open(const QString& path, unsigned flags, int* error);
    // The same for the entry called name (one name, no slash) of the open folder folderFd: the
    // path above it is never resolved again.
    static RawFile openAt(int folderFd, const QString& name, unsigned flags, int* error);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool isDirect() const { return m_direct; }
    bool isBlockDevice() const { return m_blockDevice; }
    // Closes now and reports the close's errno (a failed close can mean lost writes).
    bool close(int* error);

    bool writeAt(const void* data, size_t length, uint64_t offset, int* error) override;
    bool readAt(void* data, size_t length, uint64_t offset, int* error) override;
    bool sync(int* error) override;
    bool readBackAt(void* data, size_t length, uint64_t offset, int* error) override;

    // Size in bytes: st_size of a file, BLKGETSIZE64 of a block device. -1 on failure.
    int64_t size(int* error) const;
    // Preferred I/O block size of the file system (st_blksize), at least 512.
    int64_t blockSize() const;
    // Size, device, inode and link count in one fstat. False (with the errno) on failure.
    bool facts(FileFacts* out, int* error) const;
    // The same as the fstat made when the file was opened told them (nothing asked again).
    const FileFacts& openFacts() const { return m_openFacts; }
    // The unit in which the file system hands out space (its block or cluster size, statfs
    // f_bsize), at least 512; st_blksize where the file system does not say.
    int64_t allocationUnit() const;
    bool truncate(int64_t length, int* error);
    // Number of names the file has (st_nlink); -1 on failure.
    int64_t linkCount() const;
    // True when path (its last element not followed) still names the file this descriptor has
    // open; false when it names something else, nothing, or cannot be looked up.
    bool isNamedBy(const QString& path) const;
    // The same for the entry called name of the open folder folderFd (not followed).
    bool isNamedAt(int folderFd, const QString& name) const;
    // The same two, against the device and inode of `own` (facts of this file just asked).
    bool isNamedBy(const QString& path, const FileFacts& own) const;
    bool isNamedAt(int folderFd, const QString& name, const FileFacts& own) const;
    // The device that holds the file (st_dev): files with the same one share a file system.
    // 0 on failure.
    uint64_t deviceNumber() const;
    // Makes everything written to the file system that holds this file durable (syncfs): one
    // flush for many files. The error is the first write-back error of that file system since
    // this descriptor was opened. EOPNOTSUPP where the file system's sync may leave the data in
    // the device's write cache (anything but ext2/3/4): sync each file instead.
    bool syncFileSystem(int* error);
    // FIEMAP extents after syncing the file. Returns false with ENOTTY/EOPNOTSUPP (or another errno)
    // when the file system cannot tell.
    bool extents(std::vector<Extent>* out, int* error) const;
    // The ranges of the file's first `size` bytes that hold data, from SEEK_DATA / SEEK_HOLE (for
    // file systems without FIEMAP), as extents with only logical offset and length. A file
    // system that cannot tell reports the whole file as data.
    bool dataRanges(int64_t size, std::vector<Extent>* out, int* error) const;

private:
    static RawFile openIn(int folderFd, const QByteArray& native, unsigned flags, int* error);
    bool transfer(bool write, void* data, size_t length, uint64_t offset, int* error);
    bool setDirect(bool on);

    int m_fd = -1;
    bool m_direct = false;
    bool m_blockDevice = false;
    FileFacts m_openFacts;
};

// True when every byte range of `before` that held data is still mapped to the same physical
// place in `after` (the overwrite really went over the old blocks).
bool extentsStayedInPlace(const std::vector<Extent>& before, const std::vector<Extent>& after);

// The ranges of a file to overwrite: every mapped range of `mapped` (FIEMAP extents or data
// ranges) that lies below `end`, cut at `end`, in file order, with touching or overlapping ranges
// joined. Starts are put on 512-byte sector boundaries. Holes between the ranges are left out.
std::vector<ByteRange> overwriteRanges(std::vector<Extent> mapped, int64_t end);

// An attribute that keeps a file from being opened for overwriting, even by root.
enum class LockAttribute { None, Immutable, AppendOnly };
// The lock attribute of the entry called name of the open folder folderFd (kNoFolder: name is a
// path), never following a link.
LockAttribute lockAttributeAt(int folderFd, const QString& name);

// Gives the owner read and write permission on the regular file called name of the open folder
// folderFd (kNoFolder: name is a path), so that it can be opened for overwriting. A link is never
// followed and nothing but a regular file is changed. Returns 0 when the mode was changed, EEXIST
// when it already grants both, else the errno (EPERM: the caller owns neither the file nor root).
int grantOwnerReadWriteAt(int folderFd, const QString& name);

// Windows-style name of the file system that holds `path`: "NTFS", "FAT32", "exFAT", or the Linux
// type name ("ext4", "btrfs", "tmpfs", ...). Empty when it cannot be found. FUSE mounts (ntfs-3g)
// are identified by probing their source device.
QString fileSystemName(const QString& path);
// Kernel type and source of the mount that holds device number dev (the last one listed: later
// mounts hide earlier ones); false when no mount of the table has that device.
bool mountOfDevice(dev_t dev, QString* fsType, QString* source,
                   const QString& mountInfoPath = QStringLiteral("/proc/self/mountinfo"));

// renameat2 with RENAME_NOREPLACE; where the file system does not support the flag, an existence
// check followed by a plain rename. Returns 0 or the errno.
int renameNoReplace(const QString& from, const QString& to);
// The same for two names of the open folder folderFd.
int renameNoReplaceAt(int folderFd, const QString& from, const QString& to);

// unlink / rmdir of one name (no symlink is followed). Return 0 or the errno.
int removeFile(const QString& path);
int removeDirectory(const QString& path);
// unlinkat / unlinkat(AT_REMOVEDIR) of the entry called name of the open folder folderFd. A
// link in its place is never followed (AT_REMOVEDIR refuses it with ENOTDIR).
int removeFileAt(int folderFd, const QString& name);
int removeDirectoryAt(int folderFd, const QString& name);
// Creates the empty file called name in the open folder folderFd, never over an existing entry
// (O_EXCL) and through no link. Returns 0 or the errno.
int createEmptyFileAt(int folderFd, const QString& name);
// fsetxattr of the open file or folder fd: create (only where the attribute is missing) or
// replace (only where it is there). fremovexattr. Return 0 or the errno.
int setExtendedAttribute(int fd, const char* name, const QByteArray& value, bool create);
int removeExtendedAttribute(int fd, const char* name);

// True when the entry called name of the open folder folderFd (kNoFolder: name is a path)
// exists, as whatever it is (a link is not followed). False only when it is missing: a name
// that cannot be looked up counts as there.
bool nameExistsAt(int folderFd, const QString& name);

// lstat: the size of a regular file, -1 when the path does not name one.
int64_t regularFileSize(const QString& path);

} // namespace platform
