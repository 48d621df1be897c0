/*
 * Gives tests real file systems on loop devices by running losetup, the mkfs tools, mount and
 * umount. A LoopVolume makes its image file in the constructor, then needs attach, format and
 * mount in that order, which setUp does in one call; the destructor undoes them in reverse.
 * ScratchMount handles a single mount without an image. Their steps return false on failure and
 * leave the reason in m_error. The free functions at the end write and read data past the caches.
 */
#include "LoopVolume.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace testsupport {

// An empty text means that both checks passed.
QString loopDevicesUnavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root to attach loop devices and mount file systems");
    if (::access("/dev/loop-control", R_OK | W_OK) != 0)
        return QStringLiteral("needs /dev/loop-control (modprobe loop) to attach loop devices");
    return {};
}

// A constructor cannot return a failure, so it leaves one in m_error, which setUp looks at first.
// A sparse image only gets its length; otherwise zeros are really written, so that the file's
// blocks are allocated.
LoopVolume::LoopVolume(qint64 bytes, Fill fill)
{
    m_image = m_dir.path() + QStringLiteral("/disk.img");
    QFile f(m_image);
    if (!f.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot create ") + m_image + QStringLiteral(": ") + f.errorString();
        return;
    }
    if (fill == Fill::Sparse) {
        if (!f.resize(bytes))
            m_error = QStringLiteral("cannot size ") + m_image + QStringLiteral(": ") + f.errorString();
        return;
    }
    const QByteArray zeros(1 << 20, '\0');
    for (qint64 done = 0; done < bytes; done += zeros.size()) {
        // The last piece is cut to fit: 2.5 MiB is written as 1, 1 and 0.5 MiB.
        const qint64 n = std::min<qint64>(zeros.size(), bytes - done);
        if (f.write(zeros.constData(), n) != n) {
            m_error = QStringLiteral("cannot write ") + m_image + QStringLiteral(": ") + f.errorString();
            return;
        }
    }
}

LoopVolume::~LoopVolume()
{
    // The file system has to go first, as a mounted device is still in use.
    unmount();
    detach();
}

// out is filled only on success; on failure the program's output goes into m_error instead. A
// success does not clear an older error.
bool LoopVolume::run(const QString& program, const QStringList& args, QByteArray* out)
{
    QByteArray output;
    if (runProgram(program, args, &output) == 0) {
        if (out)
            *out = output;
        return true;
    }
    m_error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
              + QString::fromLocal8Bit(output).trimmed();
    return false;
}

// With a device already attached this does nothing, and partitions is then ignored.
bool LoopVolume::attach(bool partitions)
{
    if (!m_device.isEmpty())
        return true;
    // losetup picks a free device and prints its name, which is the only way to learn it here.
    // With a partition scan the kernel also offers nodes such as /dev/loop0p1.
    QStringList args{QStringLiteral("--find"), QStringLiteral("--show")};
    if (partitions)
        args << QStringLiteral("--partscan");
    args << m_image;
    QByteArray out;
    if (!run(QStringLiteral("losetup"), args, &out))
        return false;
    const QString device = QString::fromUtf8(out).trimmed();
    // Checked before the name is kept, because format later overwrites whatever device m_device
    // names.
    if (!device.startsWith(QLatin1String("/dev/loop"))) {
        m_error = QStringLiteral("losetup printed no loop device: ") + device;
        return false;
    }
    m_device = device;
    return true;
}

bool LoopVolume::detach()
{
    if (m_device.isEmpty())
        return true;
    if (!run(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device}))
        return false;
    // Cleared only after success, so a failed detach can be tried again, at the latest by the
    // destructor.
    m_device.clear();
    return true;
}

// An empty device means the whole loop device; a partition has to be named. The force options keep
// the tools from stopping at an existing file system or a target that looks unusual.
bool LoopVolume::format(const QString& type, const QStringList& options, const QString& device)
{
    const QString target = device.isEmpty() ? m_device : device;
    if (target.isEmpty()) {
        m_error = QStringLiteral("format: no device attached");
        return false;
    }
    QString program;
    QStringList args;
    if (type == u"ext4") {
        program = QStringLiteral("mkfs.ext4");
        args = {QStringLiteral("-q"), QStringLiteral("-F")};
    } else if (type == u"vfat") {
        program = QStringLiteral("mkfs.vfat");
    } else if (type == u"btrfs") {
        program = QStringLiteral("mkfs.btrfs");
        args = {QStringLiteral("-q"), QStringLiteral("-f")};
    } else if (type == u"ntfs") {
        program = QStringLiteral("mkntfs");
        args = {QStringLiteral("-Q"), QStringLiteral("-F"), QStringLiteral("-q")};
    } else {
        m_error = QStringLiteral("format: unknown file system ") + type;
        return false;
    }
    // The target comes last: mkfs on a partition with label "data" runs mkfs.ext4 -q -F -L data
    // /dev/loop0p1.
    return run(program, args + options + QStringList{target});
}

bool LoopVolume::mkfs(const QString& device, const QString& label)
{
    return format(QStringLiteral("ext4"), {QStringLiteral("-L"), label}, device);
}

