/*
 * Moves one kept mask towards each new one, pixel by pixel. Prepare clears the flag, so the next
 * Add copies its mask whole instead of blending it with zeros.
 */
#include "effects/kinds/MaskSmoother.h"

#include <algorithm>
#include <cmath>

namespace mirava {

void CMaskSmoother::Prepare(cv::Size size) {
    m_mask.create(size, CV_32FC1);
    m_mask.setTo(0.0F); // its pages mapped now, not when the first mask comes on the frame thread
    m_bHasMask = false;
}

void CMaskSmoother::Add(const cv::Mat& mask) {
    CV_Assert(mask.type() == CV_32FC1);
    if (!m_bHasMask || mask.size() != m_mask.size()) {
        mask.copyTo(m_mask);
        m_bHasMask = true;
        return;
    }
    for (int y = 0; y < m_mask.rows; ++y) {
        const float* pNew = mask.ptr<float>(y);
        float* pKept = m_mask.ptr<float>(y);
        for (int x = 0; x < m_mask.cols; ++x) {
            const float d = pNew[x] - pKept[x];
            // A difference of 0.1 takes a share of 0.55; from 0.25 up the cap of 1 prevents
            // overshooting the new value.
            const float share = std::min(SMOOTH_MIN_SHARE + SMOOTH_SHARE_GAIN * std::abs(d), 1.0F);
            pKept[x] += share * d;
        }
    }
}

} // namespace mirava
