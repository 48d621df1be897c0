// Volume overwrite against dd: a 256 MiB loop device is overwritten with zeros once by
// `dd if=/dev/zero bs=8M oflag=direct` and once by the volume eraser (code 0), in the same run;
// prints both rates and their ratio (target: at least 0.95). Needs root.

#include "bench/BenchSupport.h"
#include "engine/VolumeEraser.h"
#include "platform/RawIo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

using bench::QuietReporter;
using bench::run;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (::geteuid() != 0) {
        std::printf("volume_overwrite: needs root (loop device); skipped\n");
        return 0;
    }
    constexpr int64_t kSize = 256LL << 20;
    QTemporaryDir dir;
    const QString image = dir.path() + QStringLiteral("/volume.img");
    { QFile f(image); f.open(QIODevice::WriteOnly); f.resize(kSize); }
    QByteArray out;
    if (run(QStringLiteral("losetup"), {QStringLiteral("--find"), QStringLiteral("--show"), image}, &out) != 0)
        return 1;
    const QString dev = QString::fromUtf8(out).trimmed();
    for (int round = 0; round < 3; ++round) {
        // dd as given, and dd that also syncs at its end (conv=fsync): the eraser syncs what it
        // wrote before it reports success, so the second is the like-for-like figure. A sync
        // between the runs keeps one run's dirty pages out of the next one's time.
        ::sync();
        QElapsedTimer t;
        t.start();
        run(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + dev, QStringLiteral("bs=8M"),
                                   QStringLiteral("count=32"), QStringLiteral("oflag=direct")});
        const double ddPlainSeconds = t.nsecsElapsed() / 1e9;
        ::sync();
        t.restart();
        run(QStringLiteral("dd"), {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + dev, QStringLiteral("bs=8M"),
                                   QStringLiteral("count=32"), QStringLiteral("oflag=direct"), QStringLiteral("conv=fsync")});
        const double ddSeconds = t.nsecsElapsed() / 1e9;
        ::sync();

        int error = 0;
        platform::RawFile handle = platform::RawFile::open(
            dev, platform::RawFile::ReadWrite | platform::RawFile::Direct | platform::RawFile::Exclusive, &error);
        QuietReporter reporter;
        std::atomic<int> stop{0};
        RunState state;
        VolumeEraser eraser(reporter, &stop);
        t.restart();
        const VolumeEraser::Result r = eraser.EraseSectors(&handle, kSize, 0, dev, QString(), 0, 0, 0, state);
        handle.close(&error);
        const double ourSeconds = t.nsecsElapsed() / 1e9;
        const double ddRate = kSize / ddSeconds / 1e6;
        const double ourRate = kSize / ourSeconds / 1e6;
        const double ddPlainRate = kSize / ddPlainSeconds / 1e6;
        std::printf("round %d: dd %.1f MB/s, dd+fsync %.1f MB/s, eraser %.1f MB/s (%s, %lld sectors), "
                    "ratio to dd+fsync %.3f, to dd %.3f\n",
                    round, ddPlainRate, ddRate, ourRate, r.ok ? "ok" : "failed", (long long)r.erasedSectors,
                    ourRate / ddRate, ourRate / ddPlainRate);
    }
    run(QStringLiteral("losetup"), {QStringLiteral("-d"), dev});
    return 0;
}
