// Choosing cameras on the UI thread while the worker grabs from the one in use.

#include "Bounded.h"
#include "CaptureFakes.h"
#include "FakeV4l2Device.h"
#include "PipelineFakes.h"
#include "TickDriver.h"
#include "capture/SourceChoice.h"
#include "capture/WebcamCapture.h"
#include "pipeline/FrameWorker.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;
using B = ECameraBehaviour;

TEST(SourceSwitch, ChoosingCamerasWhileTheWorkerGrabsIsSafe) {
    CCameraBench bench; // outlives the pipeline, which holds a camera of it
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    CFrameWorker worker(pipeline);
    bench.m_behaviours = {
        {0, B::WORKS}, {1, B::WORKS}, {2, B::NEVER_DELIVERS}, {3, B::FAILS_TO_BUILD}};
    CListedProbe probe(NumberedCameras(4));
    CRecordedMessages messages;
    CSourceChoice choice(
        probe, messages, [&bench] { return bench.MakeCapture(); },
        [&pipeline](std::unique_ptr<IFrameSource> pSource) {
            return pipeline.SetSource(std::move(pSource));
        });

    worker.Start();
    CTickDriver ticker(worker);
    choice.OpenFirstDevice();
    constexpr int ROUNDS = 60;
    for (int i = 0; i < ROUNDS; ++i) {
        ASSERT_TRUE(choice.BeginSourceChoice());
        choice.EndSourceChoice(i % 4); // works, works, occupied, cannot be built
        std::this_thread::sleep_for(500us);
    }
    // End on device 1, which paints its frames with blue 1.
    choice.EndSourceChoice(1);
    const long nTicks = worker.GetTickCount();
    ASSERT_TRUE(WaitForTicks(worker, nTicks + 3));
    ticker.Stop();
    worker.RequestStop();
    worker.Join();

    EXPECT_EQ(messages.m_texts.size(), 2u * ROUNDS / 4) << "one per failed choice";
    EXPECT_EQ(choice.GetCurrentDevice(), 1);
    EXPECT_EQ(pipeline.GetWorkFrame().at<cv::Vec3b>(0, 0), cv::Vec3b(1, 0, 0));
}

// A camera that stops delivering holds each tick for one bounded wait, and shutdown stays prompt.
TEST(SourceSwitch, ACameraThatStopsDeliveringDoesNotHoldUpShutdown) {
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    auto pDevice = std::make_unique<CFakeV4l2Device>();
    auto pCapture = std::make_unique<CWebcamCapture>(
        std::make_unique<CListedProbe>(std::vector<SVideoDevice>{{"/dev/video0", "Cam", "x"}}),
        std::move(pDevice));
    ASSERT_TRUE(pCapture->BuildGraph(0, 320, 240));
    ASSERT_NE(pCapture->GrabFrame(), nullptr) << "the one frame it ever sends";
    pipeline.SetSource(std::move(pCapture));

    CFrameWorker worker(pipeline);
    worker.Start();
    worker.Tick();
    ASSERT_TRUE(WaitForTicks(worker, 1));
    worker.Tick();
    FinishWithin(5s, "stopping a worker whose camera stopped delivering", [&worker] {
        worker.RequestStop();
        worker.Join();
    });
    EXPECT_TRUE(worker.IsDone());
}
