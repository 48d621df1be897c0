#include "engine/WipingAlgo.h"

#include "engine/RandomStream.h"
#include "engine/SectorAccess.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <thread>
#include <initializer_list>
#include <system_error>

namespace {

constexpr PassSpec F(uint8_t b, uint8_t group = 0)
{
    return {PassKind::Fixed, {b, b, b}, false, group};
}
constexpr PassSpec FV(uint8_t b)
{
    return {PassKind::Fixed, {b, b, b}, true, 0};
}
constexpr PassSpec R(uint8_t group = 0)
{
    return {PassKind::Random, {0, 0, 0}, false, group};
}
constexpr PassSpec RV()
{
    return {PassKind::Random, {0, 0, 0}, true, 0};
}
constexpr PassSpec P(uint8_t a, uint8_t b, uint8_t c)
{
    return {PassKind::Pattern, {a, b, c}, false, 0};
}

constexpr AlgorithmSpec A(std::initializer_list<PassSpec> passes)
{
    AlgorithmSpec spec{};
    for (const PassSpec& p : passes)
        spec.passes[spec.passCount++] = p;
    return spec;
}

constexpr AlgorithmSpec repeatRandom(int count)
{
    AlgorithmSpec spec{};
    for (int i = 0; i < count; ++i)
        spec.passes[spec.passCount++] = R();
    return spec;
}

// Every algorithm, by code. Codes 0..17 are the settings list; 18..21 are used internally.
// Groups: a failed pass skips the rest of its group and the passes after it still run, but the
// chunk fails.
constexpr std::array<AlgorithmSpec, kAlgorithmCodeCount> kAlgorithmTable = {{
    /*  0 Zeroes */ A({F(0x00)}),
    /*  1 Pseudo-random */ A({R()}),
    /*  2 DoD 5220.22-M */ A({FV(0x00), FV(0xFF), RV()}),
    /*  3 Pseudo-random & Zeroes */ A({R(), F(0x00)}),
    /*  4 Random Random Zero */ A({R(1), R(1), F(0x00), R(2), R(2), F(0x00)}),
    /*  5 DoD 5200.22-M ECE */
    A({FV(0x00), FV(0xFF), RV(), R(), FV(0x00), FV(0xFF), RV()}),
    /*  6 DoD 5200.28-STD */
    A({F(0x56, 1), F(0xAA, 1), F(0x56, 1), F(0xAA, 1), F(0x56, 1), F(0xAA, 1), R()}),
    /*  7 GOST-R-50739-95 */ A({F(0x00), R()}),
    /*  8 Schneier */ A({F(0x01), F(0x00), R(), R(), R(), R(), R()}),
    /*  9 VSITR */
    A({F(0x00, 1), F(0x01, 1), F(0x00, 1), F(0x01, 1), F(0x00, 1), F(0x01, 1), R()}),
    /* 10 Gutmann */
    A({R(1), R(1), R(1), R(1), F(0x55), F(0xAA), P(0x92, 0x49, 0x24), P(0x49, 0x24, 0x92),
       P(0x24, 0x92, 0x49), F(0x00), F(0x11), F(0x22), F(0x33), F(0x44), F(0x55), F(0x66),
       F(0x77), F(0x88), F(0x99), F(0xAA), F(0xBB), F(0xCC), F(0xDD), F(0xEE), F(0xFF),
       P(0x92, 0x49, 0x24), P(0x49, 0x24, 0x92), P(0x24, 0x92, 0x49), P(0x6D, 0xB6, 0xDB),
       P(0xB6, 0xDB, 0x6D), P(0xDB, 0x6D, 0xB6), R(), R(), R(), R()}),
    /* 11 AR 380-19 */ A({F(0x21), F(0xDE), RV()}),
    /* 12 NATO */
    A({F(0x00, 1), F(0xFF, 1), F(0x00, 1), F(0xFF, 1), F(0x00, 1), F(0xFF, 1), R()}),
    /* 13 AFSSI 5020 */ A({F(0x00), F(0xFF), RV()}),
    /* 14 Pfitzner */ repeatRandom(33),
    /* 15 RCMP TSSIT OPS-II */ A({F(0x00), F(0x01), F(0x00), F(0x01)}),
    /* 16 HMG IS5 (three passes, as its name says) */ A({F(0x00), F(0xFF), RV()}),
    /* 17 NIST 800-88 Clear */ A({FV(0x00), FV(0xFF), RV()}),
    /* 18 */ A({F(0x21), F(0xDE), RV()}),
    /* 19 */ A({FV(0x00), FV(0xFF), RV()}),
    /* 20 */ A({R()}),
    /* 21 */ A({FV(0x00), FV(0xFF), RV()}),
}};

static_assert(kAlgorithmTable[10].passCount == 35);
static_assert(kAlgorithmTable[14].passCount == 33);

// A pass is filled in blocks of kFillBlock and written in pieces of at most kMaxWrite (see
// writePass).
constexpr int64_t kFillBlock = int64_t(4) << 20;
constexpr int64_t kMaxWrite = int64_t(32) << 20;

bool writeRange(platform::RawDevice* handle, const uint8_t* data, int64_t length, int64_t offset,
                uint8_t driveByte, bool deviceMode, int* error)
{
    if (deviceMode) {
        const bool ok = SectorReadWrite(driveByte, const_cast<uint8_t*>(data),
                                        offset / int64_t(platform::kSectorSize), uint32_t(length),
                                        handle, true);
        *error = ok ? 0 : sectoraccess::lastError();
        return ok;
    }
    return handle->writeAt(data, size_t(length), uint64_t(offset), error);
}

// The three bytes repeated over the first n bytes of buffer, the last repetition cut short.
void fillPattern(uint8_t* buffer, int64_t n, uint8_t b0, uint8_t b1, uint8_t b2);

void applyMix(uint8_t* data, int64_t length, uint8_t mix)
{
    if (mix == 0)
        return;
    for (int64_t i = 0; i < length; ++i)
        data[i] ^= mix;
}

} // namespace

