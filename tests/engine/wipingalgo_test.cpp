// Overwrite algorithms on a recording in-memory device: the pass sequence of every code, the
// read-backs, syncing between passes, and what a failed write or read-back does to the chunk.

#include "app/VantrellFileEraserApp.h"
#include "engine/WipingAlgo.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <set>
#include <ostream>
#include <vector>

// Readable failure output.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A device that keeps its bytes in memory and records every operation.
class RecordingDevice : public platform::RawDevice
{
public:
    // One entry per call, in call order. The tests read sync and read-back rules from the
    // neighbours of an entry, so an operation must be recorded even when it fails.
    struct Op
    {
        char kind;              // 'W' write, 'S' sync, 'R' read-back, 'r' plain read
        uint64_t offset = 0;
        size_t length = 0;
        std::vector<uint8_t> data; // what was written
        // False for a write or read-back that was refused; passSequence marks such a write with
        // "!".
        bool ok = true;
    };

    // The 0xEE fill lets the tests see whether bytes around a chunk were touched.
    explicit RecordingDevice(size_t size) : bytes(size, 0xEE) {}

    bool writeAt(const void* data, size_t length, uint64_t offset, int* error) override
    {
        Op op{'W', offset, length, {}, true};
        op.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        // Counts attempts from 0, refused ones included, so failWrites = {3} hits the fourth write
        // that is tried, whatever passes were skipped before it.
        const int index = writes++;
        // A refused write is logged with its data but leaves the stored bytes as they were.
        // Running past the end of the device fails in the same way.
        if (failWrites.count(index) || offset + length > bytes.size()) {
            op.ok = false;
            ops.push_back(std::move(op));
            *error = EIO;
            return false;
        }
        std::memcpy(bytes.data() + offset, data, length);
        ops.push_back(std::move(op));
        *error = 0;
        return true;
    }
    bool readAt(void* data, size_t length, uint64_t offset, int* error) override
    {
        ops.push_back({'r', offset, length, {}, true});
        std::memcpy(data, bytes.data() + offset, length);
        *error = 0;
        return true;
    }
    bool sync(int* error) override
    {
        ops.push_back({'S', 0, 0, {}, true});
        *error = 0;
        return true;
    }
    bool readBackAt(void* data, size_t length, uint64_t offset, int* error) override
    {
        // Read-backs have their own count, apart from the writes: in code 2 the read-back of the
        // FF pass is number 1.
        const int index = readBacks++;
        ops.push_back({'R', offset, length, {}, !failReadBacks.count(index)});
        if (failReadBacks.count(index)) {
            *error = EIO;
            return false;
        }
        std::memcpy(data, bytes.data() + offset, length);
        // One flipped bit in the middle of the returned data, while the call still succeeds and
        // the stored bytes stay right. This gives a mismatch and not an I/O error.
        if (corruptReadBacks.count(index))
            static_cast<uint8_t*>(data)[length / 2] ^= 0x01;
        *error = 0;
        return true;
    }

    std::vector<uint8_t> bytes;
    std::vector<Op> ops;
    std::set<int> failWrites, failReadBacks, corruptReadBacks;
    int writes = 0;
    int readBacks = 0;
};

// "00", "FF", "R", "924924" (pattern) for the data of one write.
QString describe(const std::vector<uint8_t>& d)
{
    // Needs at least one byte, as the first one is what the others are compared with.
    bool single = true;
    for (uint8_t b : d)
        single = single && b == d[0];
    if (single)
        return QString::asprintf("%02X", d[0]);
    // A pattern repeats every three bytes, so each byte must equal the one three places before.
    // Below six bytes there is no full repetition to see. 92 49 24 92 49 24 prints as "924924".
    bool pattern = d.size() >= 6;
    for (size_t i = 3; pattern && i < d.size(); ++i)
        pattern = d[i] == d[i - 3];
    if (pattern)
        return QString::asprintf("%02X%02X%02X", d[0], d[1], d[2]);
    // Anything without a repeat counts as random; 64 KiB of random bytes will practically never
    // look like a pattern.
    return QStringLiteral("R");
}

