#pragma once

#include "pipeline/TickTimes.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace mirava {

// Tick times as histograms of 0.1 ms bins: fixed memory however long the soak runs.
class CTickHistogram {
public:
    static constexpr int BINS_PER_MS = 10;
    static constexpr int BIN_COUNT = 1000 * BINS_PER_MS; // the last bin takes everything longer

    void Add(std::chrono::steady_clock::duration time);
    // Adds every count of `other` to this one and empties `other`.
    void TakeFrom(CTickHistogram& other);
    void Clear();
    long GetCount() const;
    // The time in milliseconds below which `fraction` of the ticks lie (0 with no tick).
    double PercentileMs(double fraction) const;
    double MaxMs() const;

private:
    std::array<std::atomic<std::uint32_t>, BIN_COUNT> m_bins{};
};

// What the soak measures of the engine's ticks, from the frame thread: their wall time, and the
// ticks whose own work (the frame thread's CPU time) lasted two tick periods. The timer's event
// holds one tick while a tick runs, so only such a tick loses one through Mirava's fault rather
// than the machine's; a tick a little over its period delays the next without losing it.
//
// Threads: AddTick on the frame thread; everything else on the soak's main thread.
class CTickMeter final : public ITickTimes {
public:
    explicit CTickMeter(std::chrono::milliseconds period) : m_period(period) {}

    void AddTick(std::chrono::steady_clock::duration tick,
                 std::chrono::steady_clock::duration render) override;

    // The ticks since the interval began, and since the warm-up ended.
    const CTickHistogram& GetInterval() const { return m_interval; }
    const CTickHistogram& GetTotal() const { return m_total; }
    // Ends the interval: its ticks join the total, and a new interval begins.
    void CloseInterval() { m_total.TakeFrom(m_interval); }
    long GetOverBudgetTicks() const { return m_nOverBudget.load(); }
    // The longest own work of a tick (frame-thread CPU time) since the warm-up, in milliseconds.
    double GetLongestWorkMs() const { return m_nLongestWorkNs.load() / 1e6; }
    // From now on only later ticks count: the warm-up is over.
    void Reset();

private:
    std::chrono::milliseconds m_period;
    CTickHistogram m_interval;
    CTickHistogram m_total;
    std::atomic<long> m_nOverBudget{0};
    std::atomic<std::int64_t> m_nLongestWorkNs{0};
    std::int64_t m_nLastCpuNs = -1; // frame thread only
};

// What the process holds: resident memory, the heap it uses, open file descriptors, threads.
struct SProcessUsage {
    std::uint64_t nResidentBytes = 0;
    // The bytes of the heap in use, as the allocator counts them: unlike resident memory, not
    // moved by how the allocator happens to keep or return the pages of freed memory.
    std::uint64_t nHeapBytes = 0;
    int nDescriptors = 0;
    int nThreads = 0;
};
SProcessUsage MeasureProcess();

} // namespace mirava
