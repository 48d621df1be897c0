#pragma once
// What every trace scanner has: its working lists, the list primitives that build its nodes and
// the expanders that turn a pattern, a folder or a registry key of the installation into trace
// paths. Written once; the seven scanner classes differ only in their category.
//
// Everything is read through the installation view, read-only, and what the installation holds
// is untrusted: a name read from it becomes a path component only when it is a single component,
// a path longer than 259 characters is skipped (never cut to its parent), a path that does not
// name a place inside the installation (relative, UNC, device, "..") is never added, and folder
// walks never follow links.

#include "platform/InstallationView.h"
#include "traces/TraceModel.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

struct TraceNameContext;

class TraceScanner
{
public:
    // The longest path or key path a trace may have (the scanners' 260-character buffers).
    static constexpr int kMaxPath = 259;

    TraceScanner(const platform::InstallationView& view, int categoryId);
    virtual ~TraceScanner() = default;
    TraceScanner(const TraceScanner&) = delete;
    TraceScanner& operator=(const TraceScanner&) = delete;

    const platform::InstallationView& view() const { return m_view; }
    int categoryId() const { return m_categoryId; }

    // --- the registry base: enumerations that append to nameList ------------------------------
    int EnumerateSubkeys(uint32_t rootKey, const QString& keyPath);
    // Only the names of REG_SZ and REG_DWORD values.
    int EnumerateValueNames(uint32_t rootKey, const QString& keyPath);
    int ClearNameList();
    // The sub-key names of a key, enumerated once per catalogue build: the scanners of one build
    // share the cache (shareSubkeyCache), so that a large key such as HKLM\SOFTWARE\Classes,
    // searched by several programs' detections, is read once.
    QStringList CachedSubkeyNames(uint32_t rootKey, const QString& keyPath,
                                  platform::RegView view = platform::RegView::Default32);
    void shareSubkeyCache(const TraceScanner& other) { m_subkeyCache = other.m_subkeyCache; }

    // --- list primitives -----------------------------------------------------------------------
    // Appends a path to head (null: a new list) and makes it currentPaths. force 0: only when
    // filePath and keyPath are both non-empty and the file exists. 1 when the path was appended.
    int AddTracePath(uint32_t rootKey, const QString& filePath, const QString& keyPath,
                     const std::shared_ptr<TracePathList>& head, int force);
    int AppendTraceItem(const TraceItem& node);
    // Detection: found when the key of the first path opens in either registry view and the file
    // of the last path exists. A found program's node is appended without paths; a missing one
    // is not appended (the caller adds it greyed).
    int RegisterApplication(uint32_t rootKey, const QString& name, const TracePaths& detection,
                            int parentId, int id, int iconId, int shown);
    int AddTraceItem(const QString& name, const TracePaths& paths, int parentId, int id, int found,
                     int iconId, int shown);
    int AddFoundTraceItem(const QString& name, const TracePaths& paths, int parentId, int id,
                          int iconId, int shown);
    int AddTraceSubgroup(QString name, const QString& text, int parentId, int id, int number);
    int ClearTraceSubgroups();
    int ClearSubfolderNames();
    int ClearFoundPaths();
    int ClearTraceItems();

    // --- expanders -----------------------------------------------------------------------------
    // The entries of one folder whose names match the pattern's name part (case ignored) as forced
    // file paths; foldersOnly: only sub-folders, each as "folder\name\*". walkMode (e-mail): the
    // pattern is a folder; foldersOnly 1 collects every sub-folder below it depth first into
    // subfolderNames, 0 the folder's entries into entryNames; nothing is added to currentPaths.
    int ExpandWildcardPath(const QString& pattern, bool foldersOnly, bool walkMode = false);
    int ListSubfolders(const QString& folder);
    int AddSubfolderName(const QString& path);
    // Microsoft form: the names of nameList (filled by the caller) that contain the pattern's
    // prefix (case-sensitive) as forced registry paths keyPath\name, appended to head.
    int AddRegistryValuesByPattern(uint32_t rootKey, const QString& keyPath, const QString& pattern,
                                   const std::shared_ptr<TracePathList>& head);
    // Other-applications form: "key path\pattern" below HKEY_USERS, REG_SZ and REG_DWORD values.
    int AddRegistryValuesByPattern(const QString& keyPathAndPattern);
    // "key path\pattern" below HKEY_USERS: each matching sub-key as "key path\name\*".
    int AddRegistrySubkeysByPattern(const QString& keyPathAndPattern);

