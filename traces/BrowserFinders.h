#pragma once
// The browser profiles of the Chromium family (Chrome, Edge): the sub-folders of a user's
// "User Data" folder, "Default" and every folder whose name begins with "profile".

#include "traces/SubgroupFinders.h"

// One sub-group per browser profile of "<local>\<dataFolder>": first "Default" when it is a
// folder (named by the string-table text of the default profile), then, in listing order,
// every folder (never a link) whose lower-cased name begins with "profile", by its own name.
// The m-th gets id user node + 20 × m and the folder as its text; a fifth and later one gets
// none (its id would be the next user node's).
void FindChromiumProfiles(TraceScanner& scanner, const UserProfileInfo& profile, const QString& dataFolder);
// R and L are both the profile's folder; nothing when it lies outside the user's profile.
std::optional<TraceLeafBases> ChromiumProfileBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                                   const QString& dataFolder, const TraceSubgroup& subgroup);
