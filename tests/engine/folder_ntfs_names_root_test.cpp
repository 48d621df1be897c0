// A folder of long and unusual names erased on an NTFS (ntfs-3g) loop image. Every file and
// folder is renamed to a meaningless name before it is removed: sleuthkit's fls, which also lists
// deleted entries (from the file records and from the folders' index slack), must show none of
// the original names, and a scan of the raw image finds no byte of content.
//
// The raw image is scanned for the Latin names only. A name of CJK characters or emoji gets a
// filler name longer in UTF-16 than its own (the filler is as long as the name's UTF-8 bytes, up
// to 255), and ntfs-3g leaves pieces of the old name in the unused tail of the file record and of
// the folder's index blocks, which a rename through the file system cannot reach.

#include "app/VantrellFileEraserApp.h"
#include "engine/FileEraser.h"
#include "engine/FolderEraser.h"
#include "platform/ByteNames.h"
#include "platform/RawIo.h"
#include "support/LoopVolume.h"
#include "support/RecordingReporter.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

QByteArray markerOf(int i)
{
    return QByteArray("VT-NTFS-FOLDER-") + QByteArray::number(i) + "-5c81d2|";
}

QByteArray utf16(const QString& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// A file of the given name holding its marker (two clusters and more, so it is not resident in
// its file record), synced.
void writeMarked(const QByteArray& path, const QByteArray& marker)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.toHex().constData() << ": " << std::strerror(errno);
    QByteArray data;
    while (data.size() < 12000)
        data += marker;
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ASSERT_EQ(::fsync(fd), 0);
    ::close(fd);
}

// Six-character pieces of a name: a name of NTFS may be split by the fix-ups that its index and
// file records carry at the end of every sector, so the scan looks for its pieces.
QList<QByteArray> piecesOf(const QString& name)
{
    QList<QByteArray> out;
    for (qsizetype i = 0; i + 6 <= name.size(); i += 6)
        out << utf16(name.mid(i, 6));
    return out;
}

bool holdsAPiece(const QByteArray& image, const QString& name)
{
    for (const QByteArray& piece : piecesOf(name))
        if (image.contains(piece))
            return true;
    return false;
}

QString repeated(const QString& unit, int times)
{
    QString out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

} // namespace

