#pragma once

#include "effects/FrameRenderer.h"

namespace mirava {

// An effect stack that draws nothing: the frame passes through unchanged.
class CNullRenderer final : public IFrameRenderer {
public:
    const cv::Mat& RenderFrame(cv::Mat& frame) override {
        frame.copyTo(m_output);
        return m_output;
    }

private:
    cv::Mat m_output;
};

} // namespace mirava
