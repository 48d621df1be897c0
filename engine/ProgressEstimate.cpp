/*
 * Turns cumulative counter records into a write rate, a read-back rate and a remaining time. Each
 * record joins a queue trimmed to the window, and the rates compare its two ends; the totals come
 * from the newest record alone.
 */
#include "engine/ProgressEstimate.h"

#include <algorithm>
#include <cmath>

// Read-back counters stay zero here, so calling this after a record with read-back progress
// restarts the measure.
void ProgressEstimate::add(int64_t clockMs, int64_t bytesDone, int64_t bytesTotal)
{
    Counters c;
    c.bytesDone = bytesDone;
    c.bytesTotal = bytesTotal;
    add(clockMs, c);
}

void ProgressEstimate::add(int64_t clockMs, const Counters& c)
{
    // Counters or the clock going back (a run over again) start the measure afresh.
    if (!m_samples.empty()) {
        const Sample& last = m_samples.back();
        if (c.bytesDone < last.bytesDone || clockMs < last.clockMs
            || c.readBackDone < last.readBackDone || c.readBackMs < last.readBackMs)
            m_samples.clear();
    }
    m_total = c.bytesTotal;
    m_readBackTotal = c.readBackTotal;
    // At least 1, so the substitute read rate in secondsLeft() cannot become zero.
    m_writesPerByte = std::max(1, c.writesPerByte);
    m_samples.push_back({clockMs, c.bytesDone, c.readBackDone, c.readBackMs});
    // Keep one record at or before the window's start, so that the window spans all of it.
    while (m_samples.size() > 2 && m_samples[1].clockMs <= clockMs - kWindowMs)
        m_samples.pop_front();
}

double ProgressEstimate::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    const Sample& a = m_samples.front();
    const Sample& b = m_samples.back();
    // A window with reading back but no new bytes done also gives 0, which makes secondsLeft()
    // return -1.
    if (b.clockMs - a.clockMs < kSteadyMs || b.bytesDone <= a.bytesDone)
        return 0;
    // The time spent reading back is not time spent writing.
    const int64_t writingMs = (b.clockMs - a.clockMs) - (b.readBackMs - a.readBackMs);
    if (writingMs <= 0)
        return 0;
    // 60 MB over a 10 s span with 4 s of reading back gives 60 / 6 = 10 MB/s.
    return double(b.bytesDone - a.bytesDone) * 1000.0 / double(writingMs);
}

double ProgressEstimate::readBackBytesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    const Sample& a = m_samples.front();
    const Sample& b = m_samples.back();
    const int64_t readingMs = b.readBackMs - a.readBackMs;
    if (b.clockMs - a.clockMs < kSteadyMs || readingMs <= 0 || b.readBackDone <= a.readBackDone)
        return 0;
    return double(b.readBackDone - a.readBackDone) * 1000.0 / double(readingMs);
}

int64_t ProgressEstimate::secondsLeft() const
{
    const double writeRate = bytesPerSecond();
    if (writeRate <= 0)
        return -1;
    const double measuredReadRate = readBackBytesPerSecond();
    // With 3 writes per byte, 10 MB/s of bytes done stands for 30 MB/s of raw writing.
    const double readRate = measuredReadRate > 0 ? measuredReadRate : writeRate * m_writesPerByte;
    const Sample& last = m_samples.back();
    const int64_t writeLeft = std::max<int64_t>(0, m_total - last.bytesDone);
    const int64_t readLeft = std::max<int64_t>(0, m_readBackTotal - last.readBackDone);
    // 100 MB at 10 MB/s plus 60 MB at 30 MB/s gives 12 s; rounding up keeps a started second from
    // showing as 0.
    return int64_t(std::ceil(double(writeLeft) / writeRate + double(readLeft) / readRate));
}