// The pass sequence as text: every write, "V" when a read-back follows; checks that every write
// is followed by a sync before anything else happens.
QString passSequence(const RecordingDevice& dev, bool* syncedEachPass)
{
    QStringList passes;
    *syncedEachPass = true;
    for (size_t i = 0; i < dev.ops.size(); ++i) {
        const auto& op = dev.ops[i];
        if (op.kind == 'W') {
            // A pass may be several writes (random passes are written in blocks): merge them.
            QString d = describe(op.data);
            // j moves to the first operation that is not part of this pass. A sync between two
            // random passes stops the merge, so "R R" stays two passes.
            size_t j = i + 1;
            while (j < dev.ops.size() && dev.ops[j].kind == 'W' && d == u"R"
                   && describe(dev.ops[j].data) == u"R")
                ++j;
            // A failed pass is exempt, since it need not be synced; a good one must have a sync
            // directly after its last write.
            if (op.ok && (j >= dev.ops.size() || dev.ops[j].kind != 'S'))
                *syncedEachPass = false;
            passes << (op.ok ? d : d + QStringLiteral("!"));
            // The loop's own ++i then lands on j, the first operation not yet looked at.
            i = j - 1;
        } else if (op.kind == 'R') {
            // Marks the latest pass, so a read-back needs a write before it. The operations W S R
            // W S give "00V FF" for a 00 and an FF pass.
            passes.last() += QStringLiteral("V");
        }
    }
    return passes.join(QLatin1Char(' '));
}

// The text is compared literally with passSequence, so it has to use that function's spelling and
// single spaces.
struct CodeCase
{
    int code;
    const char* passes;
};

// Codes 0 to 21 without a gap. A "V" stands for a read-back of the pass it follows; syncs do not
// appear in the text and are checked through the separate flag.
const CodeCase kCodes[] = {
    {0, "00"},
    {1, "R"},
    {2, "00V FFV RV"},
    {3, "R 00"},
    {4, "R R 00 R R 00"},
    {5, "00V FFV RV R 00V FFV RV"},
    {6, "56 AA 56 AA 56 AA R"},
    {7, "00 R"},
    {8, "01 00 R R R R R"},
    {9, "00 01 00 01 00 01 R"},
    {10, "R R R R 55 AA 924924 492492 249249 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "
         "924924 492492 249249 6DB6DB B6DB6D DB6DB6 R R R R"},
    {11, "21 DE RV"},
    {12, "00 FF 00 FF 00 FF R"},
    {13, "00 FF RV"},
    {14, "R R R R R R R R R R R R R R R R R R R R R R R R R R R R R R R R R"},
    {15, "00 01 00 01"},
    {16, "00 FF RV"},
    {17, "00V FFV RV"},
    {18, "21 DE RV"},
    {19, "00V FFV RV"},
    {20, "R"},
    {21, "00V FFV RV"},
};

class WipingAlgoCodes : public ::testing::TestWithParam<CodeCase>
{
};

constexpr int64_t kLength = 64 * 1024;

WipeParams smallParams()
{
    WipeParams p;
    // 64 KiB / 512 = 128 sectors, so the fill length equals the chunk. Each pass is then a single
    // write, which lets the failure tables address passes by write number.
    p.sectorsPerChunk = int32_t(kLength / 512);
    return p;
}

TEST_P(WipingAlgoCodes, WritesEveryPassSyncedAndReadsBackWhereMarked)
{
    const CodeCase c = GetParam();
    RecordingDevice dev(1 << 20);
    auto buffer = platform::alignedBuffer(kLength);
    WipingAlgo algo;
    // Starts at sector 8, byte 4096, so there is room before the chunk to notice a write that
    // begins too early.
    ASSERT_TRUE(algo.WriteChunk(8, buffer.get(), kLength, &dev, smallParams(), c.code, 0));
    bool synced = false;
    EXPECT_EQ(passSequence(dev, &synced), QString::fromLatin1(c.passes)) << "code " << c.code;
    EXPECT_TRUE(synced) << "a pass was not synced before the next one";
    for (const auto& op : dev.ops) {
        if (op.kind == 'W' || op.kind == 'R') {
            EXPECT_GE(op.offset, 8u * 512u);
            EXPECT_LE(op.offset + op.length, 8u * 512u + kLength);
        }
    }
    // The bytes around the chunk are untouched, the chunk holds the last pass.
    EXPECT_EQ(dev.bytes[8 * 512 - 1], 0xEE);
    // The chunk covers bytes 4096 to 69631, so 4095 and 69632 are the nearest neighbours on each
    // side.
    EXPECT_EQ(dev.bytes[8 * 512 + kLength], 0xEE);
    // After the call the caller's buffer still holds the data of the last pass, which makes it the
    // reference for the device.
    EXPECT_EQ(0, std::memcmp(dev.bytes.data() + 8 * 512, buffer.get(), kLength));
}

