#include "engine/WipingAlgo.h"

#include "engine/RandomStream.h"
#include "engine/SectorAccess.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <thread>
#include <initializer_list>
#include <limits>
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

namespace {

// The pass's data for bytes [from, from + n) of the chunk into dst. Patterns keep their phase and
// the random stream its offset, so any block of a pass can be made again for a read-back.
bool fillPassData(const PassSpec& pass, RandomStream& stream, uint8_t mix, uint8_t* dst,
                  int64_t n, int64_t from)
{
    switch (pass.kind) {
    case PassKind::Fixed:
        std::memset(dst, pass.bytes[0], size_t(n));
        return true;
    case PassKind::Pattern: {
        const int phase = int(from % 3);
        fillPattern(dst, n, pass.bytes[size_t(phase)], pass.bytes[size_t((phase + 1) % 3)],
                    pass.bytes[size_t((phase + 2) % 3)]);
        return true;
    }
    case PassKind::Random:
        if (!stream.fill(dst, size_t(n), uint64_t(from)))
            return false;
        applyMix(dst, n, mix);
        return true;
    }
    return false;
}

// The block in which a chunk longer than the buffer is filled, written and read back: whole
// multiples of 4 KiB (O_DIRECT alignment), at least two blocks in the buffer so that filling
// one overlaps writing the other.
int64_t ringBlock(int64_t capacity)
{
    const int64_t half = capacity / 2 / 4096 * 4096;
    if (half >= 4096)
        return std::min(kFillBlock, half);
    return std::max<int64_t>(capacity / 512 * 512, 512);
}

} // namespace

bool WipingAlgo::writePass(const PassSpec& pass, RandomStream& stream, int64_t sector,
                           uint8_t* buffer, int64_t capacity, int64_t length,
                           platform::RawDevice* handle, const WipeParams& params,
                           uint8_t driveByte)
{
    const int64_t offset = sector * int64_t(platform::kSectorSize);
    const uint8_t mix = uint8_t(params.mixValue & 0xFF);

    // The buffer either holds the whole chunk (ring == length, nothing wraps) or is a ring of
    // whole blocks that the pass goes through several times.
    const bool whole = capacity >= length;
    const int64_t block = whole ? kFillBlock : ringBlock(capacity);
    const int64_t ring = whole ? length : capacity / block * block;

    // Data that is the same in every ring position is filled once: a fixed byte always; a
    // pattern when the buffer holds the whole chunk. Only what is written is filled: a small
    // file in a large buffer must not cost a fill of the whole buffer per pass.
    const bool fillOnce = pass.kind == PassKind::Fixed || (whole && pass.kind == PassKind::Pattern);

    // A filler thread runs ahead through the ring while this thread writes what is ready, the
    // way dd writes: the disk never waits for the cipher or the memory fill, and this thread
    // sleeps in the kernel on each write like any plain writer. The filler never overtakes the
    // writer by more than the ring.
    std::atomic<int64_t> filled{0};
    std::atomic<int64_t> written{0};
    std::atomic<bool> fillFailed{false};
    std::atomic<bool> stopFilling{false};
    auto fillAll = [&] {
        for (int64_t from = 0; from < length && !stopFilling.load(std::memory_order_relaxed);
             from += block) {
            const int64_t n = std::min(block, length - from);
            int64_t done = written.load(std::memory_order_acquire);
            while (from + n - done > ring && !stopFilling.load()) {
                written.wait(done, std::memory_order_acquire);
                done = written.load(std::memory_order_acquire);
            }
            if (stopFilling.load())
                return;
            if (!fillPassData(pass, stream, mix, buffer + from % ring, n, from)) {
                fillFailed.store(true);
                filled.notify_all();
                return;
            }
            filled.store(from + n, std::memory_order_release);
            filled.notify_all();
        }
    };
    std::thread filler;
    if (fillOnce) {
        fillPassData(pass, stream, mix, buffer, std::min(ring, length), 0);
        filled.store(length);
    } else if (length <= block) {
        fillAll(); // one block: a thread would cost more than it hides
    } else {
        try {
            filler = std::thread(fillAll);
        } catch (const std::system_error&) {
            if (!whole) {
                fail(EAGAIN); // no thread to be had, and the ring cannot be filled ahead
                return false;
            }
            fillAll(); // the whole chunk fits: fill first, then write
        }
    }

    int error = 0;
    bool ok = true;
    int64_t pos = 0;
    m_passWritten = 0;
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
        // A stop is polled between writes too, so that a long pass over a large chunk ends soon.
        if (pos > 0 && stopRequested()) {
            fail(ECANCELED);
            ok = false;
            break;
        }
        const int64_t at = pos % ring;
        const int64_t n = std::min({ready - pos, m_maxWrite, ring - at});
        if (!writeRange(handle, buffer + at, n, offset + pos, driveByte, m_deviceMode, &error)) {
            fail(error);
            ok = false;
            break;
        }
        pos += n;
        m_passWritten = pos;
        written.store(pos, std::memory_order_release);
        written.notify_all();
        if (m_observer)
            m_observer(n);
    }
    stopFilling.store(true);
    // Wakes a filler that waits for room in the ring.
    written.store(std::numeric_limits<int64_t>::max() / 2, std::memory_order_release);
    written.notify_all();
    if (filler.joinable())
        filler.join();
    return ok;
}

