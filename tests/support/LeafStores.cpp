/*
 * Finds out which files each leaf of a trace catalogue would take and whether they belong to
 * another leaf's store. filesOfEveryLeaf queues one leaf at a time in the application's erase list
 * and reads the files off the jobs. foreignStores then checks those files against the table in
 * stores(), and describeLeaves prints them. The erase list is shared state: it is cleared around
 * each leaf, and what it held before is lost.
 */
#include "support/LeafStores.h"

#include "app/EraseJobTarget.h"
#include "app/EraseJobList.h"
#include "app/VantrellFileEraserApp.h"
#include "engine/EraseJobExpansion.h"
#include "support/TraceJobs.h"
#include "traces/TraceRun.h"

#include <QFileInfo>
#include <map>

namespace testsupport {

namespace {

struct Store
{
    const char* name;
    QStringList patterns;       // whole file names, '*' any run, case ignored
    QStringList folders;        // a folder of that name anywhere above the file
    QStringList ownLeaves;      // the English names of the leaves whose data it is
};

// Built once and kept for the life of the program, since storeOf hands out pointers into it. The
// order counts: the first store that matches a file wins.
const std::vector<Store>& stores()
{
    static const std::vector<Store> list = {
        {"saved logins", {"Login Data*", "logins.json", "logins-backup.json", "key4.db", "signons.sqlite"}, {},
         {"Saved Login & Password", "Saved Login Password"}},
        {"bookmarks", {"Bookmarks*"}, {"bookmarkbackups"}, {"Bookmarks"}},
        {"settings", {"Preferences", "Secure Preferences", "prefs.js"}, {},
         {"Homepage & Other Settings", "Opera Setting", "Account Setting"}},
        {"cookies", {"Cookies", "Cookies-journal", "cookies.sqlite*"}, {}, {"Cookies"}},
    };
    return list;
}

// Only a star at the end is a wildcard. "Login Data*" also matches "login data-journal", while
// "Cookies" matches that name alone, which is why "Cookies-journal" has its own entry.
bool matchesName(const QString& name, const QString& pattern)
{
    if (pattern.endsWith(QLatin1Char('*')))
        return name.startsWith(pattern.chopped(1), Qt::CaseInsensitive);
    return name.compare(pattern, Qt::CaseInsensitive) == 0;
}

const Store* storeOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const QStringList parts = path.split(QLatin1Char('/'));
    for (const Store& s : stores()) {
        for (const QString& p : s.patterns)
            if (matchesName(name, p))
                return &s;
        // The last part is the file's own name and is left out, so "/p/bookmarkbackups/a.json" is
        // a bookmark file but a plain file called "bookmarkbackups" is not.
        for (const QString& f : s.folders)
            if (parts.mid(0, parts.size() - 1).contains(f, Qt::CaseInsensitive))
                return &s;
    }
    return nullptr;
}

} // namespace

QString storeOfFile(const QString& path)
{
    const Store* s = storeOf(path);
    return s ? QString::fromLatin1(s->name) : QString();
}

std::vector<LeafFiles> filesOfEveryLeaf(const std::shared_ptr<const platform::InstallationView>& view,
                                        const TraceCatalogueOptions& options)
{
    TraceCatalogue catalogue(view, options);
    catalogue.BuildTraceCatalogue();
    const TraceItemList& list = catalogue.lists.TraceCatalogueList;
    // The pointers refer to items inside the catalogue's list, which must not change while the map
    // is in use.
    std::map<int, const TraceItem*> byId;
    for (const TraceItem& t : list)
        byId[t.id] = &t;

    std::vector<LeafFiles> out;
    CVantrellFileEraserApp& app = appReadyForTraceRun();
    for (size_t i = 0; i < list.size(); ++i) {
        const TraceItem& leaf = list[i];
        if (!leaf.paths || leaf.paths->empty() || leaf.found == 0)
            continue;
        // A fresh copy with item i as the only checked one, so that the jobs queued below come
        // from this leaf alone.
        TraceItemList selection = list;
        for (size_t j = 0; j < selection.size(); ++j)
            selection[j].checkState = j == i ? TraceChecked : TraceUnchecked;
        LeafFiles files;
        files.leaf = leaf.name;
        QStringList names{leaf.name};
        // Climbs from parent to parent until an id is unknown. The limit of 16 names ends the
        // climb if the parent ids form a loop.
        for (int id = leaf.parentId; byId.count(id) && names.size() < 16; id = byId[id]->parentId)
            names.prepend(byId[id]->name);
        files.where = names.join(QStringLiteral(" / "));
        app.EraseList().clear();
        QueueCheckedTraces(app.JobTarget(), selection, *view, options.linuxDesktop);
        // A trace's folder is one job that the run walks: the files it stands for are those a
        // job per file would have named.
        QStringList walked;
        for (const EraseItemNode* n = app.EraseList().head(); n; n = n->pNext) {
            if (n->nKind == EraseKindFile)
                files.files << n->strPath;
            else if (n->nKind == EraseKindFolder && n->bWalked)
                walked << n->strPath;
        }
        // The folders are scanned only after the job loop has ended, because each scan clears the
        // list that loop walks.
        for (const QString& folder : std::as_const(walked)) {
            app.EraseList().clear();
            // Set anew before each scan, so that the pattern of the folder before does not carry
            // over.
            app.m_szItemPattern = GetTextInAngleBrackets(folder);
            ScanFolder(app.JobTarget(), QString(), folder);
            for (const EraseItemNode* n = app.EraseList().head(); n; n = n->pNext)
                if (n->nKind == EraseKindFile)
                    files.files << n->strPath;
        }
        app.EraseList().clear();
        out.push_back(files);
    }
    return out;
}

// A "Login Data" file is reported under the leaf "Cookies" but not under "Saved Login Password",
// which is among the store's own leaves. Leaf names must match exactly, case included, and files
// outside the stores are passed over.
QStringList foreignStores(const std::vector<LeafFiles>& leaves)
{
    QStringList out;
    for (const LeafFiles& leaf : leaves) {
        for (const QString& path : leaf.files) {
            const Store* s = storeOf(path);
            if (s && !s->ownLeaves.contains(leaf.leaf))
                out << QStringLiteral("%1: %2 (%3)").arg(leaf.where, path, QString::fromLatin1(s->name));
        }
    }
    return out;
}

// A leaf that takes no files still gets its heading line.
QString describeLeaves(const std::vector<LeafFiles>& leaves)
{
    QString text;
    for (const LeafFiles& leaf : leaves) {
        text += leaf.where + QLatin1Char('\n');
        for (const QString& f : leaf.files)
            text += QStringLiteral("    ") + f + QLatin1Char('\n');
    }
    return text;
}

} // namespace testsupport
