#include "platform/FillerFolder.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

FillerFolder::~FillerFolder()
{
    remove();
}

int FillerFolder::create(const QString& rootPath, const QString& name)
{
    remove();
    const int root = ::open(QFile::encodeName(rootPath).constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0)
        return errno;
    if (::mkdirat(root, QFile::encodeName(name).constData(), 0700) != 0) {
        const int e = errno;
        ::close(root);
        return e;
    }
    const int dir = ::openat(root, QFile::encodeName(name).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        const int e = errno;
        ::unlinkat(root, QFile::encodeName(name).constData(), AT_REMOVEDIR);
        ::close(root);
        return e;
    }
    m_rootFd = root;
    m_dirFd = dir;
    m_name = name;
    m_path = rootPath.endsWith(QLatin1Char('/')) ? rootPath + name : rootPath + QLatin1Char('/') + name;
    return 0;
}

int FillerFolder::createFile(const QString& name, RawFile* out)
{
    if (m_dirFd < 0)
        return EBADF;
    const int fd = ::openat(m_dirFd, QFile::encodeName(name).constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    // Reopen the very inode just made (the descriptor's link in /proc names it, not the path),
    // so the raw-I/O layer's direct-I/O handling applies to the filler file as to any other.
    int error = 0;
    *out = RawFile::open(QStringLiteral("/proc/self/fd/%1").arg(fd),
                         RawFile::ReadWrite | RawFile::Direct | RawFile::RegularOnly, &error);
    ::close(fd);
    if (!out->isOpen())
        return error ? error : EIO;
    return 0;
}

int64_t FillerFolder::freeBytes() const
{
    struct statvfs sv;
    if (m_dirFd < 0 || ::fstatvfs(m_dirFd, &sv) != 0)
        return -1;
    return int64_t(sv.f_bfree) * int64_t(sv.f_frsize);
}

bool FillerFolder::openReservedBlocks()
{
    struct stat st;
    if (m_dirFd < 0 || ::fstat(m_dirFd, &st) != 0 || ::major(st.st_dev) == 0)
        return false;
    // /sys/dev/block/M:m names the device; ext4 keeps its tunables under that device's name.
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(::major(st.st_dev)).arg(::minor(st.st_dev));
    const QString name = QFileInfo(QFileInfo(link).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return false;
    const QString tunable = QStringLiteral("/sys/fs/ext4/%1/reserved_clusters").arg(name);
    QFile f(tunable);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray old = f.readAll().trimmed();
    if (old.isEmpty() || old == "0")
        return false;
    f.seek(0);
    if (f.write("0\n") != 2 || !f.flush())
        return false;
    m_reservedFile = tunable;
    m_reservedValue = old;
    return true;
}

int FillerFolder::remove()
{
    if (!m_reservedFile.isEmpty() && m_dirFd < 0) {
        QFile f(m_reservedFile);
        if (f.open(QIODevice::WriteOnly))
            f.write(m_reservedValue + '\n');
        m_reservedFile.clear();
    }
    if (m_dirFd < 0)
        return 0;
    int first = 0;
    const int scan = ::dup(m_dirFd);
    DIR* d = scan >= 0 ? ::fdopendir(scan) : nullptr;
    if (!d) {
        first = errno;
        if (scan >= 0)
            ::close(scan);
    } else {
        while (dirent* e = ::readdir(d)) {
            const char* n = e->d_name;
            if ((n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0))
                continue;
            // Only files are made here; a folder that appeared is removed if empty.
            if (::unlinkat(m_dirFd, n, 0) != 0 && errno == EISDIR)
                ::unlinkat(m_dirFd, n, AT_REMOVEDIR);
        }
        ::closedir(d);
    }
    ::close(m_dirFd);
    m_dirFd = -1;
    if (::unlinkat(m_rootFd, QFile::encodeName(m_name).constData(), AT_REMOVEDIR) != 0 && !first)
        first = errno;
    ::close(m_rootFd);
    m_rootFd = -1;
    // The held-back pool returns only now that the filler files have given their blocks back.
    if (!m_reservedFile.isEmpty()) {
        QFile f(m_reservedFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(m_reservedValue + '\n') <= 0)
            first = first ? first : EIO;
        m_reservedFile.clear();
    }
    return first;
}

} // namespace platform
