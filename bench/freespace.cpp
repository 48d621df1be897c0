// Free-space fill against dd: a 1 GiB ext4 image on a loop device is filled once by
// `dd if=/dev/zero bs=8M oflag=direct` into one file and once by the free-space eraser (zeros),
// in the same run; prints both rates and their ratio (target: at least 0.9). Needs root.

#include "bench/BenchSupport.h"
#include "engine/FreeSpaceEraser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

using bench::QuietReporter;
using bench::run;

int64_t freeBytes(const QString& path)
{
    struct statvfs sv;
    return ::statvfs(QFile::encodeName(path).constData(), &sv) == 0 ? int64_t(sv.f_bfree) * int64_t(sv.f_frsize) : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (::geteuid() != 0) {
        std::printf("freespace: needs root (loop device, mount); skipped\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString image = dir.path() + QStringLiteral("/fill.img");
    const QString mnt = dir.path() + QStringLiteral("/mnt");
    QDir().mkpath(mnt);
    { QFile f(image); f.open(QIODevice::WriteOnly); f.resize(1LL << 30); }
    QByteArray out;
    if (run(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image}, &out) != 0)
        return 1;
    const QString dev = QString::fromUtf8(out).trimmed();
    int rc = 1;
    if (run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), dev}) == 0
        && run(QStringLiteral("mount"), {dev, mnt}) == 0) {
        double ddRate = 0, ourRate = 0;
        for (int round = 0; round < 2; ++round) {
            // dd into one file until the volume is full.
            const int64_t before = freeBytes(mnt);
            QElapsedTimer t;
            t.start();
            run(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + mnt + QStringLiteral("/ddfill"),
                                       QStringLiteral("bs=8M"), QStringLiteral("oflag=direct")});
            const double ddPlainSeconds = t.nsecsElapsed() / 1e9;
            QFile::remove(mnt + QStringLiteral("/ddfill"));
            ::sync();
            // The same with dd syncing its file at the end (conv=fsync): the eraser syncs every
            // filler file before it counts it, so this is the like-for-like figure.
            t.restart();
            run(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + mnt + QStringLiteral("/ddfill"),
                                       QStringLiteral("bs=8M"), QStringLiteral("oflag=direct"), QStringLiteral("conv=fsync")});
            const double ddSeconds = t.nsecsElapsed() / 1e9;
            const int64_t ddBytes = QFile(mnt + QStringLiteral("/ddfill")).size();
            QFile::remove(mnt + QStringLiteral("/ddfill"));
            ::sync();

            QuietReporter reporter;
            std::atomic<int> stop{0};
            RunState state;
            FreeSpaceEraser eraser(reporter, &stop);
            if (qEnvironmentVariableIsSet("FILL_STEP_MB"))
                eraser.setMaxStepBytes(qEnvironmentVariableIntValue("FILL_STEP_MB") * (1LL << 20));
            t.restart();
            const FreeSpaceEraser::Result r = eraser.EraseFreeSpace(mnt, QStringLiteral("E:\\"), 0, 0, 0, state);
            const double ourSeconds = t.nsecsElapsed() / 1e9;
            ::sync();
            ddRate = ddBytes / ddSeconds / 1e6;
            ourRate = r.erasedBytes / ourSeconds / 1e6;
            const double ddPlainRate = ddBytes / ddPlainSeconds / 1e6;
            std::printf("round %d: free %lld, dd %lld bytes %.1f MB/s (+fsync %.1f MB/s), fill %lld bytes %.1f MB/s (%s), "
                        "ratio to dd+fsync %.3f, to dd %.3f\n",
                        round, (long long)before, (long long)ddBytes, ddPlainRate, ddRate, (long long)r.erasedBytes,
                        ourRate, r.ok ? "ok" : "failed", ourRate / ddRate, ourRate / ddPlainRate);
        }
        rc = 0;
        run(QStringLiteral("umount"), {mnt});
    }
    run(QStringLiteral("losetup"), {QStringLiteral("-d"), dev});
    return rc;
}
