#include "traces/MicrosoftFinders.h"

#include "platform/InstallationPaths.h"

using platform::RegRoot;
using platform::RegView;
using Attempt = TraceApplicationSpec::Attempt;

namespace {

const QString kOfficeKey = QStringLiteral("SOFTWARE\\Microsoft\\Office");

// A string value's text in one view; empty when the key or value is missing or not a string.
QString readString(const TraceScanner& scanner, uint32_t root, const QString& keyPath, const QString& name,
                   RegView view)
{
    if (keyPath.size() > TraceScanner::kMaxPath)
        return QString();
    const auto v = scanner.view().value(RegRoot(root), keyPath, name, view);
    return v ? v->text() : QString();
}

// The 32-bit view first (where a 32-bit Office writes), the 64-bit view when that is empty.
QString readString32Then64(const TraceScanner& scanner, const QString& keyPath, const QString& name)
{
    const uint32_t hklm = uint32_t(RegRoot::LocalMachine);
    QString text = readString(scanner, hklm, keyPath, name, RegView::Default32);
    if (text.isEmpty())
        text = readString(scanner, hklm, keyPath, name, RegView::Native64);
    return text;
}

// A program file the detection may test: a full Windows path that fits the scanners' paths.
// A bare or relative name has no folder to be looked for in (an installation view has no current
// folder), so it finds nothing.
QString programFile(const QString& path)
{
    return TraceScanner::IsAbsoluteWindowsPath(path) && path.size() <= TraceScanner::kMaxPath ? path : QString();
}

// The program named by a command line or a resource reference: the text before the first search
// name (case counts; nothing when it does not occur) followed by the file name, without its first
// character when the marker (the opening quote, or the at sign of a resource) is in it.
QString programOfCommand(const QString& text, const QString& search, const QString& file, QChar marker)
{
    const int at = search.isEmpty() ? -1 : text.indexOf(search);
    QString result = (at < 0 ? QString() : text.left(at)) + file;
    if (result.contains(marker))
        result.remove(0, 1);
    return result;
}

Attempt commandAttempt(const TraceScanner& scanner, const platform::ProfileInfo& machine, uint32_t root,
                       const QString& keyPath, const QString& valueName, const QString& search,
                       const QString& file, bool expand, bool resource)
{
    const QString text = readString(scanner, root, keyPath, valueName, RegView::Default32);
    QString program = programOfCommand(text, search, file, resource ? QLatin1Char('@') : QLatin1Char('"'));
    if (expand)
        program = scanner.view().expandEnvironment(machine, program);
    return Attempt{root, keyPath, programFile(program), {}, {}, {}, false, {}, {}};
}

// The version keys of Office: those of the 32-bit view in their order, then those that only the
// 64-bit view has (a 64-bit Office registers there alone).
QStringList officeVersionNames(TraceScanner& scanner, const QString& officeKey)
{
    const uint32_t hklm = uint32_t(RegRoot::LocalMachine);
    QStringList names = scanner.CachedSubkeyNames(hklm, officeKey, RegView::Default32);
    for (const QString& name : scanner.CachedSubkeyNames(hklm, officeKey, RegView::Native64))
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    return names;
}

} // namespace

QStringList OfficeVersionsWithInstallRoot(TraceScanner& scanner, const QString& officeKey)
{
    QStringList out;
    for (const QString& v : officeVersionNames(scanner, officeKey)) {
        if (!TraceScanner::IsRegistryComponent(v))
            continue;
        const QString versionKey = officeKey + QLatin1Char('\\') + v;
        QString text;
        if (v.contains(QLatin1String("16.0")))
            text = readString32Then64(scanner, versionKey + QLatin1String("\\ClickToRunStore\\Applications"), QString());
        if (text.isEmpty())
            text = readString32Then64(scanner, versionKey + QLatin1String("\\Common\\InstallRoot"), QStringLiteral("Path"));
        if (!text.isEmpty())
            out.append(v);
    }
    return out;
}

std::vector<Attempt> OfficeProgramAttempts(TraceScanner& scanner, const platform::ProfileInfo&,
                                           const Attempt& record, const QString& argument)
{
    const QStringList fields = argument.split(QLatin1Char('|'));
    if (fields.size() < 2 || record.root != uint32_t(RegRoot::LocalMachine))
        return {};
    QString onlyVersion;
    bool only32 = false;
    for (const QString& option : fields.mid(2)) {
        if (option.startsWith(QLatin1String("version=")))
            onlyVersion = option.mid(8);
        else if (option == QLatin1String("view=32"))
            only32 = true;
    }
    std::vector<Attempt> out;
    for (const QString& v : OfficeVersionsWithInstallRoot(scanner, record.keyPath)) {
        if (!onlyVersion.isEmpty() && v != onlyVersion)
            continue;
        const QString key = record.keyPath + QLatin1Char('\\') + v + QLatin1Char('\\') + fields[0];
        const QString path = only32 ? readString(scanner, record.root, key, QStringLiteral("Path"), RegView::Default32)
                                    : readString32Then64(scanner, key, QStringLiteral("Path"));
        // The install root ends in a backslash: the file name follows it directly.
        out.push_back(Attempt{record.root, key, path.isEmpty() ? QString() : programFile(path + fields[1]), {}, {},
                              {}, false, {}, {}});
    }
    return out;
}

