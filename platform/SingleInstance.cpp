#include "platform/SingleInstance.h"

#include "platform/KnownFolders.h"

#include <QLockFile>

#include <unistd.h>

namespace platform {

SingleInstance::SingleInstance(const QString& name)
{
    const QString runtime = knownfolders::runtimeFolder();
    if (!runtime.isEmpty())
        m_path = runtime + QLatin1Char('/') + name + QStringLiteral(".lock");
    else
        m_path = knownfolders::tempFolder() + QLatin1Char('/') + name
                 + QStringLiteral("-%1.lock").arg(::getuid());
    m_lock = std::make_unique<QLockFile>(m_path);
    // QLockFile's default treats a lock older than 30 s as stale even when its process lives;
    // this lock is held for the whole run, so only a dead owner makes it stale.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::tryAcquire()
{
    if (m_lock->isLocked())
        return true;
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
