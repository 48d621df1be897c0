#pragma once
// The installation whose traces the catalogue scans, seen the way the trace scanners ask about a
// Windows installation: registry keys and values, Windows paths of files and folders, the user
// profiles with their special folders and environment, the build number, the fixed drives and
// the acting user.
//
// Two sources stand behind it:
//   - this Linux desktop (linuxDesktop()): profiles are the homes of the local people, and a data
//     table presents each catalogued program that exists on Linux as the registry keys, program
//     file and profile folders its detection and its leaves read, mapped to its Linux homes;
//   - a Windows installation below a mounted root folder (windowsInstallation()): its hives read
//     through libhivex, every path mapped below the root.
//
// Windows paths are the scanners' currency ("C:\Users\alice\AppData\Roaming\Mozilla\Firefox").
// hostPath() turns one into the real path on this machine, or nothing when it does not map to a
// place inside the installation (outside a profile or the root, UNC, device or relative paths,
// "..", a link on the way). Lookups compare names case-insensitively; listings come in NTFS order
// (case-insensitive, upper-case ordinal); links are never followed; nothing is ever created.
//
// Every name or path read from the installation is untrusted: callers composing paths from it go
// through childPath(), which refuses anything that is not a single component.

#include "platform/Registry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Predefined roots with their Windows handle values, as a TracePath's rootKey stores them.
enum class RegRoot : uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
};

// Which registry view of HKEY_LOCAL_MACHINE\SOFTWARE a lookup uses (WOW64 redirection: the 32-bit
// view sees SOFTWARE\WOW6432Node except for the shared keys).
enum class RegView { Default32, Native64 };

struct RegValue
{
    QString name;
    uint32_t type = 0;   // REG_SZ 1, REG_EXPAND_SZ 2, REG_BINARY 3, REG_DWORD 4, REG_MULTI_SZ 7 ...
    QByteArray data;     // as Windows stores it (strings UTF-16LE)
    QString text() const;      // REG_SZ / REG_EXPAND_SZ up to the first zero; empty otherwise
    uint32_t dword() const;    // 0 unless 4 bytes
};

struct FileEntry
{
    QString name;        // as on disk
    bool isDirectory = false;
    bool isLink = false; // a symbolic link (never followed; listed so that callers can skip it)
};

struct ProfileInfo
{
    QString sid;              // "S-1-5-21-..." (Linux desktop: a stable SID made from the uid)
    QString profileFolder;    // Windows path, e.g. "C:\Users\alice"
    QString userName;         // last component of profileFolder
    QString hostHome;         // the real folder on this machine
    bool isActingUser = false;
};

struct DriveInfo
{
    QString root;     // "C:\"
    int type = 3;     // GetDriveType value: 2 removable, 3 fixed, 4 remote
};

class InstallationView
{
public:
    virtual ~InstallationView() = default;

    // --- registry -------------------------------------------------------------------------
    // HKCU is the acting user's hive (HKU\<sid>); HKCR merges HKCU\Software\Classes over
    // HKLM\SOFTWARE\Classes; "SYSTEM\CurrentControlSet" resolves through SYSTEM\Select\Current.
    virtual bool keyExists(RegRoot root, const QString& keyPath, RegView view = RegView::Default32) const = 0;
    virtual QStringList subkeyNames(RegRoot root, const QString& keyPath, RegView view = RegView::Default32) const = 0;
    virtual std::vector<RegValue> values(RegRoot root, const QString& keyPath, RegView view = RegView::Default32) const = 0;
    virtual std::optional<RegValue> value(RegRoot root, const QString& keyPath, const QString& name,
                                          RegView view = RegView::Default32) const = 0;

    // --- files ----------------------------------------------------------------------------
    // The real path of a Windows path, or nothing when it maps to no place inside the
    // installation (see above). Does not test existence.
    virtual std::optional<QString> hostPath(const QString& windowsPath) const = 0;
    // True when the path names an existing file or folder (a link counts as existing but is
    // never followed); isDirectory set when it is a real folder.
    virtual bool exists(const QString& windowsPath, bool* isDirectory = nullptr) const = 0;
    // Entries of a folder in NTFS order, without "." and ".."; empty when it cannot be read.
    virtual std::vector<FileEntry> list(const QString& windowsFolder) const = 0;
    // A small text file of a program (profiles.ini ...), at most maxBytes; nothing when larger,
    // missing or a link.
    virtual std::optional<QByteArray> readSmallFile(const QString& windowsPath, qint64 maxBytes = 1 << 20) const = 0;

