#pragma once
// Safe walks of folder trees and the file-system queries that the erase-job expansion and the
// protection rules need.
//
// A walk opens every folder relative to its parent's descriptor with O_NOFOLLOW, so that
//  - a symbolic link is reported as what it is (a name holding a target), never entered, and its
//    target is never opened;
//  - FIFOs, sockets and device nodes are reported separately and never opened at all (opening a
//    FIFO for writing blocks until a reader appears; writing to a device node would reach the
//    device, not a file);
//  - it never leaves the mount it started on: an entry whose mount (statx mount id, or st_dev
//    where the kernel gives no mount id) differs from the root's is reported and not entered,
//    which also keeps bind mounts of other trees (even of the same file system) out of the walk;
//  - a folder swapped for something else between the look-up and the open is not entered
//    (device and inode of the opened descriptor must match the entry that was looked up).
// Without followed links and without crossing mounts, the tree is acyclic.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform::fs {

enum class EntryType { Missing, Regular, Directory, Symlink, Special };

struct EntryInfo
{
    EntryType type = EntryType::Missing;
    int64_t size = 0;       // st_size of a regular file; 0 for every other type
    int error = 0;          // errno when type is Missing
    uint32_t owner = 0;     // st_uid (of the link itself for a link)
    bool socket = false;    // a Special entry that is a socket
};

// What the path itself is (a final symbolic link is not followed).
EntryInfo lstatPath(const QString& path);

// The path with its folder part resolved (symbolic links, "." and "..") and its last name kept as
// it is, so that a final link stays a link. Empty when the folder part does not resolve.
QString canonicalPath(const QString& path);

// What a path chosen by a person names, decided once from the text exactly as given (no blank
// trimmed, nothing rewritten). A text whose last name is a plain name names that entry itself,
// never followed: a link is the link. A text that ends in "/", "/." or "/.." makes the kernel
// follow its last name, so such a text names what the kernel reaches: the target of a link.
// A text whose last name is "." or ".." (with or without a trailing "/") names nothing: it is
// refused with EINVAL, as rm refuses it. Every later open, walk and removal must use `path`,
// never the text.
struct ChosenEntry
{
    QString path;             // the entry named, with no link at its last name; the text itself
                              // when it names a plain name (empty when nothing is named)
    EntryType type = EntryType::Missing;
    int error = 0;            // errno when type is Missing
    bool throughLink = false; // the text reaches `path` only by following a link or ".."
    uint64_t device = 0;      // identity of the entry when it was chosen
    uint64_t inode = 0;
};
ChosenEntry chooseEntry(const QString& text);
// True when the last name of text (trailing "/" aside) is "." or "..".
bool endsInDotName(const QString& text);

// True when the path is the root of a mount (a final link is judged as the link: false): "/", a mounted volume, a bind mount.
bool isMountRoot(const QString& path);
// The root of the mount that holds path (which must exist); empty when it cannot be told.
QString mountRootOf(const QString& path);

// True when path exists (a final link counts when the link itself exists).
bool exists(const QString& path);

// The running program's executable.
QString executablePath();
// The current folder, its name as bytes (platform/ByteNames.h).
QString currentFolder();
// Home folders of the accounts of people (uid 0 and uids 1000..59999) from the user database.
QStringList userHomeFolders();

// Entries of folder (no "." and ".."), in the order the file system gives them; empty on error.
QStringList folderEntryNames(const QString& folder);

// One entry of a folder as listFolder finds it.
struct FolderEntry
{
    QString name;
    EntryType type = EntryType::Missing;
    int64_t size = 0;         // st_size of a regular file; 0 for every other type
    bool otherMount = false;  // on another mount than the folder: a mount point or a bind mount
};

