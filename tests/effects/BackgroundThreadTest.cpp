// The segmentation thread: one segmentation at a time on the newest frame, a frame that comes
// while it runs waiting in its place (and replaced by a newer one), masks collected without
// waiting, and the thread joined when the runner goes.

#include "effects/MaskRunner.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

const cv::Size INPUT(16, 9);

// Segments only when let, and answers with the frame's first byte as the mask's value.
class CGatedSegmenter final : public IPersonSegmenter {
public:
    cv::Size GetInputSize() const override { return INPUT; }
    bool Segment(const cv::Mat& input, cv::Mat& mask) override {
        std::unique_lock lock(m_mutex);
        m_seen.push_back(input.at<cv::Vec3b>(0, 0)[0]);
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_nAllowed > 0; });
        --m_nAllowed;
        mask.create(INPUT, CV_32FC1);
        mask.setTo(input.at<cv::Vec3b>(0, 0)[0]);
        return true;
    }
    void Allow() {
        std::lock_guard lock(m_mutex);
        ++m_nAllowed;
        m_changed.notify_all();
    }
    void WaitForSegmentations(std::size_t n) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_seen.size() >= n; });
    }
    std::vector<int> Seen() {
        std::lock_guard lock(m_mutex);
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nAllowed = 0;
    std::vector<int> m_seen;
};

cv::Mat Frame(int nValue) {
    return cv::Mat(INPUT, CV_8UC3, cv::Scalar::all(nValue));
}

bool CollectWithin(IPersonMaskRunner& runner, cv::Mat& mask, std::int64_t& nFrame) {
    for (int i = 0; i < 400; ++i) {
        if (runner.Collect(mask, nFrame))
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

} // namespace

TEST(BackgroundMaskRunner, SegmentsTheNewestFrameOneAtATime) {
    auto pOwned = std::make_unique<CGatedSegmenter>();
    CGatedSegmenter& segmenter = *pOwned;
    CBackgroundMaskRunner runner(std::move(pOwned));
    cv::Mat mask;
    std::int64_t nFrame = 0;
    EXPECT_FALSE(runner.Collect(mask, nFrame));

    runner.Submit(Frame(1), 1);
    segmenter.WaitForSegmentations(1);
    runner.Submit(Frame(2), 2); // waits, then is replaced
    runner.Submit(Frame(3), 3);
    EXPECT_FALSE(runner.Collect(mask, nFrame)) << "the render pass never waits";
    segmenter.Allow();
    ASSERT_TRUE(CollectWithin(runner, mask, nFrame));
    EXPECT_EQ(nFrame, 1);
    EXPECT_EQ(mask.at<float>(0, 0), 1.0F);

    segmenter.WaitForSegmentations(2);
    segmenter.Allow();
    ASSERT_TRUE(CollectWithin(runner, mask, nFrame));
    EXPECT_EQ(nFrame, 3);
    EXPECT_EQ(segmenter.Seen(), (std::vector<int>{1, 3}));
    EXPECT_FALSE(runner.Collect(mask, nFrame)) << "each mask is collected once";
}

// Frames and collections from the render pass while the thread segments: every mask collected
// is of a frame handed over, newer than the one before; ends with a segmentation in progress.
TEST(BackgroundMaskRunner, KeepsUpWithTheRenderPassAndEndsCleanly) {
    class CQuick final : public IPersonSegmenter {
    public:
        cv::Size GetInputSize() const override { return INPUT; }
        bool Segment(const cv::Mat& input, cv::Mat& mask) override {
            std::this_thread::sleep_for(1ms);
            mask.create(INPUT, CV_32FC1);
            mask.setTo(input.at<cv::Vec3b>(0, 0)[0]);
            return true;
        }
    };
    CBackgroundMaskRunner runner(std::make_unique<CQuick>());
    cv::Mat mask(INPUT, CV_32FC1);
    std::int64_t nLast = 0;
    for (int i = 1; i <= 200; ++i) {
        runner.Submit(Frame(i % 256), i);
        std::int64_t nFrame = 0;
        if (runner.Collect(mask, nFrame)) {
            EXPECT_GT(nFrame, nLast);
            EXPECT_LE(nFrame, i);
            EXPECT_EQ(mask.at<float>(0, 0), static_cast<float>(nFrame % 256));
            nLast = nFrame;
        }
        std::this_thread::sleep_for(200us);
    }
    EXPECT_GT(nLast, 0);
}