INSTANTIATE_TEST_SUITE_P(AllCodes, WipingAlgoCodes, ::testing::ValuesIn(kCodes),
                         [](const auto& info) { return "code" + std::to_string(info.param.code); });

TEST(WipingAlgo, RandomPassesNeverRepeatData)
{
    RecordingDevice dev(1 << 20);
    auto buffer = platform::alignedBuffer(kLength);
    WipingAlgo algo;
    ASSERT_TRUE(algo.WriteChunk(0, buffer.get(), kLength, &dev, smallParams(), 14, 0));
    std::set<std::vector<uint8_t>> seen;
    for (const auto& op : dev.ops) {
        if (op.kind != 'W')
            continue;
        // Not a repeated byte, and roughly uniform.
        std::array<int, 256> hist{};
        for (uint8_t b : op.data)
            ++hist[b];
        const int maxCount = *std::max_element(hist.begin(), hist.end());
        // Each value is expected 65536 / 256 = 256 times with a spread of about 16, so real random
        // data stays far below the limit of 512.
        EXPECT_LT(maxCount, int(kLength / 256 * 2)) << "random pass is not random";
        // insert() reports false when the same data is already in the set, which would mean a
        // random block was used twice.
        EXPECT_TRUE(seen.insert(op.data).second) << "two random passes wrote the same data";
    }
    EXPECT_EQ(seen.size(), 33u);
}

TEST(WipingAlgo, CodesOutsideTheTableWriteNothing)
{
    // 22 is the first number after the table's last code; the others lie further out on both
    // sides.
    for (int code : {22, 23, 100, -1, -2147483647}) {
        RecordingDevice dev(1 << 20);
        auto buffer = platform::alignedBuffer(kLength);
        // A known fill shows that the code is checked before the buffer is touched.
        std::memset(buffer.get(), 0x5A, kLength);
        WipingAlgo algo;
        EXPECT_FALSE(algo.WriteChunk(0, buffer.get(), kLength, &dev, smallParams(), code, 0));
        EXPECT_TRUE(dev.ops.empty()) << code;
        EXPECT_EQ(buffer[0], 0x5A);
        EXPECT_EQ(buffer[kLength - 1], 0x5A);
    }
}

// The sets hold attempt numbers counted from 0. With code 4 (R R 00 R R 00) and write 0 failing,
// the second R is skipped and the zero pass still runs, giving "R! 00 R R 00". With write 2, a
// zero pass outside a group, the chunk ends at "R R 00!".
struct FailureCase
{
    const char* name;
    int code;
    std::set<int> failWrites;
    std::set<int> failReadBacks;
    std::set<int> corruptReadBacks;
    const char* passes;   // what was attempted
};

