#pragma once

#include "frame/FrameFormats.h"

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace mirava {

// The picture size Linux readers get from a virtual camera unless a device asks for another: 4:3
// like the working frame, and offered by every reader.
inline constexpr int CAMERA_OUTPUT_WIDTH = 640;
inline constexpr int CAMERA_OUTPUT_HEIGHT = 480;

// The form an output takes the composed frame in: its size, pixel format and row order, and the
// layout of its buffer when that is not packed (a device may pad its rows).
struct SFrameNeed {
    cv::Size size;
    EFrameFormat eFormat = EFrameFormat::BGR;
    bool bBottomUp = false;      // rows from the bottom: blue-green-red only
    std::size_t nRowBytes = 0;   // of the first plane; 0: packed. YUY2 and BGR only
    std::size_t nFrameBytes = 0; // in all; 0: just the rows

    // The same form: the same picture in the same layout, however it was written down.
    bool operator==(const SFrameNeed& other) const;

    std::size_t RowBytes() const;
    std::size_t FrameBytes() const;
    // Whether frames can be made in this form: a size, even for the YUV formats, and room for
    // every row.
    bool IsValid() const;
};

// One composed frame in the form an output needs, valid while the output's Write runs.
struct SOutputFrame {
    const std::uint8_t* pBytes = nullptr;
    std::size_t nBytes = 0;
    SFrameNeed need;
    std::int64_t nTimeNs = 0;    // when it was composed, on the steady clock
    std::uint64_t nSequence = 0; // counts the composed frames, from 1

    // The picture as an image header over the bytes, to be read only: blue-green-red or YUYV.
    cv::Mat Image() const;
};

} // namespace mirava
