// One full tick of the frame pipeline with the empty effect stack: 320x240 source -> 480x360
// working frame -> 320x240 output -> flip -> copy into the buffer. Reports heap allocations per
// steady-state tick as a counter.

#include "capture/TestPatternSource.h"
#include "pipeline/FramePipeline.h"
#include "pipeline/NullRenderer.h"

#include <atomic>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

extern "C" void* __libc_malloc(std::size_t);

namespace {

std::atomic<long> g_nAllocations{0};

// A buffer in ordinary memory, as fast as the shared one once mapped.
class CMemoryBuffer final : public mirava::IFrameBuffer {
public:
    bool Open() override { return true; }
    bool Lock() override { return true; }
    bool Unlock() override { return true; }
    std::uint8_t* GetView() override { return m_bytes.data(); }

private:
    std::vector<std::uint8_t> m_bytes = std::vector<std::uint8_t>(mirava::OUTPUT_FRAME_BYTES);
};

// A source that hands out the same frame every time, so only the pipeline is measured.
class CStillSource final : public mirava::IFrameSource {
public:
    CStillSource() { mirava::CTestPatternSource(320, 240).GrabFrame()->copyTo(m_frame); }
    const cv::Mat* GrabFrame() override { return &m_frame; }

private:
    cv::Mat m_frame;
};

void BM_TickEmptyStack(benchmark::State& state) {
    cv::setNumThreads(0); // one core
    mirava::CNullRenderer effects;
    CMemoryBuffer output;
    mirava::CFramePipeline pipeline(effects, output);
    pipeline.SetSource(std::make_unique<CStillSource>());
    pipeline.OpenOutput();
    pipeline.Tick(); // warm-up: first-use allocations
    const long nBefore = g_nAllocations;
    for (auto _ : state)
        pipeline.Tick();
    state.counters["allocs_per_tick"] =
        static_cast<double>(g_nAllocations - nBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TickEmptyStack)->Unit(benchmark::kMicrosecond);

} // namespace

// Counts every heap allocation of the process.
extern "C" void* malloc(std::size_t nBytes) {
    ++g_nAllocations;
    return __libc_malloc(nBytes);
}

BENCHMARK_MAIN();