// Failures always fail the chunk. Inside a group the rest of the group is skipped and the passes
// after it still run; elsewhere the chunk ends at the failure.
const FailureCase kFailures[] = {
    {"zeroWriteFails", 0, {0}, {}, {}, "00!"},
    {"randomWriteFails", 1, {0}, {}, {}, "R!"},
    {"dodFirstWriteFails", 2, {0}, {}, {}, "00!"},
    {"dodReadBackFails", 2, {}, {1}, {}, "00V FFV"},
    {"dodReadBackDiffers", 2, {}, {}, {2}, "00V FFV RV"},
    {"ecePassOfSecondDodFails", 5, {5}, {}, {}, "00V FFV RV R 00V FF!"},
    {"randomRandomZeroGroupFails", 4, {0}, {}, {}, "R! 00 R R 00"},
    {"randomRandomZeroSecondGroupFails", 4, {3}, {}, {}, "R R 00 R! 00"},
    {"randomRandomZeroZeroFails", 4, {2}, {}, {}, "R R 00!"},
    {"dod28GroupFails", 6, {1}, {}, {}, "56 AA! R"},
    {"vsitrGroupFails", 9, {0}, {}, {}, "00! R"},
    {"natoLastRandomFails", 12, {6}, {}, {}, "00 FF 00 FF 00 FF R!"},
    {"gutmannFirstRandomFails", 10, {0}, {}, {},
     "R! 55 AA 924924 492492 249249 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "
     "924924 492492 249249 6DB6DB B6DB6D DB6DB6 R R R R"},
    {"gutmannLastRandomFails", 10, {34}, {}, {},
     "R R R R 55 AA 924924 492492 249249 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "
     "924924 492492 249249 6DB6DB B6DB6D DB6DB6 R R R R!"},
    {"gutmannMiddleFails", 10, {9}, {}, {}, "R R R R 55 AA 924924 492492 249249 00!"},
    {"pfitznerFails", 14, {3}, {}, {}, "R R R R!"},
    {"rcmpFails", 15, {2}, {}, {}, "00 01 00!"},
    {"hmgReadBackDiffers", 16, {}, {}, {0}, "00 FF RV"},
    {"armyReadBackFails", 11, {}, {0}, {}, "21 DE RV"},
};

class WipingAlgoFailures : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(WipingAlgoFailures, FailTheChunk)
{
    const FailureCase& c = GetParam();
    RecordingDevice dev(1 << 20);
    dev.failWrites = c.failWrites;
    dev.failReadBacks = c.failReadBacks;
    dev.corruptReadBacks = c.corruptReadBacks;
    auto buffer = platform::alignedBuffer(kLength);
    WipingAlgo algo;
    EXPECT_FALSE(algo.WriteChunk(0, buffer.get(), kLength, &dev, smallParams(), c.code, 0));
    // A mismatch sets an error too, although the device itself reported none.
    EXPECT_NE(algo.lastError(), 0);
    // The flag tells data that came back different from a read or write that failed.
    EXPECT_EQ(algo.lastFailureWasMismatch(), !c.corruptReadBacks.empty());
    bool synced = false;
    EXPECT_EQ(passSequence(dev, &synced), QString::fromLatin1(c.passes));
}

INSTANTIATE_TEST_SUITE_P(Rules, WipingAlgoFailures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WipingAlgo, ShortChunkWritesOnlyItsLengthAtTheSectorPosition)
{
    RecordingDevice dev(1 << 20);
    WipeParams params;
    params.sectorsPerChunk = 16384; // 8 MiB fill length
    // Sized for the full 8 MiB fill although 512 bytes are written, so that a fill up to the fill
    // length stays inside the buffer.
    auto buffer = platform::alignedBuffer(size_t(params.fillLength()));
    WipingAlgo algo;
    for (int code : {0, 1, 10}) {
        // Cleared so that each code is judged by its own writes.
        dev.ops.clear();
        ASSERT_TRUE(algo.WriteChunk(1000, buffer.get(), 512, &dev, params, code, 0));
        for (const auto& op : dev.ops) {
            if (op.kind == 'W') {
                // 1000 * 512 = 512000: the position follows the given sector, whatever the fill
                // length.
                EXPECT_EQ(op.offset, 512000u);
                EXPECT_EQ(op.length, 512u);
            }
        }
    }
}

TEST(WipingAlgo, DiskModeWritesThroughTheCallersHandleAtTheSamePosition)
{
    // The mode is the run's, given when the algorithm is made; the windows' mode may differ.
    theApp().CurrentMode = EraseMode::Traces;
    RecordingDevice dev(1 << 20);
    auto buffer = platform::alignedBuffer(kLength);
    // No stop flag, and true for disk mode.
    WipingAlgo algo(nullptr, true);
    const bool ok = algo.WriteChunk(3, buffer.get(), kLength, &dev, smallParams(), 2, 0x81);
    ASSERT_TRUE(ok);
    bool synced = false;
    EXPECT_EQ(passSequence(dev, &synced), QStringLiteral("00V FFV RV"));
    // Sector 3 is byte 1536; disk mode must not shift the position.
    EXPECT_EQ(dev.ops.front().offset, 3u * 512u);
}

