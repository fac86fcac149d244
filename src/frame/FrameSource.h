#pragma once

#include <opencv2/core.hpp>

namespace mirava {

// Where the frame pipeline gets its pictures: a camera, a file or the test pattern.
class IFrameSource {
public:
    virtual ~IFrameSource() = default;
    // Returns the newest frame, top-down, blue-green-red, 8 bits per channel, at the source's own
    // size, or nullptr when none is available. The image belongs to the source and stays valid
    // until the next call or until the source is destroyed. Never blocks for more than about
    // 200 ms.
    virtual const cv::Mat* GrabFrame() = 0;
};

} // namespace mirava