TEST(FolderNamesOnNtfs, NeitherNamesNorContentsSurviveTheFolderErasure)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    if (QStandardPaths::findExecutable(QStringLiteral("fls")).isEmpty())
        GTEST_SKIP() << "sleuthkit's fls is not installed";
    initStringResources();
    testsupport::ScratchHome home;
    theApp().m_ignoreList.clear();

    testsupport::LoopVolume volume(64 << 20, testsupport::LoopVolume::Fill::Zeros);
    ASSERT_TRUE(volume.setUp(QStringLiteral("ntfs"))) << volume.error().toStdString();
    const QByteArray mnt = QFile::encodeName(volume.mountPoint());

    // NTFS keeps names in UTF-16: ntfs-3g refuses a name that is not UTF-8, so no such name can
    // be on the volume for the eraser to meet.
    for (const QByteArray& bad : {QByteArray("bad\xff\xfe.txt"), QByteArray("caf\xe9.txt")}) {
        errno = 0;
        EXPECT_LT(::open((mnt + '/' + bad).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600), 0);
        EXPECT_EQ(errno, EILSEQ);
    }

    // The names to lose: 255 UTF-16 units is NTFS's longest name (765 bytes of UTF-8 for CJK),
    // a name of characters outside the BMP (surrogate pairs), a 255-byte ASCII name, short
    // names and a folder inside the folder.
    const QString top = repeated(QStringLiteral("日本語"), 40) + QStringLiteral("dir");
    const QList<QString> fileNames = {
        repeated(QStringLiteral("秘"), 255),
        repeated(QStringLiteral("😀"), 60) + QStringLiteral(".txt"),
        repeated(QStringLiteral("q"), 251) + QStringLiteral(".doc"),
        QStringLiteral("Überweisung März.pdf"),
        QStringLiteral("back\\slash and colon-free.txt"),
    };
    const QString sub = repeated(QStringLiteral("子フォルダ"), 51);
    const QString inner = repeated(QStringLiteral("内"), 200) + QStringLiteral(".bin");
    QList<QString> allNames = fileNames;
    allNames << top << sub << inner;
    const QList<QString> latinNames = {fileNames[2], fileNames[3], fileNames[4]};

    const QByteArray folder = mnt + '/' + platform::names::toBytes(top);
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0) << std::strerror(errno);
    int next = 0;
    for (const QString& name : fileNames)
        writeMarked(folder + '/' + platform::names::toBytes(name), markerOf(next++));
    const QByteArray subFolder = folder + '/' + platform::names::toBytes(sub);
    ASSERT_EQ(::mkdir(subFolder.constData(), 0700), 0) << std::strerror(errno);
    writeMarked(subFolder + '/' + platform::names::toBytes(inner), markerOf(next++));
    const QByteArray kept = mnt + "/kept-alongside.txt";
    writeMarked(kept, "VT-NTFS-FOLDER-KEPT-5c81d2|");
    ::sync();

    // The scans can see what they look for while it is there.
    {
        const QByteArray image = volume.readImageUncached();
        for (int i = 0; i < next; ++i)
            ASSERT_TRUE(image.contains(markerOf(i))) << "marker " << i << " not visible in the image";
        for (const QString& name : allNames)
            ASSERT_TRUE(holdsAPiece(image, name)) << "name not visible: " << name.toStdString();
    }

    testsupport::RecordingReporter reporter;
    RunState run;
    std::atomic<int> stop{0};
    auto buffer = platform::alignedBuffer(1 << 20);
    FileEraser files(reporter, buffer.get(), nullptr, 1 << 20);
    FolderEraser eraser(reporter, files, run, stop, {}, 0, 0);
    EXPECT_EQ(eraser.EraseTraceFiles(QFile::decodeName(folder)), 1);
    files.endCloses();
    EXPECT_EQ(::access(folder.constData(), F_OK), -1) << reporter.log().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(reporter.lines().size(), size_t(next));
    for (const auto& line : reporter.lines())
        EXPECT_EQ(line.status, QStringLiteral("Successful")) << line.path.toStdString();
    EXPECT_EQ(::access(kept.constData(), F_OK), 0);

    ASSERT_TRUE(volume.unmount() && volume.detach()) << volume.error().toStdString();

    // Every entry sleuthkit can find, deleted ones included, by its full path.
    QByteArray listing;
    ASSERT_EQ(testsupport::runProgram(QStringLiteral("fls"),
                                      {QStringLiteral("-r"), QStringLiteral("-p"), QStringLiteral("-f"),
                                       QStringLiteral("ntfs"), volume.imagePath()},
                                      &listing),
              0)
        << listing.constData();
    const QString entries = QString::fromUtf8(listing);
    ASSERT_TRUE(entries.contains(QStringLiteral("kept-alongside.txt"))) << "fls did not read the volume";
    for (const QString& name : allNames) {
        // A part of the name is enough to give it away.
        EXPECT_FALSE(entries.contains(name.left(6))) << "fls still lists " << name.toStdString() << "\n"
                                                     << entries.toStdString();
    }

    const QByteArray image = volume.readImageUncached();
    for (int i = 0; i < next; ++i)
        EXPECT_FALSE(image.contains(markerOf(i))) << "file " << i << " left its contents";
    for (const QString& name : latinNames)
        EXPECT_FALSE(holdsAPiece(image, name)) << "the image still holds " << name.toStdString();
    EXPECT_TRUE(image.contains("VT-NTFS-FOLDER-KEPT-5c81d2|"));
}
