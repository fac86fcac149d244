#include "frame/Resampling.h"

#include "frame/Rounding.h"
#include "platform/Vectorised.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
        const double at = std::max((i + 0.5) * scale - 0.5, 0.0);
        const int n = std::min(static_cast<int>(at), nFrom - 1);
        low[std::size_t(i)] = n;
        high[std::size_t(i)] = std::min(n + 1, nFrom - 1);
        weight[std::size_t(i)] = static_cast<float>(at - n);
    }
}

// A target row as the blend of the two source rows around it, already resampled along x.
MIRAVA_VECTORISED
void BlendRows(const float* __restrict pTop, const float* __restrict pBottom, float fy,
               float* __restrict pOut, int nCount) {
    for (int i = 0; i < nCount; ++i)
        pOut[i] = pTop[i] + fy * (pBottom[i] - pTop[i]);
}

// The same, rounded to bytes; bilinear weights keep the values within the inputs' range.
MIRAVA_VECTORISED
void BlendRows(const float* __restrict pTop, const float* __restrict pBottom, float fy,
               std::uint8_t* __restrict pOut, int nCount) {
    for (int i = 0; i < nCount; ++i)
        pOut[i] = static_cast<std::uint8_t>(
            RoundHalfEven(std::clamp(pTop[i] + fy * (pBottom[i] - pTop[i]), 0.0F, 255.0F)));
}

MIRAVA_VECTORISED
void AddRows(const float* __restrict pAbove, const float* __restrict pRow, float* __restrict pSum,
             int nCount) {
    for (int i = 0; i < nCount; ++i)
        pSum[i] = pAbove[i] + pRow[i];
}

// Means of windows of a fixed width: the differences of running sums `nWidth` apart, scaled.
MIRAVA_VECTORISED
void WindowMeans(const float* __restrict pSums, int nWidth, float scale, float* __restrict pOut,
                 int nCount) {
    for (int i = 0; i < nCount; ++i)
        pOut[i] = (pSums[i + nWidth] - pSums[i]) * scale;
}

} // namespace

CBilinearMap::CBilinearMap(cv::Size from, cv::Size to) : m_from(from), m_to(to) {
    AxisTable(from.width, to.width, m_x0, m_x1, m_xWeight);
    AxisTable(from.height, to.height, m_y0, m_y1, m_yWeight);
    m_rows.resize(2 * std::size_t(to.width) * MAX_CHANNELS);
}

template <typename TIn, int CHANNELS>
void CBilinearMap::ResampleRow(const TIn* pRow, float* pOut) const {
    for (int x = 0; x < m_to.width; ++x) {
        const int a = m_x0[std::size_t(x)] * CHANNELS;
        const int b = m_x1[std::size_t(x)] * CHANNELS;
        const float fx = m_xWeight[std::size_t(x)];
        for (int c = 0; c < CHANNELS; ++c)
            pOut[x * CHANNELS + c] =
                pRow[a + c] + fx * (static_cast<float>(pRow[b + c]) - pRow[a + c]);
    }
}

template <typename TIn, typename TOut, int CHANNELS>
void CBilinearMap::ApplyTyped(const cv::Mat& source, cv::Mat& target) {
    target.create(m_to, CV_MAKETYPE(cv::DataType<TOut>::depth, CHANNELS));
    const int nValues = m_to.width * CHANNELS;
    float* pTop = m_rows.data();
    float* pBottom = pTop + nValues;
    int nTop = -1;
    int nBottom = -1;
    for (int y = 0; y < m_to.height; ++y) {
        // The rows only move down, so each source row is resampled along x once.
        const int y0 = m_y0[std::size_t(y)];
        const int y1 = m_y1[std::size_t(y)];
        if (y0 != nTop) {
            if (y0 == nBottom) {
                std::swap(pTop, pBottom);
                std::swap(nTop, nBottom);
            } else {
                ResampleRow<TIn, CHANNELS>(source.ptr<TIn>(y0), pTop);
                nTop = y0;
            }
        }
        const float* pLow = pTop;
        if (y1 != nTop) {
            if (y1 != nBottom) {
                ResampleRow<TIn, CHANNELS>(source.ptr<TIn>(y1), pBottom);
                nBottom = y1;
            }
            pLow = pBottom;
        }
        BlendRows(pTop, pLow, m_yWeight[std::size_t(y)], target.ptr<TOut>(y), nValues);
    }
}

void CBilinearMap::Apply(const cv::Mat& source, cv::Mat& target) {
    CV_Assert(source.size() == m_from);
    switch (source.type()) {
    case CV_8UC3:
        // Colour pictures the one way every frame is scaled, exactly as cv::resize does.
        m_scaler.Scale(source, target, m_to);
        break;
    case CV_32FC3:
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
        AddRows(pAbove, pIn, pPrefix + std::size_t(y + 1) * std::size_t(w), w);
    }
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
        const auto clipped = [&](int x) {
            const int x0 = std::max(x - nRadius, 0);
            const int x1 = std::min(x + nRadius + 1, w);
            pOut[x] = (pRowSums[x1] - pRowSums[x0]) / (rows * static_cast<float>(x1 - x0));
        };
        // Where the window lies inside the row its width is fixed.
        const int nInsideFrom = std::min(nRadius, w);
        const int nInsideTo = std::max(nInsideFrom, w - nRadius);
        for (int x = 0; x < nInsideFrom; ++x)
            clipped(x);
        if (nInsideTo > nInsideFrom)
            WindowMeans(pRowSums + nInsideFrom - nRadius, 2 * nRadius + 1,
                        1.0F / (rows * static_cast<float>(2 * nRadius + 1)), pOut + nInsideFrom,
                        nInsideTo - nInsideFrom);
        for (int x = nInsideTo; x < w; ++x)
            clipped(x);
    }
}

} // namespace mirava
