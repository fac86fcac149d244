// cv::resize builds its tables and row buffers anew on every call (heap allocations on every
// frame) and hands the rows to its thread pool. This scaler keeps both between frames and
// reproduces OpenCV 4.6's 8-bit bilinear arithmetic exactly: weights in 11-bit fixed point, rows
// blended across in exact integers kept 4 bits short, then blended down with 16-bit high
// multiplies and a rounding shift of 2. An exact halving, which cv::resize averages by area, is
// averaged the same way: each pixel the rounded mean of its 2x2 block.

#include "frame/FrameScaler.h"

#include "platform/Vectorised.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

constexpr int CHANNELS = 3;
constexpr float WEIGHT_ONE = 1 << 11;
// Blended across, a value keeps 4 bits less so that it fits 16 bits for the blend down.
constexpr int ACROSS_SHIFT = 4;
// After the two high multiplies (16 bits off) this many bits remain to round away.
constexpr int DOWN_SHIFT = 2;
// Bytes the vector code reads at each source pixel.
constexpr int VECTOR_READ = 8;

// Where target pixel n falls in the source, computed as cv::resize does (centres aligned, in
// double, then rounded to float): the whole source index and the fraction past it.
struct SPlace {
    int nIndex;
    float fFraction;
};

SPlace Place(int n, double dScale) {
    const float fPosition = static_cast<float>((n + 0.5) * dScale - 0.5);
    const int nIndex = cvFloor(fPosition);
    return {nIndex, fPosition - static_cast<float>(nIndex)};
}

// Source pixels per target pixel along one axis, as cv::resize derives it from the sizes.
double ScaleOf(int nSource, int nTarget) {
    return 1.0 / (static_cast<double>(nTarget) / nSource);
}

std::int16_t Weight(float fWeight) {
    return cv::saturate_cast<std::int16_t>(fWeight * WEIGHT_ONE);
}

bool IsExactHalving(cv::Size source, cv::Size target) {
    const auto isHalving = [](double dScale) {
        const int nScale = cv::saturate_cast<int>(dScale);
        return std::abs(dScale - nScale) < DBL_EPSILON && nScale == 2;
    };
    return isHalving(ScaleOf(source.width, target.width)) &&
           isHalving(ScaleOf(source.height, target.height));
}

#if CV_SIMD128
// One target pixel blended across from its two source pixels: three values and a spare lane.
// Reads VECTOR_READ bytes at each source pixel.
cv::v_int32x4 BlendPixel(const std::uint8_t* pSource, int nLeft, int nRight,
                         const std::int16_t* pWeights) {
    // Left and right bytes interleaved, widened to 16-bit pairs against the (left, right) weights.
    cv::v_uint8x16 pairs, unused;
    cv::v_zip(cv::v_load_low(pSource + nLeft), cv::v_load_low(pSource + nRight), pairs, unused);
    std::int32_t nWeights;
    std::memcpy(&nWeights, pWeights, sizeof nWeights);
    return cv::v_dotprod(cv::v_reinterpret_as_s16(cv::v_expand_low(pairs)),
                         cv::v_reinterpret_as_s16(cv::v_setall_s32(nWeights)));
}
#endif

// One target row from two blended source rows. The vector and the scalar code compute the same.
void BlendDown(const std::int16_t* pTop, const std::int16_t* pBottom, const std::int16_t* pWeights,
               std::uint8_t* pTarget, int nValues) {
    int i = 0;
#if CV_SIMD128
    const cv::v_int16x8 top = cv::v_setall_s16(pWeights[0]);
    const cv::v_int16x8 bottom = cv::v_setall_s16(pWeights[1]);
    for (; i + 16 <= nValues; i += 16) {
        const cv::v_int16x8 low =
            cv::v_mul_hi(cv::v_load(pTop + i), top) + cv::v_mul_hi(cv::v_load(pBottom + i), bottom);
        const cv::v_int16x8 high = cv::v_mul_hi(cv::v_load(pTop + i + 8), top) +
                                   cv::v_mul_hi(cv::v_load(pBottom + i + 8), bottom);
        cv::v_store(pTarget + i, cv::v_rshr_pack_u<DOWN_SHIFT>(low, high));
    }
#endif
    for (; i < nValues; ++i) {
        const int nSum = ((pTop[i] * pWeights[0]) >> 16) + ((pBottom[i] * pWeights[1]) >> 16);
        pTarget[i] =
            cv::saturate_cast<std::uint8_t>((nSum + (1 << (DOWN_SHIFT - 1))) >> DOWN_SHIFT);
    }
}

// Two rows halved along both axes: each target pixel the rounded mean of a 2x2 block.
MIRAVA_VECTORISED
void HalveRows(const std::uint8_t* __restrict pTop, const std::uint8_t* __restrict pBottom,
               std::uint8_t* __restrict pOut, int nPixels) {
    for (int x = 0; x < nPixels; ++x)
        for (int c = 0; c < CHANNELS; ++c)
            pOut[CHANNELS * x + c] = static_cast<std::uint8_t>(
                (pTop[2 * CHANNELS * x + c] + pTop[2 * CHANNELS * x + CHANNELS + c] +
                 pBottom[2 * CHANNELS * x + c] + pBottom[2 * CHANNELS * x + CHANNELS + c] + 2) >>
                2);
}

} // namespace

