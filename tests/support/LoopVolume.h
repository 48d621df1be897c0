#pragma once
// Loop devices and mounts for the root tests: an image file in its own temporary folder,
// attached to a free loop device (losetup --find, never a fixed number), optionally formatted and
// mounted in that folder; and a plain mount (tmpfs, bind) on a folder. The destructors unmount
// and detach whatever is still set up, also when a test fails half-way.

#include "support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

// Empty when this process may attach loop devices and mount file systems, else why it may not.
QString loopDevicesUnavailable();

// Skips the current test, with the reason, where loop devices and mounts cannot be used.
#define SKIP_WITHOUT_LOOP_DEVICES()                                                                \
    do {                                                                                           \
        const QString vtLoopReason = ::testsupport::loopDevicesUnavailable();                     \
        if (!vtLoopReason.isEmpty())                                                               \
            GTEST_SKIP() << vtLoopReason.toStdString();                                            \
    } while (0)

class LoopVolume
{
public:
    enum class Fill {
        Sparse, // a hole of the given size
        Zeros,  // every byte written, so that a scan of the image sees what any file system wrote
    };
    explicit LoopVolume(qint64 bytes, Fill fill = Fill::Sparse);
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    // Attaches the image to a free loop device; with partitions the kernel scans its partition
    // table (devices "<device>p1" ...).
    bool attach(bool partitions = false);
    bool detach();
    // A file system on device (default: the loop device). type is "ext4", "vfat", "btrfs" or
    // "ntfs"; options go to the mkfs program before the device (e.g. {"-b", "1024"} for ext4).
    bool format(const QString& type, const QStringList& options = {}, const QString& device = {});
    // ext4 labelled label on device.
    bool mkfs(const QString& device, const QString& label = QStringLiteral("VTEST"));
    // Mounts device (default: the loop device) on mountPoint (default: "<folder>/mnt"); options
    // go to mount before the device (e.g. {"-t", "ntfs-3g"}).
    bool mount(const QString& device = {}, const QStringList& options = {}, const QString& mountPoint = {});
    bool unmount();
    // attach, format and mount in one go; error() says what failed.
    bool setUp(const QString& type = QStringLiteral("ext4"), const QStringList& options = {});

    QString imagePath() const { return m_image; }
    QString folder() const { return m_dir.path(); }
    QString device() const { return m_device; }
    QString mountPoint() const { return m_mountPoint; }
    bool mounted() const { return !m_mountPoint.isEmpty(); }
    // The program and its output of the last step that failed.
    QString error() const { return m_error; }

    // The image file through the page cache (after detach it holds everything).
    QByteArray readImage() const;
    // The image file read past the page cache.
    QByteArray readImageUncached() const;

private:
    bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr);

    QTemporaryDir m_dir;
    QString m_image;
    QString m_device;
    QString m_mountPoint;
    QString m_error;
};

// A mount of something that is not a loop image (a tmpfs, a bind), taken down by the destructor.
class ScratchMount
{
public:
    ScratchMount() = default;
    // mount <args> <target>
    ScratchMount(const QStringList& args, const QString& target) { mount(args, target); }
    ~ScratchMount() { unmount(); }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mount(const QStringList& args, const QString& target);
    // A tmpfs of the given size options ("size=4m,mode=0755") on target, created when missing.
    bool mountTmpfs(const QString& target, const QString& options = QStringLiteral("size=4m"));
    bool unmount();
    bool ok() const { return !m_target.isEmpty(); }
    QString target() const { return m_target; }
    QString error() const { return m_error; }

private:
    QString m_target;
    QString m_error;
};

// A path read past the page cache: O_DIRECT where its file system takes it, else after dropping
// the caches (a buffered read could return pages older than what the device holds).
QByteArray readUncached(const QString& path);

inline bool allZero(const QByteArray& data)
{
    for (char c : data)
        if (c != 0)
            return false;
    return true;
}

// Writes `bytes` of a repeated marker text into a new file and syncs it.
bool writeMarkerFile(const QString& path, const QByteArray& marker, qint64 bytes);

} // namespace testsupport
