#pragma once
// Reading and keeping the small files that carry paths into the program (task files, the list of
// a file-manager action), which anybody able to write to the user's folders can replace:
//  - a file is read only when the name itself is a regular file: a symbolic link is not
//    followed (it could hand the program any file the account can read, /etc/shadow as root),
//    and a FIFO or device is never waited on (opened non-blocking, refused after fstat);
//  - a size limit keeps a huge file from being read into memory;
//  - a lock on an open file tells whether the process that uses it is still alive (the kernel
//    drops the lock when the process ends, however it ends).

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace platform::safefile {

enum class ReadStatus {
    Ok,
    Missing,      // no such name
    Link,         // the name is a symbolic link
    NotRegular,   // a folder, FIFO, socket or device
    TooLarge,     // larger than the limit
    Error,        // open, stat or read failed (error holds errno)
};

struct ReadResult
{
    ReadStatus status = ReadStatus::Error;
    int error = 0;
    int64_t size = 0;   // the file's size (also when it was too large)
    uint32_t owner = 0; // the owner's uid, once the file was opened
};

// Reads the whole of a regular file of at most maxBytes.
ReadResult readRegularFile(const QString& path, int64_t maxBytes, QByteArray& bytes);

// The uid whose files this process owns (the effective uid).
uint32_t effectiveUid();

// Identity of what a name is now (the name itself, a link is not followed). Device and inode
// alone do not tell a new object from a removed one: a file created right after another was
// removed often gets its inode number. The birth time (where the file system keeps one) and the
// last change of the inode's status tell them apart; times are nanoseconds since the epoch. The
// inode's generation (ext4, btrfs: new for each use of an inode number, of a file or folder)
// also tells apart two files made within the same clock tick.
struct Identity
{
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool hasBirth = false;
    int64_t birth = 0;
    bool hasChange = false;
    int64_t change = 0;
    bool hasGeneration = false;
    uint32_t generation = 0;
};
Identity identityOf(const QString& path);

// Whether now is the object that noted was: same device and inode, the same generation where
// either has one, and the same birth time, or where neither has one, the same status change
// time. When that cannot be established (noted carries neither time) the answer is no.
bool sameObject(const Identity& noted, const Identity& now);
// For an identity noted as device and inode only, at time notedAt (nanoseconds since the
// epoch): now is that object only when it has the same device and inode and was born (or last
// changed, where the birth is not known) before notedAt; an object at a reused inode was made
// after the noting.
bool sameObjectNotedBefore(const Identity& noted, int64_t notedAt, const Identity& now);

// Renames from to to, never replacing an existing to; false with errno in error.
bool renameNoReplace(const QString& from, const QString& to, int* error = nullptr);

// An exclusive lock on a file, held while the object lives (and only as long as the process
// lives).
class FileLock
{
public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock without waiting; false when another process holds it or the file cannot be
    // opened (a link is not followed).
    bool tryLock(const QString& path);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A count kept with an open file in an extended attribute "user." + name, which needs no free
// block of the file system (it lives in the inode where there is room): -1 when the file has
// none. Setting 0 removes it; false where the file system keeps no such attribute.
int fileCounter(int fd, const char* name);
bool setFileCounter(int fd, const char* name, int value);

} // namespace platform::safefile
