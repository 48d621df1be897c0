// Times the expansion of a folder of 100 000 files into erase jobs (the files-and-folders page's
// walk): builds the tree in a temporary folder, expands it, prints the figure, removes the tree.
//
//   bench_expand_tree [files]    (default 100000; 100 files per folder, folders 2 levels deep)

#include "app/EraseJobTarget.h"
#include "app/StringTable.h"
#include "app/VantrellFileEraserApp.h"
#include "app/EraseItemNode.h"
#include "engine/EraseJobExpansion.h"
#include "app/EraseJobList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    const int files = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    if (files <= 0) {
        std::fprintf(stderr, "usage: %s [files]\n", argv[0]);
        return 2;
    }

    QTemporaryDir dir;   // removed with the whole tree when main returns
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString root = dir.path() + "/tree";
    QElapsedTimer build;
    build.start();
    int made = 0;
    int folders = 0;
    for (int top = 0; made < files; ++top) {
        for (int sub = 0; sub < 10 && made < files; ++sub) {
            const QString folder = QString("%1/d%2/s%3").arg(root).arg(top).arg(sub);
            if (!QDir().mkpath(folder)) {
                std::fprintf(stderr, "cannot create %s\n", qPrintable(folder));
                return 1;
            }
            ++folders;
            for (int i = 0; i < 100 && made < files; ++i, ++made) {
                QFile f(QString("%1/file%2.dat").arg(folder).arg(i));
                if (!f.open(QIODevice::WriteOnly) || f.write("x", 1) != 1) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
                    return 1;
                }
            }
        }
    }
    std::printf("built %d files in %d folders in %.2f s\n", made, folders, build.elapsed() / 1000.0);

    CVantrellFileEraserApp& app = theApp();
    app.m_nEraseSource = EraseSourceFiles;
    double best = 1e9;
    size_t jobs = 0;
    for (int run = 0; run < 3; ++run) {
        app.FreeEraseItemList();
        QElapsedTimer t;
        t.start();
        CollectFilesUnderPath(theApp().JobTarget(), root, LanguageTexts::system());
        const double seconds = t.nsecsElapsed() / 1e9;
        jobs = app.EraseList().count();
        std::printf("run %d: %zu jobs in %.3f s\n", run + 1, jobs, seconds);
        best = std::min(best, seconds);
    }
    app.FreeEraseItemList();
    // The bare walk (every entry looked up, no rules, no jobs) for comparison.
    QElapsedTimer walk;
    walk.start();
    const int64_t bytes = GetFolderSize(root, true);
    std::printf("bare walk (folder size, %lld bytes): %.3f s\n", static_cast<long long>(bytes),
                walk.nsecsElapsed() / 1e9);
    std::printf("expand_tree: %d files -> %zu jobs, best %.3f s (%s the 1 s limit)\n", made, jobs,
                best, best < 1.0 ? "within" : "OVER");
    return 0;
}