namespace {
thread_local WipingAlgo::ReadBackTally t_readBack;

// Adds a read-back's bytes and time to the thread's tally when it ends, whichever way.
class ReadBackTimer
{
public:
    explicit ReadBackTimer(int64_t bytes) : m_bytes(bytes), m_start(std::chrono::steady_clock::now()) {}
    ~ReadBackTimer()
    {
        t_readBack.bytes += m_bytes;
        t_readBack.nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now() - m_start)
                                      .count();
    }
    ReadBackTimer(const ReadBackTimer&) = delete;
    ReadBackTimer& operator=(const ReadBackTimer&) = delete;

private:
    int64_t m_bytes;
    std::chrono::steady_clock::time_point m_start;
};
} // namespace

WipingAlgo::ReadBackTally WipingAlgo::threadReadBack()
{
    return t_readBack;
}

void WipingAlgo::resetThreadReadBack()
{
    t_readBack = ReadBackTally{};
}

bool WipingAlgo::compareWithPass(const PassSpec& pass, RandomStream& stream, uint8_t mix,
                                 int64_t sector, int64_t from, int64_t n,
                                 platform::RawDevice* handle, uint8_t* buffer, uint8_t* scratch,
                                 int64_t capacity, bool bufferHolds)
{
    const ReadBackTimer timer(n);
    const int64_t base = sector + from / int64_t(platform::kSectorSize);
    if (bufferHolds) {
        if (!ReadSectors(scratch, base, uint64_t(n), handle)) {
            fail(sectoraccess::lastError());
            return false;
        }
        if (std::memcmp(scratch, buffer + from, size_t(n)) != 0) {
            fail(EIO, true);
            return false;
        }
        return true;
    }
    // The read-back buffer is used in two halves: a reader thread reads the next block from the
    // medium while this thread makes the expected data of the current one and compares, so the
    // medium is kept busy as when writing.
    const int64_t half = capacity / 2 / 4096 * 4096;
    const bool twoSlots = half >= 4096 && n > half;
    const int64_t block = twoSlots ? std::min(half, kMaxWrite)
                                   : std::min(capacity / 4096 * 4096 > 0 ? capacity / 4096 * 4096
                                                                          : capacity,
                                              kMaxWrite);
    const int64_t blocks = (n + block - 1) / block;
    auto slot = [&](int64_t i) { return scratch + (twoSlots ? (i % 2) * half : 0); };
    auto blockLength = [&](int64_t i) { return std::min(block, n - i * block); };
    auto readBlock = [&](int64_t i, int* error) {
        const bool ok = ReadSectors(slot(i), base + i * block / int64_t(platform::kSectorSize),
                                    uint64_t(blockLength(i)), handle);
        *error = ok ? 0 : (sectoraccess::lastError() ? sectoraccess::lastError() : EIO);
        return ok;
    };

    std::atomic<int64_t> readCount{0};  // blocks read so far
    std::atomic<int64_t> consumed{0};   // blocks compared so far
    std::atomic<bool> giveUp{false};
    std::atomic<int> readError{0};
    auto readAll = [&] {
        for (int64_t i = 0; i < blocks && !giveUp.load(); ++i) {
            // Block i goes where block i - 2 was: wait until that one is compared.
            int64_t done = consumed.load(std::memory_order_acquire);
            while (done < i - 1 && !giveUp.load()) {
                consumed.wait(done, std::memory_order_acquire);
                done = consumed.load(std::memory_order_acquire);
            }
            if (giveUp.load())
                break;
            int error = 0;
            if (!readBlock(i, &error)) {
                readError.store(error);
                readCount.store(-1, std::memory_order_release);
                readCount.notify_all();
                return;
            }
            readCount.store(i + 1, std::memory_order_release);
            readCount.notify_all();
        }
    };
    std::thread reader;
    if (twoSlots) {
        try {
            reader = std::thread(readAll);
        } catch (const std::system_error&) {
            fail(EAGAIN);
            return false;
        }
    }
    bool ok = true;
    for (int64_t i = 0; i < blocks; ++i) {
        const int64_t len = blockLength(i);
        // A fixed byte is the same in every block: filled once for the whole comparison.
        const bool refill = pass.kind != PassKind::Fixed || i == 0;
        if (refill && !fillPassData(pass, stream, mix, buffer, len, from + i * block)) {
            fail(EIO);
            ok = false;
            break;
        }
        if (twoSlots) {
            int64_t ready = readCount.load(std::memory_order_acquire);
            while (ready >= 0 && ready <= i) {
                readCount.wait(ready, std::memory_order_acquire);
                ready = readCount.load(std::memory_order_acquire);
            }
            if (ready < 0) {
                fail(readError.load());
                ok = false;
                break;
            }
        } else {
            int error = 0;
            if (!readBlock(i, &error)) {
                fail(error);
                ok = false;
                break;
            }
        }
        if (std::memcmp(slot(i), buffer, size_t(len)) != 0) {
            fail(EIO, true);
            ok = false;
            break;
        }
        consumed.store(i + 1, std::memory_order_release);
        consumed.notify_all();
    }
    giveUp.store(true);
    consumed.store(std::numeric_limits<int64_t>::max() / 2, std::memory_order_release);
    consumed.notify_all();
    if (reader.joinable())
        reader.join();
    return ok;
}

