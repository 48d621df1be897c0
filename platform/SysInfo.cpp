/*
 * Reads facts about the machine straight from the system: uname, small text files below a given
 * root, and the effective uid. The file readers share one capped helper in which an unopenable
 * file and an empty one look the same, so callers treat both as absent. Nothing is cached: each
 * call reads afresh, and the functions share no state.
 */
#include "platform/SysInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/utsname.h>
#include <unistd.h>

namespace platform::sysinfo {

std::optional<Uname> uname()
{
    struct utsname u {};
    if (::uname(&u) != 0)
        return std::nullopt;
    return Uname{QString::fromLocal8Bit(u.sysname), QString::fromLocal8Bit(u.release),
                 QString::fromLocal8Bit(u.machine), QString::fromLocal8Bit(u.nodename)};
}

static QByteArray readSmallFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // sysfs and os-release files are small; a cap keeps a odd file from being read whole.
    return f.read(64 * 1024);
}

QString osReleaseText(const QString& root)
{
    const QDir base(root);
    for (const char* rel : {"etc/os-release", "usr/lib/os-release"}) {
        const QByteArray text = readSmallFile(base.filePath(QString::fromLatin1(rel)));
        if (!text.isEmpty())
            return QString::fromUtf8(text);
    }
    return {};
}

QString dmiValue(const QString& name, const QString& sysRoot)
{
    // Keeps the path inside the id folder: a name such as "../x" would climb out of it.
    if (name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    const QByteArray raw = readSmallFile(sysRoot + QStringLiteral("/class/dmi/id/") + name);
    return QString::fromUtf8(raw).trimmed();
}

// Turns text such as "00:1a:2b:3c:4d:5e" into six bytes; another number of parts, a part above
// 0xFF or an all-zero address gives nothing.
static std::optional<std::array<uint8_t, 6>> parseAddress(const QByteArray& text)
{
    const QList<QByteArray> parts = text.trimmed().split(':');
    if (parts.size() != 6)
        return std::nullopt;
    std::array<uint8_t, 6> bytes{};
    bool any = false;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint v = parts[i].toUInt(&ok, 16);
        if (!ok || v > 0xFF || parts[i].isEmpty())
            return std::nullopt;
        bytes[size_t(i)] = uint8_t(v);
        any = any || v != 0;
    }
    if (!any)
        return std::nullopt;
    return bytes;
}

std::optional<std::array<uint8_t, 6>> adapterAddress(const QString& sysRoot)
{
    const QDir net(sysRoot + QStringLiteral("/class/net"));
    const QStringList names = net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
                                            QDir::Name);
    std::optional<std::array<uint8_t, 6>> firstVirtual;
    for (const QString& name : names) {
        if (name == QLatin1String("lo"))
            continue;
        const QString dir = net.filePath(name);
        // ARPHRD_ETHER (1) and ARPHRD_IEEE80211 (801) carry a real 6-byte address.
        const QByteArray type = readSmallFile(dir + QStringLiteral("/type")).trimmed();
        // An unreadable type does not rule an interface out; only a known other type does.
        if (!type.isEmpty() && type != "1" && type != "801")
            continue;
        const auto address = parseAddress(readSmallFile(dir + QStringLiteral("/address")));
        if (!address)
            continue;
        // A device-backed adapter ends the search. A virtual one is only remembered: with br0
        // before eth0, br0 is kept in firstVirtual and eth0 is still returned.
        if (QFileInfo::exists(dir + QStringLiteral("/device")))
            return address;
        if (!firstVirtual)
            firstVirtual = address;
    }
    return firstVirtual;
}

bool isRoot()
{
    return ::geteuid() == 0;
}

} // namespace platform::sysinfo
