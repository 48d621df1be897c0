#pragma once
// How fast a run goes and how long it still needs, from its progress records. A run writes and
// reads back (verification, passes that compare what they wrote), and the two go at different
// speeds, so each has its own rate: the bytes written over the time spent writing, and the bytes
// read back over the time spent reading, both measured over the last seconds of the run (between
// the oldest and the newest record of that window). The time left is the bytes still to write at
// the write rate plus the bytes still to read back at the read rate. It is known only once the
// run is steady: records spanning a few seconds with bytes moving between them. Until reading
// back has been measured, a byte read back is taken to go as fast as a byte written (bytes done
// count a stretch once over all its passes, so each of them stands for a write per pass).

#include <cstdint>
#include <deque>

class ProgressEstimate
{
public:
    // The window over which the rate is measured and the span it needs before it is trusted.
    static constexpr int64_t kWindowMs = 10000;
    static constexpr int64_t kSteadyMs = 3000;

    // What a record says: bytes written and read back so far, and the time spent reading back.
    struct Counters
    {
        int64_t bytesDone = 0;
        int64_t bytesTotal = 0;
        int64_t readBackDone = 0;
        int64_t readBackTotal = 0;
        int64_t readBackMs = 0;
        int writesPerByte = 1;   // the passes that write each byte done
    };

    void reset() { m_samples.clear(); }
    // A record of the run without reading back: its clock (milliseconds), bytes done and in all.
    void add(int64_t clockMs, int64_t bytesDone, int64_t bytesTotal);
    void add(int64_t clockMs, const Counters& counters);

    // Bytes written per second of writing over the window; 0 while not steady.
    double bytesPerSecond() const;
    // Bytes read back per second of reading over the window; 0 while not measured.
    double readBackBytesPerSecond() const;
    // Seconds still needed for the bytes not written and not read back; -1 while not steady.
    int64_t secondsLeft() const;

private:
    struct Sample
    {
        int64_t clockMs;
        int64_t bytesDone;
        int64_t readBackDone;
        int64_t readBackMs;
    };
    std::deque<Sample> m_samples;
    int64_t m_total = 0;
    int64_t m_readBackTotal = 0;
    int m_writesPerByte = 1;
};
