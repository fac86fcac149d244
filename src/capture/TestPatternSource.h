#pragma once

#include "frame/FrameSource.h"

namespace mirava {

// A synthetic moving picture for running without a camera: colour bars that differ from left to
// right and top to bottom (so flips and channel swaps show), a gradient, a marker in the top-left
// corner, and a bright square that moves one step per grabbed frame. The picture depends only on
// the number of frames grabbed so far, so runs are repeatable.
class CTestPatternSource final : public IFrameSource {
public:
    CTestPatternSource(int nWidth = 320, int nHeight = 240);
    const cv::Mat* GrabFrame() override;

private:
    cv::Mat m_background;
    cv::Mat m_frame;
    long m_nFrameIndex = 0;
};

} // namespace mirava
