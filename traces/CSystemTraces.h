#pragma once
// The scanner of the "System Traces" category: 25 items directly under category 3, always all of
// them, in a fixed order.
//
// On a Windows installation each item gathers, for every scanned profile and for the machine, the
// Windows places of the trace (recycle bins, dumps, caches, most-recently-used keys, temporary
// files, logs) as Windows paths of the installation view.
//
// On this Linux desktop the items that have a Linux counterpart name it instead (one table,
// kLinuxSystemTraces in the source), as real paths of this machine; the others are shown as not
// found and hold nothing:
//   Recycle Bin          the freedesktop Trash of each person (files, info, expunged) and the
//                        .Trash-<uid> folders of that person on mounted volumes
//   Memory Dumps         /var/crash and the systemd-coredump folder
//   Windows Temporary    the entries of /tmp and $TMPDIR that the person owns (never another
//   Files                person's, never a socket, never the X11 and ICE folders)
//   Windows Event Log    the systemd journal
//   Recent Documents     ~/.local/share/recently-used.xbel and the thumbnail cache
//   Cached Fonts         ~/.cache/fontconfig

#include "traces/TraceScanner.h"

#include <QString>
#include <QStringList>

// Where the Linux counterparts are looked for (tests point them into a scratch tree).
struct LinuxSystemTraceOptions
{
    QStringList tempFolders;             // empty: /tmp and $TMPDIR
    QString machineRoot = QStringLiteral("/");
    bool volumeTrash = true;             // look for .Trash-<uid> on the mounted volumes
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");
    // Whether this process may clear the system logs: -1 asks the system, 0 no, 1 yes.
    int canClearSystemLogs = -1;
};

class CSystemTraces : public TraceScanner
{
public:
    enum Generation { kEarlier = 0, kXp = 41001, kVista = 41002 };

    CSystemTraces(const platform::InstallationView& view, const std::vector<UserProfileInfo>& profiles,
                  int language, bool linuxDesktop, LinuxSystemTraceOptions linuxOptions = {});

    static int GenerationOf(int buildNumber);

    // Adds the 25 items to items; on a Windows installation also sets recycleBinSid.
    int ScanTraces(int categoryId);
    int AddSystemTraceCategory(const QString& name, const TracePaths& paths, int parentId, int id,
                               int iconId, int found = 1);

    // Windows collectors; each sets currentPaths to its own new list.
    int AddRecycleBinTraces();
    int AddMemoryDumpTraces();
    int AddFeedCacheTraces();
    int AddCryptnetUrlCacheTraces();
    int AddErrorReportTraces();
    int AddNetworkDriveMruTraces();
    int AddUserAssistTraces();
    int AddStreamMruTraces();
    int AddRegeditLastKeyTraces();
    int AddTrayNotifyTraces();
    int AddSavedSearchTraces();
    int AddOpenSaveMruTraces();
    int AddRunMruTraces();
    int AddEventLogTraces();
    int AddMenuOrderTraces();
    int AddWallpaperHistoryTraces();
    int AddRecentDocumentTraces();
    int AddDiagnosticLogTraces();
    int AddDotNetLogTraces();
    int AddServiceSetupLogTraces();
    int AddTaskViewHistoryTraces();

    // Finders: append full Windows paths of matching files to foundPaths, depth first.
    int FindFilesByExtension(const QString& folder, bool recurse, const QString& extension);
    int FindFilesByExtensionPrefix(const QString& folder, bool recurse, const QString& extension);

    // The name of an item in the user-interface language index given (0 English ... 6 Dutch).
    static QString ItemName(int id, int language);
    // The string ids of the items' names.
    static std::vector<int> NameIds();

    int windowsGeneration = kEarlier;
    QString recycleBinSid;

    struct Row;

private:
    void perProfileKey(const QString& relativeKey);
    void perProfileFile(QString UserProfileInfo::*base, const QString& literal);
    void findInto(const QString& folder, bool recurse, const QString& extension, bool prefix);
    void runFinder(const QString& folder, bool recurse, const QString& extension, bool prefix);
    QString machineFolder(int csidl) const;
    QString readExpanded(const QString& keyPath, const QString& name) const;
    void scanLinux();

    // A copy: callers may pass a temporary.
    const std::vector<UserProfileInfo> m_profiles;
    int m_language;
    bool m_linuxDesktop;
    LinuxSystemTraceOptions m_linux;
};
