#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

// Times `tick` once per benchmark iteration and reports the median and the 95th percentile of
// the single ticks as counters p50_ms and p95_ms; `after` runs between ticks, untimed.
template <typename Tick, typename After>
void TimeTicks(benchmark::State& state, Tick tick, After after) {
    std::vector<double> ticksMs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        tick();
        ticksMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        after();
    }
    if (ticksMs.empty())
        return;
    std::sort(ticksMs.begin(), ticksMs.end());
    state.counters["p50_ms"] = ticksMs[ticksMs.size() / 2];
    state.counters["p95_ms"] = ticksMs[ticksMs.size() * 95 / 100];
}
