#include "traces/TraceCatalogueData.h"

#include "app/StringTable.h"
#include "platform/InstallationPaths.h"
#include "traces/OtherAppFinders.h"
#include "traces/SubgroupFinders.h"

#include <QDir>
#include <QFile>

namespace inst = platform::installation;
using platform::RegRoot;

namespace {

const char* const kLanguages[7] = {"en", "de", "fr", "ja", "es", "it", "nl"};

struct Category
{
    const char* name;
    int id;
};
constexpr Category kCategories[] = {
    {"system", traceids::kSystemTraces},  {"browser", traceids::kInternetActivity},
    {"chat", traceids::kChat},            {"email", traceids::kEmail},
    {"microsoft", traceids::kMicrosoft},  {"other", traceids::kOtherApplications},
    {"peer", traceids::kPeerToPeer},
};

std::optional<uint32_t> rootOf(const QString& name)
{
    if (name == QLatin1String("HKU"))
        return uint32_t(RegRoot::Users);
    if (name == QLatin1String("HKCU"))
        return uint32_t(RegRoot::CurrentUser);
    if (name == QLatin1String("HKLM"))
        return uint32_t(RegRoot::LocalMachine);
    if (name == QLatin1String("HKCR"))
        return uint32_t(RegRoot::ClassesRoot);
    return std::nullopt;
}

bool parseName(const QStringList& fields, int from, TraceNameSpec* spec, QString* why)
{
    for (int i = from; i < fields.size(); ++i) {
        const QString& f = fields[i];
        if (f.startsWith(QLatin1String("id:"))) {
            const QStringList parts = f.split(QLatin1Char(':'));
            bool ok = false;
            spec->stringId = parts.size() == 3 ? parts[1].toInt(&ok) : 0;
            if (!ok || spec->stringId <= 0
                || (parts[2] != QLatin1String("ui") && parts[2] != QLatin1String("system")
                    && parts[2] != QLatin1String("default"))) {
                *why = QStringLiteral("bad string id \"%1\"").arg(f);
                return false;
            }
            spec->systemLanguage = parts[2] == QLatin1String("system");
            spec->defaultLookup = parts[2] == QLatin1String("default");
            continue;
        }
        bool known = false;
        for (int l = 0; l < 7; ++l) {
            const QString prefix = QLatin1String(kLanguages[l]) + QLatin1Char('=');
            if (f.startsWith(prefix)) {
                spec->literals[size_t(l)] = f.mid(prefix.size());
                known = true;
            }
        }
        if (!known) {
            *why = QStringLiteral("bad name field \"%1\"").arg(f);
            return false;
        }
    }
    if (spec->stringId == 0 && spec->literals[0].isEmpty()) {
        *why = QStringLiteral("a name needs a string id or an English literal");
        return false;
    }
    return true;
}

// base + "\" + relative, joined one plain component at a time; "*" may end the last component
// (a pattern) or stand alone at the end (the folder's contents). Nothing when a component is
// not plain or the result is too long.
std::optional<QString> compose(const QString& base, const QString& relative)
{
    if (!TraceScanner::IsAbsoluteWindowsPath(base) || base.size() <= 3)
        return std::nullopt;
    QString path = base;
    const QStringList parts = relative.split(QLatin1Char('\\'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i == parts.size() - 1 && parts[i] == QLatin1String("*")) {
            path += QLatin1String("\\*");
            break;
        }
        const std::optional<QString> next = platform::childPath(path, parts[i]);
        if (!next)
            return std::nullopt;
        path = *next;
    }
    if (path.size() > TraceScanner::kMaxPath)
        return std::nullopt;
    return path;
}

// The program file of a detection attempt read from keyPath, or an empty text. chosen: the
// sub-key names that "{1}", "{2}" ... of a plain file stand for.
QString detectionFile(const platform::InstallationView& view,
                      const std::optional<platform::ProfileInfo>& machine, uint32_t root,
                      const QString& keyPath, const QString& form, const QStringList& chosen = {})
{
    QString file = form;
    const bool command = file.startsWith(QLatin1String("command:"));
    const bool resource = file.startsWith(QLatin1String("resource:"));
    if (command || resource || file.startsWith(QLatin1String("value:"))) {
        const QStringList parts = file.split(QLatin1Char(':'));
        QString valueName = parts.value(1);
        const QString extra = parts.mid(2).join(QLatin1Char(':'));
        if (valueName == QLatin1String("@"))
            valueName.clear();
        auto v = view.value(RegRoot(root), keyPath, valueName, platform::RegView::Default32);
        if (!v || v->text().isEmpty())
            v = view.value(RegRoot(root), keyPath, valueName, platform::RegView::Native64);
        file = v ? v->text() : QString();
        if (command) {
            // The text before the program's name (the first ".exe" when none is given) with the
            // name appended; a quoted path loses its opening quote. A command without the name
            // gives the bare name, which no installation holds (there is no current folder).
            const QString program = extra.isEmpty() ? QStringLiteral(".exe") : extra;
            const int at = file.indexOf(program);
            file = (at < 0 ? QString() : file.left(at)) + program;
            if (file.contains(QLatin1Char('"')))
                file.remove(0, 1);
        } else if (resource) {
            // A resource reference ("@C:\...\x.exe.dll,-101"): the file up to its end.
            const int at = file.indexOf(extra);
            file = (at < 0 || extra.isEmpty() ? QString() : file.left(at)) + extra;
            if (file.contains(QLatin1Char('@')))
                file.remove(0, 1);
        } else if (!extra.isEmpty()) {
            // A folder and a file in it, joined with one separator whether or not the folder
            // ends with one.
            if (file.isEmpty())
                return QString();
            while (file.endsWith(QLatin1Char('\\')))
                file.chop(1);
            QString name = extra;
            while (name.startsWith(QLatin1Char('\\')))
                name.remove(0, 1);
            file += QLatin1Char('\\') + name;
        }
    } else {
        for (int i = 0; i < chosen.size(); ++i) {
            const QString marker = QLatin1Char('{') + QString::number(i + 1) + QLatin1Char('}');
            // A key name read from the installation stands for one folder name, nothing more.
            if (file.contains(marker) && !platform::childPath(QStringLiteral("C:\\x"), chosen[i]))
                return QString();
            file.replace(marker, chosen[i]);
        }
    }
    return machine ? view.expandEnvironment(*machine, file) : file;
}

// Replaces "$VAR" by value.
QString substitute(QString text, const QString& variable, const QString& value)
{
    if (variable.isEmpty())
        return text;
    return text.replace(QLatin1Char('$') + variable, value);
}

bool validVariable(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return false;
    return true;
}

bool validRelative(const QString& relative)
{
    return compose(QStringLiteral("C:\\x"), relative).has_value();
}

} // namespace

