#pragma once

#include "frame/FrameSource.h"

#include <string>

namespace mirava {

// A camera as the device choice opens it: build the capture for a device of the system
// enumeration, grab (IFrameSource), release.
class ICameraCapture : public IFrameSource {
public:
    // Opens the device at an enumeration position in the mode that serves the picture best, or,
    // when the camera cannot say what it offers, asks for nWidth x nHeight; the camera may settle
    // on another size, which the frames then have. False when the device cannot be opened as a
    // camera.
    virtual bool BuildGraph(int nDevice, int nWidth, int nHeight) = 0;
    // Stops the camera and frees it for other programs; grabs then return none.
    virtual void ReleaseGraph() = 0;
    // What the camera streams, for people: "640x480 YUYV, 30 fps". Empty before BuildGraph.
    virtual std::string DescribeMode() const = 0;
    // True once the camera has failed mid-stream (unplugged): it delivers nothing more until it
    // is built again. Any thread, also while another grabs.
    virtual bool IsLost() const = 0;
};

} // namespace mirava
