#pragma once
// System information of the application object (CollectSystemInfo, GetMacAddress): the
// operating-system name, version and architecture and a network adapter address, read from
// Linux itself (os-release, uname, sysfs) once at construction. The helpers below are the
// parts that tests check on their own.

#include <QString>
#include <array>
#include <cstdint>

// The text after the first "Microsoft" and the one character after it, to the end; empty when
// "Microsoft" does not occur. ("OS Name: Microsoft Windows 10 Pro\r\n" -> "Windows 10 Pro\r\n".)
QString ExtractOsName(const QString& output);

// The system name line of an os-release text: PRETTY_NAME (quotes and escapes removed), else
// NAME and VERSION; followed by the line end "\r\n", as the name line of a system report ends.
// Empty when the text names no system.
QString OsNameFromOsRelease(const QString& osRelease);

// "major.minor.build" from a kernel release such as "6.1.0-18-amd64" -> "6.1.0"; missing numbers
// are 0; empty when the release does not start with a number.
QString VersionFromKernelRelease(const QString& release);

// "64" for x86_64, "32" for i386..i686, empty for every other machine type.
QString ArchitectureFromMachine(const QString& machine);

// Six bytes as "%02X:%02X:%02X:%02X:%02X:%02X".
QString FormatMacAddress(const std::array<uint8_t, 6>& bytes);

// Non-zero when the program runs with administrator rights (root).
int IsUserAdmin();

struct StartupServices;
// Registers the start-up steps of the core services: system information and the drive list at
// construction, the log's start entry at start-up.
void InstallCoreStartupServices(StartupServices& services);
