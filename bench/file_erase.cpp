// Erasing one large file against what the disk itself allows: files of 64 MiB, 1 GiB and 4 GiB,
// each erased as a file job through the real worker with codes 0 (zeros), 1 (one random pass)
// and 2 (three passes, each read back), against as many synced `dd` passes over the same file
// (`dd if=/dev/zero bs=8M oflag=direct conv=notrunc,fdatasync`) followed by `rm`. Each round
// builds the file afresh for each side (not timed) and alternates which side goes first; the
// median of the per-round ratios (erasure time / dd + rm time) is printed (target: at most
// 1.05). dd reads nothing back: for a code with read-back passes a second ratio adds one direct
// dd read of the file per read-back pass to the dd side.
//
// Usage: bench_file_erase [folder] [rounds] [sizes in MiB...]   (folder on the disk to measure;
// default: the current folder; rounds default 3; sizes default 64 1024 4096)

#include "app/VantrellFileEraserApp.h"
#include "bench/BenchSupport.h"
#include "engine/ErasureWorker.h"
#include "engine/RunRecorder.h"
#include "engine/WipingAlgo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

static void initStringResources()
{
    Q_INIT_RESOURCE(vantrell_resources);
}

namespace {

using bench::run;

constexpr int64_t kBlock = int64_t(8) << 20;   // dd's block size
constexpr double kTarget = 1.05;

[[noreturn]] void die(const char* what)
{
    std::fprintf(stderr, "bench_file_erase: %s\n", what);
    std::exit(1);
}

// A fully allocated file of `size` bytes on the disk (not in the page cache).
void makeFile(const QString& path, int64_t size)
{
    if (run(QStringLiteral("dd"), {QStringLiteral("if=/dev/urandom"), QStringLiteral("of=") + path,
                                   QStringLiteral("bs=8M"), QStringLiteral("count=%1").arg(size / kBlock),
                                   QStringLiteral("oflag=direct"), QStringLiteral("conv=fsync"),
                                   QStringLiteral("status=none")})
        != 0)
        die("could not make the file");
    ::sync();
}

double ddSide(const QString& path, int64_t size, int passes, int reads)
{
    makeFile(path, size);
    QElapsedTimer t;
    t.start();
    for (int p = 0; p < passes; ++p)
        if (run(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + path,
                                       QStringLiteral("bs=8M"), QStringLiteral("count=%1").arg(size / kBlock),
                                       QStringLiteral("oflag=direct"), QStringLiteral("conv=notrunc,fdatasync"),
                                       QStringLiteral("status=none")})
            != 0)
            die("dd failed");
    for (int p = 0; p < reads; ++p)
        run(QStringLiteral("dd"), {QStringLiteral("if=") + path, QStringLiteral("of=/dev/null"),
                                   QStringLiteral("bs=8M"), QStringLiteral("iflag=direct"),
                                   QStringLiteral("status=none")});
    if (run(QStringLiteral("rm"), {QStringLiteral("-f"), path}) != 0)
        die("rm failed");
    return t.nsecsElapsed() / 1e9;
}

double eraseSide(const QString& path, int64_t size, int code)
{
    makeFile(path, size);
    ErasureWorker::Settings settings;
    settings.nMode = EraseMode::FilesFolders;
    settings.nAlgorithm = code;
    ErasureWorker::Job job;
    job.nKind = EraseKindFile;
    job.strPath = path;
    job.nSize = size;
    NullRunRecorder nothing;
    RunController run;
    QElapsedTimer t;
    t.start();
    ErasureWorker& worker = bench::runToEnd(run, {job}, settings, nothing);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (worker.erasedCount() != 1 || worker.failedCount() != 0 || QFileInfo::exists(path))
        die("the erasure failed");
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    initStringResources();
    theApp().m_bLoggingEnabled = 0;   // a benchmark leaves the user's log alone
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<int64_t> sizes;
    for (int i = 3; i < argc; ++i)
        sizes.push_back(int64_t(std::atoll(argv[i])) << 20);
    if (sizes.empty())
        sizes = {int64_t(64) << 20, int64_t(1) << 30, int64_t(4) << 30};

    QTemporaryDir scratch(folder + QStringLiteral("/bench-file-XXXXXX"));
    if (!scratch.isValid())
        die("could not make the scratch folder");
    const QString path = scratch.path() + QStringLiteral("/file.bin");
    const int64_t room = QStorageInfo(scratch.path()).bytesAvailable();
    std::printf("files in %s (%lld MiB free), %d rounds\n", qPrintable(scratch.path()),
                (long long)(room >> 20), rounds);

    int failures = 0;
    for (const int64_t size : sizes) {
        if (size * 2 > room) {
            std::printf("%lld MiB: skipped, the disk has no room for it\n", (long long)(size >> 20));
            continue;
        }
        for (const int code : {0, 1, 2}) {
            const AlgorithmSpec* spec = WipingAlgo::algorithm(code);
            int reads = 0;
            for (int p = 0; p < spec->passCount; ++p)
                reads += spec->passes[size_t(p)].readBack ? 1 : 0;
            std::vector<double> ratios, readRatios;
            double bestDd = 1e9, bestOurs = 1e9;
            for (int r = 0; r < rounds; ++r) {
                double dd = 0, ours = 0;
                if (r % 2 == 0) {
                    dd = ddSide(path, size, spec->passCount, 0);
                    ours = eraseSide(path, size, code);
                } else {
                    ours = eraseSide(path, size, code);
                    dd = ddSide(path, size, spec->passCount, 0);
                }
                ratios.push_back(ours / dd);
                if (reads > 0)
                    readRatios.push_back(ours / ddSide(path, size, spec->passCount, reads));
                bestDd = std::min(bestDd, dd);
                bestOurs = std::min(bestOurs, ours);
            }
            std::sort(ratios.begin(), ratios.end());
            const double median = ratios[ratios.size() / 2];
            const bool ok = median <= kTarget;
            failures += ok ? 0 : 1;
            std::printf("%5lld MiB code %d (%d passes): best dd+rm %.2f s, erase %.2f s  ratio min "
                        "%.3f  median %.3f  target %.2f  %s\n",
                        (long long)(size >> 20), code, spec->passCount, bestDd, bestOurs,
                        ratios.front(), median, kTarget, ok ? "ok" : "ABOVE TARGET");
            if (!readRatios.empty()) {
                std::sort(readRatios.begin(), readRatios.end());
                std::printf("      with its %d read-back pass(es) against as many direct dd reads "
                            "added: ratio min %.3f  median %.3f\n",
                            reads, readRatios.front(), readRatios[readRatios.size() / 2]);
            }
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 2;
}
