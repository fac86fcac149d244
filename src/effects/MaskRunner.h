#pragma once

#include "effects/PersonSegmenter.h"
#include "effects/base/PersonMask.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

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
    void Run();

    std::unique_ptr<IPersonSegmenter> m_pSegmenter;
    const cv::Size m_inputSize;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bStop = false;
    // Under m_mutex: the frame waiting to be segmented and the newest finished mask.
    cv::Mat m_waiting;
    std::int64_t m_nWaitingFrame = 0;
    bool m_bWaiting = false;
    cv::Mat m_ready;
    std::int64_t m_nReadyFrame = 0;
    bool m_bReady = false;
    // The segmentation thread's own.
    cv::Mat m_running;
    cv::Mat m_result;
    std::thread m_thread; // last: starts after everything it uses exists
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
