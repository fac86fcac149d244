/*
 * Checks how composed frames reach several outputs at once, and how a slow output is kept from
 * delaying the rest. The stage tests hand frames to Deliver and read the results from fake outputs
 * that the stage owns. The last test drives CThreadedOutput directly, without a stage. Both
 * slow-output tests follow one order: block the first write, hand over more frames, open the gate,
 * stop, then compare the frame numbers written.
 */
#include "pipeline/OutputStage.h"

#include "PipelineFakes.h"
#include "pipeline/ThreadedOutput.h"

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

const SFrameNeed YUY2_640{{640, 480}, EFrameFormat::YUY2};

// An output whose writes wait until the test lets them through, and that remembers each frame's
// number.
class CGatedOutput final : public IFrameOutput {
public:
    bool Open() override { return true; }
    std::optional<SFrameNeed> NextNeed() override {
        return SFrameNeed{{320, 240}, EFrameFormat::BGR};
    }
    void Write(const SOutputFrame& frame) override {
        // The wait releases the mutex, so SetOpen and WaitUntilWriting can take it while a write
        // is held. The number is read and stored only after the gate opens, so the frame must stay
        // valid until then.
        std::unique_lock lock(m_mutex);
        m_bWriting = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_bOpen; });
        m_written.push_back(frame.nSequence);
        m_bWriting = false;
    }
    bool MayWait() const override { return true; }

    // The test's side.
    void SetOpen(bool bOpen) {
        std::lock_guard lock(m_mutex);
        m_bOpen = bOpen;
        m_changed.notify_all();
    }
    void WaitUntilWriting() {
        std::unique_lock lock(m_mutex);
        // Has no time limit, and m_bWriting falls again when a write ends. Call it with the gate
        // closed and after a frame was handed over.
        m_changed.wait(lock, [this] { return m_bWriting; });
    }
    std::vector<std::uint64_t> Written() {
        std::lock_guard lock(m_mutex);
        return m_written;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bOpen = false;
    bool m_bWriting = false;
    std::vector<std::uint64_t> m_written;
};

cv::Mat Composed(int nValue) {
    // cv::Mat takes rows first: this is 480 wide and 360 high.
    return cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(nValue));
}

} // namespace

TEST(OutputStage, EachOutputGetsTheFormItAsksForMadeOnceForAllThatAskForIt) {
    COutputStage stage(false);
    auto pFirst = std::make_unique<CRecordingOutput>();
    auto pSecond = std::make_unique<CRecordingOutput>();
    auto pComposed = std::make_unique<CRecordingOutput>();
    auto pNone = std::make_unique<CRecordingOutput>();
    pFirst->m_need = YUY2_640;
    // The same form as a device writes it down, its layout spelt out.
    pSecond->m_need = SFrameNeed{{640, 480}, EFrameFormat::YUY2, false, 1280, 640 * 480 * 2};
    pNone->m_need.reset(); // takes no frame now (a node nobody reads)
    // Moving a unique_ptr leaves its object in place, so these references hold while the stage
    // lives.
    const CRecordingOutput& first = *pFirst;
    const CRecordingOutput& second = *pSecond;
    const CRecordingOutput& composed = *pComposed;
    const CRecordingOutput& none = *pNone;
    stage.Add(std::move(pFirst));
    stage.Add(std::move(pSecond));
    stage.Add(std::move(pComposed));
    stage.Add(std::move(pNone));
    ASSERT_TRUE(stage.Open());

    stage.Deliver(Composed(200));
    EXPECT_EQ(stage.GetConversions().GetFormsMade(), 2) << "YUY2 once, and the frame itself";
    EXPECT_EQ(first.m_nWrites, 1);
    EXPECT_EQ(first.m_lastBytes, second.m_lastBytes);
    EXPECT_EQ(first.m_lastBytes.size(), 640u * 480 * 2);
    EXPECT_EQ(composed.m_lastFrame.at<cv::Vec3b>(0, 0), cv::Vec3b(200, 200, 200));
    EXPECT_EQ(none.m_nWrites, 0);
}

// An output whose write waits holds up neither the frames nor the other outputs; it gets the
// newest frame when it comes back, and Close writes the frame still waiting for it.
TEST(OutputStage, AnOutputThatWaitsWritesOnItsOwnThreadAndMissesOnlyItsOwnFrames) {
    COutputStage stage(true);
    auto pGated = std::make_unique<CGatedOutput>();
    CGatedOutput& gated = *pGated;
    auto pOther = std::make_unique<CRecordingOutput>();
    const CRecordingOutput& other = *pOther;
    stage.Add(std::move(pGated));
    stage.Add(std::move(pOther));
    ASSERT_TRUE(stage.Open());

    stage.Deliver(Composed(1));
    // Without this wait, a later frame could replace frame 1 before its write began, and 1 would
    // be absent from the list below.
    gated.WaitUntilWriting(); // frame 1 is stuck in its write
    for (int n = 2; n <= 10; ++n)
        stage.Deliver(Composed(n));
    EXPECT_EQ(other.m_nWrites, 10) << "the other output had every frame meanwhile";

    // Must come before Close, which has to outlast the held write of frame 1.
    gated.SetOpen(true);
    stage.Close();
    EXPECT_EQ(gated.Written(), (std::vector<std::uint64_t>{1, 10}))
        << "the newest frame, and none of those in between";
}

TEST(ThreadedOutput, CountsTheFramesItMissedAndEndsWithTheOutput) {
    auto pGated = std::make_unique<CGatedOutput>();
    CGatedOutput& gated = *pGated;
    CThreadedOutput threaded(std::move(pGated));
    ASSERT_TRUE(threaded.Open());
    ASSERT_TRUE(threaded.NextNeed());
    CFrameConversions conversions;
    // Does the stage's part for one output: sets the numbered frame, then writes it in the form
    // asked for.
    const auto hand = [&](std::uint64_t n) {
        conversions.SetFrame(Composed(static_cast<int>(n)), 0, n);
        threaded.Write(*conversions.Get(*threaded.NextNeed()));
    };
    hand(1);
    gated.WaitUntilWriting();
    for (std::uint64_t n = 2; n <= 5; ++n)
        hand(n);
    gated.SetOpen(true);
    threaded.Stop();
    EXPECT_EQ(gated.Written(), (std::vector<std::uint64_t>{1, 5}));
    // Of five frames, 1 and 5 were written; 2, 3 and 4 were each replaced while waiting.
    EXPECT_EQ(threaded.GetMissedFrames(), 3);
}
