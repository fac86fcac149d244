/*
 * Resizes images bilinearly between two fixed sizes and takes box means of single-channel float
 * images. A map's constructor works out source indices and weights for both axes once; Apply picks
 * the loop for the source's type, and that loop reads the tables for every output pixel, so one
 * map serves many images of its source size. The box mean does not use the map: it builds column
 * prefix sums in the caller's scratch buffer and gets each window from differences, so its cost
 * per pixel does not grow with the radius.
 */
#include "effects/kinds/Resampling.h"

#include <algorithm>
#include <cmath>

namespace mirava {

namespace {

// Source index pairs and weights along one axis, for half-pixel centres.
void AxisTable(int nFrom, int nTo, std::vector<int>& low, std::vector<int>& high,
               std::vector<float>& weight) {
    low.resize(static_cast<std::size_t>(nTo));
    high.resize(low.size());
    weight.resize(low.size());
    const double scale = static_cast<double>(nFrom) / nTo;
    for (int i = 0; i < nTo; ++i) {
        // From 2 samples to 4, i = 0 gives -0.25, raised to 0; i = 1 gives 0.25, a quarter of the
        // way from sample 0 to 1; i = 3 gives 1.25, where both indices are 1 and the weight has no
        // effect.
        const double at = std::max((i + 0.5) * scale - 0.5, 0.0);
        const int n = std::min(static_cast<int>(at), nFrom - 1);
        low[std::size_t(i)] = n;
        high[std::size_t(i)] = std::min(n + 1, nFrom - 1);
        weight[std::size_t(i)] = static_cast<float>(at - n);
    }
}

template <typename T>
T FromFloat(float v) {
    // Floats pass unrounded; bytes are rounded and clamped to 0..255, which matters for float
    // colours outside that range.
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return cv::saturate_cast<T>(v);
}

} // namespace

CBilinearMap::CBilinearMap(cv::Size from, cv::Size to) : m_from(from), m_to(to) {
    AxisTable(from.width, to.width, m_x0, m_x1, m_xWeight);
    AxisTable(from.height, to.height, m_y0, m_y1, m_yWeight);
}

template <typename TIn, typename TOut, int CHANNELS>
void CBilinearMap::ApplyTyped(const cv::Mat& source, cv::Mat& target) const {
    // The source must not share pixels with the target: rows are written while later ones are
    // still to be read.
    target.create(m_to, CV_MAKETYPE(cv::DataType<TOut>::depth, CHANNELS));
    for (int y = 0; y < m_to.height; ++y) {
        const TIn* pTop = source.ptr<TIn>(m_y0[std::size_t(y)]);
        const TIn* pBottom = source.ptr<TIn>(m_y1[std::size_t(y)]);
        const float fy = m_yWeight[std::size_t(y)];
        TOut* pOut = target.ptr<TOut>(y);
        for (int x = 0; x < m_to.width; ++x) {
            const int a = m_x0[std::size_t(x)] * CHANNELS;
            const int b = m_x1[std::size_t(x)] * CHANNELS;
            const float fx = m_xWeight[std::size_t(x)];
            for (int c = 0; c < CHANNELS; ++c) {
                const float top =
                    pTop[a + c] + fx * (static_cast<float>(pTop[b + c]) - pTop[a + c]);
                const float bottom =
                    pBottom[a + c] + fx * (static_cast<float>(pBottom[b + c]) - pBottom[a + c]);
                pOut[x * CHANNELS + c] = FromFloat<TOut>(top + fy * (bottom - top));
            }
        }
    }
}

void CBilinearMap::Apply(const cv::Mat& source, cv::Mat& target) const {
    // The tables hold indices for m_from alone; a smaller source would be read out of bounds.
    CV_Assert(source.size() == m_from);
    switch (source.type()) {
    case CV_8UC3:
        ApplyTyped<std::uint8_t, std::uint8_t, 3>(source, target);
        break;
    case CV_32FC3:
        // Float colours come out as bytes, so the result is CV_8UC3.
        ApplyTyped<float, std::uint8_t, 3>(source, target);
        break;
    case CV_32FC1:
        ApplyTyped<float, float, 1>(source, target);
        break;
    default:
        CV_Error(cv::Error::StsUnsupportedFormat, "CBilinearMap: unsupported picture type");
    }
}

void BoxMean(const cv::Mat& source, cv::Mat& target, int nRadius, std::vector<float>& scratch) {
    CV_Assert(source.type() == CV_32FC1 && nRadius >= 0);
    const int w = source.cols;
    const int h = source.rows;
    target.create(source.size(), CV_32FC1);
    // Rows of prefix sums down the columns: row k holds the sums of source rows 0..k-1.
    scratch.resize(std::size_t(w + 1) * std::size_t(h + 1) + std::size_t(w + 1));
    float* pPrefix = scratch.data();
    float* pRowSums = pPrefix + std::size_t(w) * std::size_t(h + 1);
    std::fill_n(pPrefix, w, 0.0F);
    for (int y = 0; y < h; ++y) {
        const float* pIn = source.ptr<float>(y);
        const float* pAbove = pPrefix + std::size_t(y) * std::size_t(w);
        float* pHere = pPrefix + std::size_t(y + 1) * std::size_t(w);
        for (int x = 0; x < w; ++x)
            pHere[x] = pAbove[x] + pIn[x];
    }
    // The whole source is summed by now, so the target may be the source itself.
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(y - nRadius, 0);
        const int y1 = std::min(y + nRadius + 1, h);
        const float* pLow = pPrefix + std::size_t(y0) * std::size_t(w);
        const float* pHigh = pPrefix + std::size_t(y1) * std::size_t(w);
        // Column sums of the window's rows, then their running sum along the row.
        pRowSums[0] = 0.0F;
        for (int x = 0; x < w; ++x)
            pRowSums[x + 1] = pRowSums[x] + (pHigh[x] - pLow[x]);
        float* pOut = target.ptr<float>(y);
        const float rows = static_cast<float>(y1 - y0);
        for (int x = 0; x < w; ++x) {
            // Windows are cut at the edges and divided by the pixels they really hold: with radius
            // 1, a corner averages 4 pixels and an inner pixel 9.
            const int x0 = std::max(x - nRadius, 0);
            const int x1 = std::min(x + nRadius + 1, w);
            pOut[x] = (pRowSums[x1] - pRowSums[x0]) / (rows * static_cast<float>(x1 - x0));
        }
    }
}

} // namespace mirava
