#include "platform/SingleInstance.h"

#include "platform/ByteNames.h"
#include "platform/KnownFolders.h"

#include <QLockFile>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::unique_ptr<QLockFile> makeLock(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path);
    // QLockFile's default treats a lock older than 30 s as stale even when its process lives;
    // this lock is held for the whole run, so only a dead owner makes it stale.
    lock->setStaleLockTime(0);
    return lock;
}

QString tempLockPath(const QString& name)
{
    return knownfolders::tempFolder() + QLatin1Char('/') + name + QStringLiteral("-%1.lock").arg(::getuid());
}

// The folder "Instance" of the program's data folder, made private to the user (0700, owned by
// the user, not a link); empty when it cannot be had.
QString privateLockFolder()
{
    const QString folder = knownfolders::programDataFolder() + QStringLiteral("/Instance");
    const QByteArray native = names::toBytes(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return {};
    if ((st.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return folder;
}

// Where the lock goes when the runtime folder cannot have it.
QString fallbackLockPath(const QString& name)
{
    const QString folder = privateLockFolder();
    return folder.isEmpty() ? tempLockPath(name) : folder + QLatin1Char('/') + name + QStringLiteral(".lock");
}

} // namespace

SingleInstance::SingleInstance(const QString& name) : m_name(name)
{
    const QString runtime = knownfolders::runtimeFolder();
    m_path = runtime.isEmpty() ? fallbackLockPath(name) : runtime + QLatin1Char('/') + name + QStringLiteral(".lock");
    m_lock = makeLock(m_path);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryAcquire()
{
    if (m_lock->isLocked())
        return true;
    if (m_lock->tryLock(0))
        return true;
    if (m_lock->error() == QLockFile::LockFailedError)
        return false; // another copy holds it
    // The runtime folder is unusable (gone, read-only): a lock that cannot be made there must not
    // read as "another copy is running", so the private folder takes it.
    const QString fallback = fallbackLockPath(m_name);
    if (fallback == m_path)
        return false;
    qWarning("single instance: cannot create %s, using %s", qPrintable(m_path), qPrintable(fallback));
    m_path = fallback;
    m_lock = makeLock(m_path);
    return m_lock->tryLock(0);
}

void SingleInstance::release()
{
    if (m_lock->isLocked())
        m_lock->unlock();
}

bool SingleInstance::isHeld() const
{
    return m_lock->isLocked();
}

QString SingleInstance::holderDescription() const
{
    qint64 pid = 0;
    QString host, app;
    if (!m_lock->getLockInfo(&pid, &host, &app) || pid <= 0)
        return {};
    // The arguments of the holding process, NUL-separated in /proc.
    QByteArray cmdline;
    const QByteArray proc = "/proc/" + QByteArray::number(pid) + "/cmdline";
    const int fd = ::open(proc.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char buf[4096];
        ssize_t n;
        while (cmdline.size() < 4096 && (n = ::read(fd, buf, sizeof buf)) > 0)
            cmdline.append(buf, n);
        ::close(fd);
    }
    QStringList args;
    for (const QByteArray& a : cmdline.split('\0'))
        if (!a.isEmpty())
            args << names::toStoredText(names::fromBytes(a));
    return QStringLiteral("%1: %2").arg(pid).arg(args.isEmpty() ? app : args.join(QLatin1Char(' ')));
}

} // namespace platform
