#pragma once

#include <cstdint>
#include <memory>

#include <opencv2/core.hpp>

namespace mirava {

class IEffectNotifier;

// Where a background effect gets the masks that tell the person from what is behind them. The
// masks are made away from the render pass; the pass hands over the newest frame and takes the
// latest mask, and never waits for one. All calls come from the render pass's thread.
class IPersonMaskRunner {
public:
    virtual ~IPersonMaskRunner() = default;
    // The size of the frames Submit takes and of the masks Collect gives.
    virtual cv::Size GetInputSize() const = 0;
    // Hands over the newest frame, CV_8UC3 at GetInputSize(), with its number; a frame still
    // waiting for the segmentation is replaced by it.
    virtual void Submit(const cv::Mat& input, std::int64_t nFrame) = 0;
    // When a mask newer than the last one collected is ready: swaps it into `mask` (CV_32FC1 at
    // GetInputSize(), 1 where the person is, 0 behind), gives the number of the frame it was made
    // from and returns true. Otherwise returns false and leaves both alone.
    virtual bool Collect(cv::Mat& mask, std::int64_t& nFrame) = 0;
};

// Makes a mask runner for each background effect that is built, on the UI thread.
class IPersonSegmentation {
public:
    virtual ~IPersonSegmentation() = default;
    // A runner of its own, ready to run (the model loaded and run once). Null when there is no
    // usable model; the reason is then told once, to the standard error and through `notifier`.
    virtual std::unique_ptr<IPersonMaskRunner> MakeRunner(IEffectNotifier& notifier) = 0;
};

} // namespace mirava
