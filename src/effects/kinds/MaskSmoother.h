#pragma once

#include <opencv2/core.hpp>

namespace mirava {

// Smooths the person masks over time: where a new mask differs little from the kept one (the
// flicker of a still person) it moves only part of the way, where it differs much (an arm that
// moved) it takes the new value at once, so nothing is dragged behind a movement.
class CMaskSmoother {
public:
    // Share of the difference taken where the masks agree, and how fast it grows to all of it
    // with the difference: at a difference of (1 - SMOOTH_MIN_SHARE) / SMOOTH_SHARE_GAIN and
    // beyond, the new value is taken whole.
    static constexpr float SMOOTH_MIN_SHARE = 0.25F;
    static constexpr float SMOOTH_SHARE_GAIN = 3.0F;

    // Makes room for masks of `size` and forgets the kept one.
    void Prepare(cv::Size size);
    // Takes in a new mask (CV_32FC1 of the prepared size); the first is kept as it is.
    void Add(const cv::Mat& mask);
    bool HasMask() const { return m_bHasMask; }
    // The kept mask, CV_32FC1.
    const cv::Mat& GetMask() const { return m_mask; }

private:
    cv::Mat m_mask;
    bool m_bHasMask = false;
};

} // namespace mirava
