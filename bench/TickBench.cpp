// One full tick of the frame pipeline with the empty effect stack: 320x240 source -> 480x360
// working frame -> 320x240 output -> flip -> copy into the buffer. Reports heap allocations per
// steady-state tick as a counter. Also the tick with a face accessory applied and no face in
// view, when detection runs without pause on its own thread: its median and 95th percentile.
// And the virtual camera's YUYV conversion of the working frame, with and without its scaling.

#include "HeapCounter.h"
#include "PipelineFakes.h"
#include "TickTimes.h"
#include "capture/TestPatternSource.h"
#include "effects/EffectStack.h"
#include "effects/FaceDetector.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/FrameConversions.h"
#include "pipeline/FramePipeline.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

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
    CScriptedRenderer effects;
    mirava::CFramePipeline pipeline(effects);
    pipeline.AddOutput(
        std::make_unique<mirava::CFrameBufferOutput>(std::make_unique<CMemoryFrameBuffer>()));
    pipeline.SetSource(std::make_unique<CStillSource>());
    pipeline.OpenOutputs();
    pipeline.Tick(); // warm-up: first-use allocations
    const std::int64_t nBefore = HeapAllocations();
    for (auto _ : state)
        pipeline.Tick();
    state.counters["allocs_per_tick"] =
        static_cast<double>(HeapAllocations() - nBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TickEmptyStack)->Unit(benchmark::kMicrosecond);

// Stands in for a face accessory: a box over the face.
class CFaceBox final : public mirava::CEffectItem {
public:
    CFaceBox() { SetKind(mirava::KIND_FACE); }
    void SetFaceRect(const cv::Rect& face) override { m_face = face; }
    bool Draw(cv::Mat& frame, bool) override {
        cv::rectangle(frame, m_face, cv::Scalar(0, 200, 255), 2);
        return true;
    }

private:
    cv::Rect m_face;
};

void BM_TickFaceItemNoFace(benchmark::State& state) {
    cv::setNumThreads(0); // one core for the tick and one for the detection thread
    mirava::CEffectStack effects(mirava::WORK_WIDTH, mirava::WORK_HEIGHT,
                                 mirava::FindFaceCascade());
    effects.SetPaintMode(false);
    effects.Insert(std::make_unique<CFaceBox>(), -1);
    mirava::CFramePipeline pipeline(effects);
    pipeline.AddOutput(
        std::make_unique<mirava::CFrameBufferOutput>(std::make_unique<CMemoryFrameBuffer>()));
    pipeline.SetSource(std::make_unique<CStillSource>()); // the test pattern: no face
    pipeline.OpenOutputs();
    pipeline.Tick();
    TimeTicks(
        state, [&] { pipeline.Tick(); }, [] {});
}
BENCHMARK(BM_TickFaceItemNoFace)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The loopback device's frame from a 480x360 working frame: to 640x480 (scaling and conversion)
// and to 480x360 (the conversion alone).
void BM_YuyvFromWorkFrame(benchmark::State& state) {
    cv::setNumThreads(0);
    const cv::Mat work =
        mirava::CTestPatternSource(mirava::WORK_WIDTH, mirava::WORK_HEIGHT).GrabFrame()->clone();
    const mirava::SFrameNeed need{
        {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))},
        mirava::EFrameFormat::YUY2};
    mirava::CFrameConversions conversions;
    std::uint64_t nFrame = 0;
    const auto convert = [&] {
        conversions.SetFrame(work, 0, ++nFrame);
        benchmark::DoNotOptimize(conversions.Get(need));
    };
    convert(); // warm-up: the buffers are made once
    const std::int64_t nBefore = HeapAllocations();
    for (auto _ : state)
        convert();
    state.counters["allocs_per_frame"] =
        static_cast<double>(HeapAllocations() - nBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_YuyvFromWorkFrame)
    ->Args({640, 480})
    ->Args({mirava::WORK_WIDTH, mirava::WORK_HEIGHT})
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
