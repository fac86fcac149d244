#pragma once

#include <opencv2/core.hpp>

namespace mirava {

// What the frame pipeline asks of the effect stack once per tick, on the worker thread.
class IFrameRenderer {
public:
    virtual ~IFrameRenderer() = default;
    // Draws every active effect onto the 480x360 working frame in place and returns a copy of
    // the composed picture taken before the selection outline was drawn. The copy stays valid
    // until the next call.
    virtual const cv::Mat& RenderFrame(cv::Mat& frame) = 0;
};

} // namespace mirava
