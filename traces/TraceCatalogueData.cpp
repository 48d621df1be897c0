/*
 * Turns tab-separated catalogue files into applications, members and leaves, and applies them to
 * an installation. Parsing goes record by record through a parser that remembers the open
 * application, member, leaf and loop; one bad record refuses the whole file. A scan resolves the
 * detection attempts of an application to a registry key and a program file, registers the first
 * that holds, adds a node per profile and lets the application's member compose the files and keys
 * of its leaves. Paths gather in the scanner's currentPaths, which is shared between these steps
 * and so is reset around each use.
 */
#include "traces/TraceCatalogueData.h"

#include "app/StringIds.h"
#include "app/StringTable.h"
#include "platform/InstallationPaths.h"
#include "traces/OtherAppFinders.h"
#include "traces/SubgroupFinders.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace inst = platform::installation;
using platform::RegRoot;

namespace {

// The position is the language index used by TraceNameSpec::literals and
// TraceNameContext::language, so the order must not change. English is 0 here and has a slot of
// its own.
const char* const kLanguages[7] = {"en", "de", "fr", "ja", "es", "it", "nl"};

// Ties the word in a "scanner" record to a category id. The parser treats id 0 as "no scanner
// record yet", so no row may use 0.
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

// Gives nothing for an unknown word, which the parser turns into a refusal. "K" is no root here;
// registryPath() accepts it separately.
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

// Reads the name fields from index from to the end of the record, in any order:
// "id:<number>:<table>" or "<language>=<text>", as in "id:120:ui" or "de=Verlauf". A repeated
// field overwrites the earlier one. On failure spec may be half filled, which does no harm because
// the file is refused.
bool parseName(const QStringList& fields, int from, TraceNameSpec* spec, QString* why)
{
    for (int i = from; i < fields.size(); ++i) {
        const QString& f = fields[i];
        if (f.startsWith(QLatin1String("id:"))) {
            const QStringList parts = f.split(QLatin1Char(':'));
            bool ok = false;
            // With other than three parts ok stays false, and the test below stops before it reads
            // parts[2].
            spec->stringId = parts.size() == 3 ? parts[1].toInt(&ok) : 0;
            if (!ok || spec->stringId <= 0
                || (parts[2] != QLatin1String("ui") && parts[2] != QLatin1String("system")
                    && parts[2] != QLatin1String("default"))) {
                *why = QStringLiteral("bad string id \"%1\"").arg(f);
                return false;
            }
            // "ui" leaves both flags false; TraceNameContext::text() then looks the id up in the
            // user-interface language.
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
    // The English literal is the last resort of TraceNameContext::text(), so without a string id
    // there has to be one, whatever other languages are given.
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
    // Three characters are a bare drive root such as "C:\"; a base has to be a folder below it. An
    // empty base, which stands for an unknown folder, fails here too.
    if (!TraceScanner::IsAbsoluteWindowsPath(base) || base.size() <= 3)
        return std::nullopt;
    QString path = base;
    const QStringList parts = relative.split(QLatin1Char('\\'));
    for (int i = 0; i < parts.size(); ++i) {
        // A lone "*" at the end is appended without the component check. From "C:\x" and "Cache\*"
        // the loop makes "C:\x\Cache" and then "C:\x\Cache\*".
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

// Whether folder, below within, is reached through a link or a file on its way down: a link is a
// name, never a door, so nothing below it is a trace. A folder that does not exist (yet) is not.
bool reachedThroughLink(const platform::InstallationView& view, const QString& folder, const QString& within)
{
    // A folder equal to within counts as not inside it, so the profile folder itself gives false.
    if (folder.isEmpty() || within.isEmpty() || !IsInsideFolder(folder, within))
        return false;
    const auto parts = inst::splitWindowsPath(folder);
    const auto top = inst::splitWindowsPath(within);
    if (!parts || !top)
        return false;
    QString path = within;
    // Walks only the components below within. For "C:\Users\x\AppData\P" within "C:\Users\x" it
    // looks at "C:\Users\x\AppData" and then at "C:\Users\x\AppData\P", the folder itself
    // included.
    for (const QString& part : parts->parts.mid(top->parts.size())) {
        path += QLatin1Char('\\') + part;
        bool isDirectory = false;
        // Nothing can lie below a part that is not there, so the walk ends without a link found.
        if (!view.exists(path, &isDirectory))
            return false;
        if (!isDirectory)
            return true;
    }
    return false;
}

// A pattern with a component "*" before its last one stands for the same pattern in every
// sub-folder of the folder before it (links are not entered); any other pattern for itself.
QStringList inEachSubfolder(const platform::InstallationView& view, const QString& pattern)
{
    const QLatin1String each("\\*\\");
    // Only the first "\*\" is expanded. "C:\p\*\cache\*" splits into the folder "C:\p" and the
    // rest "cache\*"; with sub-folders a and b the result is "C:\p\a\cache\*" and
    // "C:\p\b\cache\*".
    const qsizetype at = pattern.indexOf(each);
    if (at < 0)
        return {pattern};
    const QString folder = pattern.left(at);
    const QString rest = pattern.mid(at + each.size());
    QStringList out;
    for (const platform::FileEntry& entry : view.list(folder)) {
        if (!entry.isDirectory || entry.isLink)
            continue;
        const std::optional<QString> sub = platform::childPath(folder, entry.name);
        // The 1 is the separator between the sub-folder and the rest. A sub-folder that makes the
        // pattern too long is left out, the others stay.
        if (sub && sub->size() + 1 + rest.size() <= TraceScanner::kMaxPath)
            out.append(*sub + QLatin1Char('\\') + rest);
    }
    return out;
}

// The concrete attempts of one: "[<value>]" components read, "*<text>*" components expanded
// into one attempt per matching sub-key. Names read from the registry become one component each.
std::vector<TraceApplicationSpec::Attempt> expandAttempt(TraceScanner& scanner,
                                                         const TraceApplicationSpec::Attempt& attempt)
{
    const QStringList parts = attempt.keyPath.split(QLatin1Char('\\'));
    // The key prefixes reached so far. It starts with one empty prefix so that the first component
    // has something to join; each component then keeps, multiplies or drops prefixes.
    // "SOFTWARE\*App*\Main" with sub-keys "App 1" and "App 2" ends as two keys. Once no prefix is
    // left, the result is empty.
    std::vector<QString> keys{QString()};
    for (const QString& part : parts) {
        std::vector<QString> next;
        for (const QString& key : keys) {
            // A name that is empty or not one registry component adds nothing, which drops this
            // prefix instead of producing a key at another depth.
            auto join = [&](const QString& name) {
                if (name.isEmpty() || !TraceScanner::IsRegistryComponent(name))
                    return;
                next.push_back(key.isEmpty() ? name : key + QLatin1Char('\\') + name);
            };
            // The value is read from the key built so far, so the position of a "[value]"
            // component in the path decides which key it comes from.
            if (part.size() > 2 && part.startsWith(QLatin1Char('[')) && part.endsWith(QLatin1Char(']'))) {
                join(TraceScanner::RegistryText(scanner.view(), RegRoot(attempt.root), key,
                                                part.mid(1, part.size() - 2)));
            } else if (part.size() > 2 && part.startsWith(QLatin1Char('*')) && part.endsWith(QLatin1Char('*'))) {
                const QString text = part.mid(1, part.size() - 2);
                // The name list belongs to the scanner and is shared. It is emptied before the
                // enumeration so that older names do not mix in, and copied and emptied after it
                // so that nothing stays behind for the next user.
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
    // The attempts made here carry only root, key, file and suffix. Their finder and candidates
    // fields stay blank, since those kinds of attempt are resolved elsewhere in ScanApplication().
    for (const QString& key : keys)
        if (key.size() <= TraceScanner::kMaxPath)
            out.push_back(TraceApplicationSpec::Attempt{attempt.root, key, attempt.file, {}, {}, attempt.suffix,
                                                        false, {}, {}});
    return out;
}

// The program file of a detection attempt read from keyPath, or an empty text. chosen: the
// sub-key names that "{1}", "{2}" ... of a plain file stand for; suffix: appended to the file.
QString detectionFile(const platform::InstallationView& view,
                      const std::optional<platform::ProfileInfo>& machine, uint32_t root,
                      const QString& keyPath, const QString& form, const QStringList& chosen = {},
                      const QString& suffix = {})
{
    // form is a plain path with optional "{1}" markers, or a prefix telling how to get the path
    // from a value of keyPath: "value:", "command:", "cmdline:" or "resource:".
    QString file = form;
    const bool cmdline = file.startsWith(QLatin1String("cmdline:"));
    const bool command = cmdline || file.startsWith(QLatin1String("command:"));
    const bool resource = file.startsWith(QLatin1String("resource:"));
    if (command || resource || file.startsWith(QLatin1String("value:"))) {
        QString valueName = file.mid(file.indexOf(QLatin1Char(':')) + 1);
        // After the name, "|<text>" (value: a text appended to the value; command: the program
        // name to look for) or ":<text>" (value: a file joined to the folder the value holds;
        // command: the program name; resource: the end of the file).
        const int bar = valueName.indexOf(QLatin1Char('|'));
        const int colon = valueName.indexOf(QLatin1Char(':'));
        // Whichever separator comes first decides, and the rest stays whole. "value:Dir:bin\a.exe"
        // reads Dir and joins "bin\a.exe" as a file in that folder; "value:Dir|\a.exe" reads Dir
        // and appends "\a.exe" as it stands.
        const bool joined = colon >= 0 && (bar < 0 || colon < bar);
        const int at = joined ? colon : bar;
        const QString extra = at < 0 ? QString() : valueName.mid(at + 1);
        if (at >= 0)
            valueName.truncate(at);
        // "@" is the usual notation for a key's default value, which is read under an empty name.
        if (valueName == QLatin1String("@"))
            valueName.clear();
        file = TraceScanner::RegistryText(view, RegRoot(root), keyPath, valueName);
        if (command) {
            // The text before the program's name (the first ".exe" when none is given) with the
            // name appended; a quoted path loses its opening quote ("cmdline:" keeps it). A
            // command without the name gives the bare name, which no installation holds (there
            // is no current folder).
            const QString program = extra.isEmpty() ? QStringLiteral(".exe") : extra;
            // For a value of "C:\P\a.exe" /s, with its quotes, the text up to and including ".exe"
            // keeps the opening quote. "command:" then removes that first character and gives
            // C:\P\a.exe; "cmdline:" leaves it.
            const int exe = file.indexOf(program);
            file = (exe < 0 ? QString() : file.left(exe)) + program;
            if (!cmdline && file.contains(QLatin1Char('"')))
                file.remove(0, 1);
        } else if (resource) {
            // A resource reference ("@C:\...\x.exe.dll,-101"): the file up to its end.
            const int end = file.indexOf(extra);
            // An end that is not found gives the bare extra text, in the same way as a command
            // without its program name.
            file = (end < 0 || extra.isEmpty() ? QString() : file.left(end)) + extra;
            if (file.contains(QLatin1Char('@')))
                file.remove(0, 1);
        } else if (joined && !extra.isEmpty()) {
            // A folder and a file in it, joined with one separator whether or not the folder
            // ends with one.
            if (file.isEmpty())
                return QString();
            // Separators are stripped from both sides before one is put between them, so "C:\P\"
            // with "\a.exe" and "C:\P" with "a.exe" both give "C:\P\a.exe".
            while (file.endsWith(QLatin1Char('\\')))
                file.chop(1);
            QString name = extra;
            while (name.startsWith(QLatin1Char('\\')))
                name.remove(0, 1);
            file += QLatin1Char('\\') + name;
        } else if (!file.isEmpty()) {
            // Reached only with a value that is not empty; otherwise the appended text alone would
            // look like a path.
            file += extra;
        }
    } else {
        // Marker numbers start at 1: "{1}" takes chosen[0]. A marker without a chosen name stays
        // in the text.
        for (int i = 0; i < chosen.size(); ++i) {
            // A name is checked only when its marker occurs, so an unsuitable name that the file
            // does not use does not spoil the attempt. "C:\x" is just a base for asking childPath
            // whether the name is a plain component.
            const QString marker = QLatin1Char('{') + QString::number(i + 1) + QLatin1Char('}');
            // A key name read from the installation stands for one folder name, nothing more.
            if (file.contains(marker) && !platform::childPath(QStringLiteral("C:\\x"), chosen[i]))
                return QString();
            file.replace(marker, chosen[i]);
        }
    }
    file += suffix;
    // Without a profile to take the environment from, variables in the text stay unexpanded.
    return machine ? view.expandEnvironment(*machine, file) : file;
}

// Replaces "$VAR" by value.
QString substituteVariable(QString text, const QString& variable, const QString& value)
{
    // Outside a loop the variable is empty, and the replacement would then hit every "$". The
    // parser looks for a leftover "$" to refuse a variable used outside its loop, so the text has
    // to come back unchanged here.
    if (variable.isEmpty())
        return text;
    return text.replace(QLatin1Char('$') + variable, value);
}

// Capital letters A to Z only, and at least one.
bool validVariable(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (!(c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            return false;
    return true;
}

// The bases allowed for lock files as well as leaf paths. "M" and a loop variable are missing on
// purpose: filePath() adds them for leaves, while a lock path is resolved without any list.
bool knownFileBase(const QString& base)
{
    return base == QLatin1String("profile") || base == QLatin1String("roaming") || base == QLatin1String("local")
           || base == QLatin1String("R") || base == QLatin1String("L") || base.startsWith(QLatin1String("csidl:"));
}

// Tries the path against a dummy folder while the file is parsed, so a bad component refuses the
// file instead of dropping out during a scan. The length is judged with that short base, so
// compose() still has to check it with the real one.
bool validRelative(const QString& relative)
{
    return compose(QStringLiteral("C:\\x"), relative).has_value();
}

const QString kTextMark = QStringLiteral("{text}");
const QString kKeyMark = QStringLiteral("{key}");

// A name read from the installation put in place of a mark: it must be one plain component of a
// path and of a key path, and no pattern character, or nothing is made of it.
std::optional<QString> substitute(const QString& relative, const QString& mark, const QString& name)
{
    // Text without the mark is returned untouched before the name is looked at, so a record that
    // does not use the mark works even when name is empty or unsuitable.
    if (!relative.contains(mark))
        return relative;
    // A "*" or "?" in a name would turn one path into a pattern for many. A mark inside a name
    // would be replaced in the next pass, since "{text}" is put in first and "{key}" after it. A
    // caller that gets nothing leaves the path out.
    if (!platform::childPath(QStringLiteral("C:\\x"), name) || !TraceScanner::IsRegistryComponent(name)
        || name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?')) || name.contains(kTextMark)
        || name.contains(kKeyMark))
        return std::nullopt;
    QString out = relative;
    return out.replace(mark, name);
}

// Not owned: it points to the context of the innermost ScopedTraceNames. It is one plain global
// without a lock, so scans that set it must not overlap on different threads.
const TraceNameContext* g_currentNames = nullptr;

} // namespace

// Outside a ScopedTraceNames the result is a default context, so callers need no null check.
const TraceNameContext& CurrentTraceNames()
{
    static const TraceNameContext none;
    return g_currentNames ? *g_currentNames : none;
}

// Scopes nest: each remembers the context before it and puts it back when it ends, which relies on
// their ending in reverse order. The context passed in has to outlive the scope.
ScopedTraceNames::ScopedTraceNames(const TraceNameContext& names) : m_previous(g_currentNames)
{
    g_currentNames = &names;
}

ScopedTraceNames::~ScopedTraceNames()
{
    g_currentNames = m_previous;
}

// Strictly inside: the folder itself does not count, and a drive root as folder contains nothing
// here. The comparison goes by components, so "C:\Users\xy" is not inside "C:\Users\x". A path
// that cannot be split gives false.
bool IsInsideFolder(const QString& path, const QString& folder)
{
    const auto p = inst::splitWindowsPath(path);
    const auto f = inst::splitWindowsPath(folder);
    if (!p || !f || p->drive != f->drive || f->parts.isEmpty() || p->parts.size() <= f->parts.size())
        return false;
    return inst::startsWithParts(p->parts, f->parts);
}

// Tries four sources in turn: the literal of languages 1 to 6, the string table, the literal of
// the language again, and the English literal. The third matters for English only, as the others
// were tried first. A German literal therefore wins over a string id, but an English literal is
// used only when there is no string id or no loader.
QString TraceNameContext::text(const TraceNameSpec& spec) const
{
    if (language >= 1 && language <= 6 && !spec.literals[size_t(language)].isEmpty())
        return spec.literals[size_t(language)];
    // The second argument chooses the user-interface table over the system language's. A "default"
    // id uses the interface language for 1 to 6 and the system language for 0; other ids use the
    // interface unless marked "system".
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
    // The language is captured by value, so the context can be copied and outlive this call.
    // Changing the language field afterwards does not change what load looks up.
    context.load = [language](int id, bool ui) {
        const StringTable& tables = StringTable::instance();
        return tables.text(ui ? language : StringTable::systemLanguageIndex(), id);
    };
    return context;
}

// Reads a catalogue file record by record. Each record kind has its step; a step that finds the
// record wrong says why (why) and the file is refused.
struct TraceCatalogueData::Parser
{
    TraceCatalogueData data;
    // app, member and leaf point to the last element of a vector inside data, which may move when
    // it grows. Each step that appends therefore sets its pointer again and clears the pointers of
    // what it closes. Null means that no such thing is open, and record() refuses what would
    // belong to it.
    TraceApplicationSpec* app = nullptr;
    TraceMemberSpec* member = nullptr;
    TraceLeafSpec* leaf = nullptr;
    QString loop;          // the variable of the open "foreach", if any
    // The numbers of the last "when", copied into each leaf that follows until another "when" or a
    // new member replaces them.
    std::vector<int> whenNumbers;
    QString why;

    // Returns false so that a step can store the reason and refuse the record in a single
    // statement.
    bool failWith(const QString& reason)
    {
        why = reason;
        return false;
    }

    bool record(const QStringList& f);
    bool scanner(const QStringList& f);
    bool application(const QStringList& f);
    bool detect(const QStringList& f);
    bool candidates(const QStringList& f);
    bool userIcon(const QStringList& f);
    bool memberStart(const QStringList& f);
    bool subgroups(const QStringList& f);
    bool discover(const QStringList& f);
    bool foreachStart(const QStringList& f);
    bool when(const QStringList& f);
    bool running(const QStringList& f);
    bool process(const QStringList& f);
    bool leafStart(const QStringList& f);
    bool note(const QStringList& f);
    bool filePath(const QStringList& f);
    bool registryPath(const QStringList& f);
    bool checkWhole();
};

// One record: the step of its kind, where the record fits where it stands (its field count, and
// the application, member or leaf it belongs to); anything else is unexpected.
bool TraceCatalogueData::Parser::record(const QStringList& f)
{
    const QString& kind = f[0];
    if (kind == QLatin1String("scanner") && f.size() == 2)
        return scanner(f);
    if (kind == QLatin1String("application") && f.size() >= 5)
        return application(f);
    if (kind == QLatin1String("detect") && (f.size() == 4 || f.size() == 5) && app)
        return detect(f);
    if (kind == QLatin1String("candidates") && f.size() == 6 && app)
        return candidates(f);
    // A name for the node when the application is found; the name in the application record then
    // serves the not-found node only.
    if (kind == QLatin1String("foundname") && f.size() == 2 && app && !f[1].isEmpty()) {
        app->foundName = f[1];
        return true;
    }
    if (kind == QLatin1String("usericon") && f.size() == 2 && app)
        return userIcon(f);
    // At most one member per application; a second "runs" falls through to the refusal at the end.
    // The name may refer to a member further down the file, so checkWhole() resolves it later.
    if (kind == QLatin1String("runs") && f.size() == 2 && app && app->member.isEmpty()) {
        app->member = f[1];
        return true;
    }
    if (kind == QLatin1String("member") && f.size() == 2)
        return memberStart(f);
    if (kind == QLatin1String("then") && f.size() == 2 && member && member->next.isEmpty()) {
        member->next = f[1];
        return true;
    }
    // The tests for empty leaves make records about the whole member come before its first leaf.
    // Paths of leaves are checked against the sub-group finder and the lists as they are read, so
    // these have to be known by then.
    if (kind == QLatin1String("subgroups") && f.size() == 3 && member && member->leaves.empty())
        return subgroups(f);
    if (kind == QLatin1String("discover") && f.size() == 4 && member && member->leaves.empty())
        return discover(f);
    if (kind == QLatin1String("requires") && f.size() == 2 && member && member->leaves.empty()) {
        member->required.append(f[1]);
        return true;
    }
    // Needs loop to be empty, so loops cannot nest; unrolledPaths() relies on that when it takes
    // the first "next" it meets.
    if (kind == QLatin1String("foreach") && f.size() == 2 && leaf && loop.isEmpty())
        return foreachStart(f);
    if (kind == QLatin1String("next") && f.size() == 1 && leaf && !loop.isEmpty()) {
        // Stored as a marker among the paths, which tells unrolledPaths() where the body of the
        // loop ends.
        leaf->paths.push_back(TracePathSpec{TracePathSpec::Next, loop, QString(), QString()});
        loop.clear();
        return true;
    }
    if (kind == QLatin1String("when") && f.size() >= 2 && member)
        return when(f);
    if (kind == QLatin1String("running") && f.size() == 3 && member && member->leaves.empty())
        return running(f);
    if (kind == QLatin1String("process") && f.size() == 2 && member && member->leaves.empty())
        return process(f);
    if (kind == QLatin1String("leaf") && f.size() >= 3 && member)
        return leafStart(f);
    if (kind == QLatin1String("note") && f.size() >= 2 && leaf && !leaf->hasNote)
        return note(f);
    if (((kind == QLatin1String("path") || kind == QLatin1String("entries")
          || kind == QLatin1String("folders")) && f.size() == 3 && leaf)
        || (kind == QLatin1String("keyfolders") && f.size() == 4 && leaf))
        return filePath(f);
    if ((kind == QLatin1String("key") || kind == QLatin1String("values")
         || kind == QLatin1String("subkeys")) && f.size() == 3 && leaf)
        return registryPath(f);
    // Known kinds arrive here as well, when their field count is wrong or nothing is open that
    // they could belong to.
    return failWith(QStringLiteral("unexpected record \"%1\"").arg(kind));
}

bool TraceCatalogueData::Parser::scanner(const QStringList& f)
{
    for (const Category& c : kCategories)
        if (f[1] == QLatin1String(c.name))
            data.m_categoryId = c.id;
    // Zero is the value before any scanner record; checkWhole() uses the same test for a file
    // without one.
    if (data.m_categoryId == 0)
        return failWith(QStringLiteral("unknown scanner"));
    return true;
}

bool TraceCatalogueData::Parser::application(const QStringList& f)
{
    TraceApplicationSpec spec;
    bool ok1, ok2, ok3;
    spec.id = f[1].toInt(&ok1);
    spec.parentId = f[2].toInt(&ok2);
    spec.iconId = f[3].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return failWith(QStringLiteral("bad number"));
    // The name fields start after the three numbers; parseName() has set why itself when it fails.
    if (!parseName(f, 4, &spec.name, &why))
        return false;
    data.m_applications.push_back(spec);
    app = &data.m_applications.back();
    // Closes the member before it, so a leaf or path record right after an application is refused
    // instead of landing in an earlier member.
    member = nullptr;
    leaf = nullptr;
    return true;
}

bool TraceCatalogueData::Parser::detect(const QStringList& f)
{
    const auto root = rootOf(f[1]);
    if (!root || f[2].isEmpty() || f[3].isEmpty())
        return failWith(QStringLiteral("bad detection attempt"));
    // The optional fifth field is a suffix put after the program file once that is resolved.
    TraceApplicationSpec::Attempt attempt{*root, f[2], f[3], {}, {}, f.size() == 5 ? f[4] : QString(),
                                          false, {}, {}};
    if (f[3].startsWith(QLatin1String("finder:"))) {
        // Seven is the length of "finder:". In "finder:abc:x" the next colon is at 10, so three
        // characters from 7 give the name "abc" and the argument is "x". Without a second colon
        // the length -1 takes the rest as the name.
        const int colon = f[3].indexOf(QLatin1Char(':'), 7);
        attempt.finder = f[3].mid(7, colon < 0 ? -1 : colon - 7);
        attempt.argument = colon < 0 ? QString() : f[3].mid(colon + 1);
        // Looked up now so that a misspelt name refuses the file, rather than leaving an
        // application that is silently not detected.
        if (!FindDetectionFinder(attempt.finder))
            return failWith(QStringLiteral("unknown detection finder"));
    }
    app->detect.push_back(attempt);
    return true;
}

bool TraceCatalogueData::Parser::candidates(const QStringList& f)
{
    const auto root = rootOf(f[1]);
    // "-" stands for no key suffix. Any other suffix has to bring its own leading backslash.
    if (!root || f[2].isEmpty() || f[3].isEmpty() || f[5].isEmpty()
        || (f[4] != QLatin1String("-") && !f[4].startsWith(QLatin1Char('\\'))))
        return failWith(QStringLiteral("bad candidates record"));
    TraceApplicationSpec::Attempt attempt;
    attempt.root = *root;
    attempt.keyPath = f[2];
    // May hold "{1}", "{2}" and so on, which ScanApplication() fills with the sub-key names that
    // led to the candidate key.
    attempt.file = f[5];
    attempt.candidates = true;
    attempt.match = f[3];
    attempt.keySuffix = f[4] == QLatin1String("-") ? QString() : f[4];
    app->detect.push_back(attempt);
    return true;
}

bool TraceCatalogueData::Parser::userIcon(const QStringList& f)
{
    bool ok = false;
    app->userIconId = f[1].toInt(&ok);
    if (!ok)
        return failWith(QStringLiteral("bad number"));
    return true;
}

bool TraceCatalogueData::Parser::memberStart(const QStringList& f)
{
    TraceMemberSpec spec;
    spec.name = f[1];
    data.m_members.push_back(spec);
    member = &data.m_members.back();
    // The numbers belong to the sub-group finder of the member before and would mean something
    // else here. An open loop is not cleared: the next leaf or the end of the file then reports
    // it.
    whenNumbers.clear();
    app = nullptr;
    leaf = nullptr;
    return true;
}

bool TraceCatalogueData::Parser::subgroups(const QStringList& f)
{
    // AddMemberTraces() uses the finder without a null check, which is why an unknown name has to
    // be refused here.
    if (!FindSubgroupFinder(f[1]))
        return failWith(QStringLiteral("unknown sub-group finder"));
    member->subgroupFinder = f[1];
    member->subgroupArgument = f[2];
    return true;
}

bool TraceCatalogueData::Parser::discover(const QStringList& f)
{
    // The same holds for a discovery finder, which is called straight from its lookup during a
    // scan.
    if (!validVariable(f[1]) || !FindDiscoveryFinder(f[2]))
        return failWith(QStringLiteral("bad discover record"));
    member->discoveries.push_back(TraceMemberSpec::Discovery{f[1], f[2], f[3]});
    return true;
}

bool TraceCatalogueData::Parser::foreachStart(const QStringList& f)
{
    bool known = false;
    // Only lists discovered by this member count, since the variables are collected anew for each
    // member.
    for (const auto& d : member->discoveries)
        known = known || d.variable == f[1];
    if (!known)
        return failWith(QStringLiteral("foreach of an unknown list"));
    loop = f[1];
    leaf->paths.push_back(TracePathSpec{TracePathSpec::Foreach, loop, QString(), QString()});
    return true;
}

bool TraceCatalogueData::Parser::when(const QStringList& f)
{
    if (member->subgroupFinder.isEmpty())
        return failWith(QStringLiteral("\"when\" needs a sub-group finder"));
    // Replaces the earlier numbers rather than adding to them. It applies to leaves still to come;
    // those already read keep their copy.
    whenNumbers.clear();
    for (int i = 1; i < f.size(); ++i) {
        bool ok = false;
        whenNumbers.push_back(f[i].toInt(&ok));
        if (!ok)
            return failWith(QStringLiteral("bad sub-group number"));
    }
    return true;
}

bool TraceCatalogueData::Parser::running(const QStringList& f)
{
    if (!knownFileBase(f[1]))
        return failWith(QStringLiteral("unknown base"));
    // Both folders come from the bases of a sub-group and would be empty without a finder.
    if ((f[1] == QLatin1String("R") || f[1] == QLatin1String("L")) && member->subgroupFinder.isEmpty())
        return failWith(QStringLiteral("R and L need a sub-group finder"));
    // A lock names one file, so a pattern that a leaf path may use is refused here.
    if (!validRelative(f[2]) || f[2].contains(QLatin1Char('*')))
        return failWith(QStringLiteral("bad lock path"));
    TracePathSpec spec;
    spec.base = f[1];
    spec.relative = f[2];
    member->runningLocks.push_back(spec);
    return true;
}

bool TraceCatalogueData::Parser::process(const QStringList& f)
{
    if (f[1].isEmpty() || f[1].contains(QLatin1Char('/')))
        return failWith(QStringLiteral("bad process name"));
    member->runningProcesses.append(f[1]);
    return true;
}

bool TraceCatalogueData::Parser::leafStart(const QStringList& f)
{
    // A leaf may not start inside a loop; its "next" would otherwise end up in the paths of
    // another leaf.
    if (!loop.isEmpty())
        return failWith(QStringLiteral("foreach without next"));
    TraceLeafSpec spec;
    bool ok = false;
    spec.number = f[1].toInt(&ok);
    // The number becomes an offset to the parent's node id in AddTraceLeaves(): leaf 3 below node
    // 500 gets id 503. The limits keep it between 1 and 19.
    if (!ok || spec.number <= 0 || spec.number >= 20)
        return failWith(QStringLiteral("bad leaf number"));
    int nameFrom = 2;
    // Without this field group keeps its default. leafTakesSubgroup() takes a negative group as
    // "any", so a negative number is not accepted from the file.
    if (f[2].startsWith(QLatin1String("group="))) {
        spec.group = f[2].mid(6).toInt(&ok);
        if (!ok || spec.group < 0 || member->subgroupFinder.isEmpty())
            return failWith(QStringLiteral("bad leaf group"));
        nameFrom = 3;
    }
    if (f.size() <= nameFrom)
        return failWith(QStringLiteral("a leaf needs a name"));
    if (!parseName(f, nameFrom, &spec.name, &why))
        return false;
    spec.subgroupNumbers = whenNumbers;
    member->leaves.push_back(spec);
    leaf = &member->leaves.back();
    return true;
}

bool TraceCatalogueData::Parser::note(const QStringList& f)
{
    if (!parseName(f, 1, &leaf->note, &why))
        return false;
    leaf->hasNote = true;
    return true;
}

// "path", "entries", "folders" and "keyfolders": files and folders below a base of the leaf.
bool TraceCatalogueData::Parser::filePath(const QStringList& f)
{
    const QString& kind = f[0];
    const QString& base = f[1];
    // A loop variable is a base only while its loop is open, written as "$" and the name.
    const bool knownBase = knownFileBase(base) || base == QLatin1String("M")
                           || (!loop.isEmpty() && base == QLatin1Char('$') + loop);
    if (!knownBase)
        return failWith(QStringLiteral("unknown base"));
    if ((base == QLatin1String("R") || base == QLatin1String("L") || base == QLatin1String("M"))
        && member->subgroupFinder.isEmpty())
        return failWith(QStringLiteral("R, L and M need a sub-group finder"));
    if ((f[2].contains(kTextMark) || (f.size() == 4 && f[3].contains(kTextMark)))
        && member->subgroupFinder.isEmpty())
        return failWith(QStringLiteral("{text} needs a sub-group finder"));
    // The open variable is replaced by "x" for the test only: "$P\cache" becomes "x\cache" and is
    // checked as a path. A "$" that is still there belongs to no open loop. The record keeps the
    // original text, which unrolledPaths() fills in during a scan.
    const QString relative = substituteVariable(f[2], loop, QStringLiteral("x"));
    if (relative.contains(QLatin1Char('$')) || !validRelative(relative)
        || (f.size() == 4 && substituteVariable(f[3], loop, QStringLiteral("x")).contains(QLatin1Char('$'))))
        return failWith(QStringLiteral("bad relative path"));
    TracePathSpec spec;
    spec.kind = kind == QLatin1String("path")      ? TracePathSpec::Path
                : kind == QLatin1String("entries") ? TracePathSpec::Entries
                : kind == QLatin1String("folders") ? TracePathSpec::Folders
                                                   : TracePathSpec::KeyFolders;
    spec.base = base;
    spec.relative = f[2];
    if (spec.kind == TracePathSpec::KeyFolders) {
        // "{key}" has to be in the relative path, or each sub-key would give the same path again.
        if (!f[2].contains(kKeyMark) || f[3].isEmpty())
            return failWith(QStringLiteral("keyfolders needs {key} and a key path"));
        spec.keyPath = f[3];
    }
    leaf->paths.push_back(spec);
    return true;
}

// "key", "values" and "subkeys": registry keys of the leaf.
bool TraceCatalogueData::Parser::registryPath(const QStringList& f)
{
    const QString& kind = f[0];
    // "K" is the registry key of a sub-group and is not among the words rootOf() knows.
    const bool subgroupKey = f[1] == QLatin1String("K");
    if (!rootOf(f[1]) && !subgroupKey)
        return failWith(QStringLiteral("unknown registry root"));
    // Unlike a file path, the key is only checked for stray variables here; its components are not
    // tested.
    if (substituteVariable(f[2], loop, QStringLiteral("x")).contains(QLatin1Char('$')))
        return failWith(QStringLiteral("a list used outside its foreach"));
    if (subgroupKey && member->subgroupFinder.isEmpty())
        return failWith(QStringLiteral("K needs a sub-group finder"));
    TracePathSpec spec;
    spec.kind = kind == QLatin1String("key")      ? TracePathSpec::Key
                : kind == QLatin1String("values") ? TracePathSpec::Values
                                                  : TracePathSpec::Subkeys;
    spec.base = f[1];
    spec.relative = f[2];
    leaf->paths.push_back(spec);
    return true;
}

// What only the whole file can show: an open foreach, no scanner, a chain of members that does
// not end, an application whose member is missing.
bool TraceCatalogueData::Parser::checkWhole()
{
    if (!loop.isEmpty())
        return failWith(QStringLiteral("foreach without next"));
    if (data.m_categoryId == 0)
        return failWith(QStringLiteral("no scanner record"));
    for (const TraceMemberSpec& m : data.m_members) {
        // A chain of members ends: every "then" names a member that comes later in the file.
        if (m.next.isEmpty())
            continue;
        bool later = false;
        for (const TraceMemberSpec* p = &m + 1; p < data.m_members.data() + data.m_members.size(); ++p)
            later = later || p->name == m.next;
        if (!later)
            return failWith(QStringLiteral("member %1 is followed by an unknown or earlier member").arg(m.name));
    }
    for (const TraceApplicationSpec& a : data.m_applications) {
        // An application without "runs" is valid: it gets its own node and the profile nodes, but
        // no leaves.
        if (!a.member.isEmpty() && !data.member(a.member))
            return failWith(QStringLiteral("application %1 names an unknown member").arg(a.id));
    }
    return true;
}

std::optional<TraceCatalogueData> TraceCatalogueData::parse(const QByteArray& bytes, QString* error)
{
    Parser parser;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    for (int lineNo = 1; lineNo <= lines.size(); ++lineNo) {
        QString line = lines[lineNo - 1];
        // Accepts files with Windows line ends, where the carriage return would otherwise cling to
        // the last field.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Skipped lines still count, so the number in an error message is the one an editor shows.
        // A comment needs its "#" in the first column.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // The split keeps empty fields and the line is not trimmed, so a stray tab at the end adds
        // a field and can make a record unexpected.
        if (!parser.record(line.split(QLatin1Char('\t')))) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(lineNo).arg(parser.why);
            return std::nullopt;
        }
    }
    if (!parser.checkWhole()) {
        if (error)
            *error = parser.why;
        return std::nullopt;
    }
    // The move is written out because data is a member of a local object, which a plain return
    // would copy.
    return std::move(parser.data);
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
    // Sorted by name, so the order of files does not depend on how they were packed. That order
    // also decides where applications of different files with one category stand in the catalogue.
    for (const QString& name : dir.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name))
        out.append(dir.filePath(name));
    return out;
}

// Gives the first member of that name, or null. The pointer leads into m_members and lasts as long
// as this object is left unchanged.
const TraceMemberSpec* TraceCatalogueData::member(const QString& name) const
{
    for (const TraceMemberSpec& m : m_members)
        if (m.name == name)
            return &m;
    return nullptr;
}

// Adds the application's node in either case and returns 1 when it was found, 0 when not. profiles
// is written to: on success each entry gets this application's id and its node id, which
// AddMemberTraces() reads right after.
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
    // The concrete attempts in order: those of a detection finder in the place of its record,
    // each candidate key of a candidates record with the sub-key names it was chosen by, the
    // others with their version and key forms expanded; each with its program file found.
    struct Concrete
    {
        uint32_t root;
        QString keyPath;
        QString program;
    };
    std::vector<Concrete> attempts;
    for (const TraceApplicationSpec::Attempt& attempt : app.detect) {
        if (!attempt.finder.isEmpty()) {
            // The finder has already settled the program file, so made.file is taken as it is,
            // without detectionFile().
            if (const DetectionFinder* finder = FindDetectionFinder(attempt.finder))
                for (const TraceApplicationSpec::Attempt& made :
                     finder->find(scanner, machine.value_or(platform::ProfileInfo{}), attempt, attempt.argument))
                    attempts.push_back(Concrete{made.root, made.keyPath, made.file});
            continue;
        }
        if (attempt.candidates) {
            for (const CandidateKey& c :
                 FindCandidateKeys(scanner, attempt.root, attempt.keyPath, attempt.match, attempt.keySuffix))
                attempts.push_back(Concrete{attempt.root, c.keyPath,
                                            detectionFile(scanner.view(), machine, attempt.root, c.keyPath,
                                                          attempt.file, c.names, attempt.suffix)});
            continue;
        }
        // A copy, because the key path is rewritten below while the specification serves later
        // scans as well.
        TraceApplicationSpec::Attempt resolved = attempt;
        // "{CurrentVersion}": the value of that name of the key before it (Mozilla's version keys).
        const int mark = resolved.keyPath.indexOf(QLatin1String("\\{CurrentVersion}"));
        if (mark >= 0) {
            const QString versionKey = resolved.keyPath.left(mark);
            const QString version = TraceScanner::RegistryText(scanner.view(), RegRoot(resolved.root),
                                                               versionKey, QStringLiteral("CurrentVersion"));
            // The version becomes part of a key path, so text that is not one key component ends
            // this attempt and the next one is tried.
            if (!TraceScanner::IsRegistryComponent(version))
                continue;
            resolved.keyPath.replace(QLatin1String("{CurrentVersion}"), version);
        }
        for (const TraceApplicationSpec::Attempt& concrete : expandAttempt(scanner, resolved))
            attempts.push_back(Concrete{concrete.root, concrete.keyPath,
                                        detectionFile(scanner.view(), machine, concrete.root, concrete.keyPath,
                                                      concrete.file, {}, concrete.suffix)});
    }
    // One attempt: registered when its key and program file exist.
    auto tryAttempt = [&](uint32_t root, const QString& keyPath, const QString& program) {
        // Borrows the scanner's currentPaths to build the detection entry. It is emptied before,
        // so that older paths stay out, and after, so that the program file does not turn up among
        // the traces of a leaf.
        scanner.currentPaths.reset();
        scanner.AddTracePath(root, program, keyPath, nullptr, 0);
        const TracePaths detection = scanner.currentPaths;
        scanner.currentPaths.reset();
        return scanner.RegisterApplication(root, app.foundName.isEmpty() ? name : app.foundName, detection,
                                           app.parentId, app.id, app.iconId, 1) != 0;
    };
    bool found = false;
    // The order in the file is the order of preference: the first attempt that registers ends the
    // search.
    for (const Concrete& attempt : attempts) {
        found = tryAttempt(attempt.root, attempt.keyPath, attempt.program);
        if (found)
            break;
    }
    if (!found) {
        // Shown with found 0 and without profile nodes. The ids in profiles are left as they were.
        scanner.AddTraceItem(name, nullptr, app.parentId, app.id, 0, app.iconId, 1);
        return 0;
    }
    for (size_t k = 0; k < profiles.size(); ++k) {
        profiles[k].applicationId = app.id;
        // Depends on the position in the list, so the order of profiles must stay the same for as
        // long as these ids are in use.
        profiles[k].userNodeId = traceids::userNodeId(app.id, int(k));
        scanner.AddTraceItem(profiles[k].userName, nullptr, app.id, profiles[k].userNodeId, 1,
                             app.userIconId, 1);
    }
    if (const TraceMemberSpec* m = member(app.member)) {
        // Lets code that only receives the scanner reach the names through CurrentTraceNames()
        // while the member runs.
        ScopedTraceNames inUse(names);
        AddMemberTraces(scanner, *m, profiles, names);
    }
    return 1;
}

void TraceCatalogueData::AddMemberTraces(TraceScanner& scanner, const TraceMemberSpec& member,
                                         const std::vector<UserProfileInfo>& profiles,
                                         const TraceNameContext& names) const
{
    for (const UserProfileInfo& profile : profiles) {
        // The member, then the members it is followed by, all for this profile before the next.
        for (const TraceMemberSpec* m = &member; m; m = m->next.isEmpty() ? nullptr : this->member(m->next)) {
            // Without sub-groups the leaves hang directly below the profile's node, and the bases
            // R, L, M and K stay blank.
            if (m->subgroupFinder.isEmpty()) {
                TraceVariables variables;
                // Each list is made anew for this profile and handed to the leaves, whose loops
                // run over it.
                for (const TraceMemberSpec::Discovery& d : m->discoveries)
                    variables.insert(d.variable, FindDiscoveryFinder(d.finder)(scanner, profile, d.argument));
                bool skip = false;
                // One required list that is empty or was not discovered skips all leaves of this
                // member, rather than showing them as not found. The members that follow it still
                // run.
                for (const QString& v : m->required)
                    skip = skip || variables.value(v).isEmpty();
                if (!skip)
                    AddTraceLeaves(scanner, *m, profile, TraceLeafBases{}, profile.userNodeId, names, variables);
                // The discovery finders work with the same scanner, so its name lists are emptied
                // before the next member or profile.
                scanner.ClearNameList();
                scanner.ClearSubfolderNames();
                continue;
            }
            const SubgroupFinder* finder = FindSubgroupFinder(m->subgroupFinder);
            scanner.ClearTraceSubgroups();
            // Set only while the finder runs and cleared right after, so no pointer to names is
            // left in the scanner when this call returns.
            scanner.nameContext = &names;
            finder->find(scanner, profile, m->subgroupArgument);
            scanner.nameContext = nullptr;
            // A copy, so that the loop does not depend on the scanner's own list while bases and
            // leaves work with the scanner.
            const std::vector<TraceSubgroup> groups = scanner.subgroups;
            for (const TraceSubgroup& group : groups) {
                auto bases = finder->bases(scanner, profile, m->subgroupArgument, group);
                if (!bases || reachedThroughLink(scanner.view(), bases->R, profile.profileFolder)
                    || reachedThroughLink(scanner.view(), bases->L, profile.profileFolder)) {
                    // Its folders are nothing a run would erase (a link is never entered): the
                    // profile is shown as not found rather than as one whose leaves take nothing.
                    for (TraceItem& item : scanner.items)
                        if (item.id == group.id && item.parentId == group.parentId)
                            item.found = 0;
                    continue;
                }
                bases->number = group.number;
                // The sub-group's node is the parent here, so leaf ids count from group.id instead
                // of the profile's node.
                AddTraceLeaves(scanner, *m, profile, *bases, group.id, names);
            }
            scanner.ClearTraceSubgroups();
            scanner.ClearFoundPaths();
        }
    }
}

namespace {

// What the leaves of one member are composed from for one profile and sub-group.
struct LeafContext
{
    // The first three members are references to arguments of AddTraceLeaves(), so a context must
    // not be kept beyond that call.
    TraceScanner& scanner;
    const UserProfileInfo& profile;
    const TraceLeafBases& bases;
    std::optional<platform::ProfileInfo> viewProfile;   // the profile as the view knows it

    // The folder that a path record's base names; empty when it names none.
    QString baseFolder(const QString& base) const
    {
        // An empty result is no error here: compose() refuses an empty base, and the path is then
        // left out.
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
            // Number base 0 lets the prefix decide, so "csidl:0x1a" and "csidl:26" mean the same.
            const int csidl = base.mid(6).toInt(&ok, 0);
            return ok ? scanner.view().specialFolder(*viewProfile, csidl) : QString();
        }
        return QString();
    }
};

std::optional<platform::ProfileInfo> viewProfileOf(const platform::InstallationView& view,
                                                   const UserProfileInfo& profile)
{
    // Matched by SID; should the view list one twice, the later entry is used. With no match the
    // "csidl:" bases have no folder.
    std::optional<platform::ProfileInfo> found;
    for (const platform::ProfileInfo& p : view.profiles())
        if (p.sid == profile.sid)
            found = p;
    return found;
}

// What tells at the time of a run that the member's program is running; shared by its leaves.
// Null when the member names neither lock files nor processes.
TraceRunningChecks runningCheckOf(const LeafContext& c, const TraceMemberSpec& member)
{
    if (member.runningLocks.empty() && member.runningProcesses.isEmpty())
        return nullptr;
    auto check = std::make_shared<TraceRunningCheck>();
    for (const TracePathSpec& spec : member.runningLocks) {
        const std::optional<QString> path = compose(c.baseFolder(spec.base), spec.relative);
        // Lock paths that cannot be composed or lie outside this profile are left out without
        // notice; the process names are kept regardless.
        if (path && IsInsideFolder(*path, c.profile.profileFolder))
            check->lockPaths.append(*path);
    }
    check->processes = member.runningProcesses;
    check->profileFolder = c.profile.profileFolder;
    check->reasonId = c.scanner.categoryId() == traceids::kInternetActivity ? ids::kBrowserRunning
                                                                           : ids::kProgramRunning;
    return check;
}

// Whether the leaf belongs to the sub-group (its "when" numbers and its group).
bool leafTakesSubgroup(const TraceLeafSpec& leaf, const TraceLeafBases& bases)
{
    // No "when" numbers means every sub-group. With the numbers 1 and 2, a sub-group numbered 3
    // does not get the leaf.
    if (!leaf.subgroupNumbers.empty()
        && std::find(leaf.subgroupNumbers.begin(), leaf.subgroupNumbers.end(), bases.number)
               == leaf.subgroupNumbers.end())
        return false;
    // A negative group sets no condition.
    return leaf.group < 0 || leaf.group == bases.group;
}

// The path records of the leaf with every foreach unrolled over its list.
std::vector<TracePathSpec> unrolledPaths(const TraceLeafSpec& leaf, const TraceVariables& variables)
{
    std::vector<TracePathSpec> unrolled;
    for (size_t i = 0; i < leaf.paths.size(); ++i) {
        // Records outside a loop are copied as they are, in their place, so the order of the file
        // is kept.
        if (leaf.paths[i].kind != TracePathSpec::Foreach) {
            unrolled.push_back(leaf.paths[i]);
            continue;
        }
        const QString variable = leaf.paths[i].base;
        size_t end = i + 1;
        // Finds the end of the loop. The parser does not accept a loop without "next", and loops
        // do not nest, so the first marker is the right one.
        while (end < leaf.paths.size() && leaf.paths[end].kind != TracePathSpec::Next)
            ++end;
        // With the list a, b, a body of one path "$P\cache" yields "a\cache" and "b\cache". An
        // empty list yields nothing.
        for (const QString& value : variables.value(variable)) {
            for (size_t j = i + 1; j < end; ++j) {
                TracePathSpec spec = leaf.paths[j];
                // The base keeps its "$" in front of the value, because baseFolder() tells a
                // discovered folder from a named base by it.
                if (spec.base == QLatin1Char('$') + variable)
                    spec.base = QLatin1Char('$') + value;
                spec.relative = substituteVariable(spec.relative, variable, value);
                spec.keyPath = substituteVariable(spec.keyPath, variable, value);
                unrolled.push_back(spec);
            }
        }
        // Stands on the "next" marker now; the loop's own step moves past it, so no marker gets
        // into the result.
        i = end;
    }
    return unrolled;
}

bool isRegistrySpec(const TracePathSpec& spec)
{
    return spec.kind == TracePathSpec::Key || spec.kind == TracePathSpec::Values
           || spec.kind == TracePathSpec::Subkeys;
}

// A key, its values by pattern or its sub-keys by pattern, below the profile's hive for a user
// root or the sub-group's key (base K).
void addRegistryPaths(const LeafContext& c, const TracePathSpec& spec, const QString& relative)
{
    TraceScanner& scanner = c.scanner;
    const bool subgroupKey = spec.base == QLatin1String("K");
    // rootOf() is used without a check because registryPath() accepts only known roots and "K". A
    // sub-group's key always lies under the users root.
    const uint32_t root = subgroupKey ? uint32_t(RegRoot::Users) : *rootOf(spec.base);
    // Under the users root a key starts with the SID of the profile: "Software\P" becomes
    // "<sid>\Software\P". Under other roots the path is used as written.
    QString keyPath = root == uint32_t(RegRoot::Users) ? c.profile.sid + QLatin1Char('\\') + relative
                                                       : relative;
    if (root == uint32_t(RegRoot::Users) && !TraceScanner::IsRegistryComponent(c.profile.sid))
        return;
    if (subgroupKey) {
        // The finder composed the sub-group's key of checked components, below this profile's
        // hive.
        if (!c.bases.K.startsWith(c.profile.sid + QLatin1Char('\\'), Qt::CaseInsensitive))
            return;
        keyPath = c.bases.K + QLatin1Char('\\') + relative;
    }
    if (spec.kind == TracePathSpec::Key) {
        scanner.AddTracePath(root, QString(), keyPath, scanner.currentPaths, 1);
    } else if (spec.kind == TracePathSpec::Values && root == uint32_t(RegRoot::Users)) {
        // Values and sub-keys in a user hive have their own scanner functions, which take the full
        // path with its pattern. The branch further down is for values under the other roots.
        scanner.AddRegistryValuesByPattern(keyPath);
    } else if (spec.kind == TracePathSpec::Subkeys && root == uint32_t(RegRoot::Users)) {
        scanner.AddRegistrySubkeysByPattern(keyPath);
    } else if (spec.kind == TracePathSpec::Values) {
        QString key, prefix;
        TraceScanner::SplitPattern(keyPath, &key, &prefix);
        // The shared name list is emptied first, filled with the value names of this key, and
        // emptied again when the matching is done.
        scanner.ClearNameList();
        scanner.EnumerateValueNames(root, key);
        const int slash = keyPath.lastIndexOf(QLatin1Char('\\'));
        // The pattern is the last component: "SOFTWARE\P\Recent*" passes "Recent*".
        scanner.AddRegistryValuesByPattern(root, key, keyPath.mid(slash + 1), scanner.currentPaths);
        scanner.ClearNameList();
    }
}

// The relative paths a file record stands for: its own, or one per sub-key of its key
// (KeyFolders, "{key}" replaced by each sub-key's name).
QStringList fileRelatives(const LeafContext& c, const TracePathSpec& spec, const QString& relative)
{
    if (spec.kind != TracePathSpec::KeyFolders)
        return {relative};
    // The key path may depend on the sub-group as well, so "{text}" is filled in here; relative
    // had it replaced by addRecordPaths() already.
    const std::optional<QString> keyPath = substitute(spec.keyPath, kTextMark, c.bases.text);
    if (!keyPath || !TraceScanner::IsRegistryComponent(c.profile.sid))
        return {};
    TraceScanner& scanner = c.scanner;
    scanner.ClearNameList();
    scanner.EnumerateSubkeys(uint32_t(RegRoot::Users), c.profile.sid + QLatin1Char('\\') + *keyPath);
    const QStringList subkeys = scanner.nameList;
    scanner.ClearNameList();
    QStringList relatives;
    // "{key}\cache" with sub-keys A and B gives "A\cache" and "B\cache". A name that is not a
    // plain component is passed over and the others are kept.
    for (const QString& name : subkeys)
        if (const std::optional<QString> r = substitute(relative, kKeyMark, name))
            relatives.append(*r);
    return relatives;
}

// The files, entries or folders of a file record below each of its base folders.
void addFilePaths(const LeafContext& c, const TracePathSpec& spec, const QString& relative)
{
    TraceScanner& scanner = c.scanner;
    const QStringList relatives = fileRelatives(c, spec, relative);
    // Base M: the same for every mail folder of the sub-group, in its order.
    const QStringList baseList = spec.base == QLatin1String("M") ? c.bases.mailFolders
                                                                 : QStringList{c.baseFolder(spec.base)};
    // A user's trace stays inside the user's profile folder; machine folders (csidl bases outside
    // the profile, a program's own folder, a discovered folder) only inside the installation,
    // which AddTracePath checks.
    const bool machineBase = spec.base.startsWith(QLatin1String("csidl:"))
                             || spec.base.startsWith(QLatin1Char('$'))
                             || (spec.base == QLatin1String("R") && c.bases.machineR);
    for (const QString& base : baseList) {
        // A machine base that turns out to lie inside the profile is held to the user's rule
        // again, so a discovered folder there cannot lead out of it.
        const bool userBase = !machineBase || IsInsideFolder(base, c.profile.profileFolder);
        for (const QString& rel : relatives) {
            const std::optional<QString> path = compose(base, rel);
            if (!path)
                continue;
            // Drops the path before it reaches the scanner. The test works on whole components and
            // leaves out the profile folder itself.
            if (userBase && !IsInsideFolder(*path, c.profile.profileFolder))
                continue;
            switch (spec.kind) {
            case TracePathSpec::Path:
            // By now "{key}" has been replaced by real names, so such a path is treated like any
            // other.
            case TracePathSpec::KeyFolders:
                scanner.AddTracePath(0, *path, QString(), scanner.currentPaths, 1);
                break;
            case TracePathSpec::Entries:
                // Only "entries" may have a "*" in the middle of the path; it is resolved to
                // sub-folders first, and each result is then expanded by itself.
                for (const QString& each : inEachSubfolder(scanner.view(), *path))
                    scanner.ExpandWildcardPath(each, false);
                break;
            case TracePathSpec::Folders:
                scanner.ExpandWildcardPath(*path, true);
                break;
            default:
                break;
            }
        }
    }
}

// The paths of one record of a leaf, into the scanner's current paths.
void addRecordPaths(const LeafContext& c, const TracePathSpec& spec)
{
    // The sub-group's text goes in before the kinds part, so registry keys and files follow the
    // same rule. When the text is unsuitable, the whole record adds nothing and the leaf's other
    // records go on.
    const std::optional<QString> relative = substitute(spec.relative, kTextMark, c.bases.text);
    if (!relative)
        return;
    if (isRegistrySpec(spec))
        addRegistryPaths(c, spec, *relative);
    else
        addFilePaths(c, spec, *relative);
}

} // namespace

void AddTraceLeaves(TraceScanner& scanner, const TraceMemberSpec& member, const UserProfileInfo& profile,
                    const TraceLeafBases& bases, int parentId, const TraceNameContext& names,
                    const TraceVariables& variables)
{
    // The view's profile is looked up once here and serves all leaves of this call.
    const LeafContext context{scanner, profile, bases, viewProfileOf(scanner.view(), profile)};
    // One object shared by every leaf of the member, or null when the member names no lock and no
    // process.
    const TraceRunningChecks running = runningCheckOf(context, member);
    for (const TraceLeafSpec& leaf : member.leaves) {
        if (!leafTakesSubgroup(leaf, bases))
            continue;
        // The record functions only add to currentPaths, so without this reset a leaf would also
        // carry the paths of the one before it.
        scanner.currentPaths.reset();
        for (const TracePathSpec& spec : unrolledPaths(leaf, variables))
            addRecordPaths(context, spec);
        // Called even when no record gave a path, so what becomes of an empty leaf is decided by
        // the scanner and not here.
        scanner.AddFoundTraceItem(names.text(leaf.name), scanner.currentPaths, parentId,
                                  parentId + leaf.number, traceids::kIconLeaf, 1);
        // items.back() has to be the leaf just added; nothing that appends items may come between
        // these lines.
        scanner.items.back().running = running;
        if (leaf.hasNote)
            scanner.items.back().note = names.text(leaf.note);
        scanner.currentPaths.reset();
    }
}

// Takes the profiles straight from the view, without the ProfileList key and without testing that
// the folders exist, unlike DiscoverUserProfiles(). The application and node ids are left at their
// defaults until a scan sets them.
std::vector<UserProfileInfo> MakeUserProfiles(const platform::InstallationView& view, int limit)
{
    std::vector<UserProfileInfo> out;
    for (const platform::ProfileInfo& p : view.profiles()) {
        // Counts the profiles kept, not those looked at, so skipped entries do not use up the
        // limit. A limit of zero or less gives an empty list.
        if (int(out.size()) >= limit)
            break;
        // Leaves out relative paths and bare drive roots, whose composed AppData folders would
        // belong to no user.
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
