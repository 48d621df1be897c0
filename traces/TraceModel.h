#pragma once
// The trace catalogue's data: the nodes of the trace lists, the paths of a trace, the sub-groups
// a scanner finds (browser profiles, Office versions, accounts) and the user profiles it scans.
//
// A trace's paths are built once by the scanner that creates the node and are then shared,
// unchanged, by every copy of the node in the application's lists: a TracePathList is never
// modified once a node holds it (TracePaths is a pointer to a const list), so copies can neither
// free nor change each other's paths.

#include "engine/TraceTypes.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// The paths of one trace, in the order they were added. The nodes never move (a deque keeps
// their addresses), so the chain through next stays valid while the list grows.
class TracePathList
{
public:
    TracePathList() = default;
    TracePathList(const TracePathList& other);
    TracePathList& operator=(const TracePathList&) = delete;

    void append(const QString& filePath, uint32_t rootKey, const QString& keyPath);
    const TracePath* head() const { return m_nodes.empty() ? nullptr : &m_nodes.front(); }
    int size() const { return int(m_nodes.size()); }
    bool empty() const { return m_nodes.empty(); }
    const TracePath& at(int i) const { return m_nodes[size_t(i)]; }

private:
    std::deque<TracePath> m_nodes;
};
using TracePaths = std::shared_ptr<const TracePathList>;

// What tells, at the time of a run, that the program a trace belongs to is running: a running
// program keeps its files open and rewrites them, so its traces are then reported failed with
// reasonId and left alone. Lock paths are Windows paths of the installation view.
struct TraceRunningCheck
{
    QStringList lockPaths;
    QStringList processes;
    QString profileFolder;   // the processes count when the owner of this folder runs them
    int reasonId = 0;
};
using TraceRunningChecks = std::shared_ptr<const TraceRunningCheck>;

enum TraceCheckState : int {
    TraceCheckNotSet = 0,
    TraceUnchecked = 1,
    TraceChecked = 2,
    TracePartlyChecked = 3,
};

// One node of a trace list (category, application, user, sub-group or trace leaf). The lists are
// vectors appended at their end; list order is creation order.
struct TraceItem
{
    QString name;
    TracePaths paths;            // null for nodes without paths
    TraceRunningChecks running;  // null: erased whether its program runs or not
    quintptr treeItem = 0;       // the tree row that shows the node; 0 until a tree shows it
    int parentId = 0;
    int id = 0;
    int found = 1;
    int shown = 1;
    int checkState = TraceCheckNotSet;
    int iconId = 0;
    // Shown with the node: what choosing it takes beyond its name, or why it is not available.
    QString note;
};
using TraceItemList = std::vector<TraceItem>;

// A sub-group of a scanner: a browser profile, an Office version, a messenger or mail account.
struct TraceSubgroup
{
    QString name;     // upper-cased
    QString text;     // the folder or key text the member needs for its traces
    int parentId = 0;
    int id = 0;
    int number = 0;
};

// One user profile whose traces are scanned. Folders are Windows paths of the installation view.
struct UserProfileInfo
{
    QString profileFolder;
    QString sid;
    QString userName;
    QString roamingAppDataFolder;
    QString localAppDataFolder;
    int applicationId = 0;
    int userNodeId = 0;
};

// One entry of subfolderNames or entryNames.
struct SubfolderName
{
    QString path;
};

// The node ids and icons every scanner shares.
namespace traceids {
constexpr int kSystemTraces = 3;
constexpr int kApplicationTraces = 4;
constexpr int kInternetActivity = 5;
constexpr int kPeerToPeer = 10;
constexpr int kMicrosoft = 20;
constexpr int kChat = 30;
constexpr int kOtherApplications = 40;
constexpr int kEmail = 50;

constexpr int kIconUser = 515;
constexpr int kIconSubgroup = 557;
constexpr int kIconLeaf = 558;

// The user node of the k-th profile (k from 0) under an application.
constexpr int userNodeId(int applicationId, int k) { return applicationId + 100 * (k + 1); }
// The j-th sub-group (j from 1) under a user node.
constexpr int subgroupNodeId(int userNode, int j) { return userNode + 20 * j; }
} // namespace traceids

// The application's trace lists.
struct TraceLists
{
    TraceItemList TraceCatalogueList;
    TraceItemList TraceSettingsList;
    TraceItemList TraceSelectionList;
    TraceItemList TraceViewList;
    std::vector<UserProfileInfo> UserProfiles;
    std::vector<UserProfileInfo> AllUserProfiles;
};

// Appends a copy of every node of from to to (the name by value, the paths shared), with
// checkState overwritten when a state is given.
void CopyTraceItems(const TraceItemList& from, TraceItemList& to, int checkState = -1);