bool IsInsideFolder(const QString& path, const QString& folder)
{
    const auto p = inst::splitWindowsPath(path);
    const auto f = inst::splitWindowsPath(folder);
    if (!p || !f || p->drive != f->drive || f->parts.isEmpty() || p->parts.size() <= f->parts.size())
        return false;
    return inst::startsWithParts(p->parts, f->parts);
}

QString TraceNameContext::text(const TraceNameSpec& spec) const
{
    if (language >= 1 && language <= 6 && !spec.literals[size_t(language)].isEmpty())
        return spec.literals[size_t(language)];
    if (spec.stringId > 0 && load)
        return load(spec.stringId, spec.defaultLookup ? language >= 1 && language <= 6 : !spec.systemLanguage);
    if (language >= 0 && language < 7 && !spec.literals[size_t(language)].isEmpty())
        return spec.literals[size_t(language)];
    return spec.literals[0];
}

TraceNameContext TraceNameContext::fromStringTables(int language)
{
    TraceNameContext context;
    context.language = language;
    context.load = [language](int id, bool ui) {
        const StringTable& tables = StringTable::instance();
        return tables.text(ui ? language : StringTable::systemLanguageIndex(), id);
    };
    return context;
}

std::optional<TraceCatalogueData> TraceCatalogueData::parse(const QByteArray& bytes, QString* error)
{
    TraceCatalogueData data;
    TraceApplicationSpec* app = nullptr;
    TraceMemberSpec* member = nullptr;
    TraceLeafSpec* leaf = nullptr;
    QString loop;          // the variable of the open "foreach", if any
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int lineNo = 1; lineNo <= lines.size(); ++lineNo) {
        QString line = lines[lineNo - 1];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        const QString& kind = f[0];
        QString why;
        auto fail = [&](const QString& reason) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(lineNo).arg(reason);
            return std::nullopt;
        };
        if (kind == QLatin1String("scanner") && f.size() == 2) {
            for (const Category& c : kCategories)
                if (f[1] == QLatin1String(c.name))
                    data.m_categoryId = c.id;
            if (data.m_categoryId == 0)
                return fail(QStringLiteral("unknown scanner"));
        } else if (kind == QLatin1String("application") && f.size() >= 5) {
            TraceApplicationSpec spec;
            bool ok1, ok2, ok3;
            spec.id = f[1].toInt(&ok1);
            spec.parentId = f[2].toInt(&ok2);
            spec.iconId = f[3].toInt(&ok3);
            if (!ok1 || !ok2 || !ok3)
                return fail(QStringLiteral("bad number"));
            if (!parseName(f, 4, &spec.name, &why))
                return fail(why);
            data.m_applications.push_back(spec);
            app = &data.m_applications.back();
            member = nullptr;
            leaf = nullptr;
        } else if (kind == QLatin1String("detect") && f.size() == 4 && app) {
            const auto root = rootOf(f[1]);
            if (!root || f[2].isEmpty() || f[3].isEmpty())
                return fail(QStringLiteral("bad detection attempt"));
            TraceApplicationSpec::Attempt attempt;
            attempt.root = *root;
            attempt.keyPath = f[2];
            attempt.file = f[3];
            app->detect.push_back(attempt);
        } else if (kind == QLatin1String("candidates") && f.size() == 6 && app) {
            const auto root = rootOf(f[1]);
            if (!root || f[2].isEmpty() || f[3].isEmpty() || f[5].isEmpty()
                || (f[4] != QLatin1String("-") && !f[4].startsWith(QLatin1Char('\\'))))
                return fail(QStringLiteral("bad candidates record"));
            TraceApplicationSpec::Attempt attempt;
            attempt.root = *root;
            attempt.keyPath = f[2];
            attempt.file = f[5];
            attempt.candidates = true;
            attempt.match = f[3];
            attempt.keySuffix = f[4] == QLatin1String("-") ? QString() : f[4];
            app->detect.push_back(attempt);
        } else if (kind == QLatin1String("foundname") && f.size() == 2 && app && !f[1].isEmpty()) {
            app->foundName = f[1];
        } else if (kind == QLatin1String("runs") && f.size() == 2 && app && app->member.isEmpty()) {
            app->member = f[1];
        } else if (kind == QLatin1String("member") && f.size() == 2) {
            TraceMemberSpec spec;
            spec.name = f[1];
            data.m_members.push_back(spec);
            member = &data.m_members.back();
            app = nullptr;
            leaf = nullptr;
        } else if (kind == QLatin1String("subgroups") && f.size() == 3 && member && member->leaves.empty()) {
            if (!FindSubgroupFinder(f[1]))
                return fail(QStringLiteral("unknown sub-group finder"));
            member->subgroupFinder = f[1];
            member->subgroupArgument = f[2];
        } else if (kind == QLatin1String("discover") && f.size() == 4 && member && member->leaves.empty()) {
            if (!validVariable(f[1]) || !FindDiscoveryFinder(f[2]))
                return fail(QStringLiteral("bad discover record"));
            member->discoveries.push_back(TraceMemberSpec::Discovery{f[1], f[2], f[3]});
        } else if (kind == QLatin1String("requires") && f.size() == 2 && member && member->leaves.empty()) {
            member->required.append(f[1]);
        } else if (kind == QLatin1String("foreach") && f.size() == 2 && leaf && loop.isEmpty()) {
            bool known = false;
            for (const auto& d : member->discoveries)
                known = known || d.variable == f[1];
            if (!known)
                return fail(QStringLiteral("foreach of an unknown list"));
            loop = f[1];
            leaf->paths.push_back(TracePathSpec{TracePathSpec::Foreach, loop, QString()});
        } else if (kind == QLatin1String("next") && f.size() == 1 && leaf && !loop.isEmpty()) {
            leaf->paths.push_back(TracePathSpec{TracePathSpec::Next, loop, QString()});
            loop.clear();
        } else if (kind == QLatin1String("leaf") && f.size() >= 3 && member) {
            if (!loop.isEmpty())
                return fail(QStringLiteral("foreach without next"));
            TraceLeafSpec spec;
            bool ok = false;
            spec.number = f[1].toInt(&ok);
            if (!ok || spec.number <= 0 || spec.number >= 20)
                return fail(QStringLiteral("bad leaf number"));
            if (!parseName(f, 2, &spec.name, &why))
                return fail(why);
            member->leaves.push_back(spec);
            leaf = &member->leaves.back();
        } else if ((kind == QLatin1String("path") || kind == QLatin1String("entries")
                    || kind == QLatin1String("folders")) && f.size() == 3 && leaf) {
            const QString& base = f[1];
            const bool knownBase = base == QLatin1String("profile") || base == QLatin1String("roaming")
                                   || base == QLatin1String("local") || base == QLatin1String("R")
                                   || base == QLatin1String("L") || base.startsWith(QLatin1String("csidl:"))
                                   || (!loop.isEmpty() && base == QLatin1Char('$') + loop);
            if (!knownBase)
                return fail(QStringLiteral("unknown base"));
            if ((base == QLatin1String("R") || base == QLatin1String("L")) && member->subgroupFinder.isEmpty())
                return fail(QStringLiteral("R and L need a sub-group finder"));
            const QString relative = substitute(f[2], loop, QStringLiteral("x"));
            if (relative.contains(QLatin1Char('$')) || !validRelative(relative))
                return fail(QStringLiteral("bad relative path"));
            TracePathSpec spec;
            spec.kind = kind == QLatin1String("path")      ? TracePathSpec::Path
                        : kind == QLatin1String("entries") ? TracePathSpec::Entries
                                                           : TracePathSpec::Folders;
            spec.base = base;
            spec.relative = f[2];
            leaf->paths.push_back(spec);
        } else if ((kind == QLatin1String("key") || kind == QLatin1String("values")
                    || kind == QLatin1String("subkeys")) && f.size() == 3 && leaf) {
            if (!rootOf(f[1]))
                return fail(QStringLiteral("unknown registry root"));
            if (substitute(f[2], loop, QStringLiteral("x")).contains(QLatin1Char('$')))
                return fail(QStringLiteral("a list used outside its foreach"));
            TracePathSpec spec;
            spec.kind = kind == QLatin1String("key")      ? TracePathSpec::Key
                        : kind == QLatin1String("values") ? TracePathSpec::Values
                                                          : TracePathSpec::Subkeys;
            spec.base = f[1];
            spec.relative = f[2];
            leaf->paths.push_back(spec);
        } else {
            return fail(QStringLiteral("unexpected record \"%1\"").arg(kind));
        }
    }
    if (!loop.isEmpty()) {
        if (error)
            *error = QStringLiteral("foreach without next");
        return std::nullopt;
    }
    if (data.m_categoryId == 0) {
        if (error)
            *error = QStringLiteral("no scanner record");
        return std::nullopt;
    }
    for (const TraceApplicationSpec& a : data.m_applications) {
        if (!a.member.isEmpty() && !data.member(a.member)) {
            if (error)
                *error = QStringLiteral("application %1 names an unknown member").arg(a.id);
            return std::nullopt;
        }
    }
    return data;
}

