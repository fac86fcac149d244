// The picture filters. Their arithmetic is that of the picture library the effect packages were
// made for, rounding and precision included, so that filters look the same as when they were
// designed: float where that library computes in float, truncation where it truncates. This
// file is compiled without fused multiply-add contraction so float expressions stay as written.

#include "picture/ColourKernels.h"
#include "picture/KernelFilter.h"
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

// ---- CircleTransform ----

constexpr int CIRCLE_GLASS = 4;
constexpr int CIRCLE_GLASS_STRIP = 32;

// For every pixel, the index (y * width + x) of the pixel it takes its colour from.
// With bTopDown, rows count from the top on both sides, as in the working frame.
struct SCircleMap {
    int nType = 0;
    int nWidth = 0;
    int nHeight = 0;
    int nRadius = 0;
    float fFactor = 0.0f;
    bool bTopDown = false;
    std::vector<int> sources;
};

// The map of the picture, its rows and the source rows counted from the other end when
// bTopDown is set.
void TurnRowsOver(SCircleMap& map) {
    std::vector<int> turned(map.sources.size());
    const int w = map.nWidth;
    const int nLastRow = map.nHeight - 1;
    for (std::size_t i = 0; i < turned.size(); ++i) {
        const int y = static_cast<int>(i) / w;
        const int x = static_cast<int>(i) % w;
        const int nSource = map.sources[static_cast<std::size_t>((nLastRow - y) * w + x)];
        turned[i] = (nLastRow - nSource / w) * w + nSource % w;
    }
    map.sources.swap(turned);
}

SCircleMap BuildCircleMap(int nType, int nWidth, int nHeight, int nRadius, float fFactor,
                          bool bTopDown) {
    SCircleMap map{nType, nWidth, nHeight, nRadius, fFactor, bTopDown, {}};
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
    if (bTopDown)
        TurnRowsOver(map);
    return map;
}

// The maps last used on this thread: a filter applies the same one to every frame.
const SCircleMap& CachedCircleMap(int nType, int nWidth, int nHeight, int nRadius, float fFactor,
                                  bool bTopDown) {
    constexpr std::size_t MAX_MAPS = 4;
    thread_local std::list<SCircleMap> maps;
    for (auto it = maps.begin(); it != maps.end(); ++it) {
        if (it->nType == nType && it->nWidth == nWidth && it->nHeight == nHeight &&
            it->nRadius == nRadius && it->fFactor == fFactor && it->bTopDown == bTopDown) {
            maps.splice(maps.begin(), maps, it);
            return maps.front();
        }
    }
    maps.push_front(BuildCircleMap(nType, nWidth, nHeight, nRadius, fFactor, bTopDown));
    if (maps.size() > MAX_MAPS)
        maps.pop_back();
    return maps.front();
}

template <typename TPixel>
void GatherPixels(cv::Mat& plane, const std::vector<int>& sources) {
    // Kept between calls, so a transform every frame allocates nothing once it has grown.
    thread_local cv::Mat original;
    plane.copyTo(original);
    const TPixel* pIn = original.ptr<TPixel>();
    TPixel* pOut = plane.ptr<TPixel>();
    const std::size_t nCount = sources.size();
    for (std::size_t i = 0; i < nCount; ++i)
        pOut[i] = pIn[sources[i]];
}

// The parameters as the transform takes them: radius 0 is half the diagonal, factor 0 is 1, types
// beyond 0-4 are the glass, and only the swirl keeps its factor (one map serves every other).
const SCircleMap& CircleMapFor(int nType, int nWidth, int nHeight, int nRadius, float fFactor,
                               bool bTopDown) {
    const int xmid = nWidth / 2;
    const int ymid = nHeight / 2;
    if (nRadius == 0)
        nRadius = static_cast<int>(std::sqrt(static_cast<float>(xmid * xmid + ymid * ymid)));
    if (fFactor == 0.0f)
        fFactor = 1.0f;
    if (nType < 0 || nType > CIRCLE_GLASS)
        nType = CIRCLE_GLASS;
    if (nType != 2)
        fFactor = 1.0f;
    return CachedCircleMap(nType, nWidth, nHeight, nRadius, fFactor, bTopDown);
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
    if (nColorSpace == 1) {
        SColourSteps steps;
        steps.bSaturate = true;
        steps.nSaturation = nSaturation;
        ApplyColourSteps(m_image, steps);
    } else if (nColorSpace == 2) {
        SaturateYuv(m_image, nSaturation);
    } else {
        return false;
    }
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
    return FilterImage(original, m_image, pKernel, nSize, nFactor, nOffset);
}

bool CPicture::Noise(int nLevel) {
    CRandomDraws draws(static_cast<std::uint64_t>(std::rand()));
    return Noise(nLevel, draws);
}

bool CPicture::Noise(int nLevel, CRandomDraws& draws) {
    if (!IsValid())
        return false;
    AddNoise(m_image, false, nLevel, draws);
    return true;
}

bool CPicture::CircleTransform(int nType, int nRadius, float fFactor) {
    if (!IsValid())
        return false;
    const SCircleMap& map = CircleMapFor(nType, GetWidth(), GetHeight(), nRadius, fFactor, false);
    GatherPixels<cv::Vec3b>(m_image, map.sources);
    if (HasAlpha())
        GatherPixels<std::uint8_t>(m_alpha, map.sources);
    return true;
}

bool CircleTransformTopDown(cv::Mat& image, int nType, int nRadius, float fFactor) {
    if (image.empty() || image.type() != CV_8UC3)
        return false;
    if (!image.isContinuous()) {
        cv::Mat whole = image.clone();
        CircleTransformTopDown(whole, nType, nRadius, fFactor);
        whole.copyTo(image);
        return true;
    }
    const SCircleMap& map = CircleMapFor(nType, image.cols, image.rows, nRadius, fFactor, true);
    GatherPixels<cv::Vec3b>(image, map.sources);
    return true;
}

} // namespace mirava
