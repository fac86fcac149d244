#pragma once

#include <opencv2/core.hpp>

namespace mirava {

// Receives each composed 480x360 working frame on the worker thread. The window copies it into
// its double buffer and posts a repaint; headless tools save or discard it. Must not block long.
class IPreviewSink {
public:
    virtual ~IPreviewSink() = default;
    virtual void DrawPreview(const cv::Mat& frame) = 0;
};

} // namespace mirava
