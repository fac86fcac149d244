/*
 * Collects the figures that the soak is judged by. The frame thread files each tick's wall time in
 * the interval histogram and derives the tick's own work from the growth of its CPU clock; the
 * main thread reads percentiles, moves closed intervals into the total and resets after the
 * warm-up. The counters shared by the two threads are atomics, so a tick never waits for a report.
 * Process figures are read separately, from /proc and the heap counter.
 */
#include "SoakMeter.h"

#include "HeapCounter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unistd.h>

namespace mirava {

namespace {

std::int64_t ThreadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

} // namespace

void CTickHistogram::Add(std::chrono::steady_clock::duration time) {
    // A bin is 1000 / 10 = 100 microseconds wide, so 1234 microseconds land in bin 12, which is
    // reported as 1.3 ms. The clamp sends whatever exceeds the range to the last bin.
    const auto nBin =
        std::chrono::duration_cast<std::chrono::microseconds>(time).count() / (1000 / BINS_PER_MS);
    m_bins[std::clamp<long>(nBin, 0, BIN_COUNT - 1)].fetch_add(1, std::memory_order_relaxed);
}

void CTickHistogram::TakeFrom(CTickHistogram& other) {
    // The exchange reads and empties a bin in one step, so a tick added meanwhile is counted
    // either now or in the next interval, never lost or doubled.
    for (int i = 0; i < BIN_COUNT; ++i)
        m_bins[i].fetch_add(other.m_bins[i].exchange(0), std::memory_order_relaxed);
}

void CTickHistogram::Clear() {
    for (auto& bin : m_bins)
        bin.store(0, std::memory_order_relaxed);
}

long CTickHistogram::GetCount() const {
    long nCount = 0;
    for (const auto& bin : m_bins)
        nCount += bin.load(std::memory_order_relaxed);
    return nCount;
}

double CTickHistogram::PercentileMs(double fraction) const {
    const long nCount = GetCount();
    if (nCount == 0)
        return 0;
    // Rounds up to a whole rank, at least 1: the 0.95 fraction of 10 ticks gives 9.5, hence rank
    // 10.
    const long nRank = std::max(1L, static_cast<long>(fraction * nCount + 0.999999));
    long nSeen = 0;
    for (int i = 0; i < BIN_COUNT; ++i) {
        nSeen += m_bins[i].load(std::memory_order_relaxed);
        if (nSeen >= nRank)
            return double(i + 1) / BINS_PER_MS; // the bin's upper edge
    }
    return double(BIN_COUNT) / BINS_PER_MS;
}

double CTickHistogram::MaxMs() const {
    for (int i = BIN_COUNT - 1; i >= 0; --i)
        if (m_bins[i].load(std::memory_order_relaxed) != 0)
            return double(i + 1) / BINS_PER_MS;
    return 0;
}

void CTickMeter::AddTick(std::chrono::steady_clock::duration tick,
                         std::chrono::steady_clock::duration) {
    m_interval.Add(tick);
    // Between two ticks the frame thread only waits, so its CPU time since the last tick is
    // this tick's own work.
    const std::int64_t nCpuNs = ThreadCpuNs();
    // The first tick has no earlier reading to subtract, so it only sets the starting point.
    if (m_nLastCpuNs >= 0) {
        const std::int64_t nWorkNs = nCpuNs - m_nLastCpuNs;
        if (nWorkNs > 2 * std::chrono::nanoseconds(m_period).count())
            m_nOverBudget.fetch_add(1, std::memory_order_relaxed);
        if (nWorkNs > m_nLongestWorkNs.load(std::memory_order_relaxed))
            m_nLongestWorkNs.store(nWorkNs, std::memory_order_relaxed);
    }
    m_nLastCpuNs = nCpuNs;
}

// m_nLastCpuNs is left alone because it belongs to the frame thread, whose next tick still needs
// it.
void CTickMeter::Reset() {
    m_interval.Clear();
    m_total.Clear();
    m_nOverBudget.store(0);
    m_nLongestWorkNs.store(0);
}

SProcessUsage MeasureProcess() {
    SProcessUsage usage;
    if (std::FILE* pStatm = std::fopen("/proc/self/statm", "r")) {
        unsigned long nSize = 0, nResident = 0;
        // statm counts in pages: 25600 pages of 4096 bytes make 100 MB. If the read fails, the
        // figure stays 0.
        if (std::fscanf(pStatm, "%lu %lu", &nSize, &nResident) == 2)
            usage.nResidentBytes = std::uint64_t{nResident} * sysconf(_SC_PAGESIZE);
        std::fclose(pStatm);
    }
    usage.nHeapBytes = HeapBytesInUse();
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++usage.nDescriptors;
    // The listing itself holds one descriptor open while it runs.
    usage.nDescriptors -= 1;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++usage.nThreads;
    return usage;
}

} // namespace mirava
