#pragma once
// Discovery for the Microsoft applications scanner: the installed Office versions (install roots
// and Click-to-Run), the Office programs found through them, program files taken out of open
// commands and resource references, and the Office version nodes of a user profile. The data file
// res/traces/microsoft.tsv names these finders; what they find is untrusted registry text, so a
// program file counts only when it is a full Windows path and a name read from the registry
// becomes a key component only when it is a single one.

#include "traces/TraceCatalogueData.h"

#include <optional>
#include <vector>

// The names of the sub-keys of HKLM\<officeKey> that have an install root, in enumeration order
// (the 32-bit view's, then those only the 64-bit view has):
// "Path" of "<V>\Common\InstallRoot" (32-bit view, then 64-bit), or, for a name containing "16.0",
// the default of "<V>\ClickToRunStore\Applications" when it has one.
QStringList OfficeVersionsWithInstallRoot(TraceScanner& scanner, const QString& officeKey);

// Detection finders (see DetectionFinder). The argument's fields are separated by '|'.
//
// office-program  "<key below the version>|<file>[|version=<V>][|view=32]": for each listed
//   version V of the record's key, the key "<key>\<V>\<key below>" and its "Path" followed
//   directly by the file; version= keeps only the version named exactly so, view=32 reads "Path"
//   in the 32-bit view only.
std::vector<TraceApplicationSpec::Attempt> OfficeProgramAttempts(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                                                 const TraceApplicationSpec::Attempt& record,
                                                                 const QString& argument);
// open-command  "<value|@>|<search>|<file>[|expand][|resource]": the value (default view) is a
//   command line (resource: a resource reference "@<path>,-<id>"); the program is the text before
//   the first <search> (case counts) followed by <file>, without its opening quote (or at sign).
std::vector<TraceApplicationSpec::Attempt> OpenCommandAttempts(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                                               const TraceApplicationSpec::Attempt& record,
                                                               const QString& argument);
// class-command  "<part of a name>|<key below it>|<search>|<file>": the last sub-key S of the
//   record's key whose name contains the part (case counts), then open-command on the default of
//   "<key>\S\<key below>".
std::vector<TraceApplicationSpec::Attempt> ClassCommandAttempts(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                                                const TraceApplicationSpec::Attempt& record,
                                                                const QString& argument);
// special-file  "<csidl>|<file>": the file in that special folder.
std::vector<TraceApplicationSpec::Attempt> SpecialFolderFileAttempts(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                                                     const TraceApplicationSpec::Attempt& record,
                                                                     const QString& argument);
// folder-value  "<value>|<file>": the value (default view) names a folder, environment variables
//   expanded; the file in it.
std::vector<TraceApplicationSpec::Attempt> FolderValueAttempts(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                                               const TraceApplicationSpec::Attempt& record,
                                                               const QString& argument);

// Sub-group finder "office-versions", argument "<program file>|<c2r|->|<V>=<node name>|...": one
// version node per sub-key of HKLM\SOFTWARE\Microsoft\Office whose install folder (c2r: the
// Click-to-Run folder of a "16.0" key where it has one) holds the program file. Every such key
// moves the id on by 20, whether or not its name contains one of the known versions (the first
// one contained names the node, its number the part before the dot); a node whose id would be
// the next user's node id is left out. The node's text is the version's key below HKEY_USERS
// ("<sid>\SOFTWARE\Microsoft\Office\<V>"), the base K of its leaves.
void FindOfficeVersions(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument);
std::optional<TraceLeafBases> OfficeVersionBases(const TraceScanner& scanner, const UserProfileInfo& profile,
                                                 const QString& argument, const TraceSubgroup& subgroup);