WipingAlgo::WipingAlgo(const std::atomic<int>* stop, bool deviceMode)
    : m_stop(stop), m_deviceMode(deviceMode)
{
}

WipingAlgo::~WipingAlgo() = default;

const AlgorithmSpec* WipingAlgo::algorithm(int code)
{
    if (code < 0 || code >= kAlgorithmCodeCount)
        return nullptr;
    return &kAlgorithmTable[size_t(code)];
}

void WipingAlgo::FillPattern(uint8_t* buffer, uint8_t b0, uint8_t b1, uint8_t b2,
                             const WipeParams& params)
{
    fillPattern(buffer, params.fillLength(), b0, b1, b2);
}

namespace {

void fillPattern(uint8_t* buffer, int64_t n, uint8_t b0, uint8_t b1, uint8_t b2)
{
    if (n <= 0)
        return;
    const uint8_t pattern[3] = {b0, b1, b2};
    const int64_t seed = std::min<int64_t>(n, 3);
    std::memcpy(buffer, pattern, size_t(seed));
    // Doubling copies: each memcpy copies what is already a whole number of repetitions.
    int64_t filled = seed;
    while (filled < n) {
        const int64_t chunk = std::min(filled / 3 * 3, n - filled);
        std::memcpy(buffer + filled, buffer, size_t(chunk));
        filled += chunk;
    }
}

} // namespace

void WipingAlgo::fail(int error, bool mismatch)
{
    if (m_lastError == 0) {
        m_lastError = error ? error : EIO;
        m_mismatch = mismatch;
    }
}

