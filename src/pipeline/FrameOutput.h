#pragma once

#include <string>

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
    // A short line for the user about this output, e.g. "Camera output: Mirava Camera
    // (/dev/video4)"; empty when there is nothing to say. Any thread.
    virtual std::string GetStatus() const { return {}; }
};

} // namespace mirava
