// The rate and time left of a run from its progress records: nothing until the records span a
// few seconds, then the bytes still to do at the rate of the last seconds; bytes still to read
// back go at the rate measured for reading, apart from the rate of writing.

#include "engine/ProgressEstimate.h"

#include <gtest/gtest.h>

namespace {

struct Sample
{
    int64_t ms;
    int64_t done;
};

struct Case
{
    const char* name;
    std::vector<Sample> samples;
    int64_t total;
    int64_t secondsLeft;   // -1: not steady yet
};

TEST(ProgressEstimate, TimeLeftFollowsTheRateOfTheLastSeconds)
{
    constexpr int64_t MB = 1 << 20;
    const Case cases[] = {
        {"nothing yet", {}, 100 * MB, -1},
        {"too short to trust", {{0, 0}, {1000, 10 * MB}, {2000, 20 * MB}}, 100 * MB, -1},
        {"steady 10 MB/s", {{0, 0}, {1000, 10 * MB}, {2000, 20 * MB}, {4000, 40 * MB}}, 100 * MB, 6},
        // A fast start (cache) no longer counts once it lies beyond the window.
        {"rate of the last ten seconds",
         {{0, 0}, {1000, 50 * MB}, {12000, 61 * MB}, {22000, 71 * MB}}, 171 * MB, 100},
        {"stalled", {{0, 0}, {5000, 10 * MB}, {16000, 10 * MB}, {17000, 10 * MB}}, 20 * MB, -1},
        {"done", {{0, 0}, {4000, 40 * MB}}, 40 * MB, 0},
    };
    for (const Case& c : cases) {
        ProgressEstimate e;
        for (const Sample& s : c.samples)
            e.add(s.ms, s.done, c.total);
        EXPECT_EQ(e.secondsLeft(), c.secondsLeft) << c.name;
        EXPECT_EQ(e.bytesPerSecond() > 0, c.secondsLeft >= 0) << c.name;
    }
}

struct ReadSample
{
    int64_t ms;
    int64_t written;
    int64_t readBack;
    int64_t readingMs;   // time spent reading back so far
};

struct ReadCase
{
    const char* name;
    std::vector<ReadSample> samples;
    int64_t writeTotal;
    int64_t readBackTotal;
    int64_t secondsLeft;   // -1: not steady yet
    int writesPerByte = 1;
};

TEST(ProgressEstimate, WritingAndReadingBackEachGoAtTheirOwnRate)
{
    constexpr int64_t MB = 1 << 20;
    const ReadCase cases[] = {
        {"write only", {{0, 0, 0, 0}, {4000, 40 * MB, 0, 0}}, 100 * MB, 0, 6},
        // Each second: 0.5 s writing 10 MB (20 MB/s), 0.5 s reading 20 MB back (40 MB/s). Left:
        // 60 MB to write (3 s) and 120 MB to read (3 s). Counting a read byte as a written one
        // (30 MB/s over 180 MB) would say 6 s too, so the rates differ in the next case.
        {"write and read back",
         {{0, 0, 0, 0}, {4000, 40 * MB, 80 * MB, 2000}}, 100 * MB, 200 * MB, 6},
        // Writing 10 MB/s (3 s of 4 s), reading 40 MB/s (1 s): 60 MB left to write take 6 s,
        // 160 MB left to read take 4 s. A single rate (70 MB in 4 s) would say 13 s.
        {"reading faster than writing",
         {{0, 0, 0, 0}, {2000, 15 * MB, 20 * MB, 500}, {4000, 30 * MB, 40 * MB, 1000}},
         90 * MB, 200 * MB, 10},
        {"reading slower than writing",
         {{0, 0, 0, 0}, {4000, 60 * MB, 10 * MB, 1000}}, 120 * MB, 30 * MB, 5},
        // Nothing read back yet: a byte read is taken to go as fast as a byte written, and a byte
        // done over four passes is four bytes written (40 MB/s): 6 s + 1 s.
        {"read back not yet measured",
         {{0, 0, 0, 0}, {4000, 40 * MB, 0, 0}}, 100 * MB, 40 * MB, 10},
        {"read back not yet measured, four passes",
         {{0, 0, 0, 0}, {4000, 40 * MB, 0, 0}}, 100 * MB, 40 * MB, 7, 4},
        {"read back too short to trust",
         {{0, 0, 0, 0}, {1000, 10 * MB, 10 * MB, 200}, {2000, 20 * MB, 20 * MB, 400}},
         100 * MB, 100 * MB, -1},
        {"all written, reading back", {{0, 0, 0, 0}, {4000, 40 * MB, 30 * MB, 1000}}, 40 * MB,
         90 * MB, 2},
    };
    for (const ReadCase& c : cases) {
        ProgressEstimate e;
        for (const ReadSample& s : c.samples) {
            ProgressEstimate::Counters counters;
            counters.bytesDone = s.written;
            counters.bytesTotal = c.writeTotal;
            counters.readBackDone = s.readBack;
            counters.readBackTotal = c.readBackTotal;
            counters.readBackMs = s.readingMs;
            counters.writesPerByte = c.writesPerByte;
            e.add(s.ms, counters);
        }
        EXPECT_EQ(e.secondsLeft(), c.secondsLeft) << c.name;
    }
}

TEST(ProgressEstimate, BytesGoingBackStartAfresh)
{
    ProgressEstimate e;
    e.add(0, 0, 100);
    e.add(5000, 50, 100);
    EXPECT_EQ(e.secondsLeft(), 5);
    e.add(6000, 10, 100);
    EXPECT_EQ(e.secondsLeft(), -1);
}

} // namespace
