/*
 * Decodes registry values, takes Windows paths apart and finds their components in a Linux folder
 * tree, matching names as NTFS would. splitWindowsPath yields components in the form resolveBelow
 * looks up below a host folder, and singleComponent keeps a separator or a parent step out of
 * both. ntfsFold is the comparison behind path lookup, listing order and the key names of the
 * in-memory registry tree, while value names and variables use Qt's own case-insensitive matching.
 * The free functions share no state: a descriptor is held for the length of one call.
 */
#include "platform/InstallationView.h"
#include "platform/InstallationPaths.h"
#include "platform/UniqueFd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString RegValue::text() const
{
    if (type != 1 && type != 2)
        return QString();
    // Half the byte count gives the code units, so an odd last byte is dropped: 7 bytes are read
    // as 3 units.
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData()), data.size() / 2);
    // Data may hold a terminator and bytes after it. The text ends at the first zero, or at the
    // end of the data when there is none.
    const qsizetype zero = s.indexOf(QChar(0));
    return zero < 0 ? s : s.left(zero);
}

uint32_t RegValue::dword() const
{
    // A wrong size gives 0, which a caller cannot tell from a stored 0. The type is not checked.
    if (data.size() != 4)
        return 0;
    // Unsigned bytes keep values from 0x80 up from being sign-extended. The lowest byte comes
    // first whatever the host's order: 01 02 00 00 gives 0x0201, which is 513.
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

namespace {

bool singleComponent(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Both slashes are refused because a name may end up in a Windows path or a host path. A NUL
    // would cut the name short in a system call.
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() == 0)
            return false;
    return true;
}

} // namespace

std::optional<QString> childPath(const QString& windowsFolder, const QString& untrustedName)
{
    if (windowsFolder.isEmpty() || !singleComponent(untrustedName))
        return std::nullopt;
    // A drive root such as "C:\" already ends in the separator; a second one would leave an empty
    // component.
    if (windowsFolder.endsWith(QLatin1Char('\\')))
        return windowsFolder + untrustedName;
    return windowsFolder + QLatin1Char('\\') + untrustedName;
}

QString InstallationView::registryWriteError(RegRoot, const QString&) const
{
    return QString();
}

// Refuses every batch without looking at it, so nothing is stored. error may be null.
bool InstallationView::commitRegistry(RegRoot, const registry::Batch&, RegView, QString* error)
{
    if (error)
        *error = QStringLiteral("this installation's registry cannot be written");
    return false;
}

