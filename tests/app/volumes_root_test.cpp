// Drives on real mounted file systems: a 64 MiB ext4 loop image labelled "Data" (and one without
// a label) is listed with its label, type, sizes from statvfs, and keeps its letter in a new
// process.
#include "support/Skips.h"
#include "support/TestSupport.h"
#include "support/LoopVolume.h"
#include "app/Drives.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdio>

namespace {

// Attaches v, makes an ext4 file system on it (labelled when label is not empty) and mounts it
// on mountPoint.
bool setUpVolume(testsupport::LoopVolume& v, const QString& mountPoint, const QString& label)
{
    QStringList options;
    if (!label.isEmpty())
        options << QStringLiteral("-L") << label;
    return v.attach() && v.format(QStringLiteral("ext4"), options) && v.mount({}, {}, mountPoint);
}

const DriveInfo* driveAt(const QString& mountPoint)
{
    for (const DriveInfo& d : theApp().m_drives)
        if (d.strMountPoint == mountPoint)
            return &d;
    return nullptr;
}

// The letter the volume mounted at mountPoint gets in a fresh process (this binary, child mode).
QString letterInChildProcess(const QString& mountPoint)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTRELL_VOLUMES_CHILD_MOUNT"), mountPoint);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=VolumesChild.PrintLetter")});
    if (!child.waitForFinished(60000))
        return {};
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("LETTER=([A-Z]:)")).match(out);
    return m.hasMatch() ? m.captured(1) : QString();
}

TEST(VolumesChild, PrintLetter)
{
    const QString mountPoint = qEnvironmentVariable("VANTRELL_VOLUMES_CHILD_MOUNT");
    if (mountPoint.isEmpty())
        VANTRELL_SKIP_CHILD_ENTRY("runs only as the child process of DrivesOnLoopVolumes");
    theApp().EnumerateDrives();
    const DriveInfo* d = driveAt(mountPoint);
    ASSERT_NE(d, nullptr);
    std::printf("LETTER=%s\n", qPrintable(d->strRootPath.left(2)));
    std::fflush(stdout);
}

