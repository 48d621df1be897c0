#pragma once
// The trace catalogue as data: the programs of a scanner, how each is detected, and the leaves
// its member adds for every user profile (or for every sub-group of a profile, such as a browser
// profile), each leaf with its path specifications. One file per scanner under res/traces/,
// read by TraceCatalogueData and turned into nodes through the scanner's primitives and
// expanders. Only what must be discovered (sub-groups such as the profiles of profiles.ini) is
// C++: a member names its finder.
//
// Format: UTF-8 text, one record a line, fields separated by tabs; blank lines and lines starting
// with '#' are ignored. Records:
//   scanner      <system|browser|chat|email|microsoft|other|peer>
//   application  <id> <parent id> <icon id> <name...>            a program of the scanner
//   detect       <root> <key path> <program file>                 one detection attempt (0..n,
//                                                                  after its application; the
//                                                                  first that finds the program
//                                                                  wins). The file: a path with
//                                                                  %VARIABLES%, "value:<name>"
//                                                                  (that value of the key, "@"
//                                                                  its default; "|<text>" after
//                                                                  the name: text appended) or
//                                                                  "command:<name>[|<program>]"
//                                                                  (the program of the command
//                                                                  line that value holds, ".exe"
//                                                                  or the program name given) or
//                                                                  "finder:<name>:<argument>" (the
//                                                                  attempts a detection finder
//                                                                  makes of the root and key).
//                                                                  "{CurrentVersion}" in the key
//                                                                  path: that value of the key
//                                                                  before it.
//                                                                  A key path component "[<name>]"
//                                                                  stands for that value of the key
//                                                                  before it (one plain component,
//                                                                  else the attempt fails); one
//                                                                  "*<text>*" makes one attempt per
//                                                                  sub-key whose name contains the
//                                                                  text (case-sensitive), in listing
//                                                                  order. "cmdline:<name>": as
//                                                                  "command:", a quoted program keeps
//                                                                  its quote. An optional fifth
//                                                                  field is appended to the file.
//                                                                  "value:<name>:<file>" joins
//                                                                  the file to the folder the
//                                                                  value holds, "command:<name>:
//                                                                  <program>" cuts the command
//                                                                  before that program's name,
//                                                                  "resource:<name>:<end>" takes
//                                                                  the value up to that end
//   candidates   <root> <key> <match> <suffix> <program file>  attempts for each candidate key
//                                                                  (see FindCandidateKeys: the
//                                                                  key's sub-keys that match,
//                                                                  each + suffix, "-" for none);
//                                                                  "{1}", "{2}" in the program
//                                                                  file: the sub-key names chosen
//   foundname    <literal>                                       the found node's name, when it
//                                                                  is not the application's name
//   usericon     <icon id>                                       the icon of the user nodes (515)
//   runs         <member name>                                   the member a found program runs
//   member       <member name>                                   starts a member's definition
//   subgroups    <finder> <argument>                              leaves go under each sub-group
//   then         <member name>                                   the member whose leaves follow
//                                                                  this one's in every profile
//   running      <base> <relative lock path>                      the member's program holds this
//                                                                  lock while it runs (0..n, before
//                                                                  the leaves); at the time of a run
//                                                                  the member's leaves are then
//                                                                  reported failed, never erased
//   process      <name>                                           the same, told by a process of
//                                                                  the profile's owner with that
//                                                                  command name
//   when         <number>...                                      the leaves that follow go only
//                                                                  under sub-groups with one of
//                                                                  these numbers (e.g. versions)
//   leaf         <n> [group=<g>] <name...>                        id = parent id + n; with group:
//                                                                  only under sub-groups whose
//                                                                  finder gives that group
//   discover     <VAR> <finder> <argument>                        a list of texts per profile (a
//                                                                  FindDiscoveryFinder finder)
//   requires     <VAR>                                            a profile whose VAR is empty
//                                                                  gets no leaves
//   note         <name...>                                        inside a leaf: what the user
//                                                                  should know before choosing it
//                                                                  (shown with the leaf)
//   foreach      <VAR>  ...  next                                 inside a leaf: the records
//                                                                  between are repeated for each
//                                                                  text of VAR, "$VAR" in their
//                                                                  base or path standing for it
//   path         <base> <relative path>                           one forced path ("\*" at its
//                                                                  end: the folder's contents)
//   entries      <base> <relative pattern>                        the entries whose whole names
//                                                                  match the last component ('*':
//                                                                  any run of characters); a
//                                                                  component "*" before it: in
//                                                                  each sub-folder of that folder
//   folders      <base> <relative pattern>                        the same, sub-folders only, "\*"
//   key          <root> <key path>                                one forced registry path
//   values       <root> <key path>\<pattern>                      matching REG_SZ/REG_DWORD values
//   subkeys      <root> <key path>\<pattern>                      matching sub-keys, each "\*"
//   keyfolders   <base> <relative path> <HKU key path>            the relative path once for
//                                                                  every sub-key of the key, its
//                                                                  name in place of "{key}"
// <name...>: "id:<n>:ui" or "id:<n>:system" (a string-table text in the user-interface or the
// system's language; "id:<n>:default": the system's language with an English user interface,
// else the user-interface language) and/or literals "en=..", "de=..", "fr=..", "ja=..", "es=..", "it=..",
// "nl=..": the literal of the user-interface language where there is one (not English when a
// string id is given), else the string-table text, else the English literal.
// <base>: profile, roaming, local (the profile's folders), R and L (the sub-group's roaming and
// local folders), M (each mail folder the sub-group's finder found, in its order), csidl:<n> (a
// special folder of the profile, decimal or 0x hex).
// "{text}" in a relative path or key path stands for the sub-group's text that its finder gives
// (an account or identity name); it must be one plain component, or the path is left out.
// <root>: HKU (the profile's hive: the key path is prefixed with its SID), HKCU, HKLM, HKCR, K
// (the sub-group's key below HKEY_USERS, e.g. an Office version's: the key path is prefixed with it).
// Relative paths are joined component by component; no component may be empty, "." or "..".