namespace {
// The listener of the thread's passes (an erasure run's worker sets it for its thread).
thread_local WipingAlgo::PassListener t_passListener = nullptr;
thread_local void* t_passListenerContext = nullptr;
} // namespace

void WipingAlgo::setThreadPassListener(PassListener listener, void* context)
{
    t_passListener = listener;
    t_passListenerContext = context;
}

QString WipingAlgo::passName(const PassSpec& spec, const QString& randomWord)
{
    auto hex = [](uint8_t b) {
        return QStringLiteral("0x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    };
    switch (spec.kind) {
    case PassKind::Random: return randomWord;
    case PassKind::Fixed: return hex(spec.bytes[0]);
    case PassKind::Pattern:
        return hex(spec.bytes[0]) + QLatin1Char(' ') + hex(spec.bytes[1]) + QLatin1Char(' ') + hex(spec.bytes[2]);
    }
    return {};
}

bool WipingAlgo::WriteChunk(int64_t sector, uint8_t* buffer, int64_t length,
                            platform::RawDevice* handle, const WipeParams& params, int code,
                            uint8_t driveByte, uint8_t* readBackBuffer)
{
    m_lastError = 0;
    m_mismatch = false;
    m_haveLast = false;
    m_stoppedPrefix = 0;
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

    const int64_t capacity = m_bufferBytes > 0 ? m_bufferBytes : length;
    const bool whole = capacity >= length;
    const uint8_t mix = uint8_t(params.mixValue & 0xFF);

    platform::AlignedBuffer ownScratch;
    uint8_t* scratch = readBackBuffer;
    const auto needsScratch = std::any_of(spec->passes.begin(),
                                          spec->passes.begin() + spec->passCount,
                                          [](const PassSpec& p) { return p.readBack; });
    if (needsScratch && !scratch) {
        ownScratch = platform::alignedBuffer(size_t(std::min(capacity, length)));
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
        if (i > 0 && stopRequested()) {
            fail(ECANCELED);
            return false;
        }
        if (t_passListener)
            t_passListener(t_passListenerContext, i + 1, spec->passCount, pass);
        RandomStream stream;
        if (pass.kind == PassKind::Random && !stream.rekey()) {
            fail(errno ? errno : EIO);
            return false;
        }
        bool passOk = writePass(pass, stream, sector, buffer, capacity, length, handle, params,
                                driveByte);
        const bool lastPass = i == spec->passCount - 1;
        if (!passOk && lastPass && ok && m_lastError == ECANCELED && !pass.readBack
            && m_passWritten > 0) {
            // Stopped inside the last pass: the part it wrote has every pass (the earlier ones
            // covered the whole chunk); the caller may sync, verify and count it.
            m_stoppedPrefix = m_passWritten;
            m_haveLast = true;
            m_lastPass = pass;
            m_lastKey = stream.key();
            m_lastMix = mix;
            m_lastSector = sector;
            m_lastLength = m_passWritten;
            m_lastCapacity = capacity;
            m_lastBuffer = whole ? buffer : nullptr;
            return false;
        }
        // Each pass reaches the medium before the next one starts: otherwise the drive's cache
        // could fold several passes into one write.
        if (passOk && (!lastPass || pass.readBack || !m_deferFinalSync)) {
            int error = 0;
            passOk = handle->sync(&error);
            if (!passOk)
                fail(error);
        }
        if (passOk && pass.readBack)
            passOk = compareWithPass(pass, stream, mix, sector, 0, length, handle, buffer, scratch,
                                     capacity, whole);
        if (passOk && lastPass && ok) {
            m_haveLast = true;
            m_lastPass = pass;
            m_lastKey = stream.key();
            m_lastMix = mix;
            m_lastSector = sector;
            m_lastLength = length;
            m_lastCapacity = capacity;
            m_lastBuffer = whole ? buffer : nullptr;
        }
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

bool WipingAlgo::VerifyLastPass(int64_t offset, int64_t length, platform::RawDevice* handle,
                                uint8_t* buffer, uint8_t* readBackBuffer)
{
    if (length <= 0)
        return true;
    if (!m_haveLast || !handle || !buffer || offset < 0 || offset % 512 != 0
        || offset + length > m_lastLength)
        return false;
    platform::AlignedBuffer own;
    if (!readBackBuffer) {
        own = platform::alignedBuffer(size_t(std::min(m_lastCapacity, length)));
        if (!own)
            return false;
        readBackBuffer = own.get();
    }
    RandomStream stream;
    if (m_lastPass.kind == PassKind::Random)
        stream.setKey(m_lastKey);
    // A verification reports its outcome; it does not make the chunk's write fail.
    const int savedError = m_lastError;
    const bool savedMismatch = m_mismatch;
    const bool ok = compareWithPass(m_lastPass, stream, m_lastMix, m_lastSector, offset, length,
                                    handle, buffer, readBackBuffer, m_lastCapacity,
                                    m_lastBuffer == buffer);
    m_lastError = savedError;
    m_mismatch = savedMismatch;
    return ok;
}
