// Prints the trace catalogue that the data files give for an installation, one line per node
// ("id<TAB>parent<TAB>found<TAB>shown<TAB>state<TAB>name"), each followed by its paths
// ("<TAB>file<TAB>path" or "<TAB>key<TAB>root<TAB>key path"). For tests, which compare it with
// reviewed expected files; not part of the program.
//
//   trace_dump [--language N] [--catalogue] --windows ROOT [data file ...]
//   trace_dump [--language N] [--catalogue] --linux [--table FILE] [--passwd FILE] [--uid N]
//              [--home-base DIR] [--machine-root DIR] [--temp DIR] [data file ...]
// Without data files: every built-in file of :/traces. --catalogue: the whole catalogue as the
// builder makes it (categories, program scanners, system traces); --temp names the temporary
// folder the system traces of this desktop look into (instead of /tmp and $TMPDIR), and no
// volume's trash is looked for.

#include "platform/InstallationView.h"
#include "traces/TraceCatalogueBuilder.h"
#include "traces/TraceCatalogueData.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

QString rootName(uint32_t root)
{
    switch (platform::RegRoot(root)) {
    case platform::RegRoot::ClassesRoot: return QStringLiteral("HKCR");
    case platform::RegRoot::CurrentUser: return QStringLiteral("HKCU");
    case platform::RegRoot::LocalMachine: return QStringLiteral("HKLM");
    case platform::RegRoot::Users: return QStringLiteral("HKU");
    }
    return QString::number(root, 16);
}

int usage(const QString& why)
{
    QTextStream(stderr) << "trace_dump: " << why << "\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int language = 0;
    QString windowsRoot;
    bool linux = false;
    platform::LinuxDesktopOptions options;
    QStringList files;
    bool wholeCatalogue = false;
    QStringList temps;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        auto next = [&]() { return i + 1 < args.size() ? args[++i] : QString(); };
        if (a == QLatin1String("--language"))
            language = next().toInt();
        else if (a == QLatin1String("--windows"))
            windowsRoot = next();
        else if (a == QLatin1String("--linux"))
            linux = true;
        else if (a == QLatin1String("--table"))
            options.dataTable = next();
        else if (a == QLatin1String("--passwd"))
            options.passwdFile = next();
        else if (a == QLatin1String("--uid"))
            options.uid = next().toUInt();
        else if (a == QLatin1String("--home-base"))
            options.homeBases = QStringList{next()};
        else if (a == QLatin1String("--catalogue"))
            wholeCatalogue = true;
        else if (a == QLatin1String("--temp"))
            temps << next();
        else if (a == QLatin1String("--machine-root"))
            options.machineRoot = next();
        else if (a.startsWith(QLatin1String("--")))
            return usage(QStringLiteral("unknown option ") + a);
        else
            files.append(a);
    }
    std::unique_ptr<platform::InstallationView> view;
    if (!windowsRoot.isEmpty()) {
        QString error;
        view = platform::windowsInstallation(windowsRoot, &error);
        if (!view)
            return usage(error);
    } else if (linux) {
        view = platform::linuxDesktop(options);
    } else {
        return usage(QStringLiteral("give --windows ROOT or --linux"));
    }
    if (files.isEmpty())
        files = TraceCatalogueData::builtInFiles();

    const TraceNameContext names = TraceNameContext::fromStringTables(language);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    auto print = [&](const TraceItemList& items) {
        for (const TraceItem& item : items) {
            out << item.id << '\t' << item.parentId << '\t' << item.found << '\t' << item.shown << '\t'
                << item.checkState << '\t' << item.name << '\n';
            if (!item.paths)
                continue;
            for (const TracePath* p = item.paths->head(); p; p = p->next) {
                if (p->rootKey == 0)
                    out << "\tfile\t" << p->filePath << '\n';
                else
                    out << "\tkey\t" << rootName(p->rootKey) << '\t' << p->keyPath << '\n';
            }
        }
    };
    if (wholeCatalogue) {
        TraceCatalogueOptions o;
        o.language = language;
        o.linuxDesktop = linux;
        o.dataFiles = files;
        o.linux.tempFolders = temps;
        o.linux.machineRoot = options.machineRoot;
        o.linux.volumeTrash = temps.isEmpty();
        TraceCatalogue catalogue(std::shared_ptr<const platform::InstallationView>(std::move(view)), o);
        catalogue.BuildTraceCatalogue();
        print(catalogue.lists.TraceCatalogueList);
        return 0;
    }
    for (const QString& file : files) {
        QString error;
        const auto data = TraceCatalogueData::load(file, &error);
        if (!data)
            return usage(error);
        std::vector<UserProfileInfo> profiles = MakeUserProfiles(*view);
        TraceScanner scanner(*view, data->categoryId());
        for (const TraceApplicationSpec& application : data->applications())
            data->ScanApplication(scanner, application, profiles, names);
        print(scanner.items);
    }
    return 0;
}
