/*
 * Connects the finder names used in the data files with the functions that do the work, and holds
 * the finder for Mozilla profiles. AddMozillaProfiles reads profiles.ini and registers a sub-group
 * for each usable profile; MozillaProfileBases later turns the text and number stored there back
 * into folders. Those two must agree on what the number means: 0 marks a text to append to the
 * data folder, 1 a full path. The three lookup functions compare names exactly, letter case
 * included, and give a null pointer for an unknown one.
 */
#include "traces/SubgroupFinders.h"

#include "platform/InstallationPaths.h"
#include "traces/OtherAppFinders.h"
#include "traces/MicrosoftFinders.h"
#include "traces/MailFinders.h"
#include "traces/BrowserFinders.h"

#include <QRegularExpression>

namespace {

// Every component of a relative text (separated by '/' or '\') is one plain name.
bool plainRelative(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Empty parts are kept, so a doubled or closing separator is put to childPath as an empty name
    // instead of being ignored.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[/\\\\]")))) {
        if (!platform::childPath(QStringLiteral("C:\\x"), part))
            return false;
    }
    return true;
}

} // namespace

void FindMozillaProfiles(TraceScanner& scanner, const UserProfileInfo& profile, const QString& dataFolder)
{
    AddMozillaProfiles(scanner, profile, dataFolder, 0, QString());
}

// Goes through the file line by line without regard to its sections. The count starts after
// `first`, so with first = 2 the profiles get n = 3 and 4 and there is room for no more.
void AddMozillaProfiles(TraceScanner& scanner, const UserProfileInfo& profile, const QString& dataFolder,
                        int first, QString name)
{
    const QString iniPath = profile.roamingAppDataFolder + QLatin1Char('\\') + dataFolder
                            + QLatin1String("\\profiles.ini");
    if (iniPath.size() > TraceScanner::kMaxPath)
        return;
    const std::optional<QByteArray> bytes = scanner.view().readSmallFile(iniPath, 1 << 20);
    if (!bytes)
        return;
    // Firefox on Linux ends its lines with LF, on Windows with CR LF: both are lines, and so is
    // a last line without an end.
    QStringList lines = QString::fromUtf8(*bytes).split(QLatin1Char('\n'));
    int n = first;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("Name="))) {
            // The name stays in force until the next "Name=" line, so a "Path=" line that comes
            // before its own section's name takes the previous one.
            name = line.mid(5);
            continue;
        }
        if (!line.startsWith(QLatin1String("Path=")))
            continue;
        // Counting comes before the checks, so a refused profile still uses up its number: if the
        // first is skipped, the second keeps n = 2 and its node id does not shift.
        ++n;
        const QString value = line.mid(5);
        QString text;
        int number = 0;
        if (value.startsWith(QLatin1String("Profiles/"))) {
            const QString rest = value.mid(9);
            if (!plainRelative(rest))
                continue;
            // "Profiles/ab.default" is stored as "\Profiles\ab.default". The leading backslash
            // matters, because MozillaProfileBases appends the text directly to the data folder.
            text = QLatin1String("\\Profiles\\") + rest;
        } else if (!value.isEmpty() && !TraceScanner::IsAbsoluteWindowsPath(value)) {
            // A value that is neither "Profiles/..." nor a full path: Firefox reads it relative
            // to its data folder (the Linux builds write "Path=<folder>" so).
            if (!plainRelative(value))
                continue;
            text = QLatin1Char('\\') + value;
        } else {
            // Full paths arrive here, and so does an empty value, which fails the full-path test
            // below.
            text = value;
            number = 1;
            if (!platform::installation::splitWindowsPath(text) || !TraceScanner::IsAbsoluteWindowsPath(text)
                || !IsInsideFolder(text, profile.profileFolder)) {
                // A profile somewhere else may hold another person's data (or the system's):
                // nothing of it is taken, and the skip is told.
                qWarning("trace catalogue: %s names the profile \"%s\" outside %s; skipped",
                         qUtf8Printable(iniPath), qUtf8Printable(value), qUtf8Printable(profile.profileFolder));
                continue;
            }
        }
        // Sub-group ids step by 20 inside the user node's block of 100: a fifth would take the
        // next user's node id.
        if (n >= 5)
            continue;
        scanner.AddTraceSubgroup(name, text, profile.userNodeId,
                                 traceids::subgroupNodeId(profile.userNodeId, n), number);
    }
}

