/*
 * Turns the mount table into a list of volumes with Windows-style drive letters, and gives an
 * unmounted device a letter too. Mounts are filtered and described through stat, sysfs, libblkid
 * and statvfs, then folded to one entry per identity, a "UUID=" or "SOURCE=" string. The registry
 * key kMountedDevicesKey maps letters to identities; listVolumes and unmountedVolume share it, so
 * that a volume can get its old letter back. Both may write to it, so listing is not a read-only
 * operation.
 */
#include "platform/Volumes.h"

#include "platform/ByteNames.h"
#include "platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <map>
#include <set>

namespace platform::volumes {

namespace {

const char* const kNetworkTypes[] = {
    "nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "9p",
    "fuse.sshfs", "fuse.glusterfs", "fuse.rclone", "fuse.s3fs", "davfs", "fuse.davfs",
};

// Pseudo and memory file systems, containers' overlays, optical media and read-only images.
const char* const kExcludedTypes[] = {
    "proc", "sysfs", "devtmpfs", "devpts", "tmpfs", "ramfs", "cgroup", "cgroup2", "securityfs",
    "debugfs", "tracefs", "configfs", "fusectl", "mqueue", "hugetlbfs", "pstore", "bpf",
    "autofs", "binfmt_misc", "efivarfs", "overlay", "aufs", "nsfs", "rpc_pipefs", "selinuxfs",
    "squashfs", "iso9660", "udf", "fuse.gvfsd-fuse", "fuse.portal", "fuse.lxcfs", "fuse.snapfuse",
    "zram", "devfs", "none",
};

const QString kMountedDevicesKey = QStringLiteral("SYSTEM\\MountedDevices");

QString letterValueName(QChar letter)
{
    return QStringLiteral("\\DosDevices\\") + letter + QLatin1Char(':');
}

QByteArray readSmall(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(4096);
}

// The sysfs folder of the whole disk that holds block device major:minor.
QString sysfsDiskOf(uint32_t major, uint32_t minor)
{
    // The link resolves to the device's real folder. For a partition that is nested in its disk's:
    // .../sda/sda1 holds a file named partition, so its parent .../sda is taken, where the
    // removable flag is.
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor);
    QString dir = QFileInfo(link).canonicalFilePath();
    if (dir.isEmpty())
        return {};
    if (QFileInfo::exists(dir + QStringLiteral("/partition")))
        dir = QFileInfo(dir).path();
    return dir;
}

bool isRamDisk(const QString& sysDisk)
{
    const QString name = QFileInfo(sysDisk).fileName();
    return name.startsWith(QLatin1String("zram")) || name.startsWith(QLatin1String("ram"));
}

// Looks a device up among the udev links of /dev/disk/by-<what>; the link names are the values
// with blanks and odd characters escaped as \xHH.
QString udevLinkValue(const QString& what, const QString& device)
{
    const QString target = QFileInfo(device).canonicalFilePath();
    if (target.isEmpty())
        return {};
    QDir dir(QStringLiteral("/dev/disk/by-") + what);
    const QFileInfoList links = dir.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& link : links) {
        if (link.canonicalFilePath() != target)
            continue;
        const QString name = link.fileName();
        // Decoded bytes are collected first and read as UTF-8 only at the end, because one
        // character can be spread over several escapes, as in \xc3\xa9.
        QByteArray out;
        for (qsizetype i = 0; i < name.size(); ++i) {
            // An escape is four characters long, so two digits must follow the x. In My\x20Disk
            // the digits 20 give byte 32, and i += 3 with the loop's own step lands on D; a
            // malformed escape is copied as it stands.
            if (name[i] == QLatin1Char('\\') && i + 3 < name.size() && name[i + 1] == QLatin1Char('x')) {
                bool ok = false;
                const int v = name.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) {
                    out.append(char(v));
                    i += 3;
                    continue;
                }
            }
            out.append(name.mid(i, 1).toUtf8());
        }
        return QString::fromUtf8(out);
    }
    return {};
}

struct Candidate
{
    MountEntry mount;
    Volume volume;
    QString identity;
};

} // namespace

std::vector<MountEntry> parseMountInfo(const QByteArray& text)
{
    return parseMountTable(text);
}

bool isNetworkFsType(const QString& fsType)
{
    for (const char* t : kNetworkTypes)
        if (fsType == QLatin1String(t))
            return true;
    return false;
}

bool isExcludedFsType(const QString& fsType)
{
    for (const char* t : kExcludedTypes)
        if (fsType == QLatin1String(t))
            return true;
    return false;
}

