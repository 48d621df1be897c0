/*
 * Turns the profile folders of a Chromium browser into trace sub-groups of one user, and turns
 * such a sub-group back into the base folders for its leaf paths. The finder stores the folder as
 * the sub-group's text and ChromiumProfileBases reads it from there, so that text must stay a full
 * path.
 */
#include "traces/BrowserFinders.h"

#include "app/StringIds.h"

void FindChromiumProfiles(TraceScanner& scanner, const UserProfileInfo& profile, const QString& dataFolder)
{
    const QString userData = profile.localAppDataFolder + QLatin1Char('\\') + dataFolder;
    if (userData.size() > TraceScanner::kMaxPath || !IsInsideFolder(userData, profile.profileFolder))
        return;
    int m = 0;
    auto add = [&](const QString& name, const QString& folder) {
        ++m;
        // Sub-group ids step by 20 inside the user node's block of 100.
        if (m >= 5)
            return;
        scanner.AddTraceSubgroup(name, folder, profile.userNodeId, traceids::subgroupNodeId(profile.userNodeId, m), 0);
    };
    bool isFolder = false;
    const QString defaultFolder = userData + QLatin1String("\\Default");
    if (scanner.view().exists(defaultFolder, &isFolder) && isFolder) {
        TraceNameSpec name;
        name.stringId = ids::kDefaultBrowserProfile;
        name.literals[0] = QStringLiteral("Default");
        // Without a name context the sub-group is named by the literal "Default".
        add(scanner.nameContext ? scanner.nameContext->text(name) : name.literals[0], defaultFolder);
    }
    for (const platform::FileEntry& entry : scanner.view().list(userData)) {
        // "Default" does not begin with "profile", so the listing cannot add it a second time;
        // "Profile 1" and "profile2" both pass.
        if (!entry.isDirectory || entry.isLink || !entry.name.toLower().startsWith(QLatin1String("profile")))
            continue;
        const std::optional<QString> folder = platform::childPath(userData, entry.name);
        if (!folder || folder->size() > TraceScanner::kMaxPath)
            continue;
        add(entry.name, *folder);
    }
}

std::optional<TraceLeafBases> ChromiumProfileBases(const TraceScanner&, const UserProfileInfo& profile,
                                                   const QString&, const TraceSubgroup& subgroup)
{
    if (!IsInsideFolder(subgroup.text, profile.profileFolder))
        return std::nullopt;
    TraceLeafBases bases;
    bases.R = subgroup.text;
    bases.L = subgroup.text;
    return bases;
}
