/*
 * Fills the application object's system facts at start-up and registers that work as a start-up
 * service. CollectSystemInfo takes the machine type and release from uname, the name from the
 * os-release text and the version from the product key, each of the last two with a fallback to
 * another source. The free functions only turn text or bytes into display strings, so they depend
 * on no application state. GetMacAddress runs last, as part of the same step.
 */
#include "app/SystemInfo.h"

#include "app/Interruptions.h"
#include "app/StartupServices.h"
#include "app/RegistryKeys.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "platform/SysInfo.h"

#include <QRegularExpression>
#include <QUuid>

namespace {


QString productValue(const QString& name)
{
    // A missing value and an empty one look the same to callers, which test only for empty.
    const auto v = platform::registry::queryValue(platform::registry::Root::CurrentUser, kProductKey, name);
    return v ? v->toString() : QString();
}

// One value of an os-release text, with shell quoting removed.
QString osReleaseValue(const QString& text, const QString& key)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // The '=' belongs to the match: without it "VERSION" would also accept a VERSION_ID line.
        // The first matching line wins.
        if (!line.startsWith(key + QLatin1Char('=')))
            continue;
        QString value = line.mid(key.size() + 1);
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front()) {
            const QChar quote = value.front();
            value = value.mid(1, value.size() - 2);
            if (quote == QLatin1Char('"')) {
                QString out;
                for (qsizetype i = 0; i < value.size(); ++i) {
                    // Only double-quoted values are unescaped: \" becomes ", while a lone
                    // backslash at the very end is kept. Single-quoted text stays literal.
                    if (value[i] == QLatin1Char('\\') && i + 1 < value.size())
                        ++i;
                    out.append(value[i]);
                }
                value = out;
            }
        }
        return value;
    }
    return {};
}

} // namespace

QString ExtractOsName(const QString& output)
{
    static const QString word = QStringLiteral("Microsoft");
    const qsizetype at = output.indexOf(word);
    if (at < 0)
        return {};
    return output.mid(at + word.size() + 1);
}

QString OsNameFromOsRelease(const QString& osRelease)
{
    QString name = osReleaseValue(osRelease, QStringLiteral("PRETTY_NAME"));
    if (name.isEmpty()) {
        name = osReleaseValue(osRelease, QStringLiteral("NAME"));
        const QString version = osReleaseValue(osRelease, QStringLiteral("VERSION"));
        if (!name.isEmpty() && !version.isEmpty())
            name += QLatin1Char(' ') + version;
    }
    if (name.isEmpty())
        return {};
    return name + QStringLiteral("\r\n");
}

QString VersionFromKernelRelease(const QString& release)
{
    static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = numbers.match(release);
    if (!m.hasMatch())
        return {};
    // A group that took no part captures as empty, so "6.1-rc3" gives "6.1.0".
    auto part = [&m](int i) { return m.captured(i).isEmpty() ? QStringLiteral("0") : m.captured(i); };
    return part(1) + QLatin1Char('.') + part(2) + QLatin1Char('.') + part(3);
}

QString ArchitectureFromMachine(const QString& machine)
{
    if (machine == QLatin1String("x86_64"))
        return QStringLiteral("64");
    static const QRegularExpression x86(QStringLiteral("^i[3-6]86$"));
    if (x86.match(machine).hasMatch())
        return QStringLiteral("32");
    return {};
}

QString FormatMacAddress(const std::array<uint8_t, 6>& b)
{
    return QString::asprintf("%02X:%02X:%02X:%02X:%02X:%02X", b[0], b[1], b[2], b[3], b[4], b[5]);
}

int IsUserAdmin()
{
    return platform::sysinfo::isRoot() ? 1 : 0;
}

void CVantrellFileEraserApp::CollectSystemInfo()
{
    const auto u = platform::sysinfo::uname();
    // This also skips GetMacAddress, so the adapter address stays empty too.
    if (!u)
        return;  // without the version information nothing here is set
    const QString architecture = ArchitectureFromMachine(u->machine);
    const QString fallbackName = productValue(QStringLiteral("ProductName"));
    const QString name = OsNameFromOsRelease(platform::sysinfo::osReleaseText());
    m_strOsName = name.isEmpty() ? fallbackName : name;
    m_strOsArchitecture = architecture;
    const QString version = productValue(QStringLiteral("CurrentVersion"));
    const QString build = productValue(QStringLiteral("CurrentBuildNumber"));
    // One registry value is enough to bypass the kernel release; the dot is added even if the
    // other is empty, so "10" without a build gives "10.".
    if (version.isEmpty() && build.isEmpty())
        m_strOsVersion = VersionFromKernelRelease(u->release);
    else
        m_strOsVersion = version + QLatin1Char('.') + build;
    GetMacAddress();
}

void CVantrellFileEraserApp::GetMacAddress()
{
    if (const auto address = platform::sysinfo::adapterAddress()) {
        m_strMacAddress = FormatMacAddress(*address);
        return;
    }
    // No adapter: like a time-based UUID on such a machine, a random node address with the
    // multicast bit set, so it can never be mistaken for a real adapter's.
    const QByteArray r = QUuid::createUuid().toRfc4122();
    // Bytes 10 to 15 are the UUID's node part; its version and variant bits sit in bytes 6 and 8,
    // so all six bytes taken here are random.
    std::array<uint8_t, 6> node{};
    for (int i = 0; i < 6; ++i)
        node[size_t(i)] = uint8_t(r[10 + i]);
    // Sets the lowest bit of the first byte: 3A becomes 3B, and 3B stays.
    node[0] |= 0x01;
    m_strMacAddress = FormatMacAddress(node);
}

// Must run before CompleteConstruction and InitInstance, which silently skip a service that is not
// set. The lambdas capture nothing and get the application object when called.
void InstallCoreStartupServices(StartupServices& services)
{
    services.collectSystemInfo = [](CVantrellFileEraserApp& app) { app.CollectSystemInfo(); };
    services.enumerateDrives = [](CVantrellFileEraserApp& app) { app.EnumerateDrives(); };
    services.logStartMessage = [](CVantrellFileEraserApp& app) { app.LogStartMessage(); };
    InstallInterruptionServices(services);
}