// Tries the superblock on the device, then blkid's cache, then udev's links for a label or UUID
// still missing. A type found on the device settles it at once, even with an empty label or UUID.
// A label or UUID alone is enough for a result, so callers can get a Probe without a type.
std::optional<Probe> probeDevice(const QString& device)
{
    const QByteArray dev = QFile::encodeName(device);
    Probe probe;
    if (blkid_probe pr = blkid_new_probe_from_filename(dev.constData())) {
        blkid_probe_enable_superblocks(pr, 1);
        blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID
                                                  | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
        // Safe probing succeeds only for an unambiguous result; with conflicting signatures on the
        // device nothing is taken from it.
        if (blkid_do_safeprobe(pr) == 0) {
            auto lookup = [pr](const char* name) {
                const char* value = nullptr;
                size_t len = 0;
                // A label is any bytes: kept as they are (see ByteNames.h), never as U+FFFD.
                if (blkid_probe_lookup_value(pr, name, &value, &len) == 0 && value)
                    return platform::names::fromBytes(QByteArrayView(value));
                return QString();
            };
            probe.type = lookup("TYPE");
            probe.version = lookup("VERSION");
            probe.label = lookup("LABEL");
            probe.uuid = lookup("UUID");
        }
        blkid_free_probe(pr);
        if (!probe.type.isEmpty())
            return probe;
    }
    // Without read access to the device, blkid's cache and udev's links still know the values.
    blkid_cache cache = nullptr;
    if (blkid_get_cache(&cache, nullptr) == 0) {
        auto tag = [&](const char* name) {
            char* v = blkid_get_tag_value(cache, name, dev.constData());
            const QString s = v ? platform::names::fromBytes(QByteArrayView(v)) : QString();
            free(v);
            return s;
        };
        probe.type = tag("TYPE");
        probe.version = tag("VERSION");
        probe.label = tag("LABEL");
        probe.uuid = tag("UUID");
        blkid_put_cache(cache);
    }
    if (probe.label.isEmpty())
        probe.label = udevLinkValue(QStringLiteral("label"), device);
    if (probe.uuid.isEmpty())
        probe.uuid = udevLinkValue(QStringLiteral("uuid"), device);
    if (probe.type.isEmpty() && probe.label.isEmpty() && probe.uuid.isEmpty())
        return std::nullopt;
    return probe;
}

// Only version FAT32 makes a FAT volume FAT32; FAT12, FAT16 and an unknown version give FAT. A
// type not listed comes back in its own spelling, not lower-cased.
QString fileSystemDisplayName(const QString& type, const QString& version)
{
    const QString t = type.toLower();
    if (t == QLatin1String("ntfs") || t == QLatin1String("ntfs3"))
        return QStringLiteral("NTFS");
    if (t == QLatin1String("vfat") || t == QLatin1String("msdos") || t == QLatin1String("fat"))
        return version.compare(QLatin1String("FAT32"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("FAT32") : QStringLiteral("FAT");
    if (t == QLatin1String("exfat"))
        return QStringLiteral("exFAT");
    return type;
}

bool diskSpace(const QString& path, uint64_t* totalBytes, uint64_t* freeBytes)
{
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(path).constData(), &s) != 0)
        return false;
    // Block counts are in units of f_frsize, not f_bsize: 1000 blocks of 4096 bytes are 4096000
    // bytes. f_bfree includes blocks reserved for root, so an ordinary user may be able to fill
    // less.
    if (totalBytes)
        *totalBytes = uint64_t(s.f_blocks) * uint64_t(s.f_frsize);
    if (freeBytes)
        *freeBytes = uint64_t(s.f_bfree) * uint64_t(s.f_frsize);
    return true;
}

