#pragma once

#include "capture/FrameSource.h"

namespace mirava {

// A camera as the device choice opens it: build the capture for a device of the system
// enumeration, grab (IFrameSource), release.
class ICameraCapture : public IFrameSource {
public:
    // Opens the device at an enumeration position and asks for nWidth x nHeight; the camera may
    // settle on another size, which the frames then have. False when the device cannot be
    // opened as a camera.
    virtual bool BuildGraph(int nDevice, int nWidth, int nHeight) = 0;
    // Stops the camera and frees it for other programs; grabs then return none.
    virtual void ReleaseGraph() = 0;
};

} // namespace mirava
