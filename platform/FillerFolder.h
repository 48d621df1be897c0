#pragma once
// The folder of filler files that a free-space erasure makes in the root of a volume.
//
// The folder is made fresh (mkdirat, never an existing one) relative to a descriptor of the
// volume's root, and every filler file is created in it with O_CREAT|O_EXCL|O_NOFOLLOW relative
// to the folder's descriptor, so no name that someone else placed there (a link, a file of the
// same name) is ever opened. Removing the folder unlinks every entry in it and then the folder.
//
// A fill that is killed (SIGKILL, a crash, a power cut) cannot clean up after itself, and it
// leaves the volume full. So while the folder exists, a small state file in the program's data
// folder records what must be undone: the folder (device, inode, birth time, path) and the ext4 reserved
// pool's size before the fill. The running fill holds a lock on that file; a state file that
// nobody holds belongs to a fill that ended without its clean-up, and removeStale() undoes it.
// A folder is only ever removed when the state names it by device, inode and birth time, never
// by its name.

#include "platform/RawIo.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <sys/types.h>

namespace platform {

class FillerFolder
{
public:
    FillerFolder() = default;
    ~FillerFolder();
    FillerFolder(const FillerFolder&) = delete;
    FillerFolder& operator=(const FillerFolder&) = delete;

    // Where the state files of the running user's fills are kept: a folder of the program's
    // data folder (made 0700 when missing).
    static QString defaultStateFolder();

    // Makes folder `name` in the root `rootPath` (which must be a real folder, not a link).
    // Returns 0 or the errno (EEXIST when the name is taken).
    int create(const QString& rootPath, const QString& name);
    bool isOpen() const { return m_dirFd >= 0; }
    QString path() const { return m_path; }

    // Records the made folder and the reserved pool's present size in a new state file (mode
    // 0600) in `stateFolder`, synced and locked for as long as this object holds the folder.
    // Call it after create() and before anything is written. Returns 0 or the errno.
    int writeState(const QString& stateFolder);

    // Creates filler file `name` and opens it for positioned writes (O_DIRECT where the file
    // system takes it). Returns 0 or the errno.
    int createFile(const QString& name, RawFile* out);

    // Free bytes of the volume (all free blocks, those kept for root included); -1 on failure.
    int64_t freeBytes() const;
    // Free bytes that an unprivileged user may take (f_bavail); -1 on failure.
    int64_t availableBytes() const;

    // Writes everything of the volume that is still only in memory or in the journal to its
    // place (syncfs). Blocks that the file system took for itself during the fill (directory
    // and extent blocks) get their new contents in place only then: without it, the deleted
    // data in them would survive once the folder is gone. 0 or the errno.
    int syncVolume() const;

    // Unlinks every entry of the folder and the folder itself, gives back the blocks that
    // openReservedBlocks() opened and, when all of that worked, deletes the state file; 0 or the
    // first errno. Safe to call again (nothing left to do) and called by the destructor.
    int remove();

    // ext4 holds back a pool of free blocks (2 % of a small volume, up to 4096 blocks) that no
    // file may take, so deleted data in them would survive a fill. For the fill, the pool is
    // opened to the filler files (root only; elsewhere this does nothing) and restored by
    // remove(). Call writeState() first, so that a killed fill can still restore it. Returns
    // true when a pool was opened.
    bool openReservedBlocks();

    // What removeStale() found: one entry per state file that nobody held.
    struct StaleFill
    {
        QString folder;            // the filler folder the state names
        bool folderRemoved = false; // it was found and removed (or was already gone)
        bool poolRestored = false;  // the reserved pool was set back to its size
        bool pending = false;       // the volume is not there now: the state is kept for later
        int error = 0;              // errno of a removal that failed (the state is kept)
    };
    // Undoes the fills of state files in `stateFolder` that no running fill holds: removes
    // their filler folders (only when device, inode and birth time match what the state recorded)
    // and sets a reserved pool that is still open back to its recorded size. A state whose
    // volume is not mounted now stays for a later call; the others are deleted once undone.
    static QList<StaleFill> removeStale(const QString& stateFolder);

private:
    int m_rootFd = -1;
    int m_dirFd = -1;
    QString m_name;
    QString m_path;
    QString m_rootPath;
    dev_t m_device = 0;
    ino_t m_rootInode = 0;
    ino_t m_inode = 0;
    QString m_poolFile;       // the ext4 tunable of the volume, empty when it has none
    QByteArray m_poolValue;   // its value before the fill
    bool m_poolOpened = false;
    int m_stateFd = -1;
    QString m_statePath;
};

} // namespace platform
