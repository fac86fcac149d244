#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// Where every pixel of a picture takes its colour from in one of the picture's circle
// transforms (CPicture::CircleTransform), worked out once for a size and a row order, so that a
// transform applied to every frame costs only the moves.
class CCircleMap {
public:
    // The moves of transform `nType` with `nRadius` (0: half the diagonal) and `fFactor` on a
    // picture of `size`; with bTopDown the rows count from the top, as the working frame's do.
    // Types beyond 0-4 are the glass; only the swirl (2) reads its factor, and 0 means 1.
    CCircleMap(cv::Size size, int nType, int nRadius, float fFactor, bool bTopDown);

    cv::Size GetSize() const { return m_size; }
    // Whether the map is the one the arguments of the constructor would make.
    bool IsFor(cv::Size size, int nType, int nRadius, float fFactor, bool bTopDown) const;

    // Moves the pixels of `plane` (CV_8UC3 or CV_8UC1 of the map's size) in place, with
    // `original` as working space; false, changing nothing, for another plane.
    bool Apply(cv::Mat& plane, cv::Mat& original) const;

private:
    cv::Size m_size;
    int m_nType = 0;
    int m_nRadius = 0;
    float m_fFactor = 0;
    bool m_bTopDown = false;
    std::vector<int> m_sources; // y * width + x of each pixel's source
};

} // namespace mirava
