#pragma once

#include <opencv2/core.hpp>

namespace mirava {

// The picture library's convolution of a CV_8UC3 image with an nSize x nSize integer kernel,
// written into `target` (made the source's size and type; it must not share the source's data).
// Kernel entry (a, c), at index a * nSize + c, weights the pixel (x + c - nSize/2, y + a -
// nSize/2), rows counted in the image's own order. Every pixel is filtered: taps outside the
// image are skipped and the sum of the others is renormalised to the whole kernel's weight.
// Each channel becomes clamp(sum div nFactor + nOffset), truncating; nFactor 0 means no division.
// False, changing nothing, for a missing kernel, a size below 1 or another kind of image.
bool FilterImage(const cv::Mat& source, cv::Mat& target, const int* pKernel, int nSize, int nFactor,
                 int nOffset);

} // namespace mirava
