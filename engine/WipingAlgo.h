#pragma once
// The overwrite algorithms: every pass of one algorithm over one chunk of a file, volume or disk.
//
// The passes of each algorithm live in one constant table (kAlgorithmTable). Every pass is
// written, then synced to the medium before the next one starts; passes marked readBack are read
// back past the page cache and compared with what was written. Random passes write an
// AES-128-CTR stream under a fresh key per pass.
//
// A chunk succeeds only when every pass was written, synced and (where asked) read back equal.
// After a failed pass inside a group the rest of the group is skipped and the algorithm goes on
// with the passes after it (more overwriting never hurts), but the chunk still fails.

#include "platform/RawIo.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class RandomStream;

struct WipeParams
{
    int32_t bytesPerSector = 512;
    int32_t sectorsPerChunk = 0;
    int32_t mixValue = 16384; // low byte is XORed into every random byte (0 for every caller)

    int64_t fillLength() const { return int64_t(bytesPerSector) * sectorsPerChunk; }
};

enum class PassKind : uint8_t { Fixed, Random, Pattern };

struct PassSpec
{
    PassKind kind = PassKind::Fixed;
    std::array<uint8_t, 3> bytes{}; // Fixed: bytes[0]; Pattern: all three
    bool readBack = false;
    uint8_t group = 0;              // passes with the same non-zero group form one group
};

struct AlgorithmSpec
{
    uint8_t passCount = 0;
    std::array<PassSpec, 35> passes{};
};

inline constexpr int kAlgorithmCodeCount = 22;

class WipingAlgo
{
public:
    // stop: polled between passes (null: never); a stop ends the chunk with false and
    // lastError() ECANCELED. deviceMode: the writes of a disk erasure, which go through sector
    // access by drive number.
    explicit WipingAlgo(const std::atomic<int>* stop = nullptr, bool deviceMode = false);
    virtual ~WipingAlgo();

    // Writes every pass of algorithm `code` over `length` bytes at sector × 512 of `handle`.
    // `buffer` holds at least max(length, params.fillLength()) bytes (aligned, see
    // platform::alignedBuffer), or the capacity given to setBufferBytes; afterwards it holds the
    // last pass's data when it holds the whole chunk. `readBackBuffer` (same
    // size) receives read-backs; when null one is allocated for the call. `driveByte` is used in
    // disk erasure. False for a code outside 0..21 (nothing written) or a failed chunk.
    bool WriteChunk(int64_t sector, uint8_t* buffer, int64_t length, platform::RawDevice* handle,
                    const WipeParams& params, int code, uint8_t driveByte,
                    uint8_t* readBackBuffer = nullptr);

    // Fills the fill length of `buffer` with the three bytes repeated (the last repetition cut
    // short).
    static void FillPattern(uint8_t* buffer, uint8_t b0, uint8_t b1, uint8_t b2,
                            const WipeParams& params);

    static const AlgorithmSpec* algorithm(int code);

    // Leaves the sync of the chunk's last pass to the caller, who syncs once for many chunks
    // and must check that sync before it reports anything as written. Every earlier pass is
    // still synced before the next one starts, and a read-back pass is synced before it is read.
    void setDeferFinalSync(bool defer) { m_deferFinalSync = defer; }

    // The capacity of the buffers given to WriteChunk (write and read-back buffer), or 0 when
    // each holds the whole chunk. A chunk longer than the capacity is written pass by pass
    // through the buffer used as a ring: the whole pass over the chunk, one sync, then the next
    // pass. Read-backs then regenerate each block of the pass's data (the random stream from its
    // key) to compare with, and the buffer does not hold the last pass afterwards.
    void setBufferBytes(int64_t bytes) { m_bufferBytes = bytes; }

    // The largest single write (default 32 MiB); a caller that reports progress per step sets
    // its step, so that every step is one write.
    void setMaxWrite(int64_t bytes) { m_maxWrite = bytes; }