TEST(DrivesOnLoopVolumes, ListedWithLabelTypeSizesAndStableLetter)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::ScratchHome home;
    platform::registry::resetForTests();

    testsupport::LoopVolume data(64LL * 1024 * 1024);
    const QString dataPoint = home.path() + QStringLiteral("/data");
    ASSERT_TRUE(setUpVolume(data, dataPoint, QStringLiteral("Data"))) << data.error().toStdString();
    testsupport::LoopVolume plain(64LL * 1024 * 1024);
    const QString plainPoint = home.path() + QStringLiteral("/plain");
    ASSERT_TRUE(setUpVolume(plain, plainPoint, QString())) << plain.error().toStdString();

    // Files on the volume change its free space: the list must carry the current figures.
    {
        QFile f(dataPoint + QStringLiteral("/fill.bin"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(3 * 1024 * 1024, 'x'));
    }
    ::sync();

    CVantrellFileEraserApp& app = theApp();
    app.EnumerateDrives();
    const DriveInfo* d = driveAt(dataPoint);
    ASSERT_NE(d, nullptr) << "the loop volume is not in the drive list";

    struct statvfs s {};
    ASSERT_EQ(::statvfs(QFile::encodeName(dataPoint).constData(), &s), 0);
    EXPECT_EQ(d->llTotalBytes, int64_t(s.f_blocks) * int64_t(s.f_frsize));
    EXPECT_EQ(d->llFreeBytes, int64_t(s.f_bfree) * int64_t(s.f_frsize));
    EXPECT_GT(d->llTotalBytes, 50LL * 1024 * 1024);
    EXPECT_LT(d->llFreeBytes, d->llTotalBytes);
    EXPECT_EQ(d->strLabel, QStringLiteral("Data"));
    EXPECT_EQ(d->strFileSystem, QStringLiteral("ext4"));
    EXPECT_EQ(d->nDriveType, 3);
    EXPECT_EQ(d->bBitLockerLocked, 0);
    EXPECT_EQ(d->strDevice, data.device());
    EXPECT_FALSE(d->strUuid.isEmpty());
    const QString letter = d->strRootPath.left(2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[D-Z]:\\\\$")).match(d->strRootPath).hasMatch())
        << d->strRootPath.toStdString();
    EXPECT_EQ(d->strDisplayName, QStringLiteral("Data (") + letter + QLatin1Char(')'));
    EXPECT_EQ(GetDriveFromPath(d->strRootPath), letter);
    EXPECT_EQ(GetDiskSpace(d->strRootPath, true), d->llTotalBytes);
    EXPECT_EQ(GetDriveFromPath(dataPoint + QStringLiteral("/fill.bin")), letter);
    QString fs, label;
    GetDriveFileSystem(d->strRootPath, &fs, &label);
    EXPECT_EQ(fs, QStringLiteral("ext4"));
    EXPECT_EQ(label, QStringLiteral("Data"));

    const DriveInfo* p = driveAt(plainPoint);
    ASSERT_NE(p, nullptr);
    const QString plainLetter = p->strRootPath.left(2);
    EXPECT_NE(plainLetter, letter);
    EXPECT_EQ(p->strDisplayName, QStringLiteral("Local Disk  (") + plainLetter + QLatin1Char(')'));

    // "/" is C:, every letter appears once, and the list is in letter order.
    QStringList letters;
    for (const DriveInfo& e : app.m_drives) {
        letters << e.strRootPath;
        if (e.strMountPoint == QLatin1String("/")) {
            EXPECT_EQ(e.strRootPath, QStringLiteral("C:\\"));
        }
    }
    QStringList sorted = letters;
    sorted.sort();
    EXPECT_EQ(letters, sorted);
    EXPECT_EQ(letters.removeDuplicates(), 0);

    // Listing again gives the same list, not a doubled one.
    const size_t count = app.m_drives.size();
    app.EnumerateDrives();
    EXPECT_EQ(app.m_drives.size(), count);

    // A new process (reading the stored letters) gives the volumes the same letters; with "Data"
    // gone, the unlabelled volume still keeps its own letter rather than the first free one.
    EXPECT_EQ(letterInChildProcess(dataPoint), letter);
    ASSERT_TRUE(data.unmount());
    EXPECT_EQ(letterInChildProcess(plainPoint), plainLetter);
    // The drive list still names "Data", but its folder is no longer that volume.
    EXPECT_NE(GetDriveFromPath(dataPoint), letter);
    EXPECT_EQ(GetDiskSpace(letter + QLatin1Char('\\'), true), 0);
    EXPECT_EQ(GetDriveFromPath(plainPoint), plainLetter);
}

TEST(DrivesOnLoopVolumes, LetterStaysWithFileSystemAcrossRemount)
{
    SKIP_WITHOUT_LOOP_DEVICES();
    testsupport::ScratchHome home;
    platform::registry::resetForTests();
    testsupport::LoopVolume a(64LL * 1024 * 1024);
    QString aPoint = home.path() + QStringLiteral("/a");
    ASSERT_TRUE(setUpVolume(a, aPoint, QStringLiteral("Alpha"))) << a.error().toStdString();
    theApp().EnumerateDrives();
    const DriveInfo* da = driveAt(aPoint);
    ASSERT_NE(da, nullptr);
    const QString letterA = da->strRootPath;
    ASSERT_TRUE(a.unmount());

    // Another volume appears while the first is away: it must not take the first one's letter.
    testsupport::LoopVolume b(64LL * 1024 * 1024);
    const QString bPoint = home.path() + QStringLiteral("/b");
    ASSERT_TRUE(setUpVolume(b, bPoint, QStringLiteral("Beta"))) << b.error().toStdString();
    theApp().EnumerateDrives();
    EXPECT_EQ(driveAt(aPoint), nullptr);
    const DriveInfo* db = driveAt(bPoint);
    ASSERT_NE(db, nullptr);
    EXPECT_NE(db->strRootPath, letterA);
    const QString letterB = db->strRootPath;

    // Back under another folder: the file system (its UUID) keeps its letter.
    aPoint = home.path() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(a.mount({}, {}, aPoint)) << a.error().toStdString();
    theApp().EnumerateDrives();
    da = driveAt(aPoint);
    ASSERT_NE(da, nullptr);
    EXPECT_EQ(da->strRootPath, letterA);
    EXPECT_EQ(driveAt(bPoint)->strRootPath, letterB);
}

} // namespace