std::optional<TraceCatalogueData> TraceCatalogueData::load(const QString& fileName, QString* error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QString why;
    auto data = parse(file.readAll(), &why);
    if (!data && error)
        *error = fileName + QLatin1String(": ") + why;
    return data;
}

QStringList TraceCatalogueData::builtInFiles()
{
    QStringList out;
    const QDir dir(QStringLiteral(":/traces"));
    for (const QString& name : dir.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name))
        out.append(dir.filePath(name));
    return out;
}

const TraceMemberSpec* TraceCatalogueData::member(const QString& name) const
{
    for (const TraceMemberSpec& m : m_members)
        if (m.name == name)
            return &m;
    return nullptr;
}

int TraceCatalogueData::ScanApplication(TraceScanner& scanner, const TraceApplicationSpec& app,
                                        std::vector<UserProfileInfo>& profiles,
                                        const TraceNameContext& names) const
{
    const QString name = names.text(app.name);
    // Program files are named as the machine's environment has them; the acting user's (or the
    // first profile's) environment is the machine's here.
    std::optional<platform::ProfileInfo> machine = scanner.view().actingUser();
    if (!machine) {
        const auto all = scanner.view().profiles();
        if (!all.empty())
            machine = all.front();
    }
    bool found = false;
    // One attempt: the program file read from keyPath, registered when key and file exist.
    auto attempt = [&](uint32_t root, const QString& keyPath, const QString& form, const QStringList& chosen) {
        const QString program = detectionFile(scanner.view(), machine, root, keyPath, form, chosen);
        scanner.currentPaths.reset();
        scanner.AddTracePath(root, program, keyPath, nullptr, 0);
        const TracePaths detection = scanner.currentPaths;
        scanner.currentPaths.reset();
        return scanner.RegisterApplication(root, app.foundName.isEmpty() ? name : app.foundName, detection,
                                           app.parentId, app.id, app.iconId, 1) == 1;
    };
    for (const TraceApplicationSpec::Attempt& a : app.detect) {
        if (a.candidates) {
            // Candidates are tried in order until one is found; the rest are not tried.
            for (const CandidateKey& c : FindCandidateKeys(scanner, a.root, a.keyPath, a.match, a.keySuffix))
                if ((found = attempt(a.root, c.keyPath, a.file, c.names)))
                    break;
        } else {
            found = attempt(a.root, a.keyPath, a.file, {});
        }
        if (found)
            break;
    }
    if (!found) {
        scanner.AddTraceItem(name, nullptr, app.parentId, app.id, 0, app.iconId, 1);
        return 0;
    }
    for (size_t k = 0; k < profiles.size(); ++k) {
        profiles[k].applicationId = app.id;
        profiles[k].userNodeId = traceids::userNodeId(app.id, int(k));
        scanner.AddTraceItem(profiles[k].userName, nullptr, app.id, profiles[k].userNodeId, 1,
                             traceids::kIconUser, 1);
    }
    if (const TraceMemberSpec* m = member(app.member))
        AddMemberTraces(scanner, *m, profiles, names);
    return 1;
}

