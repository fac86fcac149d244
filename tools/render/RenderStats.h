#pragma once

#include "pipeline/TickTimes.h"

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

// The durations of the ticks and of their render passes.
class CRenderTimes final : public ITickTimes {
public:
    void AddTick(std::chrono::steady_clock::duration tick,
                 std::chrono::steady_clock::duration render) override {
        m_ticks.Add(tick);
        m_renders.Add(render);
    }
    const CDurationLog& GetTicks() const { return m_ticks; }
    const CDurationLog& GetRenders() const { return m_renders; }

private:
    CDurationLog m_ticks;
    CDurationLog m_renders;
};

// "frames N", then "tick" and "render" lines with the median and 95th percentile.
void PrintRenderStats(std::FILE* out, long nFrames, const CRenderTimes& times);

} // namespace mirava
