// One full tick of the frame pipeline with the empty effect stack: 320x240 source -> 480x360
// working frame -> 320x240 output -> flip -> copy into the buffer. Reports heap allocations per
// steady-state tick as a counter. Also the tick with a face accessory applied and no face in
// view, when detection runs without pause on its own thread: its median and 95th percentile.

#include "PipelineFakes.h"
#include "TickTimes.h"
#include "capture/TestPatternSource.h"
#include "effects/EffectStack.h"
#include "effects/FaceDetector.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/FramePipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

extern "C" void* __libc_malloc(std::size_t);

namespace {

std::atomic<long> g_nAllocations{0};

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
    const long nBefore = g_nAllocations;
    for (auto _ : state)
        pipeline.Tick();
    state.counters["allocs_per_tick"] =
        static_cast<double>(g_nAllocations - nBefore) / static_cast<double>(state.iterations());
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

} // namespace

// Counts every heap allocation of the process.
extern "C" void* malloc(std::size_t nBytes) {
    ++g_nAllocations;
    return __libc_malloc(nBytes);
}

BENCHMARK_MAIN();
