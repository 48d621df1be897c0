#pragma once
// Discovery for the other-applications and peer-to-peer scanners: the candidate keys a program's
// detection tries (sub-keys of a key that match a text, a version named by a value), and the
// lists a member's leaves repeat their paths over (a program's folders, its version keys, an
// install folder and its VirtualStore mirror). The data files name them ("candidates" and
// "discover" records); everything read here is untrusted and goes through childPath and the
// registry-component checks before it becomes part of a path.

#include "traces/TraceCatalogueData.h"

#include <QStringList>
#include <vector>

// One key a detection tries, with the sub-key names chosen on the way (for "{1}", "{2}" in the
// program file of the attempt).
struct CandidateKey
{
    QString keyPath;
    QStringList names;
};

// The candidate keys below root\parentKey, in the registry's enumeration order:
//   "*"            every sub-key
//   "<text>"       every sub-key whose name contains the text (letter case significant)
//   "<a>><b>"      every sub-key containing a, and below each, every sub-key containing b
//   "last:<text>"  only the last sub-key containing the text
//   "last64:<text>" the same, looked up in the 64-bit view when the default view has none
//   "=<value>"     the one sub-key that the key's value names (a version number)
// each followed by keySuffix ("" or "\..."). HKLM enumerations go through the build's cache.
std::vector<CandidateKey> FindCandidateKeys(TraceScanner& scanner, uint32_t root, const QString& parentKey,
                                            const QString& match, const QString& keySuffix);

// The "discover" finders: a list of texts for one profile (folders, or key paths relative to the
// profile's hive), in the order the leaves repeat over them.
using DiscoveryFinder = QStringList (*)(TraceScanner& scanner, const UserProfileInfo& profile,
                                        const QString& argument);

// "base:relative|..." (base profile, roaming or local): each item the folder itself, or, when it
// ends "\*", the folder's sub-folders in listing order.
QStringList DiscoverFolders(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
// "key|filter|filter...": sub-keys of the profile's key, level by level; a filter is "*" (every
// name), "<3" (names shorter than three characters), "version" (a '.' after the first character)
// or a text the name contains (letter case significant). Key paths without the SID.
QStringList DiscoverSubkeys(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
// "key|value": for each sub-key of the profile's key, the folder that value names (a closing
// backslash dropped).
QStringList DiscoverSubkeyValueFolders(TraceScanner& scanner, const UserProfileInfo& profile,
                                       const QString& argument);
// "root|key|value|options": the folder a value names (root HKU: the profile's hive; HKLM);
// options, comma-separated: "parent" (the value names a file: its folder), "mirror" (a folder
// below the Program Files folders adds its VirtualStore mirror in the profile).
QStringList DiscoverInstallFolder(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
// "base:relative|base:relative": the second folder when the first path exists.
QStringList DiscoverIfExists(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
// The Java deployment folder of the Windows generation (LocalLow from Vista on).
QStringList DiscoverJavaDeployment(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
// IrfanView's settings folder from the INI_Folder line of the ini file beside its program, or the
// program folder (and its VirtualStore mirror); nothing when the ini file cannot be read.
QStringList DiscoverIrfanViewFolders(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);

// The VirtualStore mirror of a folder below a Program Files folder of the installation
// ("<local>\VirtualStore\Program Files\X" for "C:\Program Files\X"), or an empty text.
QString VirtualStoreMirror(const TraceScanner& scanner, const UserProfileInfo& profile, const QString& folder);