bool LoopVolume::mount(const QString& device, const QStringList& options, const QString& mountPoint)
{
    // Only one mount point is remembered, so a second mount would make unmount lose track of the
    // first.
    if (mounted()) {
        m_error = QStringLiteral("mount: already mounted on ") + m_mountPoint;
        return false;
    }
    const QString source = device.isEmpty() ? m_device : device;
    const QString point = mountPoint.isEmpty() ? m_dir.path() + QStringLiteral("/mnt") : mountPoint;
    QDir().mkpath(point);
    if (!run(QStringLiteral("mount"), options + QStringList{source, point}))
        return false;
    m_mountPoint = point;
    return true;
}

bool LoopVolume::unmount()
{
    if (!mounted())
        return true;
    // A FUSE file system (ntfs-3g) can still be busy for a moment after the last file on it was
    // closed; try again for a few seconds before calling it a failure.
    bool ok = run(QStringLiteral("umount"), {m_mountPoint});
    // Up to 50 more tries, 100 ms apart, add about 5 seconds of waiting. An error other than
    // "busy" ends the loop at once.
    for (int i = 0; !ok && i < 50 && m_error.contains(QLatin1String("busy")); ++i) {
        ::sync();
        QThread::msleep(100);
        ok = run(QStringLiteral("umount"), {m_mountPoint});
    }
    if (!ok)
        return false;
    // The busy tries left their text in m_error, and setUp would take it for a failed image.
    m_error.clear();
    m_mountPoint.clear();
    return true;
}

bool LoopVolume::setUp(const QString& type, const QStringList& options)
{
    if (!m_error.isEmpty())
        return false; // the image itself could not be made
    QStringList mountOptions;
    if (type == u"ntfs")
        mountOptions = {QStringLiteral("-t"), QStringLiteral("ntfs-3g")};
    // Stops at the first step that fails. The steps already done stay in place until the
    // destructor undoes them.
    return attach() && format(type, options) && mount({}, mountOptions);
}

// A plain read, which may be answered from the page cache. A failed open and an empty image both
// give an empty array.
QByteArray LoopVolume::readImage() const
{
    QFile f(m_image);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray LoopVolume::readImageUncached() const
{
    return readUncached(m_image);
}

bool ScratchMount::mount(const QStringList& args, const QString& target)
{
    if (ok()) {
        m_error = QStringLiteral("already mounted on ") + m_target;
        return false;
    }
    QByteArray out;
    if (runProgram(QStringLiteral("mount"), args + QStringList{target}, &out) != 0) {
        m_error = QStringLiteral("mount ") + (args + QStringList{target}).join(QLatin1Char(' '))
                  + QStringLiteral(": ") + QString::fromLocal8Bit(out).trimmed();
        return false;
    }
    // Set only after success, so that unmount never acts on a target this object did not mount.
    m_target = target;
    return true;
}

bool ScratchMount::mountTmpfs(const QString& target, const QString& options)
{
    QDir().mkpath(target);
    // tmpfs has no device behind it; "vantrell-test" is just the source name shown in the mount
    // table.
    return mount({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                  QStringLiteral("vantrell-test")},
                 target);
}

bool ScratchMount::unmount()
{
    if (!ok())
        return true;
    QByteArray out;
    if (runProgram(QStringLiteral("umount"), {m_target}, &out) != 0) {
        m_error = QStringLiteral("umount ") + m_target + QStringLiteral(": ") + QString::fromLocal8Bit(out).trimmed();
        return false;
    }
    m_target.clear();
    return true;
}

// O_DIRECT reads around the page cache and so shows what the storage holds. Where the file cannot
// be opened that way, the caches are emptied first and an ordinary read follows.
QByteArray readUncached(const QString& path)
{
    QByteArray out;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (fd >= 0) {
        constexpr size_t kChunk = 1 << 20;
        void* buf = nullptr;
        // Direct reads need an aligned buffer and length; 4096 and 1 MiB meet the usual block
        // sizes.
        if (::posix_memalign(&buf, 4096, kChunk) == 0) {
            for (;;) {
                const ssize_t n = ::read(fd, buf, kChunk);
                if (n <= 0)
                    break;
                out.append(static_cast<const char*>(buf), n);
            }
            ::free(buf);
        }
        ::close(fd);
        return out;
    }
    ::sync();
    // The kernel drops only clean pages, so the sync has to come before this.
    QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (drop.open(QIODevice::WriteOnly))
        drop.write("3\n");
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes whole 1 MiB blocks, so the size is rounded up: 1.5 MiB gives a 2 MiB file. The marker
// must not be empty, or the loop that fills the block would never end.
bool writeMarkerFile(const QString& path, const QByteArray& marker, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    while (block.size() < 1 << 20)
        block += marker;
    // The cut can split the last marker: with 12 bytes, 87381 markers fit and the block ends in
    // the first 4 bytes of another.
    block.truncate(1 << 20);
    for (qint64 done = 0; done < bytes; done += block.size())
        if (f.write(block) != block.size())
            return false;
    // flush hands Qt's own buffer to the kernel and fsync brings it to the disk; fsync alone would
    // miss bytes still held by Qt.
    f.flush();
    return ::fsync(f.handle()) == 0;
}

} // namespace testsupport
