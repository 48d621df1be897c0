// Overwrite speed against the disk's own limit, measured in one run on one 1 GiB file:
//   code 0 (one pass of zeros)      vs  dd if=/dev/zero bs=8M oflag=direct conv=notrunc
//                                       (and the same dd with conv=fdatasync, as durable as ours)
//   code 1 (one AES-CTR random pass) vs code 0
//   code 0 + total verification     vs  a plain O_DIRECT zero write plus an O_DIRECT read
// Each comparison runs in alternating rounds; the ratio of the best times is printed (a shared
// machine's noise only ever makes a run slower).
//
// Usage: bench_overwrite [folder] [rounds]   (folder on the disk to measure; default: current)

#include "engine/FileEraser.h"
#include "engine/WipingAlgo.h"
#include "platform/RawIo.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int64_t kFileSize = int64_t(1) << 30;
constexpr int64_t kChunk = FileEraser::kChunkBytes; // the file eraser's chunk: 256 MiB
constexpr int64_t kBuffer = int64_t(16) << 20;      // the run's buffer the passes go through
constexpr int64_t kBlock = int64_t(8) << 20;        // dd's block size

platform::AlignedBuffer g_buffer, g_readBack;

[[noreturn]] void die(const char* what, int error)
{
    std::fprintf(stderr, "bench_overwrite: %s: %s\n", what, std::strerror(error));
    std::exit(1);
}

platform::RawFile openTarget(const QString& path)
{
    int error = 0;
    auto file = platform::RawFile::open(path, platform::RawFile::ReadWrite
                                                  | platform::RawFile::Direct, &error);
    if (!file.isOpen())
        die("open", error);
    if (!file.isDirect())
        std::fprintf(stderr, "note: this file system refuses O_DIRECT; buffered I/O is measured\n");
    return file;
}

// The file eraser's loop: WriteChunk over every chunk, optional verification of every chunk.
double engineRun(const QString& path, int code, bool verify)
{
    auto file = openTarget(path);
    WipeParams params;
    params.sectorsPerChunk = int32_t(kChunk / 512);
    QElapsedTimer t;
    t.start();
    for (int64_t off = 0; off < kFileSize; off += kChunk) {
        WipingAlgo algo;
        algo.setDeferFinalSync(true); // as the file eraser does: one sync at the end
        algo.setBufferBytes(kBuffer);
        const int64_t len = std::min(kChunk, kFileSize - off);
        if (!algo.WriteChunk(off / 512, g_buffer.get(), len, &file, params, code, 0,
                             g_readBack.get()))
            die("WriteChunk", algo.lastError());
        if (verify && !algo.VerifyLastPass(0, len, &file, g_buffer.get(), g_readBack.get()))
            die("VerifySectors", EIO);
    }
    int error = 0;
    if (!file.sync(&error))
        die("sync", error);
    return double(t.nsecsElapsed()) / 1e9;
}

double ddRun(const QString& path, bool fdatasync)
{
    QProcess dd;
    QStringList args{QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + path,
                     QStringLiteral("bs=8M"), QStringLiteral("count=%1").arg(kFileSize / kBlock),
                     QStringLiteral("oflag=direct"),
                     fdatasync ? QStringLiteral("conv=notrunc,fdatasync")
                               : QStringLiteral("conv=notrunc")};
    QElapsedTimer t;
    t.start();
    dd.start(QStringLiteral("dd"), args);
    if (!dd.waitForFinished(600000) || dd.exitCode() != 0)
        die("dd", EIO);
    return double(t.nsecsElapsed()) / 1e9;
}

// A plain O_DIRECT zero write of the file in 8 MiB blocks, synced, then an O_DIRECT read of it.
double plainWriteRead(const QString& path)
{
    auto file = openTarget(path);
    std::memset(g_buffer.get(), 0, size_t(kBlock));
    QElapsedTimer t;
    t.start();
    int error = 0;
    for (int64_t off = 0; off < kFileSize; off += kBlock)
        if (!file.writeAt(g_buffer.get(), size_t(kBlock), uint64_t(off), &error))
            die("write", error);
    if (!file.sync(&error))
        die("sync", error);
    for (int64_t off = 0; off < kFileSize; off += kBlock)
        if (!file.readAt(g_readBack.get(), size_t(kBlock), uint64_t(off), &error))
            die("read", error);
    return double(t.nsecsElapsed()) / 1e9;
}

struct Comparison
{
    const char* name;
    std::function<double()> base;
    std::function<double()> candidate;
    double target;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString path = folder + QStringLiteral("/bench_overwrite.tmp");

    g_buffer = platform::alignedBuffer(size_t(kBuffer));
    g_readBack = platform::alignedBuffer(size_t(kBuffer));
    if (!g_buffer || !g_readBack)
        die("buffers", ENOMEM);

    {
        // A fully allocated file (not sparse), so every run overwrites blocks that exist.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            die("create", errno);
        const QByteArray block(int(kBlock), 'x');
        for (int64_t i = 0; i < kFileSize; i += kBlock)
            if (f.write(block) != block.size())
                die("fill", errno);
    }
    std::printf("file: %s, 1 GiB, %d rounds, %s\n", qPrintable(path), rounds,
                openTarget(path).isDirect() ? "O_DIRECT" : "buffered");

    const Comparison comparisons[] = {
        {"code 0 / dd oflag=direct", [&] { return ddRun(path, false); },
         [&] { return engineRun(path, 0, false); }, 0.95},
        {"code 0 / dd oflag=direct conv=fdatasync", [&] { return ddRun(path, true); },
         [&] { return engineRun(path, 0, false); }, 0.95},
        {"code 1 / code 0", [&] { return engineRun(path, 0, false); },
         [&] { return engineRun(path, 1, false); }, 0.90},
        {"verification 2 / write+read", [&] { return plainWriteRead(path); },
         [&] { return engineRun(path, 0, true); }, 0.90},
    };

    int failures = 0;
    for (const Comparison& c : comparisons) {
        std::vector<double> base, cand;
        for (int r = 0; r < rounds; ++r) {
            // Alternate the order so that neither side always follows the other.
            if (r % 2 == 0) {
                base.push_back(c.base());
                cand.push_back(c.candidate());
            } else {
                cand.push_back(c.candidate());
                base.push_back(c.base());
            }
        }
        const double bestBase = *std::min_element(base.begin(), base.end());
        const double bestCand = *std::min_element(cand.begin(), cand.end());
        std::vector<double> ratios;
        for (int r = 0; r < rounds; ++r)
            ratios.push_back(base[size_t(r)] / cand[size_t(r)]);
        std::sort(ratios.begin(), ratios.end());
        const double ratio = bestBase / bestCand;
        const bool ok = ratio >= c.target;
        failures += ok ? 0 : 1;
        std::printf("%-42s best %.3f s / %.3f s (%.0f / %.0f MiB/s)  ratio %.3f  median %.3f  "
                    "target %.2f  %s\n",
                    c.name, bestBase, bestCand, 1024 / bestBase, 1024 / bestCand, ratio,
                    ratios[ratios.size() / 2], c.target, ok ? "ok" : "BELOW TARGET");
        std::fflush(stdout);
    }
    QFile::remove(path);
    return failures == 0 ? 0 : 2;
}
