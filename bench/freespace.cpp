// Free-space fill against dd: a 1 GiB ext4 image on a loop device is filled in each round by
// `dd if=/dev/zero bs=8M oflag=direct conv=fsync` into one file and by the free-space eraser
// (zeros), the two alternating which goes first; prints both rates of every round and the min
// and median of the ratios (fill rate / dd rate; target: at least 0.95). Needs root.
//
// Usage: bench_freespace [folder (unused)] [rounds]   (rounds default 5, at least 5)

#include "bench/BenchSupport.h"
#include "engine/FreeSpaceEraser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::QuietReporter;
using bench::run;

constexpr double kTarget = 0.95;

int64_t freeBytes(const QString& path)
{
    struct statvfs sv;
    return ::statvfs(QFile::encodeName(path).constData(), &sv) == 0 ? int64_t(sv.f_bfree) * int64_t(sv.f_frsize) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 2 ? std::max(5, QByteArray(argv[2]).toInt()) : 5;
    if (::geteuid() != 0) {
        std::printf("freespace: needs root (loop device, mount); skipped\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString image = dir.path() + QStringLiteral("/fill.img");
    const QString mnt = dir.path() + QStringLiteral("/mnt");
    QDir().mkpath(mnt);
    {
        // Fully allocated, so that no round pays for allocating the image's blocks.
        QFile f(image);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        const QByteArray block(8 << 20, '\0');
        for (int64_t i = 0; i < (1LL << 30); i += block.size())
            f.write(block);
    }
    QByteArray out;
    if (run(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image}, &out) != 0)
        return 1;
    const QString dev = QString::fromUtf8(out).trimmed();
    int rc = 1;
    if (run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), dev}) == 0
        && run(QStringLiteral("mount"), {dev, mnt}) == 0) {
        // The two sides alternate which one goes first, round by round, so that neither always
        // finds the other's freed blocks still being discarded behind it.
        std::vector<double> ratios;
        bool allOk = true;
        for (int round = 0; round < rounds; ++round) {
            const int64_t before = freeBytes(mnt);
            double ddSeconds = 0, ourSeconds = 0;
            int64_t ddBytes = 0, ourBytes = 0;
            bool ok = false;
            for (int side = 0; side < 2; ++side) {
                ::sync();
                QElapsedTimer t;
                if ((side == 0) == (round % 2 == 0)) {
                    // dd into one file until the volume is full, synced once at the end
                    // (conv=fsync): the eraser syncs its filler files before it counts them.
                    t.start();
                    run(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + mnt + QStringLiteral("/ddfill"),
                                               QStringLiteral("bs=8M"), QStringLiteral("oflag=direct"), QStringLiteral("conv=fsync")});
                    ddSeconds = t.nsecsElapsed() / 1e9;
                    ddBytes = QFile(mnt + QStringLiteral("/ddfill")).size();
                    QFile::remove(mnt + QStringLiteral("/ddfill"));
                } else {
                    QuietReporter reporter;
                    std::atomic<int> stop{0};
                    RunState state;
                    FreeSpaceEraser eraser(reporter, &stop);
                    eraser.setStateFolder(dir.path());
                    if (qEnvironmentVariableIsSet("FILL_STEP_MB"))
                        eraser.setMaxStepBytes(qEnvironmentVariableIntValue("FILL_STEP_MB") * (1LL << 20));
                    t.start();
                    const FreeSpaceEraser::Result r =
                        eraser.EraseFreeSpace(mnt, QStringLiteral("E:\\"), 0, 0, 0, state);
                    ourSeconds = t.nsecsElapsed() / 1e9;
                    ourBytes = r.erasedBytes;
                    ok = r.ok;
                }
            }
            ::sync();
            const double ddRate = double(ddBytes) / ddSeconds / 1e6;
            const double ourRate = double(ourBytes) / ourSeconds / 1e6;
            ratios.push_back(ourRate / ddRate);
            allOk = allOk && ok;
            std::printf("round %d (%s first): free %lld, dd+fsync %lld bytes %.2f s %.1f MB/s, fill %lld bytes %.2f s "
                        "%.1f MB/s (%s), ratio %.3f\n",
                        round, round % 2 == 0 ? "dd" : "fill", (long long)before, (long long)ddBytes, ddSeconds,
                        ddRate, (long long)ourBytes, ourSeconds, ourRate, ok ? "ok" : "failed", ratios.back());
            std::fflush(stdout);
        }
        std::sort(ratios.begin(), ratios.end());
        const double median = ratios[ratios.size() / 2];
        std::printf("fill rate over dd+fsync rate, %d rounds: min %.3f  median %.3f  max %.3f  target %.2f  %s%s\n",
                    rounds, ratios.front(), median, ratios.back(), kTarget,
                    median >= kTarget ? "ok" : "BELOW TARGET", allOk ? "" : " (the fill failed)");
        rc = allOk && median >= kTarget ? 0 : 2;
        run(QStringLiteral("umount"), {mnt});
    }
    run(QStringLiteral("losetup"), {QStringLiteral("-d"), dev});
    return rc;
}
