#include "engine/ProgressEstimate.h"

#include <cmath>

void ProgressEstimate::add(int64_t clockMs, int64_t bytesDone, int64_t bytesTotal)
{
    // Bytes going back (a run over again) or the clock going back start the measure afresh.
    if (!m_samples.empty() && (bytesDone < m_samples.back().second || clockMs < m_samples.back().first))
        m_samples.clear();
    m_total = bytesTotal;
    m_samples.emplace_back(clockMs, bytesDone);
    // Keep one record at or before the window's start, so that the window spans all of it.
    while (m_samples.size() > 2 && m_samples[1].first <= clockMs - kWindowMs)
        m_samples.pop_front();
}

double ProgressEstimate::bytesPerSecond() const
{
    if (m_samples.size() < 2)
        return 0;
    const auto& [t0, b0] = m_samples.front();
    const auto& [t1, b1] = m_samples.back();
    if (t1 - t0 < kSteadyMs || b1 <= b0)
        return 0;
    return double(b1 - b0) * 1000.0 / double(t1 - t0);
}

int64_t ProgressEstimate::secondsLeft() const
{
    const double rate = bytesPerSecond();
    if (rate <= 0)
        return -1;
    const int64_t left = m_total - m_samples.back().second;
    return left <= 0 ? 0 : int64_t(std::ceil(double(left) / rate));
}
