#pragma once

#include "frame/FrameScaler.h"

#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// The background effect resamples pictures and masks several times a frame. OpenCV's resize and
// box filter take working memory from the heap at every call; these keep theirs (tables and
// buffers made for a size once), so a steady frame allocates nothing.

// Bilinear resampling between two fixed sizes with half-pixel centres, the border pixel repeated
// beyond the edges (as cv::resize with INTER_LINEAR samples). Colour pictures go through the frame
// scaler, the one 8-bit resampler (CFrameScaler); planes of floats are resampled here, separably
// as OpenCV does it: each source row is resampled along x once into one of two kept rows, and
// each target row is a blend of those two, a plain loop over contiguous values that the compiler
// vectorises.
class CBilinearMap {
public:
    static constexpr int MAX_CHANNELS = 3;

    CBilinearMap() = default;
    CBilinearMap(cv::Size from, cv::Size to);

    cv::Size GetSourceSize() const { return m_from; }
    cv::Size GetTargetSize() const { return m_to; }
    // Resamples `source` (the source size) into `target`, made the target size. Types:
    // CV_8UC3 or CV_32FC3 into CV_8UC3 (rounded), CV_32FC1 into CV_32FC1.
    void Apply(const cv::Mat& source, cv::Mat& target);

private:
    template <typename TIn, typename TOut, int CHANNELS>
    void ApplyTyped(const cv::Mat& source, cv::Mat& target);
    // Source row `pRow` resampled along x into `pOut` (the target's width).
    template <typename TIn, int CHANNELS>
    void ResampleRow(const TIn* pRow, float* pOut) const;

    cv::Size m_from;
    cv::Size m_to;
    std::vector<int> m_x0; // per target column: the left source column, its right neighbour and
    std::vector<int> m_x1; // the right one's weight
    std::vector<float> m_xWeight;
    std::vector<int> m_y0;
    std::vector<int> m_y1;
    std::vector<float> m_yWeight;
    std::vector<float> m_rows; // two source rows resampled along x
    CFrameScaler m_scaler;     // for colour pictures
};

// The mean of each pixel's (2 * nRadius + 1)-square window of `source` (CV_32FC1), over the part
// of the window inside the picture, into `target` (made the same size). `scratch` keeps the
// column sums between calls.
void BoxMean(const cv::Mat& source, cv::Mat& target, int nRadius, std::vector<float>& scratch);

} // namespace mirava
