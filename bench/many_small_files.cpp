// Many small files: a folder of 10,000 files of 4 KiB in 100 sub-folders, erased as one folder
// job with algorithm 0 (one pass of zeros), against `rm -rf` of an identical tree measured in the
// same run. Prints both times and their ratio (the worker should stay within 3 times rm -rf).
//   bench_many_small_files [folder count] [files per folder]

#include "app/VantrellFileEraserApp.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

bool makeTree(const QString& root, int folders, int filesPerFolder)
{
    QByteArray data(4096, 'S');
    for (int d = 0; d < folders; ++d) {
        const QString dir = root + QStringLiteral("/d%1").arg(d);
        if (!QDir().mkpath(dir))
            return false;
        for (int f = 0; f < filesPerFolder; ++f) {
            QFile file(dir + QStringLiteral("/f%1.dat").arg(f));
            if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
                return false;
        }
    }
    return true;
}

// Flushes what the tree building left dirty, so neither side pays for the other's writes.
void settle()
{
    QProcess::execute(QStringLiteral("sync"), {});
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    initStringResources();
    theApp().m_bLoggingEnabled = 0;   // a benchmark leaves the user's log alone
    const int folders = argc > 1 ? std::atoi(argv[1]) : 100;
    const int perFolder = argc > 2 ? std::atoi(argv[2]) : 100;

    QTemporaryDir scratch(QDir::currentPath() + QStringLiteral("/bench-XXXXXX"));
    const QString rmTree = scratch.path() + QStringLiteral("/rm");
    const QString eraseTree = scratch.path() + QStringLiteral("/erase");
    if (!makeTree(rmTree, folders, perFolder) || !makeTree(eraseTree, folders, perFolder)) {
        std::fprintf(stderr, "could not build the trees\n");
        return 1;
    }
    settle();

    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), rmTree});
    const double rmSeconds = t.nsecsElapsed() / 1e9;
    if (rc != 0) {
        std::fprintf(stderr, "rm -rf failed\n");
        return 1;
    }
    settle();

    ErasureWorker::Settings settings;
    settings.nMode = 2;
    ErasureWorker::Job job;
    job.nKind = ErasureWorker::KindFolder;
    job.strPath = eraseTree;
    job.nSize = int64_t(folders) * perFolder * 4096;
    NullRunRecorder recorder;
    ErasureWorker worker({job}, settings, recorder, theApp().m_bStopRequested);
    t.restart();
    worker.EraseThreadProc();
    const double eraseSeconds = t.nsecsElapsed() / 1e9;
    const bool gone = !QFileInfo::exists(eraseTree);

    std::printf("files: %d x %d of 4 KiB\n", folders, perFolder);
    std::printf("rm -rf:       %.3f s\n", rmSeconds);
    std::printf("folder erase: %.3f s (%s)\n", eraseSeconds, gone ? "tree gone" : "TREE LEFT");
    std::printf("ratio:        %.2f\n", eraseSeconds / rmSeconds);
    return gone ? 0 : 1;
}
