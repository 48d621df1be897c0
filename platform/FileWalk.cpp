#include "platform/FileWalk.h"
#include "platform/ByteNames.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <iterator>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace platform::fs {

namespace {

// Owns one descriptor; closes it on every path.

// Owns one directory stream (which owns its descriptor).
class Dir
{
public:
    explicit Dir(DIR* d) : m_dir(d) {}
    ~Dir() { if (m_dir) ::closedir(m_dir); }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    DIR* get() const { return m_dir; }
private:
    DIR* m_dir;
};

EntryType typeOfMode(unsigned mode)
{
    if (S_ISREG(mode))
        return EntryType::Regular;
    if (S_ISDIR(mode))
        return EntryType::Directory;
    if (S_ISLNK(mode))
        return EntryType::Symlink;
    return EntryType::Special;
}

QByteArray encoded(const QString& path) { return names::toBytes(path); }

QString joined(const QString& parent, const QString& name)
{
    return parent.endsWith(QLatin1Char('/')) ? parent + name : parent + QLatin1Char('/') + name;
}

// Where a mount begins: statx's mount id when the kernel reports it, else the device number.
struct MountKey
{
    bool haveMountId = false;
    uint64_t mountId = 0;
    uint64_t device = 0;
    bool sameAs(const MountKey& other) const
    {
        if (haveMountId && other.haveMountId)
            return mountId == other.mountId;
        return device == other.device;
    }
};

MountKey mountKeyOf(const struct statx& sx)
{
    MountKey key;
    key.haveMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
    key.mountId = sx.stx_mnt_id;
    key.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    return key;
}

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MNT_ID;

// The text a folder is opened by. O_NOFOLLOW guards only a plain last name: the kernel follows
// a link named before a trailing "/" whatever the flags say, and "." or ".." as the last name
// are reached through whatever precedes them. Trailing slashes are dropped so that a link there
// is refused; "." and ".." as the last name are refused outright (EINVAL).
bool folderOpenText(const QString& path, QByteArray* out, int* error)
{
    QByteArray raw = encoded(path);
    while (raw.size() > 1 && raw.endsWith('/'))
        raw.chop(1);
    const int slash = raw.lastIndexOf('/');
    const QByteArray last = raw.mid(slash + 1);
    if (raw.isEmpty() || last == "." || last == "..") {
        *error = raw.isEmpty() ? ENOENT : EINVAL;
        return false;
    }
    *out = raw;
    return true;
}

class Walker
{
public:
    explicit Walker(FileWalk::Visitor& v) : m_visitor(v) {}

    // dirFd is owned by the call; path is the folder's path as the caller names it.
    void walkFolder(int dirFd, const QString& path)
    {
        Dir dir(::fdopendir(dirFd));
        if (!dir.get()) {
            const int err = errno;
            ::close(dirFd);
            m_visitor.error(path, err);
            return;
        }
        for (;;) {
            errno = 0;
            const dirent* de = ::readdir(dir.get());
            if (!de) {
                if (errno != 0)
                    m_visitor.error(path, errno);
                break;
            }
            const char* rawName = de->d_name;
            if (rawName[0] == '.' && (rawName[1] == '\0' || (rawName[1] == '.' && rawName[2] == '\0')))
                continue;
            if (m_stopped || m_visitor.stopRequested()) {
                m_stopped = true;
                break;
            }
            visitEntry(::dirfd(dir.get()), path, rawName);
        }
    }

