#pragma once
// What Linux itself says about the machine: the os-release file, uname, the DMI table in sysfs,
// the hardware addresses of the network interfaces and whether the process runs as root.
//
// Every reader takes its root folder as an argument with the real one as default, so tests can
// hand it a small fake tree.

#include <QByteArray>
#include <QString>
#include <optional>
#include <array>
#include <cstdint>

namespace platform::sysinfo {

struct Uname
{
    QString sysname;   // "Linux"
    QString release;   // "6.1.0-18-amd64"
    QString machine;   // "x86_64", "i686", "aarch64", ...
    QString nodename;
};
std::optional<Uname> uname();

// The whole text of the os-release file: /etc/os-release, else /usr/lib/os-release. Empty when
// neither can be read.
QString osReleaseText(const QString& root = QStringLiteral("/"));

// One value of the DMI table (/sys/class/dmi/id/<name>, e.g. "sys_vendor", "product_name"),
// without its line end; empty when the machine has none or it is not readable.
QString dmiValue(const QString& name, const QString& sysRoot = QStringLiteral("/sys"));

// The hardware address of the first real network adapter: interfaces in name order, the
// loopback and those with an all-zero address left out, adapters backed by a device (those
// with a "device" link) before virtual ones. Nothing when the machine has none.
std::optional<std::array<uint8_t, 6>> adapterAddress(const QString& sysRoot = QStringLiteral("/sys"));

// True when the process runs with root's rights (effective uid 0).
bool isRoot();

} // namespace platform::sysinfo
