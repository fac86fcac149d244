/*
 * Collects durations under a lock and prints their median and 95th percentile, which are computed
 * only when asked for.
 */
#include "RenderStats.h"

#include <algorithm>
#include <cmath>

namespace mirava {

void CDurationLog::Add(std::chrono::steady_clock::duration duration) {
    const double dMs = std::chrono::duration<double, std::milli>(duration).count();
    std::lock_guard lock(m_mutex);
    m_durationsMs.push_back(dMs);
}

long CDurationLog::GetCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<long>(m_durationsMs.size());
}

double CDurationLog::Percentile(int nPercent) const {
    // Sorted as a copy outside the lock, so the log keeps its order and Add waits only for the
    // copying.
    std::vector<double> sorted;
    {
        std::lock_guard lock(m_mutex);
        sorted = m_durationsMs;
    }
    if (sorted.empty())
        return 0.0;
    std::sort(sorted.begin(), sorted.end());
    // For 30 durations the 95th percentile has rank ceil(28.5) = 29, index 28; the lower bound of
    // 1 keeps rank 0 from wrapping round.
    const auto nRank = static_cast<std::size_t>(std::ceil(nPercent / 100.0 * sorted.size()));
    return sorted[std::max<std::size_t>(nRank, 1) - 1];
}

void PrintRenderStats(std::FILE* out, long nFrames, const CRenderTimes& times) {
    std::fprintf(out, "frames %ld\n", nFrames);
    std::fprintf(out, "tick   median %.3f ms  p95 %.3f ms\n", times.GetTicks().Median(),
                 times.GetTicks().Percentile95());
    std::fprintf(out, "render median %.3f ms  p95 %.3f ms\n", times.GetRenders().Median(),
                 times.GetRenders().Percentile95());
}

} // namespace mirava
