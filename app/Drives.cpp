#include "app/Drives.h"

#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Volumes.h"

#include <optional>

namespace {

DriveInfo driveFromVolume(const platform::volumes::Volume& v)
{
    DriveInfo d;
    d.strRootPath = v.letter + QLatin1Char('\\');
    d.nDriveType = int(v.kind);
    d.llTotalBytes = int64_t(v.totalBytes);
    d.llFreeBytes = int64_t(v.freeBytes);
    d.strTotalSize = FormatSize(d.llTotalBytes);
    d.strFreeSize = FormatSize(d.llFreeBytes);
    d.strFileSystem = v.fileSystem;
    d.strLabel = v.label;
    d.strUuid = v.uuid;
    d.strMountPoint = v.mountPoint;
    d.strDevice = v.source;
    const QString drive = GetDriveFromPath(d.strRootPath);
    d.strDisplayName = (v.label.isEmpty() ? QStringLiteral("Local Disk ") : v.label)
                       + QStringLiteral(" (") + drive + QLatin1Char(')');
    return d;
}

bool isNativePath(const QString& text)
{
    return text.startsWith(QLatin1Char('/'));
}

// The volume of a drive text or native path, from a fresh listing (the drive list of the
// application object may be older than the mount table).
std::optional<platform::volumes::Volume> findVolume(const QString& text)
{
    namespace vol = platform::volumes;
    const std::vector<vol::Volume> volumes = vol::listVolumes();
    if (isNativePath(text)) {
        if (const vol::Volume* v = vol::volumeForPath(volumes, text))
            return *v;
        return std::nullopt;
    }
    const QString letter = text.left(2).toUpper();
    if (letter.size() != 2 || letter[1] != QLatin1Char(':'))
        return std::nullopt;
    for (const vol::Volume& v : volumes)
        if (v.letter == letter)
            return v;
    return std::nullopt;
}

} // namespace

void CVantrellFileEraserApp::EnumerateDrives()
{
    m_drives.clear();
    for (const platform::volumes::Volume& v : platform::volumes::listVolumes())
        m_drives.push_back(driveFromVolume(v));
}

void GetDriveFileSystem(const QString& root, QString* fileSystem, QString* label)
{
    const QString rootText = isNativePath(root) ? root : root.left(3);
    const auto volume = findVolume(rootText);
    QString fs, lab;
    if (volume) {
        fs = volume->fileSystem;
        lab = volume->label;
    }
    if (fs.isEmpty())
        fs = QStringLiteral("RAW");
    if (fileSystem)
        *fileSystem = fs;
    if (label)
        *label = lab;
}

int64_t GetDiskSpace(const QString& root, bool wantTotal)
{
    const QString mountPoint = MountPointOfDrive(root);
    if (mountPoint.isEmpty())
        return 0;
    uint64_t total = 0, free = 0;
    if (!platform::volumes::diskSpace(mountPoint, &total, &free))
        return 0;
    return int64_t(wantTotal ? total : free);
}

QString GetDriveFromPath(const QString& text)
{
    if (isNativePath(text)) {
        const auto volume = findVolume(text);
        return volume ? volume->letter : QString();
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString from = colon < 0 ? text : text.mid(colon > 0 ? colon - 1 : 0);
    const qsizetype backslash = from.indexOf(QLatin1Char('\\'));
    return backslash < 0 ? QString() : from.left(backslash);
}

QString MountPointOfDrive(const QString& driveText)
{
    if (isNativePath(driveText))
        return driveText;
    const auto volume = findVolume(driveText);
    return volume ? volume->mountPoint : QString();
}
