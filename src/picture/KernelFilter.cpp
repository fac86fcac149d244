// Pixels whose taps all lie inside the image are summed a row at a time in vectorised loops;
// the few near the border, where taps fall outside and the sum is renormalised, one by one.

#include "picture/KernelFilter.h"

#include "platform/Vectorised.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace mirava {

namespace {

// How a row's sums become bytes. A sum below 2^24 in magnitude divided by an integer in single
// precision truncates to the exact quotient (the gap to the next integer, at least 1 / divisor,
// exceeds half a unit in the last place); larger sums are divided in double.
enum class EDivision { NONE, SINGLE, DOUBLE };

constexpr std::int64_t SINGLE_LIMIT = std::int64_t{1} << 24;
constexpr std::int64_t INT_SUM_LIMIT = std::int64_t{1} << 29;

MIRAVA_VECTORISED
void AccumulateTap(int* __restrict pSums, const std::uint8_t* __restrict pIn, int w,
                   std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i)
        pSums[i] += w * pIn[i];
}

MIRAVA_VECTORISED
void FinishSums(const int* __restrict pSums, std::uint8_t* __restrict pOut, std::size_t nCount,
                EDivision eDivision, int nFactor, int nOffset) {
    switch (eDivision) {
    case EDivision::NONE:
        for (std::size_t i = 0; i < nCount; ++i)
            pOut[i] = static_cast<std::uint8_t>(std::clamp(pSums[i] + nOffset, 0, 255));
        break;
    case EDivision::SINGLE: {
        const float fFactor = static_cast<float>(nFactor);
        for (std::size_t i = 0; i < nCount; ++i) {
            const int q = static_cast<int>(static_cast<float>(pSums[i]) / fFactor);
            pOut[i] = static_cast<std::uint8_t>(std::clamp(q + nOffset, 0, 255));
        }
        break;
    }
    case EDivision::DOUBLE: {
        const double fFactor = nFactor;
        for (std::size_t i = 0; i < nCount; ++i) {
            const int q = static_cast<int>(static_cast<double>(pSums[i]) / fFactor);
            pOut[i] = static_cast<std::uint8_t>(std::clamp(q + nOffset, 0, 255));
        }
        break;
    }
    }
}

// One kernel over one image: sums exact integers, renormalises at the borders.
class CKernelFilter {
public:
    CKernelFilter(const cv::Mat& source, const int* pKernel, int nSize, int nFactor, int nOffset)
        : m_source(source), m_pKernel(pKernel), m_nSize(nSize), m_nHalf(nSize / 2),
          m_nFactor(nFactor), m_nOffset(nOffset) {
        std::int64_t nAbsolute = 0;
        for (int i = 0; i < nSize * nSize; ++i) {
            m_nTotal += pKernel[i];
            nAbsolute += std::abs(std::int64_t{pKernel[i]});
        }
        // Row sums stay below 2^29 in 32 bits, so the offset can be limited to 2^30 without
        // changing any clamped result.
        m_bRowsFit = nAbsolute * 255 < INT_SUM_LIMIT;
        m_nRowOffset = static_cast<int>(
            std::clamp<std::int64_t>(nOffset, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
        if (m_nFactor == 0 || m_nTotal == 0)
            m_eDivision = EDivision::NONE;
        else if (nAbsolute * 255 < SINGLE_LIMIT)
            m_eDivision = EDivision::SINGLE;
        else
            m_eDivision = EDivision::DOUBLE;
    }

    void Apply(cv::Mat& target) const {
        const int nBelow = m_nHalf;
        const int nAbove = m_nSize - 1 - m_nHalf;
        const int nFirst = nBelow;
        const int nLastX = m_source.cols - 1 - nAbove;
        const int nLastY = m_source.rows - 1 - nAbove;
        const bool bInterior = m_bRowsFit && nFirst <= nLastX && nFirst <= nLastY;
        // Kept between calls: a filter every frame allocates nothing once it has grown.
        thread_local std::vector<int> sums;
        if (bInterior)
            sums.resize(static_cast<std::size_t>(nLastX - nFirst + 1) * 3);
        for (int y = 0; y < m_source.rows; ++y) {
            const bool bRowInterior = bInterior && y >= nFirst && y <= nLastY;
            if (bRowInterior) {
                FilterRow(y, nFirst, nLastX, sums.data(), target.ptr(y) + nFirst * 3);
                for (int x = 0; x < nFirst; ++x)
                    FilterPixel(x, y, target);
                for (int x = nLastX + 1; x < m_source.cols; ++x)
                    FilterPixel(x, y, target);
            } else {
                for (int x = 0; x < m_source.cols; ++x)
                    FilterPixel(x, y, target);
            }
        }
    }

private:
    // Pixels nFirst..nLast of row y, whose every tap lies inside the image.
    void FilterRow(int y, int nFirst, int nLast, int* pSums, std::uint8_t* pOut) const {
        const std::size_t nCount = static_cast<std::size_t>(nLast - nFirst + 1) * 3;
        std::fill(pSums, pSums + nCount, 0);
        for (int a = 0; a < m_nSize; ++a) {
            const std::uint8_t* pRow = m_source.ptr(y + a - m_nHalf);
            for (int c = 0; c < m_nSize; ++c) {
                const int w = m_pKernel[a * m_nSize + c];
                if (w != 0)
                    AccumulateTap(pSums, pRow + (nFirst + c - m_nHalf) * 3, w, nCount);
            }
        }
        FinishSums(pSums, pOut, nCount, m_eDivision, m_nFactor, m_nRowOffset);
    }

    // Any pixel, with the taps outside the image skipped.
    void FilterPixel(int x, int y, cv::Mat& target) const {
        std::int64_t sums[3] = {0, 0, 0};
        std::int64_t nCurrent = 0;
        for (int a = 0; a < m_nSize; ++a) {
            const int ty = y + a - m_nHalf;
            if (ty < 0 || ty >= m_source.rows)
                continue;
            const std::uint8_t* pRow = m_source.ptr(ty);
            for (int c = 0; c < m_nSize; ++c) {
                const int tx = x + c - m_nHalf;
                if (tx < 0 || tx >= m_source.cols)
                    continue;
                const std::int64_t w = m_pKernel[a * m_nSize + c];
                nCurrent += w;
                for (int k = 0; k < 3; ++k)
                    sums[k] += w * pRow[tx * 3 + k];
            }
        }
        std::uint8_t* pOut = target.ptr(y) + x * 3;
        for (int k = 0; k < 3; ++k) {
            __int128 v = sums[k];
            if (m_nFactor != 0 && nCurrent != 0) {
                if (nCurrent == m_nTotal)
                    v /= m_nFactor;
                else
                    v = v * m_nTotal / (static_cast<__int128>(nCurrent) * m_nFactor);
            }
            v += m_nOffset;
            pOut[k] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v)));
        }
    }

    const cv::Mat& m_source;
    const int* m_pKernel;
    int m_nSize;
    int m_nHalf;
    int m_nFactor;
    int m_nOffset;
    int m_nRowOffset = 0;
    std::int64_t m_nTotal = 0;
    bool m_bRowsFit = false;
    EDivision m_eDivision = EDivision::NONE;
};

} // namespace

bool FilterImage(const cv::Mat& source, cv::Mat& target, const int* pKernel, int nSize, int nFactor,
                 int nOffset) {
    if (pKernel == nullptr || nSize < 1 || source.type() != CV_8UC3)
        return false;
    target.create(source.size(), CV_8UC3);
    CKernelFilter(source, pKernel, nSize, nFactor, nOffset).Apply(target);
    return true;
}

} // namespace mirava
