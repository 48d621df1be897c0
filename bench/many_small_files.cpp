// Many small files: a folder of 10,000 files of 4 KiB in 100 sub-folders, erased as one folder
// job with algorithm 0 (one pass of zeros) through the real worker, against `rm -rf` of an
// identical tree in the same run. Each side runs in alternating rounds; the ratio of the best
// times and the median of the per-round ratios are printed (target: at most 3 times rm -rf).
//
// The same tree as the files page lists a folder (a job per file, then the folders) is measured
// too, for information.
//
// When the test database is configured (VANTRELL_TEST_DB_HOST/PORT/USER/PASSWORD), the same
// comparison is run once more with the run recorded in a scratch database of that server, every
// file with its own row (as unattended runs record folder jobs); the database is dropped after.
//
// Usage: bench_many_small_files [folder] [rounds]   (folder on the disk to measure; default:
// the current folder)

#include "app/VantrellFileEraserApp.h"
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
constexpr int kFilesPerFolder = 100;
constexpr int kFileSize = 4096;
constexpr double kTarget = 3.0;

bool makeTree(const QString& root)
{
    const QByteArray data(kFileSize, 'S');
    for (int d = 0; d < kFolders; ++d) {
        const QString dir = root + QStringLiteral("/d%1").arg(d);
        if (!QDir().mkpath(dir))
            return false;
        for (int f = 0; f < kFilesPerFolder; ++f) {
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

// The job list the files page makes of a folder: a job per file, then a job per folder.
QList<ErasureWorker::Job> fileJobs(const QString& tree)
{
    QList<ErasureWorker::Job> jobs;
    for (int d = 0; d < kFolders; ++d)
        for (int f = 0; f < kFilesPerFolder; ++f) {
            ErasureWorker::Job job;
            job.nKind = EraseKindFile;
            job.strPath = tree + QStringLiteral("/d%1/f%2.dat").arg(d).arg(f);
            job.nSize = kFileSize;
            jobs << job;
        }
    for (int d = 0; d < kFolders; ++d) {
        ErasureWorker::Job job;
        job.nKind = EraseKindFolder;
        job.strPath = tree + QStringLiteral("/d%1").arg(d);
        jobs << job;
    }
    return jobs;
}

double eraseRun(const QString& tree, RunRecorder& recorder, bool recordEveryFile,
                bool asFileJobs = false)
{
    if (!makeTree(tree))
        die("could not build the tree");
    settle();
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.bUnattended = recordEveryFile;
    ErasureWorker::Job job;
    job.nKind = EraseKindFolder;
    job.strPath = tree;
    job.nSize = asFileJobs ? 0 : int64_t(kFolders) * kFilesPerFolder * kFileSize;
    QList<ErasureWorker::Job> jobs = asFileJobs ? fileJobs(tree) : QList<ErasureWorker::Job>{};
    jobs << job;
    ErasureWorker worker(jobs, settings, recorder, theApp().m_bStopRequested);
    QElapsedTimer t;
    t.start();
    worker.EraseThreadProc();
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    if (QFileInfo::exists(tree))
        die("the erased tree is still there");
    if (worker.erasedCount() != (recordEveryFile || asFileJobs ? kFolders * kFilesPerFolder : 0)
        || worker.failedCount() != 0)
        die("the run did not erase every file");
    return seconds;
}

// Alternating rounds of rm -rf and the erasure; prints best-time ratio and median ratio.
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
    const bool ok = ratio <= kTarget;
    std::printf("%-26s best rm -rf %.3f s, erase %.3f s  ratio %.2f  median %.2f  ", name, bestRm,
                bestErase, ratio, ratios[ratios.size() / 2]);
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
    theApp().m_bLoggingEnabled = 0;   // a benchmark leaves the user's log alone
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir scratch(folder + QStringLiteral("/bench-small-XXXXXX"));
    if (!scratch.isValid())
        die("could not make the scratch folder");
    const QString rmTree = scratch.path() + QStringLiteral("/rm");
    const QString eraseTree = scratch.path() + QStringLiteral("/erase");
    std::printf("files: %d x %d of %d bytes in %s, %d rounds\n", kFolders, kFilesPerFolder,
                kFileSize, qPrintable(scratch.path()), rounds);

    NullRunRecorder nothing;
    bool ok = compare("folder erase / rm -rf", rounds, [&] { return rmRun(rmTree); },
                      [&] { return eraseRun(eraseTree, nothing, false); });

    // Not a target of its own: what the same tree costs as the files page lists it.
    compare("file jobs / rm -rf", rounds, [&] { return rmRun(rmTree); },
            [&] { return eraseRun(eraseTree, nothing, false, true); }, false);

    const TestDatabase db = TestDatabase::fromEnvironment();
    if (!db.available()) {
        std::printf("recorded run: skipped (VANTRELL_TEST_DB_HOST not set)\n");
        return ok ? 0 : 2;
    }
    auto store = std::make_shared<ErasureDatabase>();
    const QString name = QStringLiteral("vt_bench_%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                             QLatin1Char('0'));
    if (!store->Connect(db.host, db.user, db.password, db.port) || !store->CreateDatabase(name))
        die("could not open the test database");
    {
        DatabaseRunRecorder recorder(store, DatabaseRunRecorder::CloudAccount{});
        ok = compare("recorded erase / rm -rf", rounds, [&] { return rmRun(rmTree); },
                     [&] { return eraseRun(eraseTree, recorder, true); })
             && ok;
    }
    store->ExecuteQuery(QStringLiteral("DROP DATABASE ") + ErasureDatabase::quoteIdentifier(name));
    return ok ? 0 : 2;
}
