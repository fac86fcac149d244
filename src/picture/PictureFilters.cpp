// The picture filters. Their arithmetic is that of the picture library the effect packages were
// made for, rounding and precision included, so that filters look the same as when they were
// designed: float where that library computes in float, truncation where it truncates. This
// file is compiled without fused multiply-add contraction so float expressions stay as written.

#include "picture/Picture.h"
#include "picture/RandomDraws.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <list>
#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

namespace {

constexpr int ClampByte(int v) {
    return std::min(255, std::max(0, v));
}

constexpr int ClampByte(std::int64_t v) {
    return static_cast<int>(std::min<std::int64_t>(255, std::max<std::int64_t>(0, v)));
}

// ---- Saturate, hue-saturation-lightness mode ----

constexpr int HSL_MAX = 255;
constexpr int HSL_UNDEFINED_HUE = HSL_MAX * 2 / 3; // the hue given to greys

// Integer divisions of the colour-to-HSL conversion, tabulated once: saturation by
// (max - min, denominator) and hue deltas by (max - min, max - channel).
struct SHslTables {
    std::array<std::array<std::uint8_t, 256>, 256> saturation{};
    std::array<std::array<std::uint8_t, 256>, 256> hueDelta{};

    SHslTables() {
        for (int d = 1; d < 256; ++d) {
            for (int nDen = d; nDen < 256; ++nDen)
                saturation[d][nDen] = static_cast<std::uint8_t>((HSL_MAX * d + nDen / 2) / nDen);
            for (int v = 0; v <= d; ++v)
                hueDelta[d][v] = static_cast<std::uint8_t>(((HSL_MAX / 6) * v + d / 2) / d);
        }
    }
};

const SHslTables& HslTables() {
    static const SHslTables tables;
    return tables;
}

// Where a channel's hue angle falls on the piecewise HSL-to-colour ramp.
enum class ERampPart : std::uint8_t { SLOPE, TOP, BOTTOM };

struct SRampPoint {
    ERampPart part = ERampPart::BOTTOM;
    float fT = 0.0f; // on a slope: the angle when rising, 240 - angle when falling
};

// For each hue byte, the ramp points of red (hue + 120), green (hue) and blue (hue - 120).
struct SHueRamps {
    std::array<std::array<SRampPoint, 3>, 256> points{};

