#pragma once

#include "effects/PersonSegmenter.h"
#include "effects/base/PersonMask.h"
#include "frame/NewestValue.h"
#include "frame/WorkerThread.h"

#include <memory>

namespace mirava {

// Runs a segmenter on a thread of its own, at a lower priority (nice SEGMENTATION_NICE) than the
// frame thread, on the newest frame: at most one segmentation runs at a time, and a frame that
// comes while it runs waits in its place, replacing any frame that was waiting before it. The
// render pass copies a small frame in and swaps a mask out under a short lock; every buffer is
// made when the runner is, so neither allocates.
class CBackgroundMaskRunner final : public IPersonMaskRunner {
public:
    explicit CBackgroundMaskRunner(std::unique_ptr<IPersonSegmenter> pSegmenter);
    // Waits for a segmentation in progress to end.
    ~CBackgroundMaskRunner() override;
    CBackgroundMaskRunner(const CBackgroundMaskRunner&) = delete;
    CBackgroundMaskRunner& operator=(const CBackgroundMaskRunner&) = delete;

    cv::Size GetInputSize() const override { return m_inputSize; }
    void Submit(const cv::Mat& input, std::int64_t nFrame) override;
    bool Collect(cv::Mat& mask, std::int64_t& nFrame) override;

private:
    static constexpr int SEGMENTATION_NICE = 10;
    // A picture with the number of the frame it was made from.
    struct SNumbered {
        cv::Mat picture;
        std::int64_t nFrame = 0;
    };
    void Run(const std::stop_token& stop);

    std::unique_ptr<IPersonSegmenter> m_pSegmenter;
    const cv::Size m_inputSize;
    CNewestValue<SNumbered> m_frames; // to segment, from the render pass
    CNewestValue<SNumbered> m_masks;  // segmented, to the render pass
    SNumbered m_submitted;            // the render pass's
    SNumbered m_collected;            // the render pass's
    SNumbered m_running;              // the segmentation thread's
    SNumbered m_result;               // the segmentation thread's
    CWorkerThread m_thread;           // last: starts after everything it uses exists
};

// Runs the segmenter inside Submit, on the caller's thread: a frame's mask is ready in the same
// pass. For offline rendering and tests, where the same input must give the same output
// whatever the machine's speed.
class CImmediateMaskRunner final : public IPersonMaskRunner {
public:
    explicit CImmediateMaskRunner(std::unique_ptr<IPersonSegmenter> pSegmenter);

    cv::Size GetInputSize() const override { return m_pSegmenter->GetInputSize(); }
    void Submit(const cv::Mat& input, std::int64_t nFrame) override;
    bool Collect(cv::Mat& mask, std::int64_t& nFrame) override;

private:
    std::unique_ptr<IPersonSegmenter> m_pSegmenter;
    cv::Mat m_mask;
    std::int64_t m_nFrame = 0;
    bool m_bReady = false;
};

} // namespace mirava
