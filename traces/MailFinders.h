#pragma once
// The sub-group finders of the chat and e-mail programs: messenger accounts (ICQ, Skype), mail
// profiles (Thunderbird, the Mozilla-based Eudora), IncrediMail identities and Eudora's classic
// data folder. Each adds the sub-groups of one user profile through AddTraceSubgroup and gives the
// bases of each one's leaves (see traces/TraceCatalogueData.h: R, L, M, "{text}", leaf groups).
//
// Account, identity and folder names come from the installation and are untrusted: a name that is
// used as a path component must be one plain component, or the account is left out; every folder
// a leaf is built on stays inside the user's profile folder (Eudora's classic data folder may also
// be a folder inside the program's own folder below Program Files); mail folders are walked
// without following links, with a set of the folders already seen.
//
// Sub-group ids step by 20 inside the user node's block of 100: a fifth sub-group of one user would
// take the next user's node id, so it is left out.

#include "traces/SubgroupFinders.h"

// ICQ: folder accounts (an "Owner.qdb", then a "key\fetch" file in a sub-folder of
// <roaming>\ICQ, group 0) and registry accounts (the sub-keys of magent_logins3, group 1).
void FindIcqAccounts(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
std::optional<TraceLeafBases> IcqAccountBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                              const QString& argument, const TraceSubgroup& subgroup);

// Skype: the classic accounts (a sub-folder of <roaming>\Skype with a "config.xml", group 0, R the
// account folder), then the desktop edition when the user's "skype" URL handler names an existing
// program (group 1).
void FindSkypeAccounts(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
std::optional<TraceLeafBases> SkypeAccountBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                                const QString& argument, const TraceSubgroup& subgroup);

// Thunderbird: the profiles of "<roaming>\<argument>\profiles.ini" (the Mozilla finder); R the
// profile folder, L its cache folder "<local>\<argument>\Profiles\<profile folder name>", M the
// mail folders below R\ImapMail.
void FindMozillaMailProfiles(TraceScanner& scanner, const UserProfileInfo& profile, const QString& dataFolder);
std::optional<TraceLeafBases> MozillaMailProfileBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                                      const QString& dataFolder, const TraceSubgroup& subgroup);

// IncrediMail: one identity per sub-key of the user's "Software\IncrediMail\Identities"; R the
// identity folder (nothing when "ApplicationPath" does not lead inside the profile), "{text}" the
// identity's key name.
void FindIncrediMailIdentities(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
std::optional<TraceLeafBases> IncrediMailIdentityBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                                       const QString& argument, const TraceSubgroup& subgroup);

// Eudora: the classic data folder when the classic program is installed (group 0, R the data
// folder, L its VirtualStore copy), then the profiles of "<roaming>\Thunderbird\profiles.ini"
// (group 1, as Thunderbird's).
void FindEudoraFolders(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
std::optional<TraceLeafBases> EudoraFolderBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                                const QString& argument, const TraceSubgroup& subgroup);

// The mail folders below folder, at every depth, each before the folders inside it, in listing
// order. Links are never followed and no folder is visited twice.
QStringList WalkMailFolders(const platform::InstallationView& view, const QString& folder);

// The program a command line names: the text before the first exeName (exact case) with exeName
// appended, without the opening quote of a quoted path.
QString CommandLineProgram(const QString& commandLine, const QString& exeName);

// The finders above by their data-file names; nothing for another name.
const SubgroupFinder* FindMailSubgroupFinder(const QString& name);