namespace installation {

namespace {

// Owns one descriptor.

QByteArray native(const QString& path)
{
    // Callers use constData() of the returned temporary only within the same call expression,
    // which keeps the bytes alive until that call returns.
    return QFile::encodeName(path);
}

// Names of a folder opened as dirFd (the descriptor stays open).
QStringList namesIn(int dirFd)
{
    QStringList names;
    // closedir() closes the descriptor it was given, so a duplicate is handed over and dirFd
    // survives. Both share one read position: a second listing of the same dirFd would start where
    // the first ended, so callers list each descriptor once.
    const int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0)
        return names;
    DIR* dir = ::fdopendir(dup);
    // When fdopendir() fails it has not taken the duplicate over, so it must be closed here.
    if (!dir) {
        ::close(dup);
        return names;
    }
    while (dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

// "c:/a\\b\" gives drive C with the parts a and b; "C:\" gives no parts. A ".." is refused rather
// than resolved, so "C:\a\..\b" gives nothing.
std::optional<WindowsPath> splitWindowsPath(const QString& path)
{
    // "X:\..." only: no UNC ("\\server"), device ("\\?\", "\\.\") or drive-relative ("X:a") forms.
    if (path.size() < 3 || !path.at(0).isLetter() || path.at(0).unicode() > 0x7f
        || path.at(1) != QLatin1Char(':') || (path.at(2) != QLatin1Char('\\') && path.at(2) != QLatin1Char('/')))
        return std::nullopt;
    WindowsPath out;
    out.drive = path.at(0).toUpper();
    QString rest = path.mid(3);
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    for (const QString& part : rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts)) {
        if (!singleComponent(part))
            return std::nullopt;
        out.parts.append(part);
    }
    return out;
}

// With no parts this gives the drive root, "C:\". The parts are joined unchecked.
QString joinWindowsPath(QChar drive, const QStringList& parts)
{
    return QString(drive) + QStringLiteral(":\\") + parts.join(QLatin1Char('\\'));
}

QString ntfsFold(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded)
    {
        // Maps one code unit to one, so the length never changes: "ß" stays as it is instead of
        // becoming "SS". Surrogates have no upper case and compare exactly.
        const char32_t upper = QChar::toUpper(char32_t(c.unicode()));
        if (upper <= 0xffff)
            c = QChar(char16_t(upper));
    }
    return folded;
}

// Names that differ only in case are equal here, so a sort that needs a fixed order must add its
// own tie-break. Folding to upper case matters for the order: "aB" comes before "a_b" because 'B'
// (0x42) is below '_' (0x5f), while 'b' (0x62) is above it.
bool ntfsLess(const QString& a, const QString& b)
{
    const QString fa = ntfsFold(a);
    const QString fb = ntfsFold(b);
    // Ordinal comparison of the upper-cased code units, as NTFS keeps its indexes.
    return std::lexicographical_compare(fa.utf16(), fa.utf16() + fa.size(), fb.utf16(), fb.utf16() + fb.size());
}

bool startsWithParts(const QStringList& parts, const QStringList& prefix)
{
    // Keeps parts.at(i) below in range. An empty prefix matches everything, and "Temp" does not
    // match "Template", since whole components are compared.
    if (prefix.size() > parts.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i)
        if (ntfsFold(parts.at(i)) != ntfsFold(prefix.at(i)))
            return false;
    return true;
}

// Walks down with dir open on the current folder while path collects the spelling found on disk.
// Once a component is missing, the rest is appended as given: with only /mnt/Users present, the
// root /mnt and the parts users, x, y give /mnt/Users/x/y.
std::optional<QString> resolveBelow(const QString& hostRoot, const QStringList& parts)
{
    QString path = hostRoot;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The root is trusted, so it may itself be a link. A root that cannot be opened counts as
    // missing and does not make the call fail.
    UniqueFd dir(::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    bool missing = dir.get() < 0;
    // Fast path: the whole path exists exactly as spelt, beneath the root and without a link
    // anywhere on it; then the walk below would give the same answer. One lookup instead of
    // one per component (a walk of a large folder tree resolves thousands of paths).
    if (!missing && !parts.isEmpty()) {
        bool plain = true;
        // An unchecked part holding a '/' would be looked up as two components; the walk below
        // refuses such parts.
        for (const QString& part : parts)
            plain = plain && singleComponent(part);
        if (plain) {
            // openat2() rejects unknown bits in this structure, so it must start zeroed. O_PATH
            // only locates the entry, without opening a device or waiting on a pipe. A link in
            // last place is opened itself, unfollowed, which agrees with the walk.
            open_how how {};
            how.flags = O_PATH | O_CLOEXEC | O_NOFOLLOW;
            how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            const QByteArray relative = native(parts.join(QLatin1Char('/')));
            // Any failure, also on a kernel without openat2(), only leads to the walk below and
            // decides nothing by itself.
            const int fd = int(::syscall(SYS_openat2, dir.get(), relative.constData(), &how, sizeof how));
            if (fd >= 0) {
                ::close(fd);
                return (path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/')) + parts.join(QLatin1Char('/'));
            }
        }
    }
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts.at(i);
        // Checked even after a missing component, since the rest is still appended to the path and
        // a ".." there would climb out.
        if (!singleComponent(part))
            return std::nullopt;
        QString name = part;
        const bool last = i + 1 == parts.size();
        if (!missing) {
            struct stat st {};
            // The name as given is the common case (names come from listings): the folder is
            // read only when it is not there, to find it in another letter case.
            const bool exact = ::fstatat(dir.get(), native(part).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            if (!exact) {
                const QStringList names = namesIn(dir.get());
                const QString folded = ntfsFold(part);
                // Two names that differ only in case: the first in NTFS order, so that the answer
                // is the same every time.
                QStringList matches;
                for (const QString& n : names)
                    if (ntfsFold(n) == folded)
                        matches.append(n);
                // All matches fold alike, so the plain comparison decides: of "Readme" and
                // "README" the latter is taken.
                std::sort(matches.begin(), matches.end(), [](const QString& a, const QString& b) {
                    return ntfsLess(a, b) || (!ntfsLess(b, a) && a < b);
                });
                if (!matches.isEmpty())
                    name = matches.first();
            }
            // After an exact hit st is already filled. Otherwise this fills it for the spelling
            // found, or fails when there was no match.
            if (!exact && ::fstatat(dir.get(), native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                missing = true;
            } else if (!last) {
                if (!S_ISDIR(st.st_mode))
                    return std::nullopt;   // a link or a file on the way
                // Opened relative to the held folder, and not through a link put there since the
                // check above. A folder that cannot be opened counts as missing.
                const int next = ::openat(dir.get(), native(name).constData(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (next < 0)
                    missing = true;
                // next may be -1 here; missing is then set and keeps dir from being used again.
                dir.reset(next);
            }
        }
        path += (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name;
    }
    return path;
}

// A link to a folder reports isLink and not isDirectory. When nothing is there, both are set to
// false.
bool hostExists(const QString& path, bool* isDirectory, bool* isLink)
{
    struct stat st {};
    const bool ok = ::lstat(native(path).constData(), &st) == 0;
    if (isDirectory)
        *isDirectory = ok && S_ISDIR(st.st_mode);
    if (isLink)
        *isLink = ok && S_ISLNK(st.st_mode);
    return ok;
}

std::vector<FileEntry> listHost(const QString& folder)
{
    std::vector<FileEntry> entries;
    // O_NOFOLLOW covers the last component only; links earlier in the path are followed.
    UniqueFd dir(::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0)
        return entries;
    for (const QString& name : namesIn(dir.get())) {
        struct stat st {};
        // An entry removed since the names were read is left out.
        if (::fstatat(dir.get(), native(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back({name, S_ISDIR(st.st_mode), S_ISLNK(st.st_mode)});
    }
    // The same order and tie-break as in resolveBelow, so of two names differing only in case, a
    // lookup in a third spelling finds the one listed first.
    std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) {
        return ntfsLess(a.name, b.name) || (!ntfsLess(b.name, a.name) && a.name < b.name);
    });
    return entries;
}

std::optional<QByteArray> readSmallHost(const QString& path, qint64 maxBytes)
{
    // Without O_NONBLOCK, opening a pipe that has no writer would hang before the type check below
    // could refuse it.
    UniqueFd fd(::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st {};
    // Asked of the open descriptor, so the answer is about the very file that is read. A size
    // equal to maxBytes is accepted.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    // One read() may return less than asked for. A file that grows meanwhile is read only up to
    // its first size, so maxBytes holds; one that shrinks ends the loop early and the buffer is
    // cut to what arrived.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// The key returned stays owned by subkeys; null when no name matches.
MemKey* MemKey::child(const QString& childName) const
{
    const QString folded = ntfsFold(childName);
    for (const auto& k : subkeys)
        if (ntfsFold(k->name) == folded)
            return k.get();
    return nullptr;
}

MemKey* MemKey::childOrNew(const QString& childName)
{
    if (MemKey* k = child(childName))
        return k;
    // Each key is allocated on its own, so pointers handed out earlier stay valid when the vector
    // grows. An existing key keeps the spelling it was first added with.
    subkeys.push_back(std::make_unique<MemKey>());
    subkeys.back()->name = childName;
    return subkeys.back().get();
}

// An empty list gives this key itself, in make() as well; find() never adds a key.
const MemKey* MemKey::find(const QStringList& parts) const
{
    const MemKey* k = this;
    for (const QString& p : parts)
        if (!(k = k->child(p)))
            return nullptr;
    return k;
}

MemKey* MemKey::make(const QStringList& parts)
{
    MemKey* k = this;
    for (const QString& p : parts)
        k = k->childOrNew(p);
    return k;
}

void MemKey::setValue(const RegValue& value)
{
    for (RegValue& v : values)
        if (v.name.compare(value.name, Qt::CaseInsensitive) == 0) {
            // Replaces the whole value, its name's spelling included, but keeps its position.
            v = value;
            return;
        }
    values.push_back(value);
}

QStringList splitKeyPath(const QString& keyPath)
{
    // Only '\' separates here, unlike in splitWindowsPath: a '/' stays part of the key name.
    return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

// The table's keys must already be case-folded. Inserted values are not scanned again, so a
// variable inside a value stays unexpanded.
QString expandVariables(const QString& text, const QHash<QString, QString>& foldedVars)
{
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), i);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        // Without a closing '%' no name can follow, so the rest is copied as it is.
        if (close < 0) {
            out += text.mid(i);
            break;
        }
        out += text.mid(i, open - i);
        const QString name = text.mid(open + 1, close - open - 1);
        const auto it = foldedVars.constFind(name.toCaseFolded());
        if (it != foldedVars.constEnd()) {
            out += *it;
            i = close + 1;
        } else {
            // Unknown: kept, and its closing '%' may open the next name.
            out += text.mid(open, close - open);
            // With x unknown, "%x%TEMP%" first copies "%x", then reads "%TEMP%" from the shared
            // '%'. close lies beyond i, so the loop always advances.
            i = close;
        }
    }
    return out;
}

QString defaultSpecialFolder(const QString& profileFolder, QChar systemDrive, int csidl)
{
    const QString drive = QString(systemDrive) + QLatin1Char(':');
    const QString roaming = profileFolder + QStringLiteral("\\AppData\\Roaming");
    const QString local = profileFolder + QStringLiteral("\\AppData\\Local");
    // The paths are fixed text, not looked up in the installation. An id without a case gives an
    // empty string, which callers must not take for a folder.
    switch (csidl) {
    case 0x00: return profileFolder + QStringLiteral("\\Desktop");
    case 0x05: return profileFolder + QStringLiteral("\\Documents");
    case 0x08: return roaming + QStringLiteral("\\Microsoft\\Windows\\Recent");
    case 0x0d: return profileFolder + QStringLiteral("\\Music");
    case 0x0e: return profileFolder + QStringLiteral("\\Videos");
    case 0x10: return profileFolder + QStringLiteral("\\Desktop");
    case 0x1a: return roaming;
    case 0x1c: return local;
    case 0x20: return local + QStringLiteral("\\Microsoft\\Windows\\INetCache");
    case 0x21: return roaming + QStringLiteral("\\Microsoft\\Windows\\Cookies");
    case 0x22: return local + QStringLiteral("\\Microsoft\\Windows\\History");
    case 0x23: return drive + QStringLiteral("\\ProgramData");
    case 0x24: return drive + QStringLiteral("\\Windows");
    case 0x25: return drive + QStringLiteral("\\Windows\\System32");
    case 0x26: return drive + QStringLiteral("\\Program Files");
    case 0x27: return profileFolder + QStringLiteral("\\Pictures");
    case 0x28: return profileFolder;
    case 0x2a: return drive + QStringLiteral("\\Program Files (x86)");
    default: return QString();
    }
}

QHash<QString, QString> defaultEnvironment(const ProfileInfo& profile, QChar systemDrive)
{
    const QString drive = QString(systemDrive) + QLatin1Char(':');
    const QString local = profile.profileFolder + QStringLiteral("\\AppData\\Local");
    QHash<QString, QString> vars;
    // Folds names just as expandVariables does for its lookup; a key stored unfolded would not be
    // found. HOMEPATH below drops the first two characters, the drive: "C:\Users\x" gives
    // "\Users\x".
    auto set = [&](const char* name, const QString& value) { vars.insert(QString::fromLatin1(name).toCaseFolded(), value); };
    set("USERPROFILE", profile.profileFolder);
    set("USERNAME", profile.userName);
    set("APPDATA", profile.profileFolder + QStringLiteral("\\AppData\\Roaming"));
    set("LOCALAPPDATA", local);
    set("TEMP", local + QStringLiteral("\\Temp"));
    set("TMP", local + QStringLiteral("\\Temp"));
    set("HOMEDRIVE", drive);
    set("HOMEPATH", profile.profileFolder.mid(2));
    set("SystemDrive", drive);
    set("SystemRoot", drive + QStringLiteral("\\Windows"));
    set("windir", drive + QStringLiteral("\\Windows"));
    set("ProgramFiles", drive + QStringLiteral("\\Program Files"));
    set("ProgramFiles(x86)", drive + QStringLiteral("\\Program Files (x86)"));
    set("ProgramW6432", drive + QStringLiteral("\\Program Files"));
    set("CommonProgramFiles", drive + QStringLiteral("\\Program Files\\Common Files"));
    set("ProgramData", drive + QStringLiteral("\\ProgramData"));
    set("ALLUSERSPROFILE", drive + QStringLiteral("\\ProgramData"));
    set("PUBLIC", drive + QStringLiteral("\\Users\\Public"));
    return vars;
}

} // namespace installation
} // namespace platform
