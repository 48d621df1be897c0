#include "platform/Disks.h"

#include "platform/MountTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::disks {
namespace {

using DevNo = QPair<uint32_t, uint32_t>;

QByteArray readSmall(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64 * 1024);
}

QString readText(const QString& path)
{
    return QString::fromUtf8(readSmall(path)).trimmed();
}

bool parseDevNo(const QString& text, DevNo* out)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return false;
    bool okA = false, okB = false;
    const uint32_t a = parts[0].toUInt(&okA);
    const uint32_t b = parts[1].toUInt(&okB);
    if (!okA || !okB)
        return false;
    *out = {a, b};
    return true;
}

// The sysfs folder of a block device ("/sys/devices/.../block/sda/sda1"), empty when unknown.
QString sysDirOf(DevNo dev, const QString& sysRoot)
{
    const QString link = sysRoot + QStringLiteral("/dev/block/%1:%2").arg(dev.first).arg(dev.second);
    const QFileInfo fi(link);
    if (!fi.exists())
        return {};
    return fi.canonicalFilePath();
}

// Every device a block device rests on, itself included: the disk of a partition, the devices
// below a device-mapper or md device, recursively.
void collectLower(DevNo dev, const QString& sysRoot, QSet<DevNo>* seen, QStringList* wholeDisks,
                  bool* known)
{
    if (seen->contains(dev))
        return;
    seen->insert(dev);
    const QString dir = sysDirOf(dev, sysRoot);
    if (dir.isEmpty()) {
        *known = false;
        return;
    }
    if (QFileInfo::exists(dir + QStringLiteral("/partition"))) {
        const QString parentDir = QFileInfo(dir).absolutePath();
        DevNo parent;
        if (parseDevNo(readText(parentDir + QStringLiteral("/dev")), &parent))
            collectLower(parent, sysRoot, seen, wholeDisks, known);
        else
            *known = false;
        return;
    }
    const QStringList slaves =
        QDir(dir + QStringLiteral("/slaves")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (!slaves.isEmpty()) {
        for (const QString& s : slaves) {
            DevNo lower;
            if (parseDevNo(readText(dir + QStringLiteral("/slaves/") + s + QStringLiteral("/dev")), &lower))
                collectLower(lower, sysRoot, seen, wholeDisks, known);
            else
                *known = false;
        }
        return;
    }
    const QString name = QFileInfo(dir).fileName();
    // A device-mapper or md device without anything below it (or a RAM disk) is no disk.
    if (!name.startsWith(QLatin1String("dm-")) && !name.startsWith(QLatin1String("md"))
        && !wholeDisks->contains(name))
        wholeDisks->append(name);
}

struct MountLine
{
    DevNo dev;
    QString mountPoint;
    QString source;
};

QString unescapeMount(const QString& s)
{
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\\') && i + 3 < s.size()) {
            bool ok = false;
            const int v = s.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += QChar(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool readMounts(const QString& path, std::vector<MountLine>* out)
{
    bool ok = false;
    for (const MountEntry& e : readMountTable(path, &ok)) {
        MountLine m;
        m.dev = {e.major, e.minor};
        m.mountPoint = e.mountPoint;
        m.source = e.source;
        out->push_back(m);
    }
    return ok;
}

// The block device behind a mount: its own major:minor, or, for file systems that report an
// anonymous device (major 0: btrfs, for example), the device node named as its source.
bool mountDevice(const MountLine& m, DevNo* dev)
{
    if (m.dev.first != 0) {
        *dev = m.dev;
        return true;
    }
    uint32_t a = 0, b = 0;
    if (m.source.startsWith(QLatin1Char('/')) && blockDeviceNumber(m.source, &a, &b)) {
        *dev = {a, b};
        return true;
    }
    return false;
}

QString trimmedAscii(const unsigned char* p, size_t n)
{
    QByteArray b(reinterpret_cast<const char*>(p), int(n));
    const int nul = b.indexOf('\0');
    if (nul >= 0)
        b.truncate(nul);
    return QString::fromLatin1(b).trimmed();
}

QString udevProperty(DevNo dev, const QString& key)
{
    const QByteArray data =
        readSmall(QStringLiteral("/run/udev/data/b%1:%2").arg(dev.first).arg(dev.second));
    const QByteArray prefix = "E:" + key.toLatin1() + '=';
    for (const QByteArray& line : data.split('\n'))
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    return {};
}

} // namespace

bool blockDeviceNumber(const QString& devicePath, uint32_t* major, uint32_t* minor)
{
    struct stat st;
    if (::stat(QFile::encodeName(devicePath).constData(), &st) != 0 || !S_ISBLK(st.st_mode))
        return false;
    *major = ::major(st.st_rdev);
    *minor = ::minor(st.st_rdev);
    return true;
}

bool identifyDrive(const QString& devicePath, QString* model, QString* serial, QString* firmware)
{
    const int fd = ::open(QFile::encodeName(devicePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct hd_driveid id = {};
    const bool ok = ::ioctl(fd, HDIO_GET_IDENTITY, &id) == 0;
    ::close(fd);
    if (!ok)
        return false;
    // The kernel hands the identify strings over in reading order, padded with blanks.
    *model = trimmedAscii(id.model, sizeof id.model);
    *serial = trimmedAscii(id.serial_no, sizeof id.serial_no);
    *firmware = trimmedAscii(id.fw_rev, sizeof id.fw_rev);
    return true;
}

QStringList disksUnder(uint32_t major, uint32_t minor, const QString& sysRoot)
{
    QSet<DevNo> seen;
    QStringList disks;
    bool known = true;
    collectLower({major, minor}, sysRoot, &seen, &disks, &known);
    return disks;
}

QStringList systemDiskNames(bool* ok, const QString& mountInfoPath, const QString& swapsPath,
                            const QString& sysRoot)
{
    *ok = true;
    QStringList disks;
    std::vector<MountLine> mounts;
    if (!readMounts(mountInfoPath, &mounts) || mounts.empty()) {
        *ok = false;
        return disks;
    }
    static const QStringList systemMounts = {QStringLiteral("/"), QStringLiteral("/boot"),
                                             QStringLiteral("/boot/efi"), QStringLiteral("/usr")};
    bool rootSeen = false;
    auto addDevice = [&](DevNo dev) {
        QSet<DevNo> seen;
        bool known = true;
        QStringList found;
        collectLower(dev, sysRoot, &seen, &found, &known);
        if (!known || found.isEmpty())
            *ok = false;
        for (const QString& d : std::as_const(found))
            if (!disks.contains(d))
                disks.append(d);
    };
    for (const MountLine& m : mounts) {
        if (!systemMounts.contains(m.mountPoint))
            continue;
        if (m.mountPoint == QLatin1String("/"))
            rootSeen = true;
        DevNo dev;
        if (!mountDevice(m, &dev)) {
            // "/" or "/usr" on something we cannot trace (overlay, network): cannot tell.
            *ok = false;
            continue;
        }
        addDevice(dev);
    }
    if (!rootSeen)
        *ok = false;

    QFile swaps(swapsPath);
    if (swaps.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = swaps.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            if (f.size() < 2 || f[0].isEmpty())
                continue;
            const QString file = unescapeMount(QString::fromUtf8(f[0]));
            struct stat st;
            if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
                *ok = false;
                continue;
            }
            if (S_ISBLK(st.st_mode))
                addDevice({::major(st.st_rdev), ::minor(st.st_rdev)});
            else if (::major(st.st_dev) != 0)
                addDevice({::major(st.st_dev), ::minor(st.st_dev)});
            else
                *ok = false;
        }
    } else if (QFileInfo::exists(swapsPath)) {
        *ok = false;
    }
    return disks;
}

QStringList mountPointsOn(uint32_t major, uint32_t minor, const QString& mountInfoPath,
                          const QString& sysRoot)
{
    QStringList points;
    std::vector<MountLine> mounts;
    readMounts(mountInfoPath, &mounts);
    for (const MountLine& m : mounts) {
        DevNo dev;
        if (!mountDevice(m, &dev))
            continue;
        QSet<DevNo> seen;
        QStringList disks;
        bool known = true;
        collectLower(dev, sysRoot, &seen, &disks, &known);
        if (seen.contains(DevNo{major, minor}) && !points.contains(m.mountPoint))
            points.append(m.mountPoint);
    }
    return points;
}

QStringList partitionNames(const QString& diskName, const QString& sysRoot)
{
    QStringList names;
    const QString dir = sysRoot + QStringLiteral("/block/") + diskName;
    for (const QString& n : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (n.startsWith(diskName) && QFileInfo::exists(dir + QLatin1Char('/') + n + QStringLiteral("/partition")))
            names.append(n);
    return names;
}

uint64_t blockDeviceSize(const QString& name, const QString& sysRoot)
{
    return readText(sysRoot + QStringLiteral("/class/block/") + name + QStringLiteral("/size")).toULongLong() * 512ULL;
}

std::vector<Disk> listDisks(bool includeLoop, const QString& sysRoot)
{
    std::vector<Disk> disks;
    const QString blockDir = sysRoot + QStringLiteral("/block");
    static const char* const notDisks[] = {"ram", "zram", "dm-", "md", "sr", "fd", "nbd"};
    for (const QString& name : QDir(blockDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        bool skip = false;
        for (const char* prefix : notDisks)
            skip = skip || name.startsWith(QLatin1String(prefix));
        const bool loop = name.startsWith(QLatin1String("loop"));
        if (skip || (loop && !includeLoop))
            continue;
        const QString dir = blockDir + QLatin1Char('/') + name;
        Disk d;
        d.name = name;
        d.devicePath = QStringLiteral("/dev/") + name;
        d.loop = loop;
        DevNo dev;
        if (!parseDevNo(readText(dir + QStringLiteral("/dev")), &dev))
            continue;
        d.major = dev.first;
        d.minor = dev.second;
        // "size" counts 512-byte units whatever the logical sector size.
        d.sizeBytes = readText(dir + QStringLiteral("/size")).toULongLong() * 512ULL;
        if (d.sizeBytes == 0)
            continue;
        const uint32_t lbs = readText(dir + QStringLiteral("/queue/logical_block_size")).toUInt();
        d.logicalSectorSize = lbs ? lbs : 512;
        d.removable = readText(dir + QStringLiteral("/removable")) == QLatin1String("1");
        if (loop) {
            d.backingFile = readText(dir + QStringLiteral("/loop/backing_file"));
            if (d.backingFile.isEmpty())
                continue;
            d.model = QStringLiteral("Loop device");
            d.serial = QStringLiteral("%1:%2").arg(d.major).arg(d.minor);
        } else {
            d.model = readText(dir + QStringLiteral("/device/model"));
            d.serial = readText(dir + QStringLiteral("/device/serial"));
            d.firmware = readText(dir + QStringLiteral("/device/firmware_rev"));
            if (d.firmware.isEmpty())
                d.firmware = readText(dir + QStringLiteral("/device/rev"));
            if (d.serial.isEmpty())
                d.serial = udevProperty(dev, QStringLiteral("ID_SERIAL_SHORT"));
            if (d.model.isEmpty())
                d.model = udevProperty(dev, QStringLiteral("ID_MODEL"));
            QString m, s, f;
            if ((d.serial.isEmpty() || d.model.isEmpty()) && identifyDrive(d.devicePath, &m, &s, &f)) {
                if (d.model.isEmpty())
                    d.model = m;
                if (d.serial.isEmpty())
                    d.serial = s;
                if (d.firmware.isEmpty())
                    d.firmware = f;
            }
        }
        disks.push_back(d);
    }
    std::sort(disks.begin(), disks.end(), [](const Disk& a, const Disk& b) {
        return a.major != b.major ? a.major < b.major : a.minor < b.minor;
    });
    return disks;
}

} // namespace platform::disks
