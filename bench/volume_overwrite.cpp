// Volume and disk overwrite against dd on a 1 GiB loop device: for each of the codes 0 (zeros),
// 16 (three passes, the last read back), 2 (three passes, each read back) and 10 (35 passes),
// the volume eraser (as a volume job writes, and as a disk job writes, through sector access by
// drive) against `dd` doing the same writes and reads: as many synced
// `dd if=/dev/zero bs=8M oflag=direct conv=fsync` passes, plus one direct `dd` read of the device
// for each pass the code reads back. Rounds alternate which side runs first; the min and median
// of the per-round ratios (eraser time / dd time) are printed, target: median at most 1.0. For
// codes with read-back passes the ratio against the dd writes alone is printed as well. Needs
// root.
//
// Usage: bench_volume_overwrite [folder] [rounds] [codes...]   (folder for the loop image;
// default: the current folder; rounds default 3; codes default 0 16 2 10)

#include "bench/BenchSupport.h"
#include "engine/VolumeEraser.h"
#include "engine/WipingAlgo.h"
#include "platform/RawIo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace {

using bench::QuietReporter;
using bench::run;

constexpr int64_t kSize = int64_t(1) << 30;
constexpr double kTarget = 1.0;

// `passes` synced dd writes of the device, then `reads` direct dd reads of it (the reference
// for the read-back passes: 0 for the plain comparison).
double ddPasses(const QString& dev, int passes, int reads = 0)
{
    QElapsedTimer t;
    t.start();
    for (int p = 0; p < passes; ++p)
        run(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + dev,
                                   QStringLiteral("bs=8M"), QStringLiteral("count=%1").arg(kSize >> 23),
                                   QStringLiteral("oflag=direct"), QStringLiteral("conv=fsync")});
    for (int p = 0; p < reads; ++p)
        run(QStringLiteral("dd"), {QStringLiteral("if=") + dev, QStringLiteral("of=/dev/null"),
                                   QStringLiteral("bs=8M"), QStringLiteral("count=%1").arg(kSize >> 23),
                                   QStringLiteral("iflag=direct")});
    return t.nsecsElapsed() / 1e9;
}

double eraserRun(const QString& dev, int code, bool disk, bool* ok)
{
    int error = 0;
    platform::RawFile handle = platform::RawFile::open(
        dev, platform::RawFile::ReadWrite | platform::RawFile::Direct | platform::RawFile::Exclusive, &error);
    QuietReporter reporter;
    std::atomic<int> stop{0};
    RunState state;
    state.llTotalBytes = kSize;
    VolumeEraser eraser(reporter, &stop, disk);
    QElapsedTimer t;
    t.start();
    const VolumeEraser::Result r = eraser.EraseSectors(&handle, kSize, 0, dev, QString(), code, 0, 0, state);
    handle.close(&error);
    *ok = r.ok && r.erasedSectors == kSize / 512;
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (::geteuid() != 0) {
        std::printf("volume_overwrite: needs root (loop device); skipped\n");
        return 0;
    }
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<int> codes;
    for (int i = 3; i < argc; ++i)
        codes.push_back(std::atoi(argv[i]));
    if (codes.empty())
        codes = {0, 16, 2, 10};

    QTemporaryDir dir(folder + QStringLiteral("/bench-volume-XXXXXX"));
    const QString image = dir.path() + QStringLiteral("/volume.img");
    {
        // Fully allocated, so that no round pays for allocating the image's blocks.
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray block(8 << 20, '\0');
        for (int64_t i = 0; i < kSize; i += block.size())
            f.write(block);
    }
    QByteArray out;
    if (run(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image}, &out) != 0)
        return 1;
    const QString dev = QString::fromUtf8(out).trimmed();
    std::printf("device %s (1 GiB image in %s), %d rounds\n", qPrintable(dev), qPrintable(dir.path()), rounds);
    std::fflush(stdout);

    int failures = 0;
    for (int code : codes) {
        const AlgorithmSpec* spec = WipingAlgo::algorithm(code);
        const int passes = spec->passCount;
        int reads = 0;
        for (int p = 0; p < passes; ++p)
            reads += spec->passes[size_t(p)].readBack ? 1 : 0;
        for (const bool disk : {false, true}) {
            std::vector<double> ratios, writeRatios;
            double bestDd = 1e9, bestOurs = 1e9;
            bool allOk = true;
            for (int round = 0; round < rounds; ++round) {
                double dd = 0, ddWrites = 0, ours = 0;
                bool ok = false;
                // A sync between the sides keeps one side's dirty pages out of the other's time.
                const auto ddSide = [&] {
                    ::sync();
                    dd = ddPasses(dev, passes, reads);
                    if (reads > 0) {
                        ::sync();
                        ddWrites = ddPasses(dev, passes);
                    }
                };
                const auto ourSide = [&] {
                    ::sync();
                    ours = eraserRun(dev, code, disk, &ok);
                };
                if (round % 2 == 0) {
                    ddSide();
                    ourSide();
                } else {
                    ourSide();
                    ddSide();
                }
                allOk = allOk && ok;
                ratios.push_back(ours / dd);
                if (reads > 0)
                    writeRatios.push_back(ours / ddWrites);
                bestDd = std::min(bestDd, dd);
                bestOurs = std::min(bestOurs, ours);
            }
            std::sort(ratios.begin(), ratios.end());
            const double median = ratios[ratios.size() / 2];
            const bool ok = allOk && median <= kTarget;
            failures += ok ? 0 : 1;
            std::printf("%-6s code %2d (%2d passes, %d read back): best dd %.2f s, eraser %.2f s  ratio min %.3f  "
                        "median %.3f  target %.2f  %s%s\n",
                        disk ? "disk" : "volume", code, passes, reads, bestDd, bestOurs, ratios.front(), median,
                        kTarget, ok ? "ok" : "ABOVE TARGET", allOk ? "" : " (the eraser failed)");
            if (!writeRatios.empty()) {
                std::sort(writeRatios.begin(), writeRatios.end());
                std::printf("               against the dd writes alone (no reads): ratio min %.3f  median %.3f\n",
                            writeRatios.front(), writeRatios[writeRatios.size() / 2]);
            }
            std::fflush(stdout);
        }
    }
    run(QStringLiteral("losetup"), {QStringLiteral("-d"), dev});
    return failures == 0 ? 0 : 2;
}