    SHueRamps() {
        for (int nHue = 0; nHue < 256; ++nHue) {
            const float h = static_cast<float>(nHue * 360) / 255.0f;
            const float angles[3] = {h + 120.0f, h, h - 120.0f};
            for (int c = 0; c < 3; ++c) {
                float t = angles[c];
                if (t > 360.0f)
                    t -= 360.0f;
                else if (t < 0.0f)
                    t += 360.0f;
                SRampPoint& point = points[nHue][c];
                if (t < 60.0f)
                    point = {ERampPart::SLOPE, t};
                else if (t < 180.0f)
                    point = {ERampPart::TOP, 0.0f};
                else if (t < 240.0f)
                    point = {ERampPart::SLOPE, 240.0f - t};
                else
                    point = {ERampPart::BOTTOM, 0.0f};
            }
        }
    }
};

const SHueRamps& HueRamps() {
    static const SHueRamps ramps;
    return ramps;
}

inline float RampValue(const SRampPoint& point, float m1, float m2) {
    switch (point.part) {
    case ERampPart::SLOPE:
        return m1 + (m2 - m1) * point.fT / 60.0f;
    case ERampPart::TOP:
        return m2;
    case ERampPart::BOTTOM:
        break;
    }
    return m1;
}

void SaturateHsl(cv::Mat& pixels, int nSaturation) {
    nSaturation = std::clamp(nSaturation, -255, 255); // beyond, every result is the same
    const SHslTables& tables = HslTables();
    const SHueRamps& ramps = HueRamps();
    for (int y = 0; y < pixels.rows; ++y) {
        std::uint8_t* p = pixels.ptr(y);
        for (int x = 0; x < pixels.cols; ++x, p += 3) {
            const int b = p[0];
            const int g = p[1];
            const int r = p[2];
            const int mx = std::max({r, g, b});
            const int mn = std::min({r, g, b});
            const int nSum = mx + mn;
            const int nLight = (nSum * HSL_MAX + HSL_MAX) / (2 * HSL_MAX);
            int nSat = 0;
            int nHue = HSL_UNDEFINED_HUE;
            if (mx != mn) {
                const int d = mx - mn;
                const int nDen = nLight <= HSL_MAX / 2 ? nSum : 2 * HSL_MAX - nSum;
                nSat = tables.saturation[d][nDen];
                const auto& delta = tables.hueDelta[d];
                if (r == mx)
                    nHue = delta[mx - b] - delta[mx - g];
                else if (g == mx)
                    nHue = HSL_MAX / 3 + delta[mx - r] - delta[mx - b];
                else
                    nHue = 2 * HSL_MAX / 3 + delta[mx - g] - delta[mx - r];
                nHue &= 0xff; // stored in a byte: negative hues wrap modulo 256
            }
            nSat = ClampByte(nSat + nSaturation);

            const float l = static_cast<float>(nLight) / 255.0f;
            if (nSat == 0) {
                const std::uint8_t nGrey = static_cast<std::uint8_t>(l * 255.0f);
                p[0] = p[1] = p[2] = nGrey;
                continue;
            }
            const float s = static_cast<float>(nSat) / 255.0f;
            const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
            const float m1 = 2.0f * l - m2;
            const auto& points = ramps.points[nHue];
            p[2] = static_cast<std::uint8_t>(RampValue(points[0], m1, m2) * 255.0f);
            p[1] = static_cast<std::uint8_t>(RampValue(points[1], m1, m2) * 255.0f);
            p[0] = static_cast<std::uint8_t>(RampValue(points[2], m1, m2) * 255.0f);
        }
    }
}

// ---- Saturate, YUV mode ----

void SaturateYuv(cv::Mat& pixels, int nSaturation) {
    std::array<int, 256> chroma{};
    for (int i = 0; i < 256; ++i) {
        const float fScaled =
            static_cast<float>((i - 128) * (std::int64_t{100} + nSaturation)) / 100.0f;
        chroma[i] = ClampByte(static_cast<int>(fScaled + 128.5f));
    }
    for (int y = 0; y < pixels.rows; ++y) {
        std::uint8_t* p = pixels.ptr(y);
        for (int x = 0; x < pixels.cols; ++x, p += 3) {
            const float b = p[0];
            const float g = p[1];
            const float r = p[2];
            const int nY = ClampByte(static_cast<int>(0.299f * r + 0.587f * g + 0.114f * b));
            const int nU =
                ClampByte(static_cast<int>((b - static_cast<float>(nY)) * 0.565f + 128.0f));
            const int nV =
                ClampByte(static_cast<int>((r - static_cast<float>(nY)) * 0.713f + 128.0f));
            const float fY = static_cast<float>(nY);
            const float u = static_cast<float>(chroma[nU] - 128);
            const float v = static_cast<float>(chroma[nV] - 128);
            p[2] = static_cast<std::uint8_t>(ClampByte(static_cast<int>(fY + 1.403f * v)));
            p[1] = static_cast<std::uint8_t>(
                ClampByte(static_cast<int>(fY - 0.344f * u - 0.714f * v)));
            p[0] = static_cast<std::uint8_t>(ClampByte(static_cast<int>(fY + 1.770f * u)));
        }
    }
}

// ---- Filter ----

// One kernel over one picture: sums exact integers, renormalises at the borders.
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
        m_bRowsFit = nAbsolute * 255 < (std::int64_t{1} << 29);
        m_nRowOffset = static_cast<int>(
            std::clamp<std::int64_t>(nOffset, -(std::int64_t{1} << 30), std::int64_t{1} << 30));
    }

    void Apply(cv::Mat& target) const {
        const int nBelow = m_nHalf;
        const int nAbove = m_nSize - 1 - m_nHalf;
        const int nFirst = nBelow;
        const int nLastX = m_source.cols - 1 - nAbove;
        const int nLastY = m_source.rows - 1 - nAbove;
        const bool bInterior = m_bRowsFit && nFirst <= nLastX && nFirst <= nLastY;
        std::vector<int> sums;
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
    // Pixels nFirst..nLast of row y, whose every tap lies inside the picture.
    void FilterRow(int y, int nFirst, int nLast, int* __restrict pSums,
                   std::uint8_t* __restrict pOut) const {
        const int nCount = (nLast - nFirst + 1) * 3;
        std::fill(pSums, pSums + nCount, 0);
        for (int a = 0; a < m_nSize; ++a) {
            const std::uint8_t* pRow = m_source.ptr(y + a - m_nHalf);
            for (int c = 0; c < m_nSize; ++c) {
                const int w = m_pKernel[a * m_nSize + c];
                if (w == 0)
                    continue;
                const std::uint8_t* __restrict pIn = pRow + (nFirst + c - m_nHalf) * 3;
                for (int i = 0; i < nCount; ++i)
                    pSums[i] += w * pIn[i];
            }
        }
        if (m_nFactor == 0 || m_nTotal == 0) {
            for (int i = 0; i < nCount; ++i)
                pOut[i] = static_cast<std::uint8_t>(std::clamp(pSums[i] + m_nRowOffset, 0, 255));
        } else {
            // The quotient of two integers below 2^31 is exact enough in double to truncate.
            const double fFactor = m_nFactor;
            for (int i = 0; i < nCount; ++i) {
                const int q = static_cast<int>(static_cast<double>(pSums[i]) / fFactor);
                pOut[i] = static_cast<std::uint8_t>(std::clamp(q + m_nRowOffset, 0, 255));
            }
        }
    }

    // Any pixel, with the taps outside the picture skipped.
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
};

