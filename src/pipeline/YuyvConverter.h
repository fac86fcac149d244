#pragma once

#include <opencv2/core.hpp>

namespace mirava {

// Codes a blue-green-red picture (rows from the top) as YUYV 4:2:2 of the same size with BT.601
// limited-range coding, the format Linux video readers take from a virtual camera: bytes
// Y0 U Y1 V per pair of pixels, the pair's chroma being the mean of its two pixels' chroma.
// `yuyv` is CV_8UC2 of the picture's size with an even width, and may be a header over a buffer
// with padded rows.
void ConvertToYuyv(const cv::Mat& picture, cv::Mat& yuyv);

} // namespace mirava
