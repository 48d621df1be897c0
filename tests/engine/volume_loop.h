/*
 * Gives a test a disposable block device and the means to judge what an erasure left on it. The
 * usual path is attach, then mkfs and mount on the resulting device, then writeMarkerFile to plant
 * known content; readImage and allZero later inspect the raw bytes. The device and mount point
 * strings double as state: empty means there is nothing to undo. The losetup and mount steps need
 * root rights.
 */
#pragma once
// Loop-device fixtures of the free-space, volume and disk tests: an image file in a temporary
// folder, attached with losetup, optionally formatted and mounted. Everything is detached,
// unmounted and removed by the destructor, also when a test fails half-way.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <gtest/gtest.h>

namespace volumetest {

class LoopImage
{
public:
    // An image of `bytes` bytes filled with zeros (sparse).
    explicit LoopImage(qint64 bytes)
    {
        m_image = m_dir.path() + QStringLiteral("/disk.img");
        QFile f(m_image);
        if (f.open(QIODevice::WriteOnly))
            f.resize(bytes);
    }
    ~LoopImage()
    {
        // The order matters: a mounted file system keeps its loop device busy. Both must be gone
        // before m_dir, destroyed after this body, deletes the folder that holds the image and the
        // mount point.
        unmount();
        detach();
    }
    // A copy would unmount and detach the same device a second time.
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;

    QString imagePath() const { return m_image; }
    QString folder() const { return m_dir.path(); }
    QString device() const { return m_device; }
    QString mountPoint() const { return m_mountPoint; }

    bool attach(bool partitions = false)
    {
        QByteArray out;
        QStringList args{QStringLiteral("--find"), QStringLiteral("--show")};
        if (partitions)
            args << QStringLiteral("--partscan");
        args << m_image;
        if (testsupport::runProgram(QStringLiteral("losetup"), args, &out) != 0)
            return false;
        // losetup --show prints the chosen device with a line break, which has to go before the
        // path can be used.
        m_device = QString::fromUtf8(out).trimmed();
        return m_device.startsWith(QLatin1String("/dev/loop"));
    }
    void detach()
    {
        if (!m_device.isEmpty())
            testsupport::runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), m_device});
        m_device.clear();
    }
    // Takes the device as an argument so that a partition found through --partscan can be
    // formatted as well as the whole image.
    bool mkfs(const QString& device, const QString& label = QStringLiteral("VTEST"))
    {
        return testsupport::runProgram(QStringLiteral("mkfs.ext4"),
                                       {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"),
                                        label, device}) == 0;
    }
    bool mount(const QString& device)
    {
        m_mountPoint = m_dir.path() + QStringLiteral("/mnt");
        QDir().mkpath(m_mountPoint);
        if (testsupport::runProgram(QStringLiteral("mount"), {device, m_mountPoint}) != 0) {
            // Cleared after a failed mount so that unmount doesn't run umount on a plain folder.
            m_mountPoint.clear();
            return false;
        }
        return true;
    }
    void unmount()
    {
        if (!m_mountPoint.isEmpty())
            testsupport::runProgram(QStringLiteral("umount"), {m_mountPoint});
        m_mountPoint.clear();
    }

    // Reads the backing file, not the device, and loads it whole. A failed open gives an empty
    // array, which allZero accepts, so check the size as well.
    QByteArray readImage() const
    {
        QFile f(m_image);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_dir;
    QString m_image;
    QString m_device;
    QString m_mountPoint;
};

inline bool allZero(const QByteArray& data)
{
    for (char c : data)
        if (c != 0)
            return false;
    return true;
}

// Writes `bytes` of a repeated marker text into a new file and syncs it.
inline bool writeMarkerFile(const QString& path, const QByteArray& marker, qint64 bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block;
    // The marker must not be empty, or this loop never ends.
    while (block.size() < 1 << 20)
        block += marker;
    block.truncate(1 << 20);
    // Only whole 1 MiB blocks are written: asking for 1.5 MiB gives a 2 MiB file.
    for (qint64 done = 0; done < bytes; done += block.size())
        if (f.write(block) != block.size())
            return false;
    // fsync sees only what the kernel has, so QFile's own buffer must be flushed first.
    f.flush();
    return ::fsync(f.handle()) == 0;
}

} // namespace volumetest
