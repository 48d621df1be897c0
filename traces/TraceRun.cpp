#include "traces/TraceRun.h"

#include "app/EraseJobList.h"
#include "app/EraseJobTarget.h"
#include "engine/EraseJobExpansion.h"
#include "platform/FileWalk.h"
#include "platform/RunningPrograms.h"

#include <algorithm>
#include <map>

namespace {

const QLatin1String kMarker("#SYSEVENT");

bool isDirectory(const QString& hostPath)
{
    return platform::fs::lstatPath(hostPath).type == platform::fs::EntryType::Directory;
}

// A trace file that is not there is nothing to erase, not an erasure that failed.
bool isMissing(const QString& hostPath)
{
    return platform::fs::lstatPath(hostPath).type == platform::fs::EntryType::Missing;
}

// Queues every path of a trace refused with reason: nothing of it is walked or touched, and the
// run reports each one failed.
void queueRefused(const EraseJobTarget& jobs, const QString& name, const TracePathList& host, int reason)
{
    EraseJobList& list = jobs.list;
    for (const TracePath* p = host.head(); p; p = p->next) {
        const bool folder = p->filePath.endsWith(QLatin1String("/*"));
        AddEraseItem(jobs, name, 0, folder ? p->filePath.chopped(2) : p->filePath, 0,
                     folder ? EraseKindFolder : EraseKindFile);
        EraseItemNode* added = list.tail();
        // A place refused for its own sake keeps that reason.
        if (added && added->nRefusal == 0)
            added->nRefusal = reason;
    }
}

} // namespace

int ProgramRunningReason(const platform::InstallationView& view, const TraceRunningCheck& check)
{
    for (const QString& lock : check.lockPaths) {
        const auto host = view.hostPath(lock);
        if (host && platform::running::lockHeld(*host))
            return check.reasonId;
    }
    if (!check.processes.isEmpty()) {
        std::optional<uint32_t> owner;
        if (const auto home = view.hostPath(check.profileFolder))
            owner = platform::running::ownerOf(*home);
        for (const QString& name : check.processes)
            if (platform::running::processRunning(name, owner))
                return check.reasonId;
    }
    return 0;
}

std::shared_ptr<TracePathList> HostTracePaths(const platform::InstallationView& view,
                                              const TracePathList& paths, bool linuxDesktop,
                                              bool withRegistry)
{
    auto out = std::make_shared<TracePathList>();
    for (const TracePath* p = paths.head(); p; p = p->next) {
        if (p->rootKey != 0) {
            if (withRegistry && !linuxDesktop && !p->keyPath.isEmpty())
                out->append(QString(), p->rootKey, p->keyPath);
            continue;
        }
        if (p->filePath.isEmpty())
            continue;
        const QString& path = p->filePath;
        if (path.startsWith(QLatin1Char('/'))) {
            // Real paths come only from this desktop's system traces.
            if (!linuxDesktop)
                continue;
            if (path.endsWith(QLatin1String("/*")) || path.endsWith(kMarker))
                out->append(path, 0, QString());
            else if (isMissing(path))
                continue;
            else if (!isDirectory(path))
                out->append(path, 0, QString());
            else
                out->append(path + QLatin1String("/*"), 0, QString());
            continue;
        }
        if (path.endsWith(kMarker)) {
            const QString file = path.chopped(kMarker.size());
            const auto host = file.isEmpty() || linuxDesktop ? std::nullopt : view.hostPath(file);
            if (host && !isDirectory(*host))
                out->append(*host, 0, QString());
            continue;
        }
        const bool contents = path.endsWith(QLatin1String("\\*"));
        const auto host = view.hostPath(contents ? path.chopped(2) : path);
        if (!host || host->isEmpty() || *host == QLatin1String("/"))
            continue;
        if (contents || isDirectory(*host))
            out->append(*host + QLatin1String("/*"), 0, QString());
        else if (!isMissing(*host))
            out->append(*host, 0, QString());
    }
    return out;
}

int QueueCheckedTraces(const EraseJobTarget& jobs, const TraceItemList& list,
                       const platform::InstallationView& view, bool linuxDesktop,
                       std::shared_ptr<platform::InstallationView> registryTarget)
{
    const bool withRegistry = registryTarget && !linuxDesktop;
    jobs.registryTarget = withRegistry ? std::move(registryTarget) : nullptr;
    int queued = 0;
    // Told once per program and profile, when the run is queued: the leaves of one member share
    // their check.
    std::map<const TraceRunningCheck*, int> runningReason;
    for (const TraceItem& node : list) {
        if (node.checkState != TraceChecked || !node.paths || node.paths->empty() || node.found == 0)
            continue;
        const auto host = HostTracePaths(view, *node.paths, linuxDesktop, withRegistry);
        if (host->empty())
            continue;
        // Only a program of this desktop can be running; a Windows installation on a mounted
        // volume is not running, and its lock files are left-overs.
        if (linuxDesktop && node.running) {
            auto it = runningReason.find(node.running.get());
            if (it == runningReason.end())
                it = runningReason.emplace(node.running.get(), ProgramRunningReason(view, *node.running)).first;
            if (it->second != 0) {
                queueRefused(jobs, node.name, *host, it->second);
                ++queued;
                continue;
            }
        }
        ExpandTracePaths(jobs, node.name, host->head(), node.id);
        ++queued;
    }
    // Leaves share stores (History and Download History both name the history database) and a
    // leaf may name a file twice (a folder's contents and its entries): each is erased, and
    // counted, once.
    jobs.list.removeRepeatedJobs();
    return queued;
}