#include "traces/TraceModel.h"
#include "traces/TraceScanner.h"

#include <QHash>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

struct TraceNameSpec
{
    int stringId = 0;
    bool systemLanguage = false;
    bool defaultLookup = false;   // "default": the system's language only with an English UI
    std::array<QString, 7> literals;   // en, de, fr, ja, es, it, nl
};

struct TracePathSpec
{
    enum Kind { Path, Entries, Folders, Key, Values, Subkeys, KeyFolders, Foreach, Next };
    Kind kind = Path;
    QString base;        // file kinds: the base; registry kinds: the root
    QString relative;
    QString keyPath;     // KeyFolders: the key (below the profile's hive) whose sub-keys count
};

struct TraceLeafSpec
{
    int number = 0;
    int group = -1;      // -1: under every sub-group
    TraceNameSpec name;
    bool hasNote = false;
    TraceNameSpec note;                 // what the user should know before choosing the leaf
    std::vector<TracePathSpec> paths;
    std::vector<int> subgroupNumbers;   // empty: under every sub-group
};

struct TraceMemberSpec
{
    QString name;
    QString subgroupFinder;   // empty: leaves hang under the user node
    QString subgroupArgument;
    struct Discovery
    {
        QString variable;
        QString finder;
        QString argument;
    };
    std::vector<Discovery> discoveries;
    QStringList required;
    std::vector<TraceLeafSpec> leaves;
    std::vector<TracePathSpec> runningLocks;   // kind Path
    QStringList runningProcesses;
    QString next;             // a member whose leaves follow in the same profile
};

// The lists of one profile that a member's "foreach" records repeat over.
using TraceVariables = QHash<QString, QStringList>;

