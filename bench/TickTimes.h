#pragma once

#include "HeapCounter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

// Times `tick` once per benchmark iteration and reports the median and the 95th percentile of
// the single ticks as counters p50_ms and p95_ms, and the heap allocations the ticks made on
// this thread as allocs_per_tick; `after` runs between ticks, untimed and uncounted.
template <typename Tick, typename After>
void TimeTicks(benchmark::State& state, Tick tick, After after) {
    std::vector<double> ticksMs;
    std::int64_t nAllocations = 0;
    for (auto _ : state) {
        const std::int64_t nAllocationsBefore = HeapAllocations();
        const auto start = std::chrono::steady_clock::now();
        tick();
        const auto end = std::chrono::steady_clock::now();
        nAllocations += HeapAllocations() - nAllocationsBefore;
        ticksMs.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        after();
    }
    if (ticksMs.empty())
        return;
    state.counters["allocs_per_tick"] =
        static_cast<double>(nAllocations) / static_cast<double>(ticksMs.size());
    std::sort(ticksMs.begin(), ticksMs.end());
    state.counters["p50_ms"] = ticksMs[ticksMs.size() / 2];
    state.counters["p95_ms"] = ticksMs[ticksMs.size() * 95 / 100];
}
