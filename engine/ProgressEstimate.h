#pragma once
// How fast a run goes and how long it still needs, from its progress records: the rate is
// measured over the last seconds of the run (bytes done between the oldest and the newest record
// of that window), and the time left is the bytes still to do at that rate. Both are known only
// once the run is steady: records spanning a few seconds with bytes moving between them.

#include <cstdint>
#include <deque>
#include <utility>

class ProgressEstimate
{
public:
    // The window over which the rate is measured and the span it needs before it is trusted.
    static constexpr int64_t kWindowMs = 10000;
    static constexpr int64_t kSteadyMs = 3000;

    void reset() { m_samples.clear(); }
    // A record of the run: its clock (milliseconds), bytes done and bytes in all.
    void add(int64_t clockMs, int64_t bytesDone, int64_t bytesTotal);

    // Bytes done per second over the window; 0 while not steady.
    double bytesPerSecond() const;
    // Seconds still needed for the bytes not done; -1 while not steady.
    int64_t secondsLeft() const;

private:
    std::deque<std::pair<int64_t, int64_t>> m_samples;   // clock, bytes done
    int64_t m_total = 0;
};
