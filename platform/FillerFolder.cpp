#include "platform/FillerFolder.h"

#include "platform/KnownFolders.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr char kStateSuffix[] = ".state";
// A state file is a few hundred bytes; anything much larger is not one of ours.
constexpr qint64 kMaxStateBytes = 64 * 1024;

// The ext4 tunable that holds the reserved pool of the volume on device `dev`; empty when the
// volume is not an ext4 volume mounted now.
QString poolTunableOf(dev_t dev)
{
    if (::major(dev) == 0)
        return {};
    // /sys/dev/block/M:m names the device; ext4 keeps its tunables under that device's name.
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(::major(dev)).arg(::minor(dev));
    const QString name = QFileInfo(QFileInfo(link).canonicalFilePath()).fileName();
    if (name.isEmpty())
        return {};
    const QString tunable = QStringLiteral("/sys/fs/ext4/%1/reserved_clusters").arg(name);
    return QFileInfo::exists(tunable) ? tunable : QString();
}

QByteArray readTunable(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

bool writeTunable(const QString& path, const QByteArray& value)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(value + '\n') == value.size() + 1 && f.flush();
}

// When the folder was made (statx birth time) in nanoseconds, 0 where the file system does not
// keep it. An inode number alone can name a new folder: ext4 hands a freed inode out again at
// once.
int64_t birthTime(int fd)
{
    struct statx sx = {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return 0;
    return int64_t(sx.stx_btime.tv_sec) * 1000000000LL + sx.stx_btime.tv_nsec;
}

bool isDotEntry(const char* n)
{
    return (n[0] == '.' && n[1] == 0) || (n[0] == '.' && n[1] == '.' && n[2] == 0);
}

// Unlinks every entry of the folder open as `dirFd` (named `name` in `rootFd`), then the folder.
// Closes `dirFd`. Returns 0 or the first errno.
int emptyAndRemove(int rootFd, int dirFd, const QByteArray& name)
{
    int first = 0;
    const int scan = ::dup(dirFd);
    DIR* d = scan >= 0 ? ::fdopendir(scan) : nullptr;
    if (!d) {
        first = errno;
        if (scan >= 0)
            ::close(scan);
    } else {
        while (dirent* e = ::readdir(d)) {
            if (isDotEntry(e->d_name))
                continue;
            // Only files are made here; a folder that appeared is removed if empty.
            if (::unlinkat(dirFd, e->d_name, 0) != 0 && errno == EISDIR)
                ::unlinkat(dirFd, e->d_name, AT_REMOVEDIR);
        }
        ::closedir(d);
    }
    ::close(dirFd);
    if (::unlinkat(rootFd, name.constData(), AT_REMOVEDIR) != 0 && !first)
        first = errno;
    return first;
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// The state: one "key=value" line each, paths percent-encoded (a path may hold any byte but
// '/' and NUL, line ends included).
struct State
{
    QByteArray root;          // native path of the folder the filler folder was made in
    QByteArray name;          // the filler folder's name in it
    dev_t device = 0;
    ino_t rootInode = 0;
    ino_t inode = 0;
    int64_t born = 0;
    QString poolFile;
    QByteArray poolValue;

    QByteArray serialize() const
    {
        QByteArray s;
        s += "root=" + root.toPercentEncoding() + '\n';
        s += "folder=" + name.toPercentEncoding() + '\n';
        s += "device=" + QByteArray::number(::major(device)) + ':' + QByteArray::number(::minor(device)) + '\n';
        s += "rootInode=" + QByteArray::number(qulonglong(rootInode)) + '\n';
        s += "inode=" + QByteArray::number(qulonglong(inode)) + '\n';
        s += "born=" + QByteArray::number(qlonglong(born)) + '\n';
        s += "pool=" + QFile::encodeName(poolFile).toPercentEncoding() + '\n';
        s += "poolValue=" + poolValue + '\n';
        s += "end\n";   // a state cut short by a crash while it was written lacks this line
        return s;
    }

    bool parse(const QByteArray& text)
    {
        const QList<QByteArray> lines = text.split('\n');
        bool ended = false, haveDevice = false, haveRootInode = false, haveInode = false, haveBorn = false;
        for (const QByteArray& line : lines) {
            if (line == "end") {
                ended = true;
                continue;
            }
            const qsizetype eq = line.indexOf('=');
            if (eq <= 0)
                continue;
            const QByteArray key = line.left(eq);
            const QByteArray value = line.mid(eq + 1);
            bool ok = true;
            if (key == "root") {
                root = QByteArray::fromPercentEncoding(value);
            } else if (key == "folder") {
                name = QByteArray::fromPercentEncoding(value);
            } else if (key == "device") {
                const QList<QByteArray> mm = value.split(':');
                bool okMinor = false;
                if (mm.size() == 2) {
                    const uint maj = mm[0].toUInt(&ok), min = mm[1].toUInt(&okMinor);
                    device = ::makedev(maj, min);
                }
                haveDevice = ok && okMinor;
            } else if (key == "rootInode") {
                rootInode = ino_t(value.toULongLong(&ok));
                haveRootInode = ok;
            } else if (key == "inode") {
                inode = ino_t(value.toULongLong(&ok));
                haveInode = ok;
            } else if (key == "born") {
                born = value.toLongLong(&ok);
                haveBorn = ok;
            } else if (key == "pool") {
                poolFile = QFile::decodeName(QByteArray::fromPercentEncoding(value));
            } else if (key == "poolValue") {
                poolValue = value;
            }
        }
        // The name is one component; anything else could reach outside the root.
        const bool plainName = !name.isEmpty() && !name.contains('/') && name != "." && name != "..";
        const bool poolOk = poolFile.isEmpty()
                            || (poolFile.startsWith(QLatin1String("/sys/fs/ext4/"))
                                && !poolFile.contains(QLatin1String("..")));
        return ended && haveDevice && haveRootInode && haveInode && haveBorn && !root.isEmpty() && plainName && poolOk;
    }
};

} // namespace

FillerFolder::~FillerFolder()
{
    remove();
}

QString FillerFolder::defaultStateFolder()
{
    return knownfolders::programDataFolder() + QStringLiteral("/FillerState");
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
    struct stat rootSt, dirSt;
    if (dir < 0 || ::fstat(root, &rootSt) != 0 || ::fstat(dir, &dirSt) != 0) {
        const int e = errno;
        if (dir >= 0)
            ::close(dir);
        ::unlinkat(root, QFile::encodeName(name).constData(), AT_REMOVEDIR);
        ::close(root);
        return e;
    }
    m_rootFd = root;
    m_dirFd = dir;
    m_name = name;
    m_rootPath = rootPath;
    m_path = rootPath.endsWith(QLatin1Char('/')) ? rootPath + name : rootPath + QLatin1Char('/') + name;
    m_device = dirSt.st_dev;
    m_rootInode = rootSt.st_ino;
    m_inode = dirSt.st_ino;
    m_poolFile = poolTunableOf(m_device);
    m_poolValue = m_poolFile.isEmpty() ? QByteArray() : readTunable(m_poolFile);
    return 0;
}

int FillerFolder::writeState(const QString& stateFolder)
{
    if (m_dirFd < 0)
        return EBADF;
    if (m_stateFd >= 0)
        return 0;
    const QByteArray folder = QFile::encodeName(stateFolder);
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return errno;

    State state;
    state.root = QFile::encodeName(m_rootPath);
    state.name = QFile::encodeName(m_name);
    state.device = m_device;
    state.rootInode = m_rootInode;
    state.inode = m_inode;
    state.born = birthTime(m_dirFd);
    if (!m_poolValue.isEmpty() && m_poolValue != "0") {
        state.poolFile = m_poolFile;
        state.poolValue = m_poolValue;
    }

    // Written under a name that removeStale() does not look at, locked, synced, and only then
    // renamed into view: a clean-up never sees a state that is still being written. The lock
    // stays with the file through the rename.
    const QByteArray base = "fill-" + QByteArray::number(::getpid()) + '-'
                            + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    const QByteArray temp = base + ".new";
    const QByteArray finalName = base + kStateSuffix;
    const int fd = ::openat(dirFd, temp.constData(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    int error = fd < 0 ? errno : 0;
    if (!error && ::flock(fd, LOCK_EX) != 0)
        error = errno;
    if (!error && !writeAll(fd, state.serialize()))
        error = errno ? errno : EIO;
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (!error && ::renameat(dirFd, temp.constData(), dirFd, finalName.constData()) != 0)
        error = errno;
    if (!error && ::fsync(dirFd) != 0)
        error = errno;
    if (error) {
        if (fd >= 0) {
            ::unlinkat(dirFd, temp.constData(), 0);
            ::unlinkat(dirFd, finalName.constData(), 0);
            ::close(fd);
        }
        ::close(dirFd);
        return error;
    }
    ::close(dirFd);
    m_stateFd = fd;
    m_statePath = stateFolder + QLatin1Char('/') + QFile::decodeName(finalName);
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

int64_t FillerFolder::availableBytes() const
{
    struct statvfs sv;
    if (m_dirFd < 0 || ::fstatvfs(m_dirFd, &sv) != 0)
        return -1;
    return int64_t(sv.f_bavail) * int64_t(sv.f_frsize);
}

int FillerFolder::syncVolume() const
{
    if (m_dirFd < 0)
        return EBADF;
    return ::syncfs(m_dirFd) == 0 ? 0 : errno;
}

bool FillerFolder::openReservedBlocks()
{
    if (m_dirFd < 0 || m_poolOpened || m_poolFile.isEmpty() || m_poolValue.isEmpty() || m_poolValue == "0")
        return false;
    // The size may have changed since create() read it; what the state holds is what returns.
    if (readTunable(m_poolFile) != m_poolValue || !writeTunable(m_poolFile, "0"))
        return false;
    m_poolOpened = true;
    return true;
}

int FillerFolder::remove()
{
    int first = 0;
    if (m_dirFd >= 0) {
        first = emptyAndRemove(m_rootFd, m_dirFd, QFile::encodeName(m_name));
        m_dirFd = -1;
        ::close(m_rootFd);
        m_rootFd = -1;
    }
    // The held-back pool returns only now that the filler files have given their blocks back.
    if (m_poolOpened) {
        if (!writeTunable(m_poolFile, m_poolValue) && !first)
            first = EIO;
        m_poolOpened = false;
    }
    if (m_stateFd >= 0) {
        // A state whose folder could not be removed stays, so that a later start tries again.
        if (!first)
            ::unlink(QFile::encodeName(m_statePath).constData());
        ::close(m_stateFd);
        m_stateFd = -1;
        m_statePath.clear();
    }
    return first;
}

QList<FillerFolder::StaleFill> FillerFolder::removeStale(const QString& stateFolder)
{
    QList<StaleFill> found;
    const int dirFd = ::open(QFile::encodeName(stateFolder).constData(),
                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return found;
    QList<QByteArray> names;
    if (const int scan = ::dup(dirFd); scan >= 0) {
        if (DIR* d = ::fdopendir(scan)) {
            while (dirent* e = ::readdir(d)) {
                const QByteArray n(e->d_name);
                if (n.endsWith(kStateSuffix) && !isDotEntry(e->d_name))
                    names << n;
            }
            ::closedir(d);
        } else {
            ::close(scan);
        }
    }

    for (const QByteArray& n : std::as_const(names)) {
        const int fd = ::openat(dirFd, n.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        // A state that a running fill holds is not stale; one that is not the user's own
        // regular file is not trusted.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
            || st.st_uid != ::geteuid() || st.st_size > kMaxStateBytes) {
            ::close(fd);
            continue;
        }
        QByteArray text(qsizetype(st.st_size), '\0');
        const bool read = ::pread(fd, text.data(), size_t(text.size()), 0) == ssize_t(text.size());
        State state;
        if (!read || !state.parse(text)) {
            // Cut short while it was written: the fill had not begun (the state is complete
            // before any filler file is made or the pool is opened).
            ::unlinkat(dirFd, n.constData(), 0);
            ::close(fd);
            continue;
        }

        StaleFill s;
        s.folder = QFile::decodeName(state.root.endsWith('/') ? state.root + state.name
                                                              : state.root + '/' + state.name);
        const int rootFd = ::open(state.root.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat rootSt;
        if (rootFd < 0 || ::fstat(rootFd, &rootSt) != 0 || rootSt.st_dev != state.device
            || rootSt.st_ino != state.rootInode) {
            // The volume is not mounted there now; its folder is still on it.
            s.pending = true;
        } else {
            const int folderFd = ::openat(rootFd, state.name.constData(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat folderSt;
            if (folderFd < 0) {
                if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                    s.folderRemoved = errno == ENOENT; // gone, or something else took the name
                else
                    s.error = errno;
            } else if (::fstat(folderFd, &folderSt) != 0) {
                s.error = errno;
                ::close(folderFd);
            } else if (folderSt.st_dev != state.device || folderSt.st_ino != state.inode
                       || birthTime(folderFd) != state.born) {
                ::close(folderFd); // the name now belongs to another folder: not ours to touch
            } else {
                s.error = emptyAndRemove(rootFd, folderFd, state.name);
                s.folderRemoved = s.error == 0;
            }
        }
        if (rootFd >= 0)
            ::close(rootFd);

        // The pool is set back only where the fill left it open (0) on the same device: after a
        // remount ext4 has chosen its size afresh, and then it is left as it is.
        if (!state.poolFile.isEmpty() && !s.error && poolTunableOf(state.device) == state.poolFile
            && readTunable(state.poolFile) == "0")
            s.poolRestored = writeTunable(state.poolFile, state.poolValue);

        if (!s.pending && !s.error)
            ::unlinkat(dirFd, n.constData(), 0);
        ::close(fd);
        found << s;
    }
    ::close(dirFd);
    return found;
}

} // namespace platform