// ---- CircleTransform ----

constexpr int CIRCLE_GLASS = 4;
constexpr int CIRCLE_GLASS_STRIP = 32;

// For every pixel, the index (y * width + x) of the pixel it takes its colour from.
struct SCircleMap {
    int nType = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nRadius = 0;
    float fFactor = 0.0f;
    std::vector<int> sources;
};

SCircleMap BuildCircleMap(int nType, int nWidth, int nHeight, int nRadius, float fFactor) {
    SCircleMap map{nType, nWidth, nHeight, nRadius, fFactor, {}};
    map.sources.resize(static_cast<std::size_t>(nWidth) * nHeight);
    const int xmid = nWidth / 2;
    const int ymid = nHeight / 2;
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            const int dx = xmid - x;
            const int dy = ymid - y;
            const double r = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            long sx = -1;
            long sy = -1;
            if (r < nRadius) {
                const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
                double rho = r;
                double phi = theta;
                switch (nType) {
                case 0:
                    rho = r * r / nRadius;
                    break;
                case 1:
                    rho = std::sqrt(r * nRadius);
                    break;
                case 2:
                    phi = theta + r / fFactor;
                    break;
                default:
                    break;
                }
                if (nType <= 2) {
                    sx = xmid + static_cast<long>(rho * std::cos(phi));
                    sy = ymid - static_cast<long>(rho * std::sin(phi));
                } else if (nType == 3) {
                    sx = static_cast<long>(std::fabs(theta) * nWidth / 6.2831852);
                    sy = static_cast<long>(r * nHeight / nRadius);
                } else {
                    sx = x + x % CIRCLE_GLASS_STRIP - CIRCLE_GLASS_STRIP / 2;
                    sy = y;
                }
            }
            // A source off the picture takes the nearest edge pixel.
            sx = std::clamp<long>(sx, 0, nWidth - 1);
            sy = std::clamp<long>(sy, 0, nHeight - 1);
            map.sources[static_cast<std::size_t>(y) * nWidth + x] =
                static_cast<int>(sy * nWidth + sx);
        }
    }
    return map;
}

// The maps last used on this thread: a filter applies the same one to every frame.
const SCircleMap& CachedCircleMap(int nType, int nWidth, int nHeight, int nRadius, float fFactor) {
    constexpr std::size_t MAX_MAPS = 4;
    thread_local std::list<SCircleMap> maps;
    for (auto it = maps.begin(); it != maps.end(); ++it) {
        if (it->nType == nType && it->nWidth == nWidth && it->nHeight == nHeight &&
            it->nRadius == nRadius && it->fFactor == fFactor) {
            maps.splice(maps.begin(), maps, it);
            return maps.front();
        }
    }
    maps.push_front(BuildCircleMap(nType, nWidth, nHeight, nRadius, fFactor));
    if (maps.size() > MAX_MAPS)
        maps.pop_back();
    return maps.front();
}

template <typename TPixel>
void GatherPixels(cv::Mat& plane, const std::vector<int>& sources) {
    const cv::Mat original = plane.clone();
    const TPixel* pIn = original.ptr<TPixel>();
    TPixel* pOut = plane.ptr<TPixel>();
    const std::size_t nCount = sources.size();
    for (std::size_t i = 0; i < nCount; ++i)
        pOut[i] = pIn[sources[i]];
}

} // namespace

