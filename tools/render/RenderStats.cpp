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
    std::vector<double> sorted;
    {
        std::lock_guard lock(m_mutex);
        sorted = m_durationsMs;
    }
    if (sorted.empty())
        return 0.0;
    std::sort(sorted.begin(), sorted.end());
    const auto nRank = static_cast<std::size_t>(std::ceil(nPercent / 100.0 * sorted.size()));
    return sorted[std::max<std::size_t>(nRank, 1) - 1];
}

const cv::Mat& CTimedRenderer::RenderFrame(cv::Mat& frame) {
    const auto start = std::chrono::steady_clock::now();
    const cv::Mat& result = m_effects.RenderFrame(frame);
    m_log.Add(std::chrono::steady_clock::now() - start);
    return result;
}

void PrintRenderStats(std::FILE* out, long nFrames, const CDurationLog& ticks,
                      const CDurationLog& renders) {
    std::fprintf(out, "frames %ld\n", nFrames);
    if (ticks.GetCount() > 0)
        std::fprintf(out, "tick   median %.3f ms  p95 %.3f ms\n", ticks.Median(),
                     ticks.Percentile95());
    else // real-time ticks run on the worker thread, out of reach of the tool
        std::fputs("tick   not timed in real time\n", out);
    std::fprintf(out, "render median %.3f ms  p95 %.3f ms\n", renders.Median(),
                 renders.Percentile95());
}

} // namespace mirava
