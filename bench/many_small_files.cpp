// Many small files: a folder of 10,000 files of 4 KiB in 100 sub-folders, erased as one folder
// job with algorithm 0 (one pass of zeros) through the real worker, against `rm -rf` of an
// identical tree in the same run; then the same with 100,000 files (1,000 per folder), to show
// that the cost stays linear. Each side runs in alternating rounds; the ratio of the best times
// and the median of the per-round ratios are printed (target: a median of at most 1.5 times
// rm -rf). The run logs as the program does, into a log file of the scratch folder.
//
// The 10,000 files as the files page queues a folder (one folder job that the run walks, every
// file recorded, here to a recorder that keeps nothing) are measured too, for information.
//
// When the test database is configured (VANTRELL_TEST_DB_HOST/PORT/USER/PASSWORD), each size is
// compared once more with the run recorded in a scratch database of that server, every file with
// its own row (as unattended runs record folder jobs); the database is dropped after.
//
// Usage: bench_many_small_files [folder] [rounds] [sizes]   (folder on the disk to measure;
// default: the current folder; rounds default 5; sizes: "small", "large" or "both", default both)

#include "app/VantrellFileEraserApp.h"
#include "bench/BenchSupport.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "records/DatabaseRunRecorder.h"
#include "records/ErasureDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

constexpr int kFolders = 100;
constexpr int kFileSize = 4096;
constexpr double kTarget = 1.5;
// Files per folder of the tree being measured (100: 10,000 files; 1,000: 100,000 files).
int g_filesPerFolder = 100;

bool makeTree(const QString& root)
{
    const QByteArray data(kFileSize, 'S');
    for (int d = 0; d < kFolders; ++d) {
        const QString dir = root + QStringLiteral("/d%1").arg(d);
        if (!QDir().mkpath(dir))
            return false;
        for (int f = 0; f < g_filesPerFolder; ++f) {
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

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "bench_many_small_files: %s\n", what);
    std::exit(1);
}

double rmRun(const QString& tree)
{
    if (!makeTree(tree))
        die("could not build the tree");
    settle();
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), tree});
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (rc != 0 || QFileInfo::exists(tree))
        die("rm -rf failed");
    return seconds;
}

double eraseRun(const QString& tree, RunRecorder& recorder, bool recordEveryFile,
                bool asFilesPage = false)
{
    if (!makeTree(tree))
        die("could not build the tree");
    settle();
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.bUnattended = recordEveryFile;
    settings.log = theApp().RunLogSink();
    settings.logFlush = theApp().RunLogFlush();
    ErasureWorker::Job job;
    job.nKind = EraseKindFolder;
    job.strPath = tree;
    job.nSize = int64_t(kFolders) * g_filesPerFolder * kFileSize;
    job.bWalked = asFilesPage;
    const QList<ErasureWorker::Job> jobs{job};
    RunController run;
    QElapsedTimer t;
    t.start();
    ErasureWorker& worker = bench::runToEnd(run, jobs, settings, recorder);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (QFileInfo::exists(tree))
        die("the erased tree is still there");
    if (worker.erasedCount() != (recordEveryFile || asFilesPage ? kFolders * g_filesPerFolder : 0)
        || worker.failedCount() != 0)
        die("the run did not erase every file");
    return seconds;
}

// Alternating rounds of rm -rf and the erasure; prints best-time ratio and median ratio (the
// median is held to the target).
bool compare(const char* name, int rounds, const std::function<double()>& rm,
             const std::function<double()>& erase, bool hasTarget = true)
{
    std::vector<double> rmTimes, eraseTimes;
    for (int r = 0; r < rounds; ++r) {
        // Alternate the order so that neither side always follows the other.
        if (r % 2 == 0) {
            rmTimes.push_back(rm());
            eraseTimes.push_back(erase());
        } else {
            eraseTimes.push_back(erase());
            rmTimes.push_back(rm());
        }
    }
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r)
        ratios.push_back(eraseTimes[size_t(r)] / rmTimes[size_t(r)]);
    std::sort(ratios.begin(), ratios.end());
    const double bestRm = *std::min_element(rmTimes.begin(), rmTimes.end());
    const double bestErase = *std::min_element(eraseTimes.begin(), eraseTimes.end());
    const double ratio = bestErase / bestRm;
    const double median = ratios[ratios.size() / 2];
    const bool ok = median <= kTarget;
    std::printf("%-7d %-26s best rm -rf %.3f s, erase %.3f s  ratio %.2f  median %.2f  ",
                kFolders * g_filesPerFolder, name, bestRm, bestErase, ratio, median);
    if (hasTarget)
        std::printf("target %.1f  %s\n", kTarget, ok ? "ok" : "ABOVE TARGET");
    else
        std::printf("(for information)\n");
    std::fflush(stdout);
    return ok;
}