bool WipingAlgo::writePass(const PassSpec& pass, int64_t sector, uint8_t* buffer, int64_t length,
                           platform::RawDevice* handle, const WipeParams& params,
                           uint8_t driveByte)
{
    const int64_t offset = sector * int64_t(platform::kSectorSize);
    RandomStream stream;
    if (pass.kind == PassKind::Random && !stream.rekey()) {
        fail(errno ? errno : EIO);
        return false;
    }
    const uint8_t mix = uint8_t(params.mixValue & 0xFF);

    // Fills [from, from + n) of the buffer with this pass's data. Blocks start at multiples of
    // the block size, so a pattern keeps its phase and the random stream its offset.
    auto fillBlock = [&](int64_t from, int64_t n) {
        switch (pass.kind) {
        case PassKind::Fixed:
            std::memset(buffer + from, pass.bytes[0], size_t(n));
            return true;
        case PassKind::Pattern:
            return true; // filled in one go below
        case PassKind::Random:
            if (!stream.fill(buffer + from, size_t(n), uint64_t(from)))
                return false;
            applyMix(buffer + from, n, mix);
            return true;
        }
        return false;
    };

    if (pass.kind == PassKind::Pattern) {
        // Only what is written is filled: a small file in a 256 MiB buffer must not cost a
        // 256 MiB fill per pattern pass.
        fillPattern(buffer, length, pass.bytes[0], pass.bytes[1], pass.bytes[2]);
    }

    // A filler thread runs ahead through the buffer while this thread writes what is ready, the
    // way dd writes: the disk never waits for the cipher or the memory fill, and this thread
    // sleeps in the kernel on each write like any plain writer. The buffer holds the whole
    // chunk, so the filler never waits for the writer.
    std::atomic<int64_t> filled{0};
    std::atomic<bool> fillFailed{false};
    std::atomic<bool> stopFilling{false};
    auto fillAll = [&] {
        for (int64_t from = 0; from < length && !stopFilling.load(std::memory_order_relaxed);
             from += kFillBlock) {
            const int64_t n = std::min(kFillBlock, length - from);
            if (!fillBlock(from, n)) {
                fillFailed.store(true);
                filled.notify_all();
                return;
            }
            filled.store(from + n, std::memory_order_release);
            filled.notify_all();
        }
    };
    std::thread filler;
    if (length <= kFillBlock) {
        fillAll(); // one block: a thread would cost more than it hides
    } else {
        try {
            filler = std::thread(fillAll);
        } catch (const std::system_error&) {
            fillAll(); // no thread to be had: fill first, then write
        }
    }

    int error = 0;
    bool ok = true;
    int64_t pos = 0;
    while (pos < length) {
        int64_t ready = filled.load(std::memory_order_acquire);
        while (ready <= pos && !fillFailed.load()) {
            filled.wait(ready, std::memory_order_acquire);
            ready = filled.load(std::memory_order_acquire);
        }
        if (ready <= pos) {
            fail(EIO); // the cipher failed: nothing more can be written
            ok = false;
            break;
        }
        const int64_t n = std::min(ready - pos, kMaxWrite);
        if (!writeRange(handle, buffer + pos, n, offset + pos, driveByte, m_deviceMode, &error)) {
            fail(error);
            ok = false;
            break;
        }
        pos += n;
    }
    stopFilling.store(true);
    if (filler.joinable())
        filler.join();
    return ok;
}

bool WipingAlgo::readBackAndCompare(int64_t sector, const uint8_t* buffer, uint8_t* scratch,
                                    int64_t length, platform::RawDevice* handle)
{
    if (!ReadSectors(scratch, sector, uint64_t(length), handle)) {
        fail(sectoraccess::lastError());
        return false;
    }
    if (std::memcmp(scratch, buffer, size_t(length)) != 0) {
        fail(EIO, true);
        return false;
    }
    return true;
}

bool WipingAlgo::WriteChunk(int64_t sector, uint8_t* buffer, int64_t length,
                            platform::RawDevice* handle, const WipeParams& params, int code,
                            uint8_t driveByte, uint8_t* readBackBuffer)
{
    m_lastError = 0;
    m_mismatch = false;
    const AlgorithmSpec* spec = algorithm(code);
    if (!spec) {
        fail(EINVAL);
        return false;
    }
    if (!handle || !buffer || length < 0 || sector < 0) {
        fail(EINVAL);
        return false;
    }
    if (length == 0)
        return true;

    platform::AlignedBuffer ownScratch;
    uint8_t* scratch = readBackBuffer;
    const auto needsScratch = std::any_of(spec->passes.begin(),
                                          spec->passes.begin() + spec->passCount,
                                          [](const PassSpec& p) { return p.readBack; });
    if (needsScratch && !scratch) {
        ownScratch = platform::alignedBuffer(size_t(length));
        if (!ownScratch) {
            fail(ENOMEM);
            return false;
        }
        scratch = ownScratch.get();
    }

    bool ok = true;
    for (int i = 0; i < spec->passCount; ++i) {
        const PassSpec& pass = spec->passes[size_t(i)];
        // A stop between passes: the passes so far are on the medium, the rest is not written.
        if (i > 0 && m_stop && m_stop->load() != 0) {
            fail(ECANCELED);
            return false;
        }
        bool passOk = writePass(pass, sector, buffer, length, handle, params, driveByte);
        // Each pass reaches the medium before the next one starts: otherwise the drive's cache
        // could fold several passes into one write.
        const bool lastPass = i == spec->passCount - 1;
        if (passOk && (!lastPass || pass.readBack || !m_deferFinalSync)) {
            int error = 0;
            passOk = handle->sync(&error);
            if (!passOk)
                fail(error);
        }
        if (passOk && pass.readBack)
            passOk = readBackAndCompare(sector, buffer, scratch, length, handle);
        if (passOk)
            continue;
        ok = false;
        if (pass.group == 0)
            return false;
        // Skip the rest of the group; the passes after it still overwrite the chunk.
        while (i + 1 < spec->passCount && spec->passes[size_t(i + 1)].group == pass.group)
            ++i;
    }
    return ok;
}