    // Splits a pattern at its last '\' into folder (or key path) and the name part after it.
    static void SplitPattern(const QString& pattern, QString* folder, QString* namePattern);
    // Whether a whole file name matches a name pattern in which '*' stands for any run of
    // characters (none included) and every other character for itself: "History*" takes
    // "History" and "History-journal", never "Visited History"; "LOG*" takes "LOG" and "LOG.old",
    // never "CHANGELOG" (nor, with case respected, "Login Data").
    static bool MatchesNamePattern(const QString& name, const QString& namePattern,
                                   Qt::CaseSensitivity cs);
    // The registry copies' test: the text of a name pattern before its first '*' (empty when it
    // has none, and then every name matches), found anywhere in a value or key name, case
    // respected. Registry names are not file names: "{text}*" finds an account's key whatever
    // the program put in front of it.
    static QString RegistryPrefix(const QString& namePattern);
    // A Windows path on a drive ("X:\..."), as every added file path must be.
    static bool IsAbsoluteWindowsPath(const QString& path);
    // A registry key or value name that can be one component of a key path: not empty, no '\',
    // no NUL, no "." or ".." between '/'.
    static bool IsRegistryComponent(const QString& name);
    // A registry value's text in the default view, else (missing or empty there) in the 64-bit
    // view; empty when neither has it.
    static QString RegistryText(const platform::InstallationView& view, platform::RegRoot root,
                                const QString& keyPath, const QString& name);
    // The profile whose environment names the machine's folders: the acting user, else the
    // first profile.
    static std::optional<platform::ProfileInfo> MachineProfile(const platform::InstallationView& view);

    QStringList nameList;
    std::shared_ptr<TracePathList> currentPaths;
    QStringList foundPaths;
    std::vector<TraceSubgroup> subgroups;
    std::vector<SubfolderName> subfolderNames;
    std::vector<SubfolderName> entryNames;
    TraceItemList items;
    // How a finder names the sub-groups it makes from string-table texts (set while a member's
    // sub-groups are found; null otherwise).
    const TraceNameContext* nameContext = nullptr;

private:
    bool fileTraceAllowed(const QString& filePath) const;
    void walkSubfolders(const QString& folder, QSet<QString>& visited);
    void addFoundPathsToCurrent(uint32_t rootKey, bool asKeys);

    const platform::InstallationView& m_view;
    int m_categoryId;
    std::shared_ptr<QHash<QString, QStringList>> m_subkeyCache = std::make_shared<QHash<QString, QStringList>>();
};

class CBrowserTraces : public TraceScanner
{
public:
    explicit CBrowserTraces(const platform::InstallationView& view) : TraceScanner(view, traceids::kInternetActivity) {}
};
class CChatAppTraces : public TraceScanner
{
public:
    explicit CChatAppTraces(const platform::InstallationView& view) : TraceScanner(view, traceids::kChat) {}
};
class CEmailAppTraces : public TraceScanner
{
public:
    explicit CEmailAppTraces(const platform::InstallationView& view) : TraceScanner(view, traceids::kEmail) {}
};
class CMicrosoftAppTraces : public TraceScanner
{
public:
    explicit CMicrosoftAppTraces(const platform::InstallationView& view) : TraceScanner(view, traceids::kMicrosoft) {}
};
class COtherAppTraces : public TraceScanner
{
public:
    explicit COtherAppTraces(const platform::InstallationView& view) : TraceScanner(view, traceids::kOtherApplications) {}
};
class CPeerToPeerTraces : public TraceScanner
{
public:
    explicit CPeerToPeerTraces(const platform::InstallationView& view) : TraceScanner(view, traceids::kPeerToPeer) {}
};
