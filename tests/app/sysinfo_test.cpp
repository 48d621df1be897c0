// System information from os-release, uname and sysfs.
#include "app/RegistryKeys.h"
#include "support/TestSupport.h"
#include "app/SystemInfo.h"
#include "app/VantrellFileEraserApp.h"
#include "platform/Registry.h"
#include "platform/SysInfo.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace {

// Makes the parent folders first, because opening a QFile creates none. A failed ASSERT returns
// only from this helper, so the calling test records the failure but runs on.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

TEST(SysinfoText, ExtractOsName)
{
    // The result starts after the first "Microsoft " and runs to the end of the input, so line
    // ends and a later "Microsoft" stay in it. Without that word the result is empty, even when a
    // Windows name is there.
    const struct { const char* in; const char* out; } cases[] = {
        {"OS Name:                   Microsoft Windows 10 Pro\r\n", "Windows 10 Pro\r\n"},
        {"Microsoft Windows Server 2019\r\nMicrosoft more", "Windows Server 2019\r\nMicrosoft more"},
        {"Betriebssystemname: Windows 10", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractOsName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SysinfoText, OsNameFromOsRelease)
{
    // PRETTY_NAME wins over NAME; without it, NAME and VERSION are joined by a space, as in
    // "Alpine 3.19". Either kind of quote is stripped and escaped quotes are resolved. A name that
    // was found ends in CR LF, but with no name the result is wholly empty.
    const struct { const char* in; const char* out; } cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "Debian GNU/Linux 12 (bookworm)\r\n"},
        {"PRETTY_NAME='Fedora Linux 39'\n", "Fedora Linux 39\r\n"},
        {"NAME=Alpine\nVERSION=3.19\n", "Alpine 3.19\r\n"},
        {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\"\r\n"},
        {"ID=x\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsNameFromOsRelease(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(SysinfoText, VersionAndArchitecture)
{
    // The result has three numeric parts: a suffix or a fourth number is dropped, a missing third
    // becomes 0 (6.8 gives 6.8.0), and text without a leading number gives an empty string.
    EXPECT_EQ(VersionFromKernelRelease(QStringLiteral("6.1.0-18-amd64")), QStringLiteral("6.1.0"));
    EXPECT_EQ(VersionFromKernelRelease(QStringLiteral("5.15.133.1-microsoft-standard-WSL2")), QStringLiteral("5.15.133"));
    EXPECT_EQ(VersionFromKernelRelease(QStringLiteral("6.8")), QStringLiteral("6.8.0"));
    EXPECT_EQ(VersionFromKernelRelease(QStringLiteral("abc")), QString());
    EXPECT_EQ(ArchitectureFromMachine(QStringLiteral("x86_64")), QStringLiteral("64"));
    EXPECT_EQ(ArchitectureFromMachine(QStringLiteral("i686")), QStringLiteral("32"));
    EXPECT_EQ(ArchitectureFromMachine(QStringLiteral("i386")), QStringLiteral("32"));
    // Only the x86 names yield a width here: aarch64 gives an empty string although it is a 64-bit
    // machine, and CollectsFromThisMachine below expects the same.
    EXPECT_EQ(ArchitectureFromMachine(QStringLiteral("aarch64")), QString());
    EXPECT_EQ(FormatMacAddress({0x00, 0x1a, 0x2B, 0xc3, 0x04, 0xff}), QStringLiteral("00:1A:2B:C3:04:FF"));
}

TEST(SysinfoPlatform, AdapterAddressPrefersRealDevicesAndSkipsLoopback)
{
    testsupport::ScratchHome home;
    // Passing this folder as the sysfs root makes the outcome independent of the adapters of the
    // machine that runs the test.
    const QString sys = home.path() + QStringLiteral("/sys");
    writeFile(sys + "/class/net/lo/address", "00:00:00:00:00:00\n");
    writeFile(sys + "/class/net/lo/type", "772\n");
    writeFile(sys + "/class/net/br0/address", "02:42:ac:11:00:01\n");
    writeFile(sys + "/class/net/br0/type", "1\n");
    writeFile(sys + "/class/net/wlan0/address", "3c:a9:f4:01:02:03\n");
    writeFile(sys + "/class/net/wlan0/type", "1\n");
    // The device entry is what sets wlan0 apart from br0: sysfs has one for an interface backed by
    // hardware. br0 comes first by name, so taking the first usable address would give the wrong
    // answer.
    QDir().mkpath(sys + "/class/net/wlan0/device");
    writeFile(sys + "/class/net/zero0/address", "00:00:00:00:00:00\n");
    auto address = platform::sysinfo::adapterAddress(sys);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(FormatMacAddress(*address), QStringLiteral("3C:A9:F4:01:02:03"));

    // With no hardware interface left, the bridge's address is accepted as second best.
    QDir(sys + "/class/net/wlan0").removeRecursively();
    address = platform::sysinfo::adapterAddress(sys);
    ASSERT_TRUE(address.has_value());
    EXPECT_EQ(FormatMacAddress(*address), QStringLiteral("02:42:AC:11:00:01"));

    // Only lo and zero0 remain, both with all-zero addresses, so there must be no value rather
    // than an address of zeroes.
    QDir(sys + "/class/net/br0").removeRecursively();
    EXPECT_FALSE(platform::sysinfo::adapterAddress(sys).has_value());
}

TEST(SysinfoPlatform, DmiValuesAreTrimmedAndNamesStayInTheFolder)
{
    testsupport::ScratchHome home;
    const QString sys = home.path() + QStringLiteral("/sys");
    writeFile(sys + "/class/dmi/id/sys_vendor", "Morvane Labs  \n");
    // Both the padding and the newline that ends the value are removed. A value whose file does
    // not exist, such as product_name below, reads as an empty string.
    EXPECT_EQ(platform::sysinfo::dmiValue(QStringLiteral("sys_vendor"), sys), QStringLiteral("Morvane Labs"));
    EXPECT_EQ(platform::sysinfo::dmiValue(QStringLiteral("../../../etc/passwd"), sys), QString());
    EXPECT_EQ(platform::sysinfo::dmiValue(QStringLiteral("product_name"), sys), QString());
}

TEST(SysinfoApp, CollectsFromThisMachine)
{
    testsupport::ScratchHome home;
    // The kernel's version is expected below, which holds only while the product key has no
    // version values: the next test shows that those take precedence.
    platform::registry::resetForTests();
    CVantrellFileEraserApp& app = theApp();
    // The application object is shared by the tests of this program, so values from an earlier
    // collection could otherwise satisfy the checks.
    app.m_strOsName.clear();
    app.m_strOsVersion.clear();
    app.m_strMacAddress.clear();
    app.CollectSystemInfo();

    struct utsname u {};
    ASSERT_EQ(::uname(&u), 0);
    const QString expectedArch = QString::fromLatin1(u.machine) == QLatin1String("x86_64") ? QStringLiteral("64") : QString();
    // Other machines are left out because expectedArch is empty for them, whereas i686, for one,
    // gives "32".
    if (QString::fromLatin1(u.machine) == QLatin1String("x86_64") || QString::fromLatin1(u.machine) == QLatin1String("aarch64"))
    {
        EXPECT_EQ(app.m_strOsArchitecture, expectedArch);
    }
    EXPECT_EQ(app.m_strOsVersion, VersionFromKernelRelease(QString::fromLatin1(u.release)));
    // The address differs from machine to machine, so only its form is checked: six upper-case hex
    // pairs joined by colons.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){5}[0-9A-F]{2}$")).match(app.m_strMacAddress).hasMatch())
        << app.m_strMacAddress.toStdString();
    const QString osRelease = platform::sysinfo::osReleaseText();
    // Without an os-release text there is no name to compare with, and the CR LF ending cannot be
    // expected.
    if (!osRelease.isEmpty()) {
        EXPECT_TRUE(app.m_strOsName.endsWith(QStringLiteral("\r\n")));
        EXPECT_EQ(app.m_strOsName, OsNameFromOsRelease(osRelease));
    }
    // Both sides are reduced to bool, so any nonzero result of IsUserAdmin() matches an effective
    // user id of 0.
    EXPECT_EQ(IsUserAdmin() != 0, ::geteuid() == 0);
    platform::registry::resetForTests();
}

TEST(SysinfoApp, VersionFromProductKeyWhenInstalled)
{
    testsupport::ScratchHome home;
    platform::registry::resetForTests();
    namespace reg = platform::registry;
    const QString key = kProductKey;
    reg::setValue(reg::Root::CurrentUser, key, reg::Value::fromString(QStringLiteral("CurrentVersion"), QStringLiteral("6.3")));
    reg::setValue(reg::Root::CurrentUser, key, reg::Value::fromString(QStringLiteral("CurrentBuildNumber"), QStringLiteral("9600")));
    theApp().CollectSystemInfo();
    // The two registry values are joined by a dot: "6.3" and "9600" give "6.3.9600".
    EXPECT_EQ(theApp().m_strOsVersion, QStringLiteral("6.3.9600"));
    reg::deleteValue(reg::Root::CurrentUser, key, QStringLiteral("CurrentVersion"));
    theApp().CollectSystemInfo();
    // The build number alone is enough to keep the kernel's version out; the missing part stays
    // empty, which leaves the leading dot.
    EXPECT_EQ(theApp().m_strOsVersion, QStringLiteral(".9600"));
    platform::registry::resetForTests();
}

} // namespace
