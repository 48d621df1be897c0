#include "platform/RunningPrograms.h"
#include "platform/ByteNames.h"
#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::running {

namespace {


class Dir
{
public:
    explicit Dir(DIR* d) : m_dir(d) {}
    ~Dir()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    Dir(const Dir&) = delete;
    Dir& operator=(const Dir&) = delete;
    DIR* get() const { return m_dir; }

private:
    DIR* m_dir;
};

QByteArray hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return QByteArray();
    return QByteArray(name);
}

bool processAlive(long pid)
{
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // EPERM: the process exists but belongs to someone else.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The process a lock link names, and the host it was taken on (empty when the target names
// none). Mozilla: "<address>:+<pid>"; Chromium: "<host name>-<pid>".
bool linkHeld(const QByteArray& target)
{
    int sep = target.lastIndexOf(":+");
    int digits = sep < 0 ? -1 : sep + 2;
    const bool mozilla = sep >= 0;
    if (!mozilla) {
        sep = target.lastIndexOf('-');
        digits = sep < 0 ? -1 : sep + 1;
    }
    if (digits < 0 || digits >= target.size())
        return true;
    bool ok = false;
    const long pid = target.mid(digits).toLong(&ok);
    if (!ok || pid <= 0)
        return true;
    if (!mozilla) {
        // Chromium names the host; a lock taken on another machine (a shared home) is held.
        if (target.left(sep) != hostName())
            return true;
    }
    // Mozilla names an address, which cannot be compared reliably with this machine's; a local
    // process of that number is the owner.
    return processAlive(pid);
}

} // namespace

bool lockHeld(const QString& path)
{
    const QByteArray native = names::toBytes(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(native.constData(), buf, sizeof buf);
        if (n < 0)
            return true;
        return linkHeld(QByteArray(buf, int(n)));
    }
    if (!S_ISREG(st.st_mode))
        return false;
    // O_NONBLOCK: never wait for anything while only looking.
    const UniqueFd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return errno != ENOENT;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    query.l_start = 0;
    query.l_len = 0;
    // F_OFD_GETLK sees both kinds of record locks; this process holds none on the file, so
    // whatever it reports is someone else's.
    if (::fcntl(fd.get(), F_OFD_GETLK, &query) != 0) {
        query = {};
        query.l_type = F_WRLCK;
        query.l_whence = SEEK_SET;
        if (::fcntl(fd.get(), F_GETLK, &query) != 0)
            return true;
    }
    return query.l_type != F_UNLCK;
}

bool processRunning(const QString& name, std::optional<uint32_t> uid)
{
    const QByteArray wanted = name.toUtf8().left(15);
    if (wanted.isEmpty())
        return false;
    const Dir proc(::opendir("/proc"));
    if (!proc.get())
        return false;
    while (const dirent* e = ::readdir(proc.get())) {
        const char* p = e->d_name;
        if (*p < '1' || *p > '9')
            continue;
        const QByteArray dir = QByteArray("/proc/") + p;
        if (uid) {
            struct stat st {};
            if (::stat(dir.constData(), &st) != 0 || st.st_uid != *uid)
                continue;
        }
        const UniqueFd fd(::open((dir + "/comm").constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            continue;
        char buf[64];
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n <= 0)
            continue;
        QByteArray comm(buf, int(n));
        if (comm.endsWith('\n'))
            comm.chop(1);
        if (comm == wanted)
            return true;
    }
    return false;
}

std::optional<uint32_t> ownerOf(const QString& path)
{
    struct stat st {};
    if (::lstat(names::toBytes(path).constData(), &st) != 0)
        return std::nullopt;
    return uint32_t(st.st_uid);
}

} // namespace platform::running