void TraceCatalogueData::AddMemberTraces(TraceScanner& scanner, const TraceMemberSpec& member,
                                         const std::vector<UserProfileInfo>& profiles,
                                         const TraceNameContext& names) const
{
    for (const UserProfileInfo& profile : profiles) {
        if (member.subgroupFinder.isEmpty()) {
            TraceVariables variables;
            for (const TraceMemberSpec::Discovery& d : member.discoveries)
                variables.insert(d.variable, FindDiscoveryFinder(d.finder)(scanner, profile, d.argument));
            bool skip = false;
            for (const QString& v : member.required)
                skip = skip || variables.value(v).isEmpty();
            if (!skip)
                AddTraceLeaves(scanner, member, profile, TraceLeafBases{}, profile.userNodeId, names, variables);
            scanner.ClearNameList();
            scanner.ClearSubfolderNames();
            continue;
        }
        const SubgroupFinder* finder = FindSubgroupFinder(member.subgroupFinder);
        scanner.ClearTraceSubgroups();
        finder->find(scanner, profile, member.subgroupArgument);
        const std::vector<TraceSubgroup> groups = scanner.subgroups;
        for (const TraceSubgroup& group : groups) {
            const auto bases = finder->bases(scanner, profile, member.subgroupArgument, group);
            if (bases)
                AddTraceLeaves(scanner, member, profile, *bases, group.id, names);
        }
        scanner.ClearTraceSubgroups();
        scanner.ClearFoundPaths();
    }
}

