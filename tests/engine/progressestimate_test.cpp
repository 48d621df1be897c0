// The rate and time left of a run from its progress records: nothing until the records span a
// few seconds, then the bytes still to do at the rate of the last seconds.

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