struct TestDatabase
{
    QString host, user, password;
    int port = 0;
    bool available() const { return !host.isEmpty(); }
    static TestDatabase fromEnvironment()
    {
        TestDatabase db;
        db.host = qEnvironmentVariable("VANTRELL_TEST_DB_HOST");
        db.port = qEnvironmentVariableIntValue("VANTRELL_TEST_DB_PORT");
        db.user = qEnvironmentVariable("VANTRELL_TEST_DB_USER");
        db.password = qEnvironmentVariable("VANTRELL_TEST_DB_PASSWORD");
        return db;
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    initStringResources();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString sizes = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("both");
    std::vector<int> perFolder;
    if (sizes != QLatin1String("large"))
        perFolder.push_back(100);
    if (sizes != QLatin1String("small"))
        perFolder.push_back(1000);

    QTemporaryDir scratch(folder + QStringLiteral("/bench-small-XXXXXX"));
    if (!scratch.isValid())
        die("could not make the scratch folder");
    const QString rmTree = scratch.path() + QStringLiteral("/rm");
    const QString eraseTree = scratch.path() + QStringLiteral("/erase");
    // The run logs a line per file, as the program does; a benchmark leaves the user's log alone
    // and writes its own in the scratch folder.
    CVantrellFileEraserApp& program = theApp();
    program.m_bLoggingEnabled = 1;
    program.m_strLogFolder = scratch.path() + QStringLiteral("/log");
    program.OpenLogFile();
    if (!program.m_logFile.isOpen())
        die("could not open the scratch log");
    std::printf("files of %d bytes in %d folders in %s, %d rounds\n", kFileSize, kFolders,
                qPrintable(scratch.path()), rounds);

    const TestDatabase db = TestDatabase::fromEnvironment();
    std::shared_ptr<ErasureDatabase> store;
    QString name;
    if (db.available()) {
        store = std::make_shared<ErasureDatabase>();
        name = QStringLiteral("vt_bench_%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                 QLatin1Char('0'));
        if (!store->Connect(db.host, db.user, db.password, db.port) || !store->CreateDatabase(name))
            die("could not open the test database");
    }

    bool ok = true;
    NullRunRecorder nothing;
    for (const int files : perFolder) {
        g_filesPerFolder = files;
        ok = compare("folder erase / rm -rf", rounds, [&] { return rmRun(rmTree); },
                     [&] { return eraseRun(eraseTree, nothing, false); })
             && ok;
        // Not a target of its own: what the same tree costs as the files page lists it.
        if (files == 100)
            compare("files page job / rm -rf", rounds, [&] { return rmRun(rmTree); },
                    [&] { return eraseRun(eraseTree, nothing, false, true); }, false);
        if (!store) {
            std::printf("recorded run: skipped (VANTRELL_TEST_DB_HOST not set)\n");
            continue;
        }
        DatabaseRunRecorder recorder(store, DatabaseRunRecorder::CloudAccount{});
        ok = compare("recorded erase / rm -rf", rounds, [&] { return rmRun(rmTree); },
                     [&] { return eraseRun(eraseTree, recorder, true); })
             && ok;
    }
    if (store)
        store->ExecuteQuery(QStringLiteral("DROP DATABASE ") + ErasureDatabase::quoteIdentifier(name));
    program.m_logFile.close();
    return ok ? 0 : 2;
}
