// What the outputs cost the tick, with one, two and three virtual cameras taking each composed
// frame: the shared buffer (no reader), then the v4l2loopback camera (a node in memory that
// answers as the driver does, 640x480 YUYV), then the PipeWire camera with a reader of our own
// streaming YUY2 in a private PipeWire session. The figure is the time of handing one frame to
// every output through the output stage as the real-time engine runs it (the shared buffer
// writing on a thread of its own), on the frame thread, with the heap allocations per frame.

#include "CameraBench.h"
#include "FakeLoopbackDevice.h"
#include "HeapCounter.h"
#include "PipeWireSession.h"
#include "PipelineFakes.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/LoopbackOutput.h"
#include "pipeline/OutputStage.h"
#include "pipeline/PipeWireOutput.h"
#include "pipeline/SharedFrameBuffer.h"

#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

// The outputs of range(0) virtual cameras, opened, with what they need to stay up.
struct SCameras {
    FakeLoopbackNodes nodes{{"/dev/video7", SFakeLoopbackNode{}}};
    std::vector<std::unique_ptr<IFrameOutput>> outputs;
    CPipeWireOutput* pPipeWire = nullptr;
    std::unique_ptr<CReader> pReader;
    COutputStage stage{true};
};

bool SetUp(benchmark::State& state, SCameras& cameras, const cv::Mat& frame) {
    cv::setNumThreads(0);
    const std::string suffix = std::to_string(getpid());
    cameras.outputs.push_back(
        std::make_unique<CFrameBufferOutput>(std::make_unique<CSharedFrameBuffer>(
            "/mirava-bench-buffer-" + suffix, "/mirava-bench-event-" + suffix)));
    if (state.range(0) >= 2) {
        SLoopbackSettings settings;
        settings.szDevice = "/dev/video7";
        cameras.outputs.push_back(std::make_unique<CLoopbackOutput>(
            settings, [&cameras] { return std::make_unique<CFakeLoopbackDevice>(cameras.nodes); }));
    }
    if (state.range(0) >= 3) {
        auto pOutput = std::make_unique<CPipeWireOutput>();
        cameras.pPipeWire = pOutput.get();
        cameras.outputs.push_back(std::move(pOutput));
    }
    for (auto& pOutput : cameras.outputs)
        cameras.stage.Add(std::move(pOutput));
    if (!cameras.stage.Open()) {
        state.SkipWithError("an output cannot open");
        return false;
    }
    if (!cameras.pPipeWire)
        return true;
    CPipeWireOutput& output = *cameras.pPipeWire;
    if (Session().IsReady() && CPipeWireSession::WaitFor([&] {
            return output.GetStatus().eState == EOutputState::LIVE;
        })) {
        cameras.pReader = std::make_unique<CReader>(SPA_VIDEO_FORMAT_YUY2);
        // Frames go out only once the reader streams.
        if (CPipeWireSession::WaitFor([&] {
                WriteComposed(output, frame);
                std::this_thread::sleep_for(50ms);
                return cameras.pReader->Count() > 0;
            }))
            return true;
    }
    state.SkipWithError("no PipeWire session, or no reader");
    return false;
}

void BM_OutputsPerTick(benchmark::State& state) {
    const cv::Mat frame = ComposedFrame();
    SCameras cameras;
    if (!SetUp(state, cameras, frame))
        return;
    const auto deliver = [&] { cameras.stage.Deliver(frame); };
    deliver();
    const std::int64_t nBefore = HeapAllocations();
    for (auto _ : state)
        deliver();
    state.counters["allocs_per_frame"] =
        static_cast<double>(HeapAllocations() - nBefore) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_OutputsPerTick)->ArgName("cameras")->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
