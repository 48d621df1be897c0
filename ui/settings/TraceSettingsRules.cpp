#include "ui/settings/TraceSettingsRules.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "platform/InstallationView.h"
#include "ui/InterfaceLanguage.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace tracesettings {

namespace {

// The browsers Reset checks: Internet Explorer, Firefox, Chrome, SeaMonkey, Safari and Opera.
constexpr int kCheckedBrowsers[] = {1000, 2000, 3000, 5000, 6000, 7000};
constexpr int kEdge = 8000;
constexpr int kRecycleBin = 601000;
// The application categories Reset leaves unchecked: e-mail, peer-to-peer, chat, other.
constexpr int kUncheckedCategories[] = {traceids::kPeerToPeer, traceids::kChat, traceids::kOtherApplications,
                                        traceids::kEmail};
constexpr int kMediaPlayer = 317000;

// The browsers, their first two users and those users' first two profiles are checked, the
// Media Player's first two users partly checked with their second trace checked.
constexpr int kCheckedOnInsert[] = {1000, 1100, 1200, 2000, 2100, 2120, 2140, 2200, 3000, 3100,
                                    3120, 3140, 3200, 5000, 5100, 5120, 5140, 5200, 6000, 6100,
                                    6120, 6140, 6200, 7000, 7100, 7120, 7140, 7200, 317102, 317202};
constexpr int kPartlyCheckedOnInsert[] = {317000, 317100, 317200};

template <size_t N>
bool contains(const int (&table)[N], int id)
{
    return std::find(std::begin(table), std::end(table), id) != std::end(table);
}

} // namespace

QString RootName()
{
    return QStringLiteral("Vantrell File Eraser");
}

TraceItem RootNode(int state)
{
    TraceItem root;
    root.name = RootName();
    root.parentId = 0;
    root.id = 0;
    root.found = 1;
    root.shown = 1;
    root.checkState = state;
    return root;
}

int ResetState(const TraceItem& node)
{
    const int id = node.id;
    const int parent = node.parentId;
    int state = node.checkState;
    // Internet Activity, System Traces and the browsers.
    if (id == traceids::kInternetActivity || id == traceids::kSystemTraces || parent == traceids::kInternetActivity) {
        if (contains(kCheckedBrowsers, id))
            state = TraceChecked;
        else if (id == kEdge)
            state = TraceUnchecked;
        else
            state = TracePartlyChecked;
    }
    // Below a browser (Edge's own ids start at 8000): users, profiles and traces checked; the
    // users and profiles (ids that lie a multiple of 20 above their parent) partly checked.
    if (parent >= 1000 && parent < kEdge) {
        state = GetDefaultBrowserItemState(node.name);
        if ((id % parent) % 20 == 0)
            state = TracePartlyChecked;
    }
    // Windows traces: all but the Recycle Bin.
    if (parent == traceids::kSystemTraces) {
        if (id == kRecycleBin)
            return TraceUnchecked;
        state = TraceChecked;
    }
    // Application Traces and its categories.
    if (id == traceids::kApplicationTraces || parent == traceids::kApplicationTraces)
        state = contains(kUncheckedCategories, id) ? TraceUnchecked : TracePartlyChecked;
    // The Microsoft applications: unchecked but for the Media Player, partly checked.
    if (parent == traceids::kMicrosoft) {
        state = GetDefaultBrowserItemState(node.name);
        if (id % 20 == 0)
            state = id == kMediaPlayer ? TracePartlyChecked : TraceUnchecked;
    }
    return state;
}

int InsertionOverride(int id)
{
    if (contains(kCheckedOnInsert, id))
        return TraceChecked;
    if (contains(kPartlyCheckedOnInsert, id))
        return TracePartlyChecked;
    return -1;
}

TraceItemList LoadedList(const TraceItemList& catalogue, const std::vector<TraceSettingRecord>& records)
{
    std::map<std::pair<int, int>, int> first;
    for (const TraceSettingRecord& r : records)
        first.emplace(std::make_pair(r.parentId, r.id), int(r.checkState));
    TraceItemList list;
    list.reserve(catalogue.size() + 1);
    list.push_back(RootNode(records.empty() ? TracePartlyChecked : int(records.front().checkState)));
    for (const TraceItem& node : catalogue) {
        if (!node.shown)
            continue;
        TraceItem copy = node;
        copy.treeItem = 0;
        const auto it = first.find({node.parentId, node.id});
        copy.checkState = it == first.end() ? TraceUnchecked : it->second;
        list.push_back(std::move(copy));
    }
    return list;
}

TraceItemList ResetList(const TraceItemList& catalogue)
{
    TraceItemList list;
    list.reserve(catalogue.size() + 1);
    list.push_back(RootNode(TracePartlyChecked));
    for (const TraceItem& node : catalogue) {
        TraceItem copy = node;
        copy.treeItem = 0;
        copy.checkState = ResetState(node);
        if (node.shown) {
            const int forced = InsertionOverride(node.id);
            if (forced >= 0)
                copy.checkState = forced;
        }
        list.push_back(std::move(copy));
    }
    return list;
}

QString InstallationRefusal(const QString& folder)
{
    // The settings keep at most 255 characters of a text; a longer name would come back empty.
    constexpr int kMaxKept = 255;
    if (folder.size() > kMaxKept)
        return LoadStringCurrent(ids::kScanNameTooLong).arg(folder);
    const platform::WindowsInstallationCheck check = platform::checkWindowsInstallation(folder);
    switch (check.problem) {
    case platform::WindowsInstallationCheck::Usable: return QString();
    case platform::WindowsInstallationCheck::NotAFolder: return LoadStringCurrent(ids::kScanNotAFolder).arg(folder);
    case platform::WindowsInstallationCheck::Missing:
        return LoadStringCurrent(ids::kScanMissing).arg(folder, check.missing);
    case platform::WindowsInstallationCheck::Unreadable:
        return LoadStringCurrent(ids::kScanUnreadable).arg(folder, check.missing, check.reason);
    }
    return LoadStringCurrent(ids::kScanNotAFolder).arg(folder);
}

} // namespace tracesettings