// The entries of folder (no "." and ".."), in the order the file system gives them, each looked
// up relative to the folder's descriptor without following links (one statx per entry, no path
// resolution). The folder itself is opened with O_NOFOLLOW. Returns false with the errno when
// the folder cannot be opened or read; an entry that vanished meanwhile is left out.
bool listFolder(const QString& folder, std::vector<FolderEntry>* out, int* error);
// The same for a folder that is open already (the descriptor stays open and is not moved).
bool listFolder(int folderFd, std::vector<FolderEntry>* out, int* error);

// Reads the entries of an open folder in parts, as listFolder finds them, for a walk that works
// through a large folder while it reads it and holds only a part at a time. Entries removed after
// they were read are never read again, and every entry neither added nor removed meanwhile is
// read once (readdir's promise); an entry added while the folder is read may or may not be.
class FolderReader
{
public:
    // folderFd stays open and is not moved (the reader reads through a duplicate).
    explicit FolderReader(int folderFd);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;
    // The next at most max entries into out; out empty at the end. False with the errno when the
    // folder cannot be read.
    bool next(std::vector<FolderEntry>* out, std::size_t max, int* error);

private:
    struct State;
    std::unique_ptr<State> m_state;
    int m_error = 0;
};

// An open folder (O_RDONLY | O_DIRECTORY | O_NOFOLLOW), shared by everyone who still has to
// reach entries relative to it: the descriptor closes with its last owner. A walk that keeps
// them never resolves a path again below its root, so a folder of the path swapped for a link
// after it was entered cannot redirect what the walk opens or removes.
using FolderHandle = std::shared_ptr<const int>;
// Opens path as a folder (a link as its last name is refused, also when the text ends in "/", and
// a text ending in "/." or "/.." is refused with EINVAL: the kernel would follow a link there).
// Null with the errno on failure.
FolderHandle openFolder(const QString& path, int* error);
// Opens the folder called name inside the open folder parentFd, never following a link.
FolderHandle openFolderAt(int parentFd, const QString& name, int* error);

class FileWalk
{
public:
    struct Entry
    {
        QString path;   // parent path + "/" + name
        QString name;
        EntryType type = EntryType::Missing;
        int64_t size = 0;
        // The descriptor of the folder that holds the entry and the entry's name as the file
        // system stores it; valid only during the callback that reports the entry (removeEntry).
        int parentFd = -1;
        QByteArray rawName;
    };

    class Visitor
    {
    public:
        virtual ~Visitor() = default;
        // A folder: return true to walk into it; leaveFolder follows after its entries.
        virtual bool enterFolder(const Entry& entry) = 0;
        virtual void leaveFolder(const Entry& entry) = 0;
        // A regular file or a symbolic link (never followed).
        virtual void file(const Entry& entry) = 0;
        // A FIFO, socket or device node: never opened.
        virtual void special(const Entry&) {}
        // An entry on another mount: not entered, not reported as a file.
        virtual void otherMount(const Entry&) {}
        // path could not be read (errno); the walk goes on with the next entry.
        virtual void error(const QString&, int) {}
        // Asked before every entry: true ends the walk there (folders already entered still get
        // their leaveFolder, innermost first, and no further entry is reported).
        virtual bool stopRequested() { return false; }
    };

    // Folders deeper than this below the root are not entered; each is reported to error() with
    // ENAMETOOLONG. (A path of PATH_MAX bytes names at most 2048 levels.)
    static constexpr int kMaxDepth = 2048;

    // Walks the folder root, depth first, in the file system's order of entries. root itself is
    // opened as openFolder opens it: a link as root is refused (ELOOP), also when root ends in
    // "/". Returns false (and reports the error) when root cannot be opened as a folder.
    static bool walk(const QString& root, Visitor& visitor);

    // Removes the entry that the running callback reports, by its name relative to the folder
    // that holds it (unlinkat, never by path): a folder (reported to leaveFolder) with rmdir's
    // rules, anything else as a name, so a link goes and its target stays. Returns 0 or errno
    // (EBADF outside a callback).
    static int removeEntry(const Entry& entry);
};

} // namespace platform::fs
