#pragma once

#include "pipeline/OutputStatus.h"

#include <opencv2/core.hpp>

namespace mirava {

// One destination of the composed frames: the virtual camera's shared buffer, a file, ...
// Both calls run on the thread that makes the frames (the worker, or the offline caller).
class IFrameOutput {
public:
    virtual ~IFrameOutput() = default;
    // Once, before the first frame; false when the output cannot be used (it then drops frames).
    virtual bool Open() = 0;
    // Each tick: the composed 480x360 blue-green-red frame, rows top-down, without the
    // selection outline. Must not block long.
    virtual void Write(const cv::Mat& frame) = 0;
    // What this output tells the user: a virtual camera's name while readers can open it
    // ("Mirava Camera (/dev/video4)"), else what is missing; other outputs a note or nothing.
    // Any thread.
    virtual SOutputStatus GetStatus() const { return {}; }
};

} // namespace mirava
