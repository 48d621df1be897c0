#pragma once
// Fixtures of the free-space tests: an ext4 loop image of a chosen block size whose every free
// block holds a marker of deleted data (the reserved pool's blocks too).

#include "support/LoopVolume.h"

#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace freespacetest {

inline int64_t freeBytes(const QString& path)
{
    struct statvfs sv;
    if (::statvfs(QFile::encodeName(path).constData(), &sv) != 0)
        return -1;
    return int64_t(sv.f_bfree) * int64_t(sv.f_frsize);
}

inline int64_t availableBytes(const QString& path)
{
    struct statvfs sv;
    if (::statvfs(QFile::encodeName(path).constData(), &sv) != 0)
        return -1;
    return int64_t(sv.f_bavail) * int64_t(sv.f_frsize);
}

inline QStringList fillerEntries(const QString& root)
{
    return QDir(root).entryList({QStringLiteral("$$VWUS*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

inline QByteArray uniqueMarker()
{
    return "VT-DELETED-SECRET-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "|";
}

// Blocks of `blockSize` bytes of `image` that hold `marker`.
inline int blocksHolding(const QByteArray& image, const QByteArray& marker, int blockSize)
{
    int n = 0;
    for (qsizetype at = 0; at < image.size(); at += blockSize)
        if (QByteArrayView(image).sliced(at, std::min<qsizetype>(blockSize, image.size() - at)).indexOf(marker) >= 0)
            ++n;
    return n;
}

// The ext4 tunable of the pool of blocks that no file may take.
inline QString poolTunable(const QString& device)
{
    return QStringLiteral("/sys/fs/ext4/%1/reserved_clusters").arg(QFileInfo(device).fileName());
}

inline QByteArray readTunable(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

inline bool writeTunable(const QString& path, const QByteArray& value)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(value + '\n') > 0 && f.flush();
}

// Writes `marker` into every block a file can get: one large file until the volume is full, its
// last blocks in block-sized writes, then one-block files until not even those fit.
inline void fillWithMarker(const QString& root, const QByteArray& marker, int blockSize)
{
    QByteArray block;
    while (block.size() < blockSize)
        block += marker;
    block.truncate(blockSize);
    const QByteArray big = block.repeated((1 << 20) / blockSize);
    const int fd = ::open(QFile::encodeName(root + QStringLiteral("/fill.bin")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    while (::write(fd, big.constData(), big.size()) == big.size()) {
    }
    // Writes that failed for want of space may succeed once the file system has committed
    // what it freed: go on with single blocks, synced, until nothing more fits.
    for (int round = 0; round < 2; ++round) {
        while (::write(fd, block.constData(), block.size()) == block.size()) {
        }
        ::fsync(fd);
    }
    ::close(fd);
    for (int i = 0;; ++i) {
        const int f = ::open(QFile::encodeName(root + QStringLiteral("/small%1").arg(i)).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (f < 0)
            break;
        const bool ok = ::write(f, block.constData(), block.size()) == block.size() && ::fsync(f) == 0;
        ::close(f);
        if (!ok)
            break;
    }
    ::sync();
}

// A mounted ext4 image of `blockSize`-byte blocks whose free blocks all hold the marker of
// deleted files, the blocks of the reserved pool included.
class MarkedVolume
{
public:
    MarkedVolume(qint64 bytes, int blockSize) : m_image(bytes), m_blockSize(blockSize) {}

    // Call inside ASSERT_NO_FATAL_FAILURE.
    void build()
    {
        ASSERT_TRUE(m_image.setUp(QStringLiteral("ext4"), {QStringLiteral("-b"), QString::number(m_blockSize)}))
            << m_image.error().toStdString();
        m_pool = poolTunable(m_image.device());
        m_poolSize = readTunable(m_pool);
        ASSERT_FALSE(m_poolSize.isEmpty());
        ASSERT_NE(m_poolSize, "0");
        // The held-back pool holds deleted data too: open it while the marker is written.
        ASSERT_TRUE(writeTunable(m_pool, "0"));
        m_marker = uniqueMarker();
        fillWithMarker(root(), m_marker, m_blockSize);
        ASSERT_TRUE(writeTunable(m_pool, m_poolSize));
        for (const QString& name : QDir(root()).entryList(QDir::Files))
            ASSERT_TRUE(QFile::remove(root() + QLatin1Char('/') + name));
        ::sync();
        m_markedBlocks = blocksHolding(m_image.readImageUncached(), m_marker, m_blockSize);
        // Nearly every block of the image holds the deleted data (metadata aside).
        ASSERT_GT(int64_t(m_markedBlocks) * m_blockSize, freeBytes(root()) * 9 / 10);
    }

    QString root() const { return m_image.mountPoint(); }
    QString folder() const { return m_image.folder(); }
    QString device() const { return m_image.device(); }
    QString pool() const { return m_pool; }
    QByteArray poolSize() const { return m_poolSize; }
    int markedBlocks() const { return m_markedBlocks; }

    // Marked blocks left in the raw image, read after unmounting and detaching it.
    int markedBlocksLeft()
    {
        m_image.unmount();
        m_image.detach();
        return blocksHolding(m_image.readImageUncached(), m_marker, m_blockSize);
    }

private:
    testsupport::LoopVolume m_image;
    int m_blockSize;
    QString m_pool;
    QByteArray m_poolSize;
    QByteArray m_marker;
    int m_markedBlocks = 0;
};

} // namespace freespacetest
