#pragma once
// The C++ half of the catalogue data: finders of sub-groups that must be discovered on disk or in
// the registry (browser profiles, accounts, versions), named by the data files' "subgroups"
// records. A finder adds the sub-groups of one user profile to the scanner's subgroups (through
// AddTraceSubgroup) and gives the base folders of each one's leaves.

#include "traces/TraceCatalogueData.h"

#include <optional>

struct SubgroupFinder
{
    void (*find)(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
    // Nothing when the sub-group's folders are not inside the profile.
    std::optional<TraceLeafBases> (*bases)(const TraceScanner& scanner, const UserProfileInfo& profile,
                                           const QString& argument, const TraceSubgroup& subgroup);
};

// Nothing for an unknown name.
const SubgroupFinder* FindSubgroupFinder(const QString& name);

// A program whose detection must be discovered (installed versions, a command line, a class key
// found by a part of its name) gets the attempts of a "detect" record from a detection finder:
// from the record's root and key and the finder's argument it makes the attempts in order, each
// with its final program file (a full Windows path, or empty).
struct DetectionFinder
{
    std::vector<TraceApplicationSpec::Attempt> (*find)(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                                       const TraceApplicationSpec::Attempt& record,
                                                       const QString& argument);
};
const DetectionFinder* FindDetectionFinder(const QString& name);

// The profiles listed in "<roaming>\<dataFolder>\profiles.ini" (Firefox, SeaMonkey): one
// sub-group per "Path=" line, named by the last "Name=" before it, id user node + 20 × n. A
// "Profiles/" value is relative to the data folder (text "\Profiles\<rest>", number 0), and so is
// any other relative value (text "\<value>"); a full path is a full folder (number 1). A value that climbs out with "..", is not a full folder
// path, or names a folder outside the user's profile folder gives no sub-group (n still counts);
// so does a fifth and later one, whose id would be another user node's.
void FindMozillaProfiles(TraceScanner& scanner, const UserProfileInfo& profile, const QString& dataFolder);
// The same, counting n on from `first` and with `name` carried in as the name of a "Path=" line
// before any "Name=" (a program that has nodes of its own before its Mozilla profiles).
void AddMozillaProfiles(TraceScanner& scanner, const UserProfileInfo& profile, const QString& dataFolder,
                        int first, QString name);
std::optional<TraceLeafBases> MozillaProfileBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                                  const QString& dataFolder, const TraceSubgroup& subgroup);

// The lists a member's leaves repeat over ("discover" records): a finder's texts for one profile.
// Nothing for an unknown name.
using DiscoveryFinderFunction = QStringList (*)(TraceScanner& scanner, const UserProfileInfo& profile,
                                                const QString& argument);
DiscoveryFinderFunction FindDiscoveryFinder(const QString& name);