void CFrameScaler::Scale(const cv::Mat& source, cv::Mat& target, cv::Size size) {
    CV_Assert(source.type() == CV_8UC3 && !source.empty() && !size.empty());
    const cv::Mat frame = source; // keeps the pixels should `target` be `source`
    target.create(size, CV_8UC3);
    if (frame.size() == size) {
        frame.copyTo(target);
        return;
    }
    if (frame.size() != m_sourceSize || size != m_targetSize)
        Prepare(frame.size(), size);
    if (m_bHalve) {
        for (int y = 0; y < size.height; ++y)
            HalveRows(frame.ptr(2 * y), frame.ptr(2 * y + 1), target.ptr(y), size.width);
    } else {
        ScaleBilinear(frame, target);
    }
}

void CFrameScaler::Prepare(cv::Size source, cv::Size target) {
    m_sourceSize = source;
    m_targetSize = target;
    m_bHalve = IsExactHalving(source, target);

    // Outside the source, and on its last column, the edge pixel is taken alone.
    const int nLastColumn = source.width - 1;
    const double dScaleX = ScaleOf(source.width, target.width);
    m_columns.resize(static_cast<std::size_t>(target.width));
    for (int x = 0; x < target.width; ++x) {
        auto [nIndex, fFraction] = Place(x, dScaleX);
        if (nIndex < 0 || nIndex >= nLastColumn) {
            nIndex = std::clamp(nIndex, 0, nLastColumn);
            fFraction = 0.f;
        }
        m_columns[std::size_t(x)] = {nIndex * CHANNELS,
                                     std::min(nIndex + 1, nLastColumn) * CHANNELS,
                                     {Weight(1.f - fFraction), Weight(fFraction)}};
    }
    const int nRowBytes = source.width * CHANNELS;
    m_nVectorColumns = 0;
    while (m_nVectorColumns < target.width &&
           m_columns[std::size_t(m_nVectorColumns)].nRight + VECTOR_READ <= nRowBytes)
        ++m_nVectorColumns;

    // Rows keep their weights at the edges; only the rows read are clamped.
    const int nLastRow = source.height - 1;
    const double dScaleY = ScaleOf(source.height, target.height);
    m_rows.resize(static_cast<std::size_t>(target.height));
    for (int y = 0; y < target.height; ++y) {
        const auto [nIndex, fFraction] = Place(y, dScaleY);
        m_rows[std::size_t(y)] = {std::clamp(nIndex, 0, nLastRow),
                                  std::clamp(nIndex + 1, 0, nLastRow),
                                  {Weight(1.f - fFraction), Weight(fFraction)}};
    }

    // One spare value: the vector code writes a pixel's spare lane before the next pixel.
    for (auto& blended : m_blended)
        blended.resize(static_cast<std::size_t>(target.width) * CHANNELS + 1);
}

void CFrameScaler::ScaleBilinear(const cv::Mat& source, cv::Mat& target) {
    m_nBlendedRow[0] = m_nBlendedRow[1] = -1; // a new frame
    for (int y = 0; y < m_targetSize.height; ++y) {
        const SRow& row = m_rows[std::size_t(y)];
        const std::int16_t* pTop = BlendedRow(source, row.nTop, row.nBottom);
        const std::int16_t* pBottom = BlendedRow(source, row.nBottom, row.nTop);
        BlendDown(pTop, pBottom, row.nWeights, target.ptr<std::uint8_t>(y),
                  m_targetSize.width * CHANNELS);
    }
}

const std::int16_t* CFrameScaler::BlendedRow(const cv::Mat& source, int nRow, int nKeep) {
    for (int i = 0; i < 2; ++i) {
        if (m_nBlendedRow[i] == nRow)
            return m_blended[i].data();
    }
    const int i = m_nBlendedRow[0] == nKeep ? 1 : 0;
    BlendColumns(source.ptr<std::uint8_t>(nRow), m_blended[i].data());
    m_nBlendedRow[i] = nRow;
    return m_blended[i].data();
}

void CFrameScaler::BlendColumns(const std::uint8_t* pSource, std::int16_t* pBlended) const {
    // Locals, as the vector stores may alias anything the members hold.
    const SColumn* pColumns = m_columns.data();
    const int nColumns = m_targetSize.width;
    int x = 0;
#if CV_SIMD128
    for (const int nVectorColumns = m_nVectorColumns; x + 2 <= nVectorColumns; x += 2) {
        const SColumn& first = pColumns[x];
        const SColumn& second = pColumns[x + 1];
        const cv::v_int16x8 pair = cv::v_pack(
            BlendPixel(pSource, first.nLeft, first.nRight, first.nWeights) >> ACROSS_SHIFT,
            BlendPixel(pSource, second.nLeft, second.nRight, second.nWeights) >> ACROSS_SHIFT);
        // Each half is a pixel's three values and a spare, which the next store overwrites.
        cv::v_store_low(pBlended + CHANNELS * x, pair);
        cv::v_store_high(pBlended + CHANNELS * (x + 1), pair);
    }
#endif
    for (; x < nColumns; ++x) {
        const SColumn& column = pColumns[x];
        for (int c = 0; c < CHANNELS; ++c)
            pBlended[CHANNELS * x + c] =
                static_cast<std::int16_t>((pSource[column.nLeft + c] * column.nWeights[0] +
                                           pSource[column.nRight + c] * column.nWeights[1]) >>
                                          ACROSS_SHIFT);
    }
}

} // namespace mirava
