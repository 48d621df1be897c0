/*
 * Builds the application's drive list and answers which mounted volume a drive text or native path
 * belongs to. Enumeration turns each listed volume into a DriveInfo. Queries that need a volume go
 * through findVolume, which searches that list first, checks the hit against the live mounts and
 * otherwise lists the volumes afresh. They therefore work before the first enumeration too, since
 * an empty list just leads to the fresh listing, and they leave the shared m_drives unchanged.
 */
#include "app/Drives.h"

#include "app/Texts.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Volumes.h"

#include <QFileInfo>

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
    // The backslash that ends strRootPath matters here: "E:\" gives "E:", while a bare "E:" would
    // give an empty text. This form is parsed as text only, so the half-rebuilt m_drives is not
    // consulted.
    const QString drive = GetDriveFromPath(d.strRootPath);
    d.strDisplayName = (v.label.isEmpty() ? QStringLiteral("Local Disk ") : v.label)
                       + QStringLiteral(" (") + drive + QLatin1Char(')');
    return d;
}

bool isNativePath(const QString& text)
{
    return text.startsWith(QLatin1Char('/'));
}

struct FoundVolume
{
    QString letter;      // "E:"
    QString mountPoint;
    QString fileSystem;
    QString label;
};

std::optional<FoundVolume> findIn(const std::vector<FoundVolume>& volumes, const QString& text)
{
    if (isNativePath(text)) {
        const FoundVolume* best = nullptr;
        for (const FoundVolume& v : volumes) {
            const QString& mp = v.mountPoint;
            // The slash added to the mount point keeps /media/u/Data2 from counting as inside
            // /media/u/Data.
            const bool inside = text == mp || mp == QLatin1String("/")
                                || text.startsWith(mp.endsWith(QLatin1Char('/')) ? mp : mp + QLatin1Char('/'));
            // The deepest mount wins: /media/u/Data/x is inside both / and /media/u/Data, and the
            // longer one is kept.
            if (inside && (!best || mp.size() > best->mountPoint.size()))
                best = &v;
        }
        return best ? std::optional<FoundVolume>(*best) : std::nullopt;
    }
    const QString letter = text.left(2).toUpper();
    // The size is tested first because letter[1] would be out of range for a shorter text.
    if (letter.size() != 2 || letter[1] != QLatin1Char(':'))
        return std::nullopt;
    for (const FoundVolume& v : volumes)
        if (v.letter == letter)
            return v;
    return std::nullopt;
}

// The volume of a drive text or native path: from the drive list when it knows it (cheap, and
// what the pages show), else from a fresh listing of the mount table.
std::optional<FoundVolume> findVolume(const QString& text)
{
    std::vector<FoundVolume> known;
    for (const DriveInfo& d : theApp().m_drives)
        known.push_back({d.strRootPath.left(2), d.strMountPoint, d.strFileSystem, d.strLabel});
    if (auto found = findIn(known, text)) {
        // Still mounted there? A native path must lie on that very file system; a letter's mount
        // point must still be a mount (another file system than the folder above it).
        namespace vol = platform::volumes;
        const QString& mp = found->mountPoint;
        // "/" is its own parent folder, so the comparison with the folder above would call it
        // unmounted; it skips that test.
        const bool mounted = mp == QLatin1String("/")
            || (QFileInfo(mp).isDir() && !vol::sameFileSystem(mp, QFileInfo(mp).absolutePath()));
        // Catches a file system mounted below the known one since the list was built: the path
        // still matches the old mount point by name, but the fresh listing must decide.
        const bool current = mounted && (!isNativePath(text) || vol::sameFileSystem(text, mp));
        if (current)
            return found;
    }
    std::vector<FoundVolume> fresh;
    for (const platform::volumes::Volume& v : platform::volumes::listVolumes())
        fresh.push_back({v.letter, v.mountPoint, v.fileSystem, v.label});
    return findIn(fresh, text);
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
    // Covers both a volume that was not found and one whose file system is unknown.
    if (fs.isEmpty())
        fs = QStringLiteral("RAW");
    if (fileSystem)
        *fileSystem = fs;
    if (label)
        *label = lab;
}

QString GetDriveDisplayName(const QString& root)
{
    const QString rootText = isNativePath(root) ? root : root.left(3);
    const auto volume = findVolume(rootText);
    if (!volume || volume->letter.isEmpty())
        return {};
    // The drive list's form: two blanks before the parenthesis without a label.
    return (volume->label.isEmpty() ? QStringLiteral("Local Disk ") : volume->label)
           + QStringLiteral(" (") + volume->letter + QLatin1Char(')');
}

int64_t GetDiskSpace(const QString& root, bool wantTotal)
{
    const QString mountPoint = MountPointOfDrive(root);
    if (mountPoint.isEmpty())
        return 0;
    uint64_t total = 0, free = 0;
    if (!platform::volumes::diskSpace(mountPoint, &total, &free))
        return 0;
    // Free bytes can really be 0 on a full volume, so a caller cannot tell that from a failed
    // query.
    return int64_t(wantTotal ? total : free);
}

QString GetDriveFromPath(const QString& text)
{
    if (isNativePath(text)) {
        const auto volume = findVolume(text);
        return volume ? volume->letter : QString();
    }
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Starts at the drive letter, whatever stands before it: in "\\?\E:\dir" the colon is at 5,
    // the text from 4 is "E:\dir", and the result is "E:".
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
