#include "traces/TraceCatalogueData.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "platform/InstallationPaths.h"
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
            if (!ok || spec->stringId <= 0 || (parts[2] != QLatin1String("ui") && parts[2] != QLatin1String("system"))) {
                *why = QStringLiteral("bad string id \"%1\"").arg(f);
                return false;
            }
            spec->systemLanguage = parts[2] == QLatin1String("system");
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

// A registry value's text: the default view, and the 64-bit view when that gives nothing.
QString registryText(const platform::InstallationView& view, uint32_t root, const QString& keyPath,
                     const QString& valueName)
{
    auto v = view.value(RegRoot(root), keyPath, valueName, platform::RegView::Default32);
    if (!v || v->text().isEmpty())
        v = view.value(RegRoot(root), keyPath, valueName, platform::RegView::Native64);
    return v ? v->text() : QString();
}

// The concrete attempts of one: "[<value>]" components read, "*<text>*" components expanded
// into one attempt per matching sub-key. Names read from the registry become one component each.
std::vector<TraceApplicationSpec::Attempt> expandAttempt(TraceScanner& scanner,
                                                         const TraceApplicationSpec::Attempt& attempt)
{
    const QStringList parts = attempt.keyPath.split(QLatin1Char('\\'));
    std::vector<QString> keys{QString()};
    for (const QString& part : parts) {
        std::vector<QString> next;
        for (const QString& key : keys) {
            auto join = [&](const QString& name) {
                if (name.isEmpty() || !TraceScanner::IsRegistryComponent(name))
                    return;
                next.push_back(key.isEmpty() ? name : key + QLatin1Char('\\') + name);
            };
            if (part.size() > 2 && part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']'))) {
                join(registryText(scanner.view(), attempt.root, key, part.mid(1, part.size() - 2)));
            } else if (part.size() > 2 && part.startsWith(QLatin1Char('*')) && part.endsWith(QLatin1Char('*'))) {
                const QString text = part.mid(1, part.size() - 2);
                scanner.ClearNameList();
                scanner.EnumerateSubkeys(attempt.root, key);
                const QStringList names = scanner.nameList;
                scanner.ClearNameList();
                for (const QString& name : names)
                    if (name.contains(text))
                        join(name);
            } else {
                join(part);
            }
        }
        keys = std::move(next);
    }
    std::vector<TraceApplicationSpec::Attempt> out;
    for (const QString& key : keys)
        if (key.size() <= TraceScanner::kMaxPath)
            out.push_back(TraceApplicationSpec::Attempt{attempt.root, key, attempt.file, attempt.suffix});
    return out;
}

// The program file of a detection attempt, or an empty text.
QString detectionFile(const platform::InstallationView& view,
                      const std::optional<platform::ProfileInfo>& machine,
                      const TraceApplicationSpec::Attempt& attempt)
{
    QString file = attempt.file;
    const bool cmdline = file.startsWith(QLatin1String("cmdline:"));
    const bool command = cmdline || file.startsWith(QLatin1String("command:"));
    if (command || file.startsWith(QLatin1String("value:"))) {
        QString valueName = file.mid(file.indexOf(QLatin1Char(':')) + 1);
        if (valueName == QLatin1String("@"))
            valueName.clear();
        file = registryText(view, attempt.root, attempt.keyPath, valueName);
        if (command) {
            // The text before the first ".exe" with ".exe" appended; a quoted path loses its
            // opening quote.
            const int exe = file.indexOf(QLatin1String(".exe"));
            file = (exe < 0 ? QString() : file.left(exe)) + QLatin1String(".exe");
            if (!cmdline && file.contains(QLatin1Char('"')))
                file.remove(0, 1);
        }
    }
    file += attempt.suffix;
    return machine ? view.expandEnvironment(*machine, file) : file;
}

