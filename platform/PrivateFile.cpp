#include "platform/PrivateFile.h"

#include "platform/ByteNames.h"
#include "platform/UniqueFd.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder part of a name ("." for a bare name) and the last component.
void splitName(const QByteArray& name, QByteArray* folder, QByteArray* leaf)
{
    const qsizetype slash = name.lastIndexOf('/');
    *folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    *leaf = name.mid(slash + 1);
}

} // namespace

PrivateFile::PrivateFile(const QString& path, Access access) : m_path(path), m_access(access) {}

PrivateFile::~PrivateFile()
{
    discardTemporary();
}

bool PrivateFile::open(OpenMode mode)
{
    if (isOpen() || mode != WriteOnly) {
        setErrorString(QStringLiteral("%1: only a new write can be opened").arg(m_path));
        return false;
    }
    m_failed = false;
    const QByteArray target = names::toBytes(m_path);
    QByteArray folder, leaf;
    splitName(target, &folder, &leaf);
    if (leaf.isEmpty()) {
        fail(QStringLiteral("has no file name"), EISDIR);
        return false;
    }
    // The mode is the file's from its creation: nobody can open the temporary before it is
    // private. A shared file keeps the mode of the one it replaces, as an editor would.
    mode_t fileMode = 0600;
    if (m_access == Access::Shared) {
        struct stat old {};
        fileMode = ::lstat(target.constData(), &old) == 0 && S_ISREG(old.st_mode)
                       ? (old.st_mode & 07777)
                       : 0666;   // the umask takes away what it takes from any new file
    }
    // Beside the target, so the rename stays on its file system; a name of our own that no
    // other writer takes (O_EXCL), never a link (O_NOFOLLOW).
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QByteArray name = folder + "/." + leaf + '.'
                                + QByteArray::number(QRandomGenerator::global()->generate64(), 36)
                                + ".tmp";
        const int fd = ::open(name.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode);
        if (fd >= 0) {
            m_fd = fd;
            m_tempName = name;
        } else if (errno != EEXIST) {
            fail(QStringLiteral("could not be created in %1").arg(names::fromBytes(folder)), errno);
            return false;
        }
    }
    if (m_fd < 0) {
        fail(QStringLiteral("could not be created in %1").arg(names::fromBytes(folder)), EEXIST);
        return false;
    }
    // An explicit mode survives the umask.
    if (m_access == Access::Shared && fileMode != 0666 && ::fchmod(m_fd, fileMode) != 0) {
        fail(QStringLiteral("could not be given its mode"), errno);
        discardTemporary();
        return false;
    }
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 PrivateFile::readData(char*, qint64)
{
    return -1;
}

qint64 PrivateFile::writeData(const char* data, qint64 size)
{
    if (m_failed || m_fd < 0)
        return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("could not be written"), errno);
            return -1;
        }
        done += n;
    }
    return done;
}

void PrivateFile::cancel()
{
    if (!m_failed) {
        m_failed = true;
        setErrorString(QStringLiteral("%1: the write was given up").arg(m_path));
    }
}

bool PrivateFile::commit()
{
    if (!isOpen() || m_fd < 0) {
        if (!m_failed)
            setErrorString(QStringLiteral("%1: not open").arg(m_path));
        discardTemporary();
        return false;
    }
    QIODevice::close();
    if (m_failed) {
        discardTemporary();
        return false;
    }
    // The data and the size reach the disk before the name points at them: a crash after the
    // rename must not show an empty or partly written file under the old name.
    if (::fsync(m_fd) != 0) {
        fail(QStringLiteral("could not be synced"), errno);
        discardTemporary();
        return false;
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        fail(QStringLiteral("could not be closed"), errno);
        discardTemporary();
        return false;
    }
    const QByteArray target = names::toBytes(m_path);
    if (::rename(m_tempName.constData(), target.constData()) != 0) {
        fail(QStringLiteral("could not replace the old file"), errno);
        discardTemporary();
        return false;
    }
    m_tempName.clear();
    // The rename is an entry of the folder: synced with it. A file system that cannot sync a
    // folder (EINVAL) keeps its entries by its own rules.
    QByteArray folder, leaf;
    splitName(target, &folder, &leaf);
    const UniqueFd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || (::fsync(dir.get()) != 0 && errno != EINVAL)) {
        fail(QStringLiteral("was written, but its folder could not be synced"), errno);
        return false;
    }
    return true;
}

void PrivateFile::fail(const QString& what, int error)
{
    m_failed = true;
    setErrorString(QStringLiteral("%1 %2: %3").arg(m_path, what, reason(error)));
}

void PrivateFile::discardTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.isEmpty()) {
        ::unlink(m_tempName.constData());
        m_tempName.clear();
    }
    if (isOpen())
        QIODevice::close();
}

bool writePrivateFile(const QString& path, const QByteArray& bytes, QString* error,
                      PrivateFile::Access access)
{
    PrivateFile file(path, access);
    const bool ok = file.open() && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace platform