void AddTraceLeaves(TraceScanner& scanner, const TraceMemberSpec& member, const UserProfileInfo& profile,
                    const TraceLeafBases& bases, int parentId, const TraceNameContext& names,
                    const TraceVariables& variables)
{
    const auto& view = scanner.view();
    std::optional<platform::ProfileInfo> viewProfile;
    for (const platform::ProfileInfo& p : view.profiles())
        if (p.sid == profile.sid)
            viewProfile = p;

    auto baseFolder = [&](const QString& base) -> QString {
        if (base == QLatin1String("profile"))
            return profile.profileFolder;
        if (base == QLatin1String("roaming"))
            return profile.roamingAppDataFolder;
        if (base == QLatin1String("local"))
            return profile.localAppDataFolder;
        if (base == QLatin1String("R"))
            return bases.R;
        if (base == QLatin1String("L"))
            return bases.L;
        if (base.startsWith(QLatin1Char('$')))
            return base.mid(1);   // a text of a discovered list, already substituted
        if (base.startsWith(QLatin1String("csidl:")) && viewProfile) {
            bool ok = false;
            const int csidl = base.mid(6).toInt(&ok, 0);
            return ok ? view.specialFolder(*viewProfile, csidl) : QString();
        }
        return QString();
    };

    for (const TraceLeafSpec& leaf : member.leaves) {
        scanner.currentPaths.reset();
        // The records of the leaf with every foreach unrolled over its list.
        std::vector<TracePathSpec> unrolled;
        for (size_t i = 0; i < leaf.paths.size(); ++i) {
            if (leaf.paths[i].kind != TracePathSpec::Foreach) {
                unrolled.push_back(leaf.paths[i]);
                continue;
            }
            const QString variable = leaf.paths[i].base;
            size_t end = i + 1;
            while (end < leaf.paths.size() && leaf.paths[end].kind != TracePathSpec::Next)
                ++end;
            for (const QString& value : variables.value(variable)) {
                for (size_t j = i + 1; j < end; ++j) {
                    TracePathSpec spec = leaf.paths[j];
                    if (spec.base == QLatin1Char('$') + variable)
                        spec.base = QLatin1Char('$') + value;
                    spec.relative = substitute(spec.relative, variable, value);
                    unrolled.push_back(spec);
                }
            }
            i = end;
        }
        for (const TracePathSpec& spec : unrolled) {
            if (spec.kind == TracePathSpec::Key || spec.kind == TracePathSpec::Values
                || spec.kind == TracePathSpec::Subkeys) {
                const uint32_t root = *rootOf(spec.base);
                const QString keyPath = root == uint32_t(RegRoot::Users)
                                            ? profile.sid + QLatin1Char('\\') + spec.relative
                                            : spec.relative;
                if (root == uint32_t(RegRoot::Users) && !TraceScanner::IsRegistryComponent(profile.sid))
                    continue;
                if (spec.kind == TracePathSpec::Key) {
                    scanner.AddTracePath(root, QString(), keyPath, scanner.currentPaths, 1);
                } else if (spec.kind == TracePathSpec::Values && root == uint32_t(RegRoot::Users)) {
                    scanner.AddRegistryValuesByPattern(keyPath);
                } else if (spec.kind == TracePathSpec::Subkeys && root == uint32_t(RegRoot::Users)) {
                    scanner.AddRegistrySubkeysByPattern(keyPath);
                } else if (spec.kind == TracePathSpec::Values) {
                    QString key, prefix;
                    TraceScanner::SplitPattern(keyPath, &key, &prefix);
                    scanner.ClearNameList();
                    scanner.EnumerateValueNames(root, key);
                    const int slash = keyPath.lastIndexOf(QLatin1Char('\\'));
                    scanner.AddRegistryValuesByPattern(root, key, keyPath.mid(slash + 1), scanner.currentPaths);
                    scanner.ClearNameList();
                }
                continue;
            }
            const QString base = baseFolder(spec.base);
            const std::optional<QString> path = compose(base, spec.relative);
            if (!path)
                continue;
            // A user's trace stays inside the user's profile folder; machine folders (csidl
            // bases outside the profile) only inside the installation, which AddTracePath checks.
            const bool machineBase = spec.base.startsWith(QLatin1String("csidl:")) || spec.base.startsWith(QLatin1Char('$'));
            const bool userBase = !machineBase || IsInsideFolder(base, profile.profileFolder);
            if (userBase && !IsInsideFolder(*path, profile.profileFolder))
                continue;
            switch (spec.kind) {
            case TracePathSpec::Path:
                scanner.AddTracePath(0, *path, QString(), scanner.currentPaths, 1);
                break;
            case TracePathSpec::Entries:
                scanner.ExpandWildcardPath(*path, false);
                break;
            case TracePathSpec::Folders:
                scanner.ExpandWildcardPath(*path, true);
                break;
            default:
                break;
            }
        }
        scanner.AddFoundTraceItem(names.text(leaf.name), scanner.currentPaths, parentId,
                                  parentId + leaf.number, traceids::kIconLeaf, 1);
        scanner.currentPaths.reset();
    }
}

std::vector<UserProfileInfo> MakeUserProfiles(const platform::InstallationView& view, int limit)
{
    std::vector<UserProfileInfo> out;
    for (const platform::ProfileInfo& p : view.profiles()) {
        if (int(out.size()) >= limit)
            break;
        if (!TraceScanner::IsAbsoluteWindowsPath(p.profileFolder) || p.profileFolder.size() <= 3)
            continue;
        UserProfileInfo u;
        u.profileFolder = p.profileFolder;
        u.sid = p.sid;
        const int slash = p.profileFolder.lastIndexOf(QLatin1Char('\\'));
        u.userName = slash < 0 ? p.profileFolder : p.profileFolder.mid(slash + 1);
        u.roamingAppDataFolder = p.profileFolder + QLatin1String("\\AppData\\Roaming");
        u.localAppDataFolder = p.profileFolder + QLatin1String("\\AppData\\Local");
        out.push_back(u);
    }
    return out;
}
