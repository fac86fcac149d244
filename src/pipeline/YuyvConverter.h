#pragma once

#include <opencv2/core.hpp>

namespace mirava {

// Turns composed frames (blue-green-red, rows from the top) into YUYV 4:2:2 with BT.601
// limited-range coding, the format Linux video readers take from a virtual camera: bytes
// Y0 U Y1 V per pair of pixels, the pair's chroma being the mean of its two pixels' chroma.
// The scaled copy is kept between calls, so a steady stream of frames allocates nothing.
class CYuyvConverter {
public:
    // Scales `frame` bilinearly to the size of `yuyv` when the sizes differ, then writes it
    // there. `yuyv` is CV_8UC2 with an even width, and may be a header over a device buffer with
    // padded rows.
    void Convert(const cv::Mat& frame, cv::Mat& yuyv);

private:
    cv::Mat m_scaled;
};

} // namespace mirava
