#pragma once

#include "frame/Resampling.h"

#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// Brings a low-resolution person mask up to the frame's size along the edges of the frame
// itself: a guided filter (He, Sun and Tang) worked out at the low resolution, whose linear
// coefficients are then scaled up and applied to the full-size picture (He and Sun's fast
// variant). Hair and fingers the network only hints at follow the picture's edges, and the cut
// does not show the network's coarse pixels.
class CGuidedUpsample {
public:
    // Mask values between these two are stretched to the full range after the filter: the
    // network's probabilities are soft over several pixels, the cut should be about one.
    static constexpr float MATTE_LOW = 0.3F;
    static constexpr float MATTE_HIGH = 0.7F;

    // For masks and guides of `lowSize` and frames of `fullSize`: the filter's window radius (in
    // low-resolution pixels) and its regularisation (on grey values between 0 and 1).
    void Prepare(cv::Size lowSize, cv::Size fullSize, int nRadius, float fEpsilon);
    // `mask`: CV_32FC1 at the low size, 1 where the person is; `guide`: the frame at the low size
    // (CV_8UC3); `frame`: the full-size frame. Writes into `background` (CV_8UC1, full size) how
    // much of each pixel is background, 0 to 255.
    void Apply(const cv::Mat& mask, const cv::Mat& guide, const cv::Mat& frame,
               cv::Mat& background);

private:
    CBilinearMap m_up;
    int m_nRadius = 1;
    float m_fEpsilon = 1e-3F;
    cv::Mat m_grey;
    cv::Mat m_product;
    cv::Mat m_square;
    cv::Mat m_meanGrey;
    cv::Mat m_meanMask;
    cv::Mat m_meanProduct;
    cv::Mat m_meanSquare;
    cv::Mat m_a;
    cv::Mat m_b;
    cv::Mat m_meanA;
    cv::Mat m_meanB;
    cv::Mat m_fullA;
    cv::Mat m_fullB;
    std::vector<float> m_scratch;
};

} // namespace mirava
