// The PipeWire camera's cost on the tick and what a reader gets from it, in a private PipeWire
// session the program starts (as the tests do):
// - BM_CameraFrameWrite: converting one composed frame to each camera format (the tick's work
//   while a reader streams), with heap allocations per frame;
// - BM_TickWrite: the output's whole Write on the tick with no reader, and with a reader that
//   streams YUY2, I420 or RGBA;
// - BM_ReaderSees: 100 frames at the real 20 per second to a PipeWire reader of our own, which
//   reports the frame rate it sees and how long each frame took from the tick to its process
//   callback (the frame's header carries the tick's time on the same monotonic clock).

#include "CameraBench.h"
#include "HeapCounter.h"
#include "PipeWireSession.h"
#include "PipelineFakes.h"
#include "pipeline/FrameConversions.h"
#include "pipeline/PipeWireOutput.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

const cv::Size CAMERA_SIZE(640, 480);

// The output published in the session, with a reader of the format range(0) streaming from it
// (none for SPA_VIDEO_FORMAT_UNKNOWN). False, with the benchmark skipped, when that cannot be set
// up.
bool SetUp(benchmark::State& state, CPipeWireOutput& output, std::unique_ptr<CReader>& pReader,
           const cv::Mat& frame) {
    cv::setNumThreads(0);
    const auto eFormat = static_cast<spa_video_format>(state.range(0));
    const bool bReady = Session().IsReady() && output.Open() && CPipeWireSession::WaitFor([&] {
                            return output.GetStatus().eState == EOutputState::LIVE;
                        });
    if (bReady && eFormat != SPA_VIDEO_FORMAT_UNKNOWN) {
        pReader = std::make_unique<CReader>(eFormat); // PipeWire is set up by the output's Open
        // Frames go out only once the reader streams.
        if (CPipeWireSession::WaitFor([&] {
                WriteComposed(output, frame);
                std::this_thread::sleep_for(50ms);
                return pReader->Count() > 0;
            }))
            return true;
    } else if (bReady) {
        return true;
    }
    state.SkipWithError("no PipeWire session, or no reader");
    return false;
}

void BM_CameraFrameWrite(benchmark::State& state) {
    cv::setNumThreads(0);
    const auto eFormat = static_cast<EFrameFormat>(state.range(0));
    state.SetLabel(std::string(FrameFormatName(eFormat)));
    const cv::Mat frame = ComposedFrame();
    CFrameConversions conversions;
    std::uint64_t nFrame = 0;
    const auto convert = [&] {
        conversions.SetFrame(frame, 0, ++nFrame);
        benchmark::DoNotOptimize(conversions.Get({CAMERA_SIZE, eFormat}));
    };
    convert();
    const std::int64_t nBefore = HeapAllocations();
    for (auto _ : state)
        convert();
    state.counters["allocs_per_frame"] =
        static_cast<double>(HeapAllocations() - nBefore) / static_cast<double>(state.iterations());
}

// range(0): the reader's format, SPA_VIDEO_FORMAT_UNKNOWN for none.
void BM_TickWrite(benchmark::State& state) {
    const cv::Mat frame = ComposedFrame();
    CPipeWireOutput output;
    std::unique_ptr<CReader> pReader;
    if (!SetUp(state, output, pReader, frame))
        return;
    const std::optional<EFrameFormat> streaming = output.GetStreamingFormat();
    state.SetLabel(streaming ? "a reader streams " + std::string(FrameFormatName(*streaming))
                             : "no reader");
    const std::int64_t nBefore = HeapAllocations();
    for (auto _ : state)
        WriteComposed(output, frame);
    state.counters["allocs_per_frame"] =
        static_cast<double>(HeapAllocations() - nBefore) / static_cast<double>(state.iterations());
}

std::int64_t Percentile(std::vector<std::int64_t> values, int nPercent) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) * static_cast<std::size_t>(nPercent) / 100];
}

void BM_ReaderSees(benchmark::State& state) {
    const cv::Mat frame = ComposedFrame();
    CPipeWireOutput output;
    std::unique_ptr<CReader> pReader;
    if (!SetUp(state, output, pReader, frame))
        return;
    state.SetLabel(std::string(FrameFormatName(*output.GetStreamingFormat())));
    constexpr int FRAMES = 100;
    std::vector<std::int64_t> arrivals, ages;
    for (auto _ : state) {
        std::vector<std::int64_t> before;
        pReader->Take(before, ages);
        // The ticks of the real time engine: one every 50 ms on the steady clock.
        auto due = std::chrono::steady_clock::now();
        for (int i = 0; i < FRAMES; ++i) {
            due += 50ms;
            std::this_thread::sleep_until(due);
            WriteComposed(output, frame);
        }
        std::this_thread::sleep_for(100ms);
        pReader->Take(arrivals, ages);
        arrivals.erase(arrivals.begin(), arrivals.begin() + static_cast<long>(before.size()));
        ages.erase(ages.begin(), ages.begin() + static_cast<long>(before.size()));
    }
    std::vector<std::int64_t> gaps;
    for (std::size_t i = 1; i < arrivals.size(); ++i)
        gaps.push_back(arrivals[i] - arrivals[i - 1]);
    const double dSeconds =
        arrivals.size() > 1 ? static_cast<double>(arrivals.back() - arrivals.front()) / 1e9 : 0;
    state.counters["frames"] = static_cast<double>(arrivals.size());
    state.counters["fps"] = dSeconds > 0 ? static_cast<double>(arrivals.size() - 1) / dSeconds : 0;
    state.counters["gap_p95_ms"] = static_cast<double>(Percentile(gaps, 95)) / 1e6;
    state.counters["latency_p50_ms"] = static_cast<double>(Percentile(ages, 50)) / 1e6;
    state.counters["latency_p95_ms"] = static_cast<double>(Percentile(ages, 95)) / 1e6;
    state.counters["latency_max_ms"] = static_cast<double>(Percentile(ages, 100)) / 1e6;
}

void Formats(benchmark::internal::Benchmark* pBenchmark) {
    for (const EFrameFormat eFormat : CAMERA_FORMATS)
        pBenchmark->Arg(static_cast<int>(eFormat));
    pBenchmark->ArgName("format")->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_CameraFrameWrite)->Apply(Formats);
BENCHMARK(BM_TickWrite)
    ->ArgName("spa_format")
    ->Arg(SPA_VIDEO_FORMAT_UNKNOWN)
    ->Arg(SPA_VIDEO_FORMAT_YUY2)
    ->Arg(SPA_VIDEO_FORMAT_I420)
    ->Arg(SPA_VIDEO_FORMAT_RGBA)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReaderSees)
    ->ArgName("spa_format")
    ->Arg(SPA_VIDEO_FORMAT_YUY2)
    ->Arg(SPA_VIDEO_FORMAT_I420)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
