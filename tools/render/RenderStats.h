#pragma once

#include "effects/FrameRenderer.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <vector>

namespace mirava {

// Durations of a repeated step, in milliseconds. Thread-safe: the worker thread adds while the
// main thread may read at the end.
class CDurationLog {
public:
    void Add(std::chrono::steady_clock::duration duration);
    long GetCount() const;
    // The median and the 95th percentile (nearest rank); 0 when nothing was logged.
    double Median() const { return Percentile(50); }
    double Percentile95() const { return Percentile(95); }

private:
    double Percentile(int nPercent) const;

    mutable std::mutex m_mutex;
    std::vector<double> m_durationsMs;
};

// Passes every frame to the effects and logs how long their render pass took.
class CTimedRenderer final : public IFrameRenderer {
public:
    CTimedRenderer(IFrameRenderer& effects, CDurationLog& log) : m_effects(effects), m_log(log) {}
    const cv::Mat& RenderFrame(cv::Mat& frame) override;

private:
    IFrameRenderer& m_effects;
    CDurationLog& m_log;
};

// "frames N", then "tick" and "render" lines with the median and 95th percentile.
void PrintRenderStats(std::FILE* out, long nFrames, const CDurationLog& ticks,
                      const CDurationLog& renders);

} // namespace mirava