namespace {

// The store of the user's own data a trace path names (its file or folder name), if any.
enum class OwnStore { None, SavedPasswords, Bookmarks, BrowserSettings };

struct StoreName
{
    const char* name;   // lower case
    bool prefix;        // the name and any name that continues it (journals, backups)
    OwnStore store;
};
constexpr StoreName kStoreNames[] = {
    {"login data", true, OwnStore::SavedPasswords},
    {"logins.json", false, OwnStore::SavedPasswords},
    {"logins-backup.json", false, OwnStore::SavedPasswords},
    {"key4.db", false, OwnStore::SavedPasswords},
    {"signons.sqlite", false, OwnStore::SavedPasswords},
    {"wand.dat", false, OwnStore::SavedPasswords},
    {"bookmarks", true, OwnStore::Bookmarks},
    {"bookmarkbackups", false, OwnStore::Bookmarks},
    // Firefox and SeaMonkey keep the bookmarks with the history.
    {"places.sqlite", true, OwnStore::Bookmarks},
    {"preferences", false, OwnStore::BrowserSettings},
    {"secure preferences", false, OwnStore::BrowserSettings},
    {"prefs.js", false, OwnStore::BrowserSettings},
    {"operaprefs.ini", false, OwnStore::BrowserSettings},
};

OwnStore ownStoreOf(const QString& path)
{
    QString name = path;
    if (name.endsWith(QLatin1String("\\*")) || name.endsWith(QLatin1String("/*")))
        name.chop(2);
    name = name.mid(std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/'))) + 1).toLower();
    for (const StoreName& s : kStoreNames) {
        const QLatin1String known(s.name);
        if (s.prefix ? name.startsWith(known) : name == known)
            return s.store;
    }
    return OwnStore::None;
}

bool isCategory(int id)
{
    return id > 0 && id < 100;
}

constexpr int kFirefox = 2000;

} // namespace

TraceRunSummary DescribeCheckedTraces(const TraceItemList& list, const platform::InstallationView& view,
                                      bool linuxDesktop)
{
    TraceRunSummary out;
    std::map<int, const TraceItem*> byId;
    for (const TraceItem& node : list)
        byId[node.id] = &node;
    const std::vector<platform::ProfileInfo> profiles = view.profiles();
    std::vector<bool> reached(profiles.size(), false);
    for (const TraceItem& node : list) {
        if (node.checkState != TraceChecked || !node.paths || node.paths->empty() || node.found == 0)
            continue;
        const auto host = HostTracePaths(view, *node.paths, linuxDesktop, !linuxDesktop);
        if (host->empty())
            continue;
        // The program is the ancestor right below a category, the person the user node on the way.
        const TraceItem* program = &node;
        QString person;
        for (int guard = 0; program && !isCategory(program->parentId) && guard < 16; ++guard) {
            const auto it = byId.find(program->parentId);
            program = it == byId.end() ? nullptr : it->second;
            if (program && program->iconId == traceids::kIconUser && person.isEmpty())
                person = program->name;
        }
        QString programName = node.name;
        int programId = 0;
        if (program && program != &node) {
            programName = program->name;
            programId = program->id;
        } else if (const auto it = byId.find(node.parentId); it != byId.end()) {
            // A trace right below its category (the system traces): named by the category.
            programName = it->second->name;
        }
        auto group = std::find_if(out.groups.begin(), out.groups.end(), [&](const TraceRunSummary::Group& g) {
            return g.program == programName && g.person == person;
        });
        if (group == out.groups.end()) {
            out.groups.push_back({programName, person, {}});
            group = out.groups.end() - 1;
        }
        if (!group->leaves.contains(node.name))
            group->leaves.append(node.name);

        for (const TracePath* p = node.paths->head(); p; p = p->next) {
            switch (ownStoreOf(p->filePath)) {
            case OwnStore::SavedPasswords: out.savedPasswords = true; break;
            case OwnStore::Bookmarks:
                out.bookmarks = true;
                // Any Firefox leaf but Bookmarks itself (the fourth) that takes places.sqlite.
                if (programId == kFirefox && node.id - node.parentId != 4
                    && p->filePath.contains(QLatin1String("places.sqlite"), Qt::CaseInsensitive))
                    out.firefoxPlaces = true;
                break;
            case OwnStore::BrowserSettings: out.browserSettings = true; break;
            case OwnStore::None: break;
            }
        }
        for (const TracePath* p = host->head(); p; p = p->next) {
            for (size_t i = 0; i < profiles.size(); ++i) {
                const QString& home = profiles[i].hostHome;
                if (!home.isEmpty() && (p->filePath == home || p->filePath.startsWith(home + QLatin1Char('/'))))
                    reached[i] = true;
            }
        }
    }
    for (size_t i = 0; i < profiles.size(); ++i)
        if (reached[i])
            out.homes << QStringLiteral("%1 (%2)").arg(profiles[i].userName, profiles[i].hostHome);
    return out;
}
