/*
 * Runs the worker's thread over a pipeline of fakes and checks how ticks merge, how a stop ends
 * the thread and that the source can be changed meanwhile. The test thread starts the worker,
 * ticks it, then requests the stop and joins, while the scripted renderer runs inside the worker's
 * tick. Where the moment matters, a gate in that renderer holds the tick until the test opens it.
 * The worker is declared after the renderer and pipeline it uses, so it is destroyed before them.
 */
#include "pipeline/FrameWorker.h"

#include "Bounded.h"
#include "PipelineFakes.h"
#include "TickDriver.h"

#include <condition_variable>
#include <thread>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

// Lets a test hold the worker inside a tick.
class CGate {
public:
    // Reports the entry before blocking, so the test can wait for it. Once the gate is open, later
    // ticks pass straight through.
    void Enter() {
        std::unique_lock lock(m_mutex);
        ++m_nInside;
        m_cond.notify_all();
        m_cond.wait(lock, [this] { return m_bOpen; });
    }
    // Counts entries since the start, not threads inside now; an entry made before this call
    // counts too, so no wake-up is missed.
    void WaitUntilInside(int nTimes) {
        std::unique_lock lock(m_mutex);
        m_cond.wait(lock, [&] { return m_nInside >= nTimes; });
    }
    void Open() {
        std::lock_guard lock(m_mutex);
        m_bOpen = true;
        m_cond.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_nInside = 0;
    bool m_bOpen = false;
};

} // namespace

TEST(FrameWorker, TicksThatArriveDuringATickMergeIntoOne) {
    CGate gate;
    CScriptedRenderer effects([&](cv::Mat&) { gate.Enter(); });
    CFramePipeline pipeline(effects);
    CFrameWorker worker(pipeline);
    worker.Start();

    worker.Tick();
    // Without this wait the five ticks could merge with the first one before the worker takes it
    // up, and the count would end at 1.
    gate.WaitUntilInside(1);
    for (int i = 0; i < 5; ++i)
        worker.Tick();
    gate.Open();
    ASSERT_TRUE(WaitForTicks(worker, 2));
    // Gives a wrong third tick time to show up before the count is checked.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(worker.GetTickCount(), 2) << "five ticks during a busy tick make one more frame";
    worker.RequestStop();
    worker.Join();
}

TEST(FrameWorker, StopDuringATickFinishesThatTickAndEnds) {
    CGate gate;
    CScriptedRenderer effects([&](cv::Mat&) { gate.Enter(); });
    CFramePipeline pipeline(effects);
    CRecordingOutput& output = AddOutput(pipeline, std::make_unique<CRecordingOutput>());
    CFrameWorker worker(pipeline);
    worker.Start();
    EXPECT_FALSE(worker.IsDone());
    worker.Tick();
    gate.WaitUntilInside(1);
    // The worker is still held in the gate, so the request alone cannot make it done.
    worker.RequestStop();
    EXPECT_FALSE(worker.IsDone());
    gate.Open();
    FinishWithin(10s, "joining the stopped worker", [&] { worker.Join(); });
    EXPECT_TRUE(worker.IsDone());
    // A stop during a tick adds no further tick, unlike a stop that finds the worker waiting.
    EXPECT_EQ(worker.GetTickCount(), 1);
    EXPECT_EQ(output.m_nWrites, 1) << "the tick in progress still delivers its frame";
}

TEST(FrameWorker, StopWhileWaitingRunsOneLastTick) {
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    CRecordingOutput& output = AddOutput(pipeline, std::make_unique<CRecordingOutput>());
    CFrameWorker worker(pipeline);
    worker.Start();
    worker.Tick();
    ASSERT_TRUE(WaitForTicks(worker, 1));
    // The worker only has to get from the end of that tick back into its wait.
    std::this_thread::sleep_for(100ms);
    worker.RequestStop();
    FinishWithin(10s, "joining the stopped worker", [&] { worker.Join(); });
    EXPECT_TRUE(worker.IsDone());
    EXPECT_EQ(worker.GetTickCount(), 2) << "the stop itself makes one last tick";
    EXPECT_EQ(output.m_nWrites, 2) << "and that tick delivers its frame";
}

TEST(FrameWorker, DestroyingARunningWorkerJoinsIt) {
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    // The worker lives inside the lambda so that its destructor, which has to stop and join by
    // itself, runs under the time bound.
    FinishWithin(10s, "destroying a running worker", [&] {
        CFrameWorker worker(pipeline);
        worker.Start();
        worker.Tick();
    });
}

TEST(FrameWorker, ASourceThatNeverDeliversDoesNotHoldUpShutdown) {
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    // Like a camera that has stopped: every grab waits its full bound and returns nothing.
    pipeline.SetSource(std::make_unique<CScriptedSource>([](cv::Mat&, int) -> const cv::Mat* {
        std::this_thread::sleep_for(200ms);
        return nullptr;
    }));
    CFrameWorker worker(pipeline);
    worker.Start();
    worker.Tick();
    ASSERT_TRUE(WaitForTicks(worker, 1));
    // Makes it likely that the stop arrives during a 200 ms grab.
    worker.Tick();
    FinishWithin(10s, "stopping a worker whose source never delivers", [&] {
        worker.RequestStop();
        worker.Join();
    });
    EXPECT_TRUE(worker.IsDone());
}

TEST(FrameWorker, ReplacingTheSourceWhileTheWorkerGrabsIsSafe) {
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    CFrameWorker worker(pipeline);
    worker.Start();
    CTickDriver ticker(worker);
    for (int i = 0; i < 200; ++i) {
        // Each third change removes the source. The others bring a new width from 64 to 263, so
        // the worker meets changing frame sizes as well.
        if (i % 3 == 2)
            pipeline.SetSource(nullptr);
        else
            pipeline.SetSource(std::make_unique<CScriptedSource>(UniformFrames(64 + i, 48)));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // The ticker uses the worker, so it is stopped first.
    ticker.Stop();
    worker.RequestStop();
    worker.Join();
    EXPECT_GT(worker.GetTickCount(), 0);
}