    // --- profiles and the system ------------------------------------------------------------
    // Every profile of ProfileList that exists, in the order of the registry's list.
    virtual std::vector<ProfileInfo> profiles() const = 0;
    // Special folder of a profile by CSIDL value (CSIDL_APPDATA 0x1a, CSIDL_LOCAL_APPDATA 0x1c,
    // CSIDL_RECENT 8, CSIDL_COOKIES 0x21, CSIDL_INTERNET_CACHE 0x20, CSIDL_HISTORY 0x22,
    // CSIDL_WINDOWS 0x24, CSIDL_SYSTEM 0x25, CSIDL_PROGRAM_FILES 0x26, ...); empty when unknown.
    virtual QString specialFolder(const ProfileInfo& profile, int csidl) const = 0;
    // %VAR% expansion in the environment of a profile (USERPROFILE, APPDATA, LOCALAPPDATA, TEMP,
    // SystemRoot, ProgramFiles, ...); unknown variables stay as they are.
    virtual QString expandEnvironment(const ProfileInfo& profile, const QString& text) const = 0;
    virtual int buildNumber() const = 0;
    virtual std::vector<DriveInfo> drives() const = 0;
    virtual std::optional<ProfileInfo> actingUser() const = 0;
    virtual int ansiCodePage() const = 0;   // 1252 on the Linux desktop
    // Whether registry values of root/keyPath may be written (false for a dirty Windows hive or
    // a read-only mount).
    virtual bool registryWritable(RegRoot root, const QString& keyPath) const = 0;
    // Why the hive that holds root/keyPath cannot be written although it has no changes waiting
    // in its logs (a read-only mount, no permission), English and technical; empty otherwise.
    virtual QString registryWriteError(RegRoot root, const QString& keyPath) const;

    // Stores changes to the registry below root all together or not at all; key paths in the
    // batch are relative to root as in the calls above (HKEY_USERS: "<sid>\..."), in the given
    // view. False with the reason (English, technical) in *error when nothing was stored: a dirty
    // or read-only hive, a root or key that no single hive holds, a failed write.
    virtual bool commitRegistry(RegRoot root, const registry::Batch& batch, RegView view, QString* error);
};

// A single path component, or nothing: empty, ".", "..", anything holding '/', '\\', ':' or NUL
// is refused. For composing paths from names read out of the installation.
std::optional<QString> childPath(const QString& windowsFolder, const QString& untrustedName);

// The Linux desktop this program runs on (profiles: the running user's home; every person's home
// when running as root). dataTable: the program table under res/ (tests pass a fixture).
std::unique_ptr<InstallationView> linuxDesktop(const QString& dataTable = QString());

// The Linux desktop with everything it reads from the machine given (tests).
struct LinuxDesktopOptions
{
    QString dataTable;                      // empty: the built-in program table
    QString passwdFile = QStringLiteral("/etc/passwd");
    std::optional<uint32_t> uid;            // the acting user; unset: the running user
    // Where people's homes may be (a home elsewhere is not a profile; root's own home always is).
    QStringList homeBases = {QStringLiteral("/home")};
    // Folders whose existence tells that a program is installed machine-wide ("installed" lines
    // of the table with an absolute path) are looked up below this root.
    QString machineRoot = QStringLiteral("/");
};
std::unique_ptr<InstallationView> linuxDesktop(const LinuxDesktopOptions& options);
// A Windows installation whose system drive is mounted at rootFolder. Nothing when rootFolder
// holds no Windows/System32/config/SOFTWARE hive; why in *error.
std::unique_ptr<InstallationView> windowsInstallation(const QString& rootFolder, QString* error = nullptr);

// Whether a folder holds a Windows installation that can be scanned: the folder itself, its
// Windows\System32\config with the SOFTWARE and SYSTEM hives, and at least one profile of its
// ProfileList with its user hive NTUSER.DAT (names found case-insensitively, as the view finds
// them; links never followed). Nothing is written.
struct WindowsInstallationCheck
{
    enum Problem {
        Usable,
        NotAFolder,       // the folder does not exist, is a link or no folder
        Missing,          // missing: the Windows path below the folder that is not there
        Unreadable,       // missing: the hive that cannot be read; reason: why (English, technical)
    };
    Problem problem = Usable;
    QString missing;      // e.g. "Windows\System32\config\SOFTWARE", "Users\*\NTUSER.DAT"
    QString reason;
    bool usable() const { return problem == Usable; }
};
WindowsInstallationCheck checkWindowsInstallation(const QString& rootFolder);

// The SID that stands for a Linux user: stable per uid.
QString linuxUserSid(uint32_t uid);

} // namespace platform
