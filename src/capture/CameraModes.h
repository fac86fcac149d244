#pragma once

#include "platform/V4l2Device.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace mirava {

// What a camera mode must give to serve the picture well: a 4:3 centre of at least 640x480 at
// 20 frames per second or more. Of the rates a mode offers, the one nearest 30 frames per second
// is asked for: a faster one costs bandwidth and shortens the exposure, a slower one stutters.
inline constexpr int MODE_LEAST_WIDTH = 640;
inline constexpr int MODE_LEAST_HEIGHT = 480;
inline constexpr double MODE_LEAST_FPS = 20;
inline constexpr double MODE_PREFERRED_FPS = 30;

// One way a camera can stream: a pixel format, a frame size and the frame interval asked for at
// that size.
struct SCameraMode {
    std::uint32_t nPixelFormat = 0;
    int nWidth = 0;
    int nHeight = 0;
    v4l2_fract interval{0, 0}; // seconds per frame; 0/0 when the camera does not say
    // Frames per second, 0 when unknown.
    double GetFps() const;
};

// The pixel formats the camera lists (VIDIOC_ENUM_FMT), in its order.
std::vector<std::uint32_t> ListPixelFormats(IV4l2Device& device);

// The modes a camera offers in the pixel formats Mirava can convert (VIDIOC_ENUM_FMT,
// VIDIOC_ENUM_FRAMESIZES, VIDIOC_ENUM_FRAMEINTERVALS). A range of sizes (stepwise or continuous)
// gives the common camera sizes that lie on it and its largest; each size carries the interval
// of its rates nearest 30 frames per second. Empty when the camera lists no sizes. Each list is
// read to a bounded length, however the driver answers.
std::vector<SCameraMode> ListCameraModes(IV4l2Device& device);

// The mode Mirava captures: of the modes that give a 4:3 centre of at least 640x480 at 20 frames
// per second or more, the one whose centre is smallest, ties going to the preferred pixel format
// (uncompressed before MJPEG), then to a 4:3 mode, then to the faster; when none gives that, the
// largest that runs at 20 frames per second, or else the fastest. -1 for no modes.
int ChooseCameraMode(std::span<const SCameraMode> modes);

// "640x480 YUYV, 30 fps"; without the rate when it is unknown.
std::string DescribeMode(const SCameraMode& mode);

// The camera's modes for people, one line each, the one Mirava takes marked with "*":
// "* 640x480 YUYV, 30 fps", "  1280x720 MJPEG, 30 fps"; for a camera that lists none, one line
// saying what it is asked for instead.
std::vector<std::string> DescribeCameraModes(IV4l2Device& device, int nAskedWidth,
                                             int nAskedHeight);

// A pixel format as people know it: "YUYV", "MJPEG".
std::string PixelFormatName(std::uint32_t nPixelFormat);

} // namespace mirava
