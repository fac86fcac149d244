#pragma once

#include "frame/Resampling.h"

#include <array>
#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// The background blurred behind the person, at a quarter of the frame's size (a full-size blur
// of that strength costs ten times the whole effect). Each pixel averages only what is background
// around it, weighted by the mask, so the person's colours do not bleed into the blur around
// their outline.
class CBackgroundBlur {
public:
    // Blur strength: about the Gaussian sigma, in frame pixels, that the blur matches.
    static constexpr int BLUR_MIN_STRENGTH = 1;
    static constexpr int BLUR_MAX_STRENGTH = 48;
    static constexpr int BLUR_DEFAULT_STRENGTH = 10;

    // For half-size pictures and masks of `halfSize` and frames of `fullSize`; a strength out of
    // range is brought into it (0 or less: the default).
    void Prepare(cv::Size halfSize, cv::Size fullSize, int nStrength);
    // `half`: the frame at half size (CV_8UC3); `person`: the mask at half size (CV_32FC1, 1 where
    // the person is). Writes the blurred background at full size into `back` (CV_8UC3).
    void Apply(const cv::Mat& half, const cv::Mat& person, cv::Mat& back);

private:
    static constexpr int PASSES = 3; // three box passes come close to a Gaussian

    CBilinearMap m_down;
    CBilinearMap m_maskDown;
    CBilinearMap m_up;
    int m_nRadius = 1;
    cv::Mat m_quarter;
    cv::Mat m_weight;
    std::array<cv::Mat, 4> m_planes; // blue, green and red times the weight, then the weight
    cv::Mat m_pass;
    cv::Mat m_blurred; // CV_32FC3 at the quarter size
    std::vector<float> m_scratch;
};

} // namespace mirava