// Fills c from one mount; on false, c may be half filled and must be dropped. A local mount needs
// a block device below /dev/ as its source.
static bool buildCandidate(const MountEntry& m, Candidate* c)
{
    if (isExcludedFsType(m.fsType))
        return false;
    Volume& v = c->volume;
    v.mountPoint = m.mountPoint;
    v.source = m.source;
    v.fsType = m.fsType;
    if (isNetworkFsType(m.fsType)) {
        v.kind = Kind::Network;
        v.fileSystem = m.fsType;
        c->identity = QStringLiteral("SOURCE=") + m.source;
    } else {
        struct stat st {};
        if (!m.source.startsWith(QLatin1String("/dev/"))
            || ::stat(QFile::encodeName(m.source).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
            return false;
        const QString sysDisk = sysfsDiskOf(major(st.st_rdev), minor(st.st_rdev));
        if (isRamDisk(sysDisk))
            return false;
        v.kind = readSmall(sysDisk + QStringLiteral("/removable")).trimmed() == "1" ? Kind::Removable
                                                                                     : Kind::Fixed;
        const std::optional<Probe> probe = probeDevice(m.source);
        // The probed type is preferred because the mount table names the driver, which can be as
        // vague as fuseblk.
        const QString type = probe && !probe->type.isEmpty() ? probe->type : m.fsType;
        v.fileSystem = fileSystemDisplayName(type, probe ? probe->version : QString());
        if (probe) {
            v.label = probe->label;
            v.uuid = probe->uuid;
        }
        // The UUID stays the same when the device node changes, say from /dev/sdb1 to /dev/sdc1,
        // so the letter follows the volume; without one, the node name has to do.
        c->identity = v.uuid.isEmpty() ? QStringLiteral("SOURCE=") + m.source
                                       : QStringLiteral("UUID=") + v.uuid;
    }
    uint64_t total = 0, free = 0;
    // A failed size query does not drop the volume: it stays listed with zero sizes and sizesKnown
    // false.
    v.sizesKnown = diskSpace(m.mountPoint, &total, &free);
    v.totalBytes = total;
    v.freeBytes = free;
    return true;
}

std::vector<Volume> listVolumes(const QString& mountInfoPath)
{
    bool ok = false;
    const std::vector<MountEntry> mounts = readMountTable(mountInfoPath, &ok);
    if (!ok)
        return {};

    // One candidate per device (or network source). The mount on "/" wins, then a mount of the
    // file system's own root, then the first one listed.
    std::vector<Candidate> candidates;
    QHash<QString, size_t> byIdentity;
    for (const MountEntry& m : mounts) {
        Candidate c;
        c.mount = m;
        if (!buildCandidate(m, &c))
            continue;
        const auto it = byIdentity.constFind(c.identity);
        if (it == byIdentity.constEnd()) {
            byIdentity.insert(c.identity, candidates.size());
            candidates.push_back(c);
            continue;
        }
        Candidate& kept = candidates[*it];
        // m.root is the folder of the file system that the mount shows. A bind mount with root
        // /srv may come first in the table; a later mount with root / replaces it, unless the kept
        // one is on /.
        const bool better = (m.mountPoint == QLatin1String("/") && kept.mount.mountPoint != QLatin1String("/"))
            || (m.root == QLatin1String("/") && kept.mount.root != QLatin1String("/")
                && kept.mount.mountPoint != QLatin1String("/"));
        // Replaced in place, so the index in byIdentity stays right.
        if (better)
            kept = c;
    }

    namespace reg = platform::registry;
    std::map<QChar, QString> stored;  // letter -> identity, from earlier listings
    for (char l = 'C'; l <= 'Z'; ++l) {
        const auto value = reg::queryValue(reg::Root::LocalMachine, kMountedDevicesKey,
                                           letterValueName(QLatin1Char(l)));
        if (value && !value->toString().isEmpty())
            stored[QLatin1Char(l)] = value->toString();
    }

    std::map<QChar, size_t> assigned;
    // Old letters are claimed before new ones are given out, so a new volume early in the table
    // cannot take the letter of a later one.
    std::vector<size_t> unassigned;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // C is kept for the volume on /, whatever is stored; the loops below never hand it to
        // another.
        if (candidates[i].volume.mountPoint == QLatin1String("/")) {
            assigned[QLatin1Char('C')] = i;
            continue;
        }
        bool found = false;
        for (const auto& [letter, identity] : stored) {
            if (letter != QLatin1Char('C') && identity == candidates[i].identity && !assigned.count(letter)) {
                assigned[letter] = i;
                found = true;
                break;
            }
        }
        if (!found)
            unassigned.push_back(i);
    }
    for (size_t i : unassigned) {
        QChar pick;
        // The first pass skips letters stored for absent volumes: with D stored for an unplugged
        // stick, a new volume gets E and the stick finds D again. Only when no unclaimed letter is
        // left does the second pass take a stored one.
        for (char l = 'D'; l <= 'Z' && pick.isNull(); ++l)
            if (!stored.count(QLatin1Char(l)) && !assigned.count(QLatin1Char(l)))
                pick = QLatin1Char(l);
        for (char l = 'D'; l <= 'Z' && pick.isNull(); ++l)
            if (!assigned.count(QLatin1Char(l)))
                pick = QLatin1Char(l);
        if (pick.isNull())
            continue;  // more than 23 volumes besides "/": the rest have no letter
        assigned[pick] = i;
    }

    std::vector<Volume> volumes;
    for (const auto& [letter, index] : assigned) {
        Volume v = candidates[index].volume;
        v.letter = QString(letter) + QLatin1Char(':');
        // Writes only new or changed pairs; a letter taken over from an absent volume loses its
        // old identity here.
        const auto it = stored.find(letter);
        if (it == stored.end() || it->second != candidates[index].identity)
            reg::setValue(reg::Root::LocalMachine, kMountedDevicesKey,
                          reg::Value::fromString(letterValueName(letter), candidates[index].identity,
                                                   reg::Type::Sz, true));
        volumes.push_back(v);
    }
    return volumes;
}

// Probes a device and finds it a letter that no mounted volume has, with the same preferences as
// listVolumes. Nothing comes back when the probe fails or D to Z are all in use.
std::optional<Volume> unmountedVolume(const QString& device)
{
    const std::optional<Probe> probe = probeDevice(device);
    if (!probe)
        return std::nullopt;
    Volume v;
    v.source = device;
    v.fsType = probe->type;
    v.fileSystem = fileSystemDisplayName(probe->type, probe->version);
    v.label = probe->label;
    v.uuid = probe->uuid;
    const QString identity = v.uuid.isEmpty() ? QStringLiteral("SOURCE=") + device
                                              : QStringLiteral("UUID=") + v.uuid;

    // The letters of the mounted volumes first: they are taken now, whatever is stored.
    std::set<QChar> mounted;
    // listVolumes may store letters itself, so it runs before the stored ones are read below.
    for (const Volume& m : listVolumes())
        if (!m.letter.isEmpty())
            mounted.insert(m.letter.front().toUpper());

    namespace reg = platform::registry;
    std::map<QChar, QString> stored;
    for (char l = 'C'; l <= 'Z'; ++l) {
        const auto value = reg::queryValue(reg::Root::LocalMachine, kMountedDevicesKey,
                                           letterValueName(QLatin1Char(l)));
        if (value && !value->toString().isEmpty())
            stored[QLatin1Char(l)] = value->toString();
    }
    QChar pick;
    for (const auto& [letter, id] : stored)
        if (letter != QLatin1Char('C') && id == identity && !mounted.count(letter)) {
            pick = letter;
            break;
        }
    for (char l = 'D'; l <= 'Z' && pick.isNull(); ++l)
        if (!stored.count(QLatin1Char(l)) && !mounted.count(QLatin1Char(l)))
            pick = QLatin1Char(l);
    for (char l = 'D'; l <= 'Z' && pick.isNull(); ++l)
        if (!mounted.count(QLatin1Char(l)))
            pick = QLatin1Char(l);
    if (pick.isNull())
        return std::nullopt;
    const auto it = stored.find(pick);
    // Storing the pick gives the same letter on the next call and keeps it from other new devices
    // while unclaimed letters remain.
    if (it == stored.end() || it->second != identity)
        reg::setValue(reg::Root::LocalMachine, kMountedDevicesKey,
                      reg::Value::fromString(letterValueName(pick), identity, reg::Type::Sz, true));
    v.letter = QString(pick) + QLatin1Char(':');
    return v;
}

// Compares device numbers after following links. False also covers a path that cannot be examined,
// so it does not prove two file systems.
bool sameFileSystem(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev;
}

// Picks the longest mount point containing path: /media/usb/a matches / and /media/usb, and the
// latter wins. The added slash keeps /media/usb2 out of /media/usb. Only text is compared, so
// links and .. are not resolved. The pointer refers into volumes and lasts only while that vector
// is unchanged; it is null when nothing matches.
const Volume* volumeForPath(const std::vector<Volume>& volumes, const QString& path)
{
    const Volume* best = nullptr;
    for (const Volume& v : volumes) {
        const QString mp = v.mountPoint;
        const bool inside = path == mp
            || (mp == QLatin1String("/") && path.startsWith(QLatin1Char('/')))
            || path.startsWith(mp.endsWith(QLatin1Char('/')) ? mp : mp + QLatin1Char('/'));
        if (inside && (!best || mp.size() > best->mountPoint.size()))
            best = &v;
    }
    return best;
}

} // namespace platform::volumes