struct PatternCase
{
    int32_t fillLength;
    std::vector<uint8_t> expectedTail;
};

TEST(WipingAlgo, FillPatternCutsTheLastRepetitionShort)
{
    const PatternCase cases[] = {
        {512, {0x92, 0x49}},       // 512 = 3*170 + 2
        {1024, {0x92}},            // 1024 = 3*341 + 1
        {1536, {0x92, 0x49, 0x24}},
    };
    for (const auto& c : cases) {
        // Eight guard bytes of 0x77 behind the fill length show a pattern that runs over.
        std::vector<uint8_t> buf(size_t(c.fillLength) + 8, 0x77);
        WipeParams p;
        p.sectorsPerChunk = c.fillLength / 512;
        WipingAlgo::FillPattern(buf.data(), 0x92, 0x49, 0x24, p);
        // Checks whole repetitions. For 512 bytes the last one starts at 507 and ends at 509,
        // leaving bytes 510 and 511 to the tail check.
        for (int i = 0; i + 3 <= c.fillLength; i += 3) {
            ASSERT_EQ(buf[size_t(i)], 0x92);
            ASSERT_EQ(buf[size_t(i) + 1], 0x49);
            ASSERT_EQ(buf[size_t(i) + 2], 0x24);
        }
        const size_t tail = size_t(c.fillLength) - c.expectedTail.size();
        for (size_t i = 0; i < c.expectedTail.size(); ++i)
            EXPECT_EQ(buf[tail + i], c.expectedTail[i]) << c.fillLength;
        EXPECT_EQ(buf[size_t(c.fillLength)], 0x77) << "wrote past the fill length";
    }
}

} // namespace

namespace {

TEST(WipingAlgo, DeferredFinalSyncStillSyncsEveryEarlierPassAndEveryReadBack)
{
    // Deferring leaves out the sync after the last pass, unless that pass is read back. Code 3
    // gives "+-", while code 2 reads back its last pass and keeps "+++".
    struct Case { int code; const char* syncsAfter; };
    // Which writes are followed by a sync: '+' yes, '-' no.
    for (const Case c : {Case{0, "-"}, Case{3, "+-"}, Case{2, "+++"}, Case{15, "+++-"}}) {
        RecordingDevice dev(1 << 20);
        auto buffer = platform::alignedBuffer(kLength);
        WipingAlgo algo;
        algo.setDeferFinalSync(true);
        ASSERT_TRUE(algo.WriteChunk(0, buffer.get(), kLength, &dev, smallParams(), c.code, 0));
        std::string seen;
        for (size_t i = 0; i < dev.ops.size(); ++i)
            if (dev.ops[i].kind == 'W')
                seen += (i + 1 < dev.ops.size() && dev.ops[i + 1].kind == 'S') ? '+' : '-';
        EXPECT_EQ(seen, c.syncsAfter) << "code " << c.code;
    }
}

} // namespace