std::vector<Attempt> OpenCommandAttempts(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                         const Attempt& record, const QString& argument)
{
    const QStringList fields = argument.split(QLatin1Char('|'));
    if (fields.size() < 3)
        return {};
    const QString valueName = fields[0] == QLatin1String("@") ? QString() : fields[0];
    const QStringList options = fields.mid(3);
    return {commandAttempt(scanner, machine, record.root, record.keyPath, valueName, fields[1], fields[2],
                           options.contains(QLatin1String("expand")), options.contains(QLatin1String("resource")))};
}

std::vector<Attempt> ClassCommandAttempts(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                          const Attempt& record, const QString& argument)
{
    const QStringList fields = argument.split(QLatin1Char('|'));
    if (fields.size() != 4 || fields[0].isEmpty())
        return {};
    QString found;
    for (const QString& name : scanner.CachedSubkeyNames(record.root, record.keyPath))
        if (name.contains(fields[0]))
            found = name;
    if (!TraceScanner::IsRegistryComponent(found))
        return {};
    const QString key = record.keyPath + QLatin1Char('\\') + found + QLatin1Char('\\') + fields[1];
    return {commandAttempt(scanner, machine, record.root, key, QString(), fields[2], fields[3], false, false)};
}

std::vector<Attempt> SpecialFolderFileAttempts(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                               const Attempt& record, const QString& argument)
{
    const QStringList fields = argument.split(QLatin1Char('|'));
    bool ok = false;
    const int csidl = fields.value(0).toInt(&ok, 0);
    if (fields.size() != 2 || !ok)
        return {};
    const QString folder = scanner.view().specialFolder(machine, csidl);
    const std::optional<QString> file = folder.isEmpty() ? std::nullopt : platform::childPath(folder, fields[1]);
    return {Attempt{record.root, record.keyPath, file ? programFile(*file) : QString(), {}, {}, {}, false, {},
                    {}}};
}

std::vector<Attempt> FolderValueAttempts(TraceScanner& scanner, const platform::ProfileInfo& machine,
                                         const Attempt& record, const QString& argument)
{
    const QStringList fields = argument.split(QLatin1Char('|'));
    if (fields.size() != 2)
        return {};
    const QString folder = scanner.view().expandEnvironment(
        machine, readString(scanner, record.root, record.keyPath, fields[0], RegView::Default32));
    return {Attempt{record.root, record.keyPath, programFile(folder + QLatin1Char('\\') + fields[1]), {}, {}, {},
                    false, {}, {}}};
}

void FindOfficeVersions(TraceScanner& scanner, const UserProfileInfo& profile, const QString& argument)
{
    const QStringList fields = argument.split(QLatin1Char('|'));
    if (fields.size() < 3 || !TraceScanner::IsRegistryComponent(profile.sid))
        return;
    const QString& program = fields[0];
    const bool clickToRun = fields[1] == QLatin1String("c2r");
    int step = 0;
    for (const QString& v : officeVersionNames(scanner, kOfficeKey)) {
        if (!TraceScanner::IsRegistryComponent(v))
            continue;
        const QString versionKey = kOfficeKey + QLatin1Char('\\') + v;
        QString folder = readString32Then64(scanner, versionKey + QLatin1String("\\Common\\InstallRoot"),
                                            QStringLiteral("Path"));
        if (clickToRun && v.contains(QLatin1String("16.0"))) {
            const QString c2r = readString32Then64(scanner, versionKey + QLatin1String("\\ClickToRunStore\\Applications"),
                                                   QString());
            if (!c2r.isEmpty())
                folder = c2r + QLatin1Char('\\');
        }
        if (folder.isEmpty())
            continue;
        const QString file = programFile(folder + program);
        if (file.isEmpty() || !scanner.view().exists(file))
            continue;
        step += 20;
        for (const QString& known : fields.mid(2)) {
            const int eq = known.indexOf(QLatin1Char('='));
            if (eq <= 0 || !v.contains(known.left(eq)))
                continue;
            // A version node's id stays inside its user node's block of 100: the id of a fifth
            // one would be the next user's node id.
            if (step < 100)
                scanner.AddTraceSubgroup(known.mid(eq + 1), profile.sid + QLatin1Char('\\') + versionKey,
                                         profile.userNodeId, profile.userNodeId + step,
                                         known.left(known.indexOf(QLatin1Char('.'))).toInt());
            break;
        }
    }
}

std::optional<TraceLeafBases> OfficeVersionBases(const TraceScanner&, const UserProfileInfo& profile,
                                                 const QString&, const TraceSubgroup& subgroup)
{
    if (!subgroup.text.startsWith(profile.sid + QLatin1Char('\\'), Qt::CaseInsensitive))
        return std::nullopt;
    TraceLeafBases bases;
    bases.K = subgroup.text;
    return bases;
}
