#pragma once

#include <opencv2/core.hpp>

namespace mirava {

// Blends `picture` (CV_8UC3) through `mask` (CV_8UC1, same size) onto `target` (CV_8UC3, same
// size, usually a region of the working frame) in place. Each byte becomes
// trunc(((255 - m) * F + m * S) * k), with F the target's byte, S the picture's, m the mask value
// and k the single-precision number nearest 1/255, multiplied in single precision.
void BlendMasked(const cv::Mat& picture, const cv::Mat& mask, cv::Mat& target);

} // namespace mirava