namespace {

// Chunks larger than one fill block go through the filler thread: every byte must still be the
// pass's data, and a failed write must end the pass without hanging.
TEST(WipingAlgo, LargeChunksAreFilledAndWrittenCompletely)
{
    // 13 MiB plus 4096 bytes, or 26632 sectors, so the chunk does not divide into blocks of whole
    // MiB and its end is tested too.
    constexpr int64_t kBig = (13 << 20) + 4096;
    WipeParams params;
    params.sectorsPerChunk = int32_t(kBig / 512);
    auto buffer = platform::alignedBuffer(kBig);
    for (int code : {0, 1, 2, 10}) {
        RecordingDevice dev(size_t(kBig) + (1 << 20));
        WipingAlgo algo;
        // Sector 2048 is 1 MiB and the device is 1 MiB larger than the chunk, so the chunk ends
        // exactly at the device's end and any write past it would fail.
        ASSERT_TRUE(algo.WriteChunk(2048, buffer.get(), kBig, &dev, params, code, 0)) << code;
        EXPECT_EQ(0, std::memcmp(dev.bytes.data() + 2048 * 512, buffer.get(), kBig)) << code;
        EXPECT_EQ(dev.bytes[2048 * 512 - 1], 0xEE);
        // Every write piece lies inside the chunk, and together they cover it once per pass.
        int64_t written = 0;
        for (const auto& op : dev.ops)
            if (op.kind == 'W')
                written += int64_t(op.length);
        // Code 2 has three passes, so its pieces must add up to 3 * kBig; a gap or an overlap
        // would change the sum.
        EXPECT_EQ(written, kBig * WipingAlgo::algorithm(code)->passCount) << code;
    }
    // The random pass really is random at every fill block, not one block repeated.
    RecordingDevice dev(size_t(kBig) + (1 << 20));
    WipingAlgo algo;
    ASSERT_TRUE(algo.WriteChunk(0, buffer.get(), kBig, &dev, params, 1, 0));
    // Compares the first 4 MiB with the next 4 MiB, and below those with the 4 MiB after them.
    EXPECT_NE(0, std::memcmp(buffer.get(), buffer.get() + (4 << 20), 4 << 20));
    EXPECT_NE(0, std::memcmp(buffer.get() + (4 << 20), buffer.get() + (8 << 20), 4 << 20));

    for (int code : {0, 1}) {
        RecordingDevice failing(size_t(kBig) + (1 << 20));
        // The first piece of the first pass fails, while the filler may still be busy with later
        // blocks.
        failing.failWrites = {0};
        WipingAlgo a;
        EXPECT_FALSE(a.WriteChunk(0, buffer.get(), kBig, &failing, params, code, 0));
        EXPECT_EQ(a.lastError(), EIO);
        EXPECT_EQ(failing.writes, 1) << "writing went on after a failed write";
    }
}

} // namespace

namespace {

// The stop flag is polled between passes: the passes written so far stay, no further pass
// starts, and the chunk reports the stop.
TEST(WipingAlgo, StopBetweenPassesEndsTheChunk)
{
    class StoppingDevice : public RecordingDevice
    {
    public:
        using RecordingDevice::RecordingDevice;
        // Raises the flag from inside a write, after its data is stored, so the stop arrives in
        // the middle of a pass and not between two.
        bool writeAt(const void* data, size_t length, uint64_t offset, int* error) override
        {
            const bool ok = RecordingDevice::writeAt(data, length, offset, error);
            // Tests for equality so the flag is set once, by the write with that number.
            if (writes == stopAfter)
                stop.store(1);
            return ok;
        }
        std::atomic<int> stop{0};
        int stopAfter = 2;
    };
    struct Case { int code; int stopAfter; const char* passes; };
    // With code 2 the flag comes up during the first write. That pass is still synced and read
    // back, so "00V" is left and FF never starts.
    for (const Case c : {Case{10, 2, "R R"}, Case{2, 1, "00V"}, Case{14, 5, "R R R R R"}}) {
        StoppingDevice dev(1 << 20);
        dev.stopAfter = c.stopAfter;
        auto buffer = platform::alignedBuffer(kLength);
        // The algorithm is given the flag's address, so the device has to be declared first and
        // outlive it.
        WipingAlgo algo(&dev.stop);
        EXPECT_FALSE(algo.WriteChunk(0, buffer.get(), kLength, &dev, smallParams(), c.code, 0));
        // ECANCELED sets a stop apart from the EIO of a failed write.
        EXPECT_EQ(algo.lastError(), ECANCELED);
        bool synced = false;
        EXPECT_EQ(passSequence(dev, &synced), QString::fromLatin1(c.passes)) << c.code;
        EXPECT_TRUE(synced);
    }
    // Without a flag nothing is polled.
    RecordingDevice dev(1 << 20);
    auto buffer = platform::alignedBuffer(kLength);
    WipingAlgo algo;
    // Code 3 has two passes, so it crosses the point between passes where a flag would be polled.
    const bool ok = algo.WriteChunk(0, buffer.get(), kLength, &dev, smallParams(), 3, 0);
    EXPECT_TRUE(ok);
}

} // namespace
