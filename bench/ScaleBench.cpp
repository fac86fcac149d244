// The frame scaler against cv::resize (bilinear, one core) on the pipeline's size pairs: the
// camera frame to the working frame, the working frame to the virtual camera and to the shared
// buffer. Reports heap allocations per frame as a counter.

#include "HeapCounter.h"
#include "frame/FrameScaler.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Times `scale(frame, scaled)` from a noise frame of range(0) x range(1) to one of
// range(2) x range(3), after one untimed call.
template <typename Scale>
void TimeScaling(benchmark::State& state, Scale scale) {
    cv::setNumThreads(0);
    const auto range = [&](int i) { return static_cast<int>(state.range(i)); };
    cv::Mat frame(range(1), range(0), CV_8UC3);
    cv::randu(frame, 0, 256);
    cv::Mat scaled(range(3), range(2), CV_8UC3);
    scale(frame, scaled);
    const std::int64_t nBefore = HeapAllocations();
    for (auto _ : state) {
        scale(frame, scaled);
        benchmark::DoNotOptimize(scaled.data);
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(HeapAllocations() - nBefore) / static_cast<double>(state.iterations());
}

void BM_ScaleFrameScaler(benchmark::State& state) {
    mirava::CFrameScaler scaler;
    TimeScaling(state, [&](const cv::Mat& frame, cv::Mat& scaled) {
        scaler.Scale(frame, scaled, scaled.size());
    });
}

void BM_ScaleOpenCvResize(benchmark::State& state) {
    TimeScaling(state, [](const cv::Mat& frame, cv::Mat& scaled) {
        cv::resize(frame, scaled, scaled.size(), 0, 0, cv::INTER_LINEAR);
    });
}

void PipelineSizes(benchmark::internal::Benchmark* pBenchmark) {
    pBenchmark->ArgNames({"from_w", "from_h", "to_w", "to_h"})
        ->Args({640, 480, 480, 360})
        ->Args({1280, 720, 480, 360})
        ->Args({480, 360, 640, 480})
        ->Args({480, 360, 320, 240})
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_ScaleFrameScaler)->Apply(PipelineSizes);
BENCHMARK(BM_ScaleOpenCvResize)->Apply(PipelineSizes);

} // namespace

BENCHMARK_MAIN();