    // After a WriteChunk that a stop ended during its last pass (every earlier pass complete):
    // the bytes from the chunk's start that the last pass wrote, and not yet synced (0 when the
    // stop came earlier or the last pass reads back). VerifyLastPass covers them.
    int64_t stoppedPrefix() const { return m_stoppedPrefix; }

    // Told at the start of every pass of WriteChunk on this thread: the pass (1-based), the
    // algorithm's pass count and the pass. An erasure run sets it for its worker thread, so that
    // its progress can name the pass whichever eraser writes. Null: nobody listens.
    using PassListener = void (*)(void* context, int pass, int passCount, const PassSpec& spec);
    static void setThreadPassListener(PassListener listener, void* context);
    // Bytes read back on this thread (by passes that compare and by VerifyLastPass) and the time
    // spent reading and comparing them, since the last reset: an erasure run's progress measures
    // its reading apart from its writing.
    struct ReadBackTally
    {
        int64_t bytes = 0;
        int64_t nanoseconds = 0;
    };
    static ReadBackTally threadReadBack();
    static void resetThreadReadBack();
    // A short name of a pass: "Random" (in the given language's word) or its bytes ("0x00",
    // "0x92 0x49 0x24").
    static QString passName(const PassSpec& spec, const QString& randomWord);

    // Called on the calling thread after every write of WriteChunk with the bytes it wrote
    // (every pass counts), so that a caller can show progress inside a long chunk.
    void setWriteObserver(std::function<void(int64_t)> observer) { m_observer = std::move(observer); }

    // Reads `length` bytes at `offset` (bytes from the start of the chunk of the last successful
    // WriteChunk, a multiple of 512) back past the page cache and compares them with that
    // chunk's last pass, regenerated where the buffer no longer holds it. `buffer` and
    // `readBackBuffer` as for WriteChunk. False for a failed read or a difference.
    bool VerifyLastPass(int64_t offset, int64_t length, platform::RawDevice* handle,
                        uint8_t* buffer, uint8_t* readBackBuffer);

    // errno of the first failure of the last WriteChunk (EIO for a read-back mismatch), 0 when
    // it succeeded.
    int lastError() const { return m_lastError; }
    // True when the last failure was a read-back that differed from what was written.
    bool lastFailureWasMismatch() const { return m_mismatch; }

private:
    bool writePass(const PassSpec& pass, RandomStream& stream, int64_t sector, uint8_t* buffer,
                   int64_t capacity, int64_t length, platform::RawDevice* handle,
                   const WipeParams& params, uint8_t driveByte);
    // Compares [from, from + n) of the chunk at `sector` with the pass's data: with the buffer
    // when it holds that range of the pass (bufferHolds), else block by block regenerated.
    bool compareWithPass(const PassSpec& pass, RandomStream& stream, uint8_t mix, int64_t sector,
                         int64_t from, int64_t n, platform::RawDevice* handle, uint8_t* buffer,
                         uint8_t* scratch, int64_t capacity, bool bufferHolds);
    bool stopRequested() const { return m_stop && m_stop->load() != 0; }
    void fail(int error, bool mismatch = false);

    int m_lastError = 0;
    bool m_mismatch = false;
    bool m_deferFinalSync = false;
    const std::atomic<int>* m_stop = nullptr;
    bool m_deviceMode = false;
    int64_t m_bufferBytes = 0;
    int64_t m_maxWrite = int64_t(32) << 20;
    int64_t m_passWritten = 0;   // bytes the current pass wrote from the chunk's start
    int64_t m_stoppedPrefix = 0;
    std::function<void(int64_t)> m_observer;

    // The last successful chunk and its last pass, for VerifyLastPass.
    bool m_haveLast = false;
    PassSpec m_lastPass{};
    std::array<uint8_t, 16> m_lastKey{};
    uint8_t m_lastMix = 0;
    int64_t m_lastSector = 0;
    int64_t m_lastLength = 0;
    int64_t m_lastCapacity = 0;
    const uint8_t* m_lastBuffer = nullptr; // the buffer that holds the last pass, or null
};
