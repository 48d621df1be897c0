#pragma once
// The folder of filler files that a free-space erasure makes in the root of a volume.
//
// The folder is made fresh (mkdirat, never an existing one) relative to a descriptor of the
// volume's root, and every filler file is created in it with O_CREAT|O_EXCL|O_NOFOLLOW relative
// to the folder's descriptor, so no name that someone else placed there (a link, a file of the
// same name) is ever opened. Removing the folder unlinks every entry in it and then the folder.

#include "platform/RawIo.h"

#include <QString>
#include <cstdint>

namespace platform {

class FillerFolder
{
public:
    FillerFolder() = default;
    ~FillerFolder();
    FillerFolder(const FillerFolder&) = delete;
    FillerFolder& operator=(const FillerFolder&) = delete;

    // Makes folder `name` in the root `rootPath` (which must be a real folder, not a link).
    // Returns 0 or the errno (EEXIST when the name is taken).
    int create(const QString& rootPath, const QString& name);
    bool isOpen() const { return m_dirFd >= 0; }
    QString path() const { return m_path; }

    // Creates filler file `name` and opens it for positioned writes (O_DIRECT where the file
    // system takes it). Returns 0 or the errno.
    int createFile(const QString& name, RawFile* out);

    // Free bytes of the volume (all free blocks, those kept for root included); -1 on failure.
    int64_t freeBytes() const;

    // Unlinks every entry of the folder and the folder itself, and gives back the blocks that
    // openReservedBlocks() opened; 0 or the first errno. Safe to call again (nothing left to
    // do) and called by the destructor.
    int remove();

    // ext4 holds back a pool of free blocks (2 % of a small volume, up to 4096 blocks) that no
    // file may take, so deleted data in them would survive a fill. For the fill, the pool is
    // opened to the filler files (root only; elsewhere this does nothing) and restored by
    // remove(). Returns true when a pool was opened.
    bool openReservedBlocks();

private:
    int m_rootFd = -1;
    int m_dirFd = -1;
    QString m_name;
    QString m_path;
    QString m_reservedFile;   // the ext4 tunable that was lowered, empty when none
    QByteArray m_reservedValue;
};

} // namespace platform