    MountKey m_rootMount;
    bool m_stopped = false;
    int m_depth = 0; // folders entered below the root

private:
    void visitEntry(int dirFd, const QString& parent, const char* rawName)
    {
        FileWalk::Entry entry;
        entry.name = names::fromBytes(rawName);
        entry.path = joined(parent, entry.name);
        entry.parentFd = dirFd;
        entry.rawName = QByteArray(rawName);

        struct statx sx {};
        if (::statx(dirFd, rawName, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) {
            m_visitor.error(entry.path, errno);
            return;
        }
        entry.type = typeOfMode(sx.stx_mode);
        if (entry.type == EntryType::Regular)
            entry.size = static_cast<int64_t>(sx.stx_size);

        // A link's mount id is that of the folder holding it, so links never look foreign.
        if (!mountKeyOf(sx).sameAs(m_rootMount)) {
            m_visitor.otherMount(entry);
            return;
        }
        switch (entry.type) {
        case EntryType::Regular:
        case EntryType::Symlink:
            m_visitor.file(entry);
            return;
        case EntryType::Special:
            m_visitor.special(entry);
            return;
        case EntryType::Missing:
            return;
        case EntryType::Directory:
            break;
        }

        // Every level holds a descriptor and a little stack: a tree nested deeper than any path
        // can name is reported as an error from here on, never walked until the stack runs out.
        if (m_depth >= FileWalk::kMaxDepth) {
            m_visitor.error(entry.path, ENAMETOOLONG);
            return;
        }
        if (!m_visitor.enterFolder(entry))
            return;
        UniqueFd sub(::openat(dirFd, rawName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.get() < 0) {
            m_visitor.error(entry.path, errno);
        } else {
            struct stat st {};
            if (::fstat(sub.get(), &st) != 0) {
                m_visitor.error(entry.path, errno);
            } else if (st.st_ino != sx.stx_ino
                       || st.st_dev != makedev(sx.stx_dev_major, sx.stx_dev_minor)) {
                // Replaced between the look-up and the open: not the folder we decided to enter.
                m_visitor.error(entry.path, ESTALE);
            } else {
                ++m_depth;
                walkFolder(sub.release(), entry.path);
                --m_depth;
            }
        }
        m_visitor.leaveFolder(entry);
    }

    FileWalk::Visitor& m_visitor;
};

} // namespace

bool FileWalk::walk(const QString& root, Visitor& visitor)
{
    QByteArray text;
    int textError = 0;
    if (!folderOpenText(root, &text, &textError)) {
        visitor.error(root, textError);
        return false;
    }
    UniqueFd fd(::open(text.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        visitor.error(root, errno);
        return false;
    }
    struct statx sx {};
    if (::statx(fd.get(), "", AT_EMPTY_PATH, kStatxMask, &sx) != 0) {
        visitor.error(root, errno);
        return false;
    }
    Walker walker(visitor);
    walker.m_rootMount = mountKeyOf(sx);
    QString path = root;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    walker.walkFolder(fd.release(), path);
    return true;
}

int FileWalk::removeEntry(const Entry& entry)
{
    if (entry.parentFd < 0 || entry.rawName.isEmpty())
        return EBADF;
    const int flags = entry.type == EntryType::Directory ? AT_REMOVEDIR : 0;
    return ::unlinkat(entry.parentFd, entry.rawName.constData(), flags) == 0 ? 0 : errno;
}

namespace {

FolderHandle adoptFolder(int fd)
{
    return FolderHandle(new int(fd), [](const int* p) {
        ::close(*p);
        delete p;
    });
}

FolderHandle openFolderFlags(int parentFd, const QByteArray& name, int* error)
{
    const int fd = ::openat(parentFd, name.constData(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return {};
    }
    *error = 0;
    return adoptFolder(fd);
}

} // namespace

FolderHandle openFolder(const QString& path, int* error)
{
    QByteArray text;
    if (!folderOpenText(path, &text, error))
        return {};
    return openFolderFlags(AT_FDCWD, text, error);
}

FolderHandle openFolderAt(int parentFd, const QString& name, int* error)
{
    // One name, never a path: a slash would let the open walk through other folders.
    const QByteArray raw = encoded(name);
    if (raw.isEmpty() || raw.contains('/') || raw == "." || raw == "..") {
        *error = EINVAL;
        return {};
    }
    return openFolderFlags(parentFd, raw, error);
}

bool listFolder(const QString& folder, std::vector<FolderEntry>* out, int* error)
{
    out->clear();
    const FolderHandle dir = openFolder(folder, error);
    if (!dir)
        return false;
    return listFolder(*dir, out, error);
}

struct FolderReader::State
{
    explicit State(DIR* d) : dir(d) {}
    Dir dir;
    MountKey mount;
};

FolderReader::FolderReader(int folderFd)
{
    struct statx self {};
    if (::statx(folderFd, "", AT_EMPTY_PATH, kStatxMask, &self) != 0) {
        m_error = errno;
        return;
    }
    // The stream takes a descriptor of its own; the caller's stays open.
    UniqueFd fd(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    if (fd.get() < 0) {
        m_error = errno;
        return;
    }
    DIR* d = ::fdopendir(fd.get());
    if (!d) {
        m_error = errno;
        return;
    }
    fd.release();
    m_state = std::make_unique<State>(d);
    m_state->mount = mountKeyOf(self);
    // A duplicate shares the read position with the caller's descriptor: start at the top.
    ::rewinddir(d);
}

FolderReader::~FolderReader() = default;

bool FolderReader::next(std::vector<FolderEntry>* out, std::size_t max, int* error)
{
    out->clear();
    if (!m_state) {
        *error = m_error;
        return false;
    }
    DIR* const dir = m_state->dir.get();
    const int dirFd = ::dirfd(dir);
    while (out->size() < max) {
        errno = 0;
        const dirent* de = ::readdir(dir);
        if (!de) {
            if (errno != 0) {
                *error = errno;
                return false;
            }
            break;
        }
        const char* n = de->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        struct statx sx {};
        if (::statx(dirFd, n, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0)
            continue; // gone since it was listed
        FolderEntry entry;
        entry.name = names::fromBytes(n);
        entry.type = typeOfMode(sx.stx_mode);
        if (entry.type == EntryType::Regular)
            entry.size = static_cast<int64_t>(sx.stx_size);
        // A link's mount id is that of the folder holding it, so links never look foreign.
        entry.otherMount = !mountKeyOf(sx).sameAs(m_state->mount);
        out->push_back(std::move(entry));
    }
    *error = 0;
    return true;
}

bool listFolder(int folderFd, std::vector<FolderEntry>* out, int* error)
{
    out->clear();
    FolderReader reader(folderFd);
    std::vector<FolderEntry> part;
    for (;;) {
        if (!reader.next(&part, 4096, error))
            return false;
        if (part.empty())
            return true;
        if (out->empty())
            out->swap(part);
        else
            std::move(part.begin(), part.end(), std::back_inserter(*out));
    }
}

EntryInfo lstatPath(const QString& path)
{
    EntryInfo info;
    struct stat st {};
    if (path.isEmpty() || ::lstat(encoded(path).constData(), &st) != 0) {
        info.error = path.isEmpty() ? ENOENT : errno;
        return info;
    }
    info.type = typeOfMode(st.st_mode);
    if (info.type == EntryType::Regular)
        info.size = static_cast<int64_t>(st.st_size);
    info.owner = uint32_t(st.st_uid);
    info.socket = S_ISSOCK(st.st_mode);
    return info;
}

QString canonicalPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/"))
        return clean;
    const int slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QDir::currentPath())
                                      : clean.left(slash);
    const QString name = slash < 0 ? clean : clean.mid(slash + 1);
    if (name == QLatin1String(".."))
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(encoded(folder).constData(), resolved))
        return {};
    return joined(names::fromBytes(resolved), name);
}

bool endsInDotName(const QString& text)
{
    QStringView last(text);
    while (last.size() > 1 && last.endsWith(QLatin1Char('/')))
        last.chop(1);
    last = last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
    return last == QLatin1String(".") || last == QLatin1String("..");
}

ChosenEntry chooseEntry(const QString& text)
{
    ChosenEntry chosen;
    if (text.isEmpty()) {
        chosen.error = ENOENT;
        return chosen;
    }
    const QByteArray raw = encoded(text);
    // A last name "." or ".." names a folder by way of another one (of a link's target, say): it
    // is refused as rm refuses it, never taken as the folder the kernel reaches.
    if (endsInDotName(text)) {
        chosen.error = EINVAL;
        return chosen;
    }
    // A plain text: no trailing slash and no "." or ".." among its names. Its folder part is
    // resolved by the kernel as any open would resolve it, and its last name is the entry.
    bool plain = !raw.endsWith('/');
    for (const QByteArray& part : raw.split('/'))
        if (part == "." || part == "..")
            plain = false;

    QByteArray named = raw;
    if (!plain) {
        const bool followsLast = raw.endsWith('/') || raw.endsWith("/.") || raw.endsWith("/..")
                                 || raw == "." || raw == "..";
        char resolved[PATH_MAX];
        if (followsLast) {
            // The kernel follows the last name: the entry is what it reaches.
            if (!::realpath(raw.constData(), resolved)) {
                chosen.error = errno;
                return chosen;
            }
            named = QByteArray(resolved);
        } else {
            // "." or ".." inside the folder part: the folder is what the kernel reaches, the
            // last name stays the entry itself.
            const int slash = raw.lastIndexOf('/');
            const QByteArray folder = slash == 0 ? QByteArray("/") : raw.left(slash);
            if (!::realpath(folder.constData(), resolved)) {
                chosen.error = errno;
                return chosen;
            }
            QByteArray base(resolved);
            if (!base.endsWith('/'))
                base += '/';
            named = base + raw.mid(slash + 1);
        }
        chosen.throughLink = names::fromBytes(named) != QDir::cleanPath(text);
    }
    struct stat st {};
    if (::lstat(named.constData(), &st) != 0) {
        chosen.error = errno;
        return chosen;
    }
    chosen.path = plain ? text : names::fromBytes(named);
    chosen.type = typeOfMode(st.st_mode);
    chosen.device = st.st_dev;
    chosen.inode = st.st_ino;
    return chosen;
}

bool isMountRoot(const QString& path)
{
    struct statx sx {};
    // A final link is judged as the link (never a mount root); a mount point is crossed anyway.
    if (::statx(AT_FDCWD, encoded(path).constData(), AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS, &sx) != 0)
        return false;
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    if (S_ISLNK(sx.stx_mode))
        return false;
    // Older kernels: a mount root sits on another device than its parent, or is "/".
    struct stat parent {};
    const QByteArray up = encoded(joined(path, QStringLiteral("..")));
    if (::stat(up.constData(), &parent) != 0)
        return false;
    return parent.st_dev != makedev(sx.stx_dev_major, sx.stx_dev_minor)
           || parent.st_ino == sx.stx_ino;
}

QString mountRootOf(const QString& path)
{
    char resolved[PATH_MAX];
    if (!::realpath(encoded(path).constData(), resolved))
        return {};
    QString p = names::fromBytes(resolved);
    for (;;) {
        if (p == QLatin1String("/") || isMountRoot(p))
            return p;
        const int slash = p.lastIndexOf(QLatin1Char('/'));
        p = slash <= 0 ? QStringLiteral("/") : p.left(slash);
    }
}

bool exists(const QString& path)
{
    return lstatPath(path).type != EntryType::Missing;
}

QString executablePath()
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    return names::fromBytes(QByteArray(buf, static_cast<int>(n)));
}

QString currentFolder()
{
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf))
        return {};
    return names::fromBytes(buf);
}

QStringList userHomeFolders()
{
    QStringList homes;
    std::vector<char> buf(16384);
    ::setpwent();
    for (;;) {
        struct passwd pw {};
        struct passwd* result = nullptr;
        const int rc = ::getpwent_r(&pw, buf.data(), buf.size(), &result);
        if (rc == ERANGE) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || !result)
            break;
        const bool person = pw.pw_uid == 0 || (pw.pw_uid >= 1000 && pw.pw_uid < 60000);
        if (!person || !pw.pw_dir || pw.pw_dir[0] != '/')
            continue;
        const QString home = QDir::cleanPath(names::fromBytes(pw.pw_dir));
        if (home != QLatin1String("/") && !homes.contains(home))
            homes << home;
    }
    ::endpwent();
    return homes;
}

QStringList folderEntryNames(const QString& folder)
{
    QStringList names;
    UniqueFd fd(::open(encoded(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return names;
    Dir dir(::fdopendir(fd.get()));
    if (!dir.get())
        return names;
    fd.release();
    while (const dirent* de = ::readdir(dir.get())) {
        const char* n = de->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        names << platform::names::fromBytes(n);
    }
    return names;
}

} // namespace platform::fs