// A relative profile has two folders with the same ending, one below roaming and one below local;
// a full path serves as both R and L.
std::optional<TraceLeafBases> MozillaProfileBases(const TraceScanner&, const UserProfileInfo& profile,
                                                  const QString& dataFolder, const TraceSubgroup& subgroup)
{
    TraceLeafBases bases;
    if (subgroup.number == 0) {
        bases.R = profile.roamingAppDataFolder + QLatin1Char('\\') + dataFolder + subgroup.text;
        bases.L = profile.localAppDataFolder + QLatin1Char('\\') + dataFolder + subgroup.text;
    } else {
        bases.R = subgroup.text;
        bases.L = subgroup.text;
    }
    // For relative profiles this is the first comparison with the profile folder, since
    // AddMozillaProfiles checks only their component names. If either base lies outside, as with a
    // redirected roaming folder, the sub-group gets no bases.
    if (!IsInsideFolder(bases.R, profile.profileFolder) || !IsInsideFolder(bases.L, profile.profileFolder))
        return std::nullopt;
    return bases;
}

// The finders are function-local statics, so the returned pointer stays valid while the program
// runs and the caller must not delete it.
const SubgroupFinder* FindSubgroupFinder(const QString& name)
{
    static const SubgroupFinder mozilla{
        &FindMozillaProfiles,
        [](const TraceScanner& s, const UserProfileInfo& p, const QString& a, const TraceSubgroup& g) {
            return MozillaProfileBases(s, p, a, g);
        }};
    static const SubgroupFinder officeVersions{&FindOfficeVersions, &OfficeVersionBases};
    if (name == QLatin1String("mozilla-profiles"))
        return &mozilla;
    static const SubgroupFinder chromium{&FindChromiumProfiles, &ChromiumProfileBases};
    if (name == QLatin1String("chromium-profiles"))
        return &chromium;
    if (name == QLatin1String("office-versions"))
        return &officeVersions;
    // Mail finders are asked last, so a name handled above cannot be taken over by them.
    if (const SubgroupFinder* mail = FindMailSubgroupFinder(name))
        return mail;
    return nullptr;
}

// Returns a pointer to a static finder that the caller does not own. A new detection finder needs
// both its static object and a name test here, otherwise its records find nothing.
const DetectionFinder* FindDetectionFinder(const QString& name)
{
    static const DetectionFinder officeProgram{&OfficeProgramAttempts};
    static const DetectionFinder openCommand{&OpenCommandAttempts};
    static const DetectionFinder classCommand{&ClassCommandAttempts};
    static const DetectionFinder specialFile{&SpecialFolderFileAttempts};
    static const DetectionFinder folderValue{&FolderValueAttempts};
    if (name == QLatin1String("office-program"))
        return &officeProgram;
    if (name == QLatin1String("open-command"))
        return &openCommand;
    if (name == QLatin1String("class-command"))
        return &classCommand;
    if (name == QLatin1String("special-file"))
        return &specialFile;
    if (name == QLatin1String("folder-value"))
        return &folderValue;
    return nullptr;
}

DiscoveryFinderFunction FindDiscoveryFinder(const QString& name)
{
    struct Row
    {
        const char* name;
        DiscoveryFinderFunction find;
    };
    // Each row pairs a data-file name with its function. The search stops at the first equal name,
    // so a second row with the same name would not be reached.
    static const Row rows[] = {
        {"folders", &DiscoverFolders},
        {"subkeys", &DiscoverSubkeys},
        {"subkey-value-folders", &DiscoverSubkeyValueFolders},
        {"install-folder", &DiscoverInstallFolder},
        {"if-exists", &DiscoverIfExists},
        {"java-deployment", &DiscoverJavaDeployment},
        {"irfanview-folders", &DiscoverIrfanViewFolders},
    };
    for (const Row& row : rows)
        if (name == QLatin1String(row.name))
            return row.find;
    return nullptr;
}