struct TraceApplicationSpec
{
    int id = 0;
    int parentId = 0;
    int iconId = 0;
    TraceNameSpec name;
    struct Attempt
    {
        uint32_t root = 0;
        QString keyPath;
        QString file;
        QString finder;      // a detection finder that makes the attempts of this one
        QString argument;
        QString suffix;
        bool candidates = false;   // keyPath is the parent of the candidate keys
        QString match;
        QString keySuffix;
    };
    std::vector<Attempt> detect;
    QString foundName;
    QString member;
    int userIconId = traceids::kIconUser;
};

// How node names are chosen: the user-interface language index (0 English ... 6 Dutch) and the
// string table (ui true: the user-interface language, false: the system's).
struct TraceNameContext
{
    int language = 0;
    std::function<QString(int id, bool ui)> load;
    QString text(const TraceNameSpec& spec) const;
    // The application's string tables for the user-interface language index given.
    static TraceNameContext fromStringTables(int language);
};

class TraceCatalogueData
{
public:
    static std::optional<TraceCatalogueData> parse(const QByteArray& text, QString* error);
    // A file, or a built-in one (":/traces/browser.tsv").
    static std::optional<TraceCatalogueData> load(const QString& fileName, QString* error);
    // Every file under :/traces, in name order.
    static QStringList builtInFiles();

    int categoryId() const { return m_categoryId; }
    const std::vector<TraceApplicationSpec>& applications() const { return m_applications; }
    const TraceMemberSpec* member(const QString& name) const;

    // Detects a program and adds its node (greyed, and nothing more, when it is not found), one
    // user node per profile and its member's leaves. Sets applicationId and userNodeId of every
    // profile. 1 when the program was found.
    int ScanApplication(TraceScanner& scanner, const TraceApplicationSpec& app,
                        std::vector<UserProfileInfo>& profiles, const TraceNameContext& names) const;
    // A member's leaves for every profile (applicationId and userNodeId already set).
    void AddMemberTraces(TraceScanner& scanner, const TraceMemberSpec& member,
                         const std::vector<UserProfileInfo>& profiles, const TraceNameContext& names) const;

private:
    struct Parser;   // parse(), record by record

    int m_categoryId = 0;
    std::vector<TraceApplicationSpec> m_applications;
    std::vector<TraceMemberSpec> m_members;
};

// The base folders of one profile's leaves.
struct TraceLeafBases
{
    QString R;
    QString L;
    QString K;          // the sub-group's key below HKEY_USERS ("<sid>\...")
    int number = 0;     // the sub-group's number, which "when" records select by
    QString text;              // "{text}" of the leaves' paths
    int group = -1;            // which leaves ("leaf <n> group=<g>") the sub-group takes
    QStringList mailFolders;   // base M
    // R is a folder of the machine that the finder checked (a program's own data folder), not
    // of the profile: paths below it need not be inside the profile folder.
    bool machineR = false;
};

// The names in use while a catalogue is built, for finders that name sub-groups themselves.
// Never null: a context without language and table outside a build.
const TraceNameContext& CurrentTraceNames();
class ScopedTraceNames
{
public:
    explicit ScopedTraceNames(const TraceNameContext& names);
    ~ScopedTraceNames();
    ScopedTraceNames(const ScopedTraceNames&) = delete;
    ScopedTraceNames& operator=(const ScopedTraceNames&) = delete;

private:
    const TraceNameContext* m_previous;
};

// Adds the leaves of member under parentId for one profile, with R and L as the sub-group bases.
void AddTraceLeaves(TraceScanner& scanner, const TraceMemberSpec& member, const UserProfileInfo& profile,
                    const TraceLeafBases& bases, int parentId, const TraceNameContext& names,
                    const TraceVariables& variables = {});

// The user profiles of the installation as the scanners see them: the first `limit` profiles
// of the view that have an absolute profile folder.
std::vector<UserProfileInfo> MakeUserProfiles(const platform::InstallationView& view, int limit = 5);

// True when path lies strictly inside folder (Windows paths, case ignored).
bool IsInsideFolder(const QString& path, const QString& folder);
