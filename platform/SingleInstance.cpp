#include "platform/SingleInstance.h"

#include "platform/KnownFolders.h"

#include <QLockFile>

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

} // namespace

SingleInstance::SingleInstance(const QString& name) : m_name(name)
{
    const QString runtime = knownfolders::runtimeFolder();
    m_path = runtime.isEmpty() ? tempLockPath(name) : runtime + QLatin1Char('/') + name + QStringLiteral(".lock");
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
    // read as "another copy is running", so the temp folder takes it.
    const QString fallback = tempLockPath(m_name);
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

} // namespace platform