bool CPicture::Light(int nBrightness, int nContrast) {
    if (!IsValid())
        return false;
    const float c = static_cast<float>(std::int64_t{100} + nContrast) / 100.0f;
    const float b = static_cast<float>(std::int64_t{nBrightness} + 128);
    cv::Mat table(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        const float v = (static_cast<float>(i - 128) * c + b) + 0.5f;
        // Negative values clamp to 0 whichever way they round; huge ones saturate.
        table.at<std::uint8_t>(i) =
            static_cast<std::uint8_t>(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v)));
    }
    cv::LUT(m_image, table, m_image);
    return true;
}

bool CPicture::Saturate(int nSaturation, int nColorSpace) {
    if (!IsValid())
        return false;
    if (nColorSpace == 1)
        SaturateHsl(m_image, nSaturation);
    else if (nColorSpace == 2)
        SaturateYuv(m_image, nSaturation);
    else
        return false;
    return true;
}

bool CPicture::ShiftRGB(int nRed, int nGreen, int nBlue) {
    if (!IsValid())
        return false;
    const std::int64_t shifts[3] = {nBlue, nGreen, nRed};
    cv::Mat table(1, 256, CV_8UC3);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k)
            table.at<cv::Vec3b>(i)[k] = static_cast<std::uint8_t>(ClampByte(i + shifts[k]));
    cv::LUT(m_image, table, m_image);
    return true;
}

bool CPicture::Filter(const int* pKernel, int nSize, int nFactor, int nOffset) {
    if (!IsValid() || pKernel == nullptr || nSize < 1)
        return false;
    const cv::Mat original = m_image.clone();
    CKernelFilter(original, pKernel, nSize, nFactor, nOffset).Apply(m_image);
    return true;
}

bool CPicture::Noise(int nLevel) {
    CRandomDraws draws(static_cast<std::uint64_t>(std::rand()));
    return Noise(nLevel, draws);
}

bool CPicture::Noise(int nLevel, CRandomDraws& draws) {
    if (!IsValid())
        return false;
    const float fMax = static_cast<float>(RAND_MAX);
    const double fLevel = nLevel;
    const std::size_t nRowBytes = static_cast<std::size_t>(m_image.cols) * 3;
    std::vector<int> rowDraws(nRowBytes);
    std::vector<int> offsets(nRowBytes);
    for (int y = 0; y < m_image.rows; ++y) {
        // Draws in call order: red, green, blue of each pixel; stored in byte order.
        for (std::size_t i = 0; i < nRowBytes; i += 3) {
            rowDraws[i + 2] = draws.Next();
            rowDraws[i + 1] = draws.Next();
            rowDraws[i] = draws.Next();
        }
        for (std::size_t i = 0; i < nRowBytes; ++i) {
            const float fDraw = static_cast<float>(rowDraws[i]) / fMax;
            offsets[i] = static_cast<int>((static_cast<double>(fDraw) - 0.5) * fLevel);
        }
        std::uint8_t* p = m_image.ptr(y);
        for (std::size_t i = 0; i < nRowBytes; ++i)
            p[i] = static_cast<std::uint8_t>(std::clamp(p[i] + offsets[i], 0, 255));
    }
    return true;
}

bool CPicture::CircleTransform(int nType, int nRadius, float fFactor) {
    if (!IsValid())
        return false;
    const int xmid = GetWidth() / 2;
    const int ymid = GetHeight() / 2;
    if (nRadius == 0)
        nRadius = static_cast<int>(std::sqrt(static_cast<float>(xmid * xmid + ymid * ymid)));
    if (fFactor == 0.0f)
        fFactor = 1.0f;
    if (nType < 0 || nType > CIRCLE_GLASS)
        nType = CIRCLE_GLASS; // every other type is the glass
    if (nType != 2)
        fFactor = 1.0f; // only the swirl uses it: one map serves every factor
    const SCircleMap& map = CachedCircleMap(nType, GetWidth(), GetHeight(), nRadius, fFactor);
    GatherPixels<cv::Vec3b>(m_image, map.sources);
    if (HasAlpha())
        GatherPixels<std::uint8_t>(m_alpha, map.sources);
    return true;
}

} // namespace mirava