bool knownFileBase(const QString& base)
{
    return base == QLatin1String("profile") || base == QLatin1String("roaming") || base == QLatin1String("local")
           || base == QLatin1String("R") || base == QLatin1String("L") || base.startsWith(QLatin1String("csidl:"));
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
        return load(spec.stringId, !spec.systemLanguage);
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
        } else if (kind == QLatin1String("detect") && (f.size() == 4 || f.size() == 5) && app) {
            const auto root = rootOf(f[1]);
            if (!root || f[2].isEmpty() || f[3].isEmpty())
                return fail(QStringLiteral("bad detection attempt"));
            app->detect.push_back(TraceApplicationSpec::Attempt{*root, f[2], f[3], f.size() == 5 ? f[4] : QString()});
        } else if (kind == QLatin1String("usericon") && f.size() == 2 && app) {
            bool ok = false;
            app->userIconId = f[1].toInt(&ok);
            if (!ok)
                return fail(QStringLiteral("bad number"));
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
        } else if (kind == QLatin1String("running") && f.size() == 3 && member && member->leaves.empty()) {
            if (!knownFileBase(f[1]))
                return fail(QStringLiteral("unknown base"));
            if ((f[1] == QLatin1String("R") || f[1] == QLatin1String("L")) && member->subgroupFinder.isEmpty())
                return fail(QStringLiteral("R and L need a sub-group finder"));
            if (!validRelative(f[2]) || f[2].contains(QLatin1Char('*')))
                return fail(QStringLiteral("bad lock path"));
            TracePathSpec spec;
            spec.base = f[1];
            spec.relative = f[2];
            member->runningLocks.push_back(spec);
        } else if (kind == QLatin1String("process") && f.size() == 2 && member && member->leaves.empty()) {
            if (f[1].isEmpty() || f[1].contains(QLatin1Char('/')))
                return fail(QStringLiteral("bad process name"));
            member->runningProcesses.append(f[1]);
        } else if (kind == QLatin1String("leaf") && f.size() >= 3 && member) {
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
            if (!knownFileBase(base))
                return fail(QStringLiteral("unknown base"));
            if ((base == QLatin1String("R") || base == QLatin1String("L")) && member->subgroupFinder.isEmpty())
                return fail(QStringLiteral("R and L need a sub-group finder"));
            if (!validRelative(f[2]))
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
    auto tryAttempt = [&](const TraceApplicationSpec::Attempt& attempt) {
        const QString program = detectionFile(scanner.view(), machine, attempt);
        scanner.currentPaths.reset();
        scanner.AddTracePath(attempt.root, program, attempt.keyPath, nullptr, 0);
        const TracePaths detection = scanner.currentPaths;
        scanner.currentPaths.reset();
        return scanner.RegisterApplication(attempt.root, name, detection, app.parentId, app.id,
                                           app.iconId, 1) != 0;
    };
    bool found = false;
    for (const TraceApplicationSpec::Attempt& attempt : app.detect) {
        for (const TraceApplicationSpec::Attempt& concrete : expandAttempt(scanner, attempt)) {
            found = tryAttempt(concrete);
            if (found)
                break;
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
                             app.userIconId, 1);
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
            AddTraceLeaves(scanner, member, profile, TraceLeafBases{}, profile.userNodeId, names);
            continue;
        }
        const SubgroupFinder* finder = FindSubgroupFinder(member.subgroupFinder);
        scanner.ClearTraceSubgroups();
        scanner.nameContext = &names;
        finder->find(scanner, profile, member.subgroupArgument);
        scanner.nameContext = nullptr;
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
                    const TraceLeafBases& bases, int parentId, const TraceNameContext& names)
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
        if (base.startsWith(QLatin1String("csidl:")) && viewProfile) {
            bool ok = false;
            const int csidl = base.mid(6).toInt(&ok, 0);
            return ok ? view.specialFolder(*viewProfile, csidl) : QString();
        }
        return QString();
    };

    // What tells at the time of a run that the member's program is running; shared by its leaves.
    TraceRunningChecks running;
    if (!member.runningLocks.empty() || !member.runningProcesses.isEmpty()) {
        auto check = std::make_shared<TraceRunningCheck>();
        for (const TracePathSpec& spec : member.runningLocks) {
            const std::optional<QString> path = compose(baseFolder(spec.base), spec.relative);
            if (path && IsInsideFolder(*path, profile.profileFolder))
                check->lockPaths.append(*path);
        }
        check->processes = member.runningProcesses;
        check->profileFolder = profile.profileFolder;
        check->reasonId = scanner.categoryId() == traceids::kInternetActivity ? ids::kBrowserRunning
                                                                             : ids::kProgramRunning;
        running = check;
    }

    for (const TraceLeafSpec& leaf : member.leaves) {
        scanner.currentPaths.reset();
        for (const TracePathSpec& spec : leaf.paths) {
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
            const bool userBase = !spec.base.startsWith(QLatin1String("csidl:"))
                                  || IsInsideFolder(base, profile.profileFolder);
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
        scanner.items.back().running = running;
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
