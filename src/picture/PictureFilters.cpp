// The picture filters. Their arithmetic is that of the picture library the effect packages were
// made for, rounding and precision included, so that filters look the same as when they were
// designed: float where that library computes in float, truncation where it truncates. This
// file is compiled without fused multiply-add contraction so float expressions stay as written.

#include "picture/CircleMap.h"
#include "picture/ColourKernels.h"
#include "picture/KernelFilter.h"
#include "picture/Picture.h"
#include "picture/RandomDraws.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

namespace {

constexpr int ClampByte(int v) {
    return std::min(255, std::max(0, v));
}

// Clamps before narrowing: 2^32 + 5 gives 255 here, where a cast to int first would turn it into
// 5.
constexpr int ClampByte(std::int64_t v) {
    return static_cast<int>(std::min<std::int64_t>(255, std::max<std::int64_t>(0, v)));
}

// ---- Saturate, YUV mode ----

void SaturateYuv(cv::Mat& pixels, int nSaturation) {
    // Scales chroma about its neutral value 128, the added half doing the rounding. With
    // nSaturation 50, entry 148 becomes 20 * 1.5 + 128.5, so 158, and entry 228 would reach 278
    // and clamps to 255. With -100 every entry is 128, which leaves only grey.
    std::array<int, 256> chroma{};
    for (int i = 0; i < 256; ++i) {
        // The sum is taken in 64 bits because 100 + nSaturation can pass the range of int.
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
            // Luma and chroma are cut to whole bytes before the way back, so even nSaturation 0
            // can alter a colour: pure red 255 gives Y 76, U 85, V 255 and returns as red 254,
            // green 0, blue 0.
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

} // namespace

// Contrast stretches values about 128, then brightness shifts them: contrast 50 and brightness 10
// take 178 to 50 * 1.5 + 138.5, so 213. With both at 0 each byte maps to itself.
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
    // A one-channel table serves all three colour channels; the alpha plane is left alone.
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
    // In the byte order of the pixels, blue first, and 64 bits wide so that adding a shift near
    // INT_MAX cannot overflow before the clamp.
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
    // Each result needs neighbours that are still unfiltered, so the kernel reads a copy while
    // m_image is overwritten.
    const cv::Mat original = m_image.clone();
    return FilterImage(original, m_image, pKernel, nSize, nFactor, nOffset);
}

bool CPicture::Noise(int nLevel) {
    // One rand() value seeds the whole picture, so the same srand() seed and order of calls repeat
    // the noise. It is drawn even when the picture turns out to be invalid.
    CRandomDraws draws(static_cast<std::uint64_t>(std::rand()));
    return Noise(nLevel, draws);
}

bool CPicture::Noise(int nLevel, CRandomDraws& draws) {
    // Checked before any draw, so a refused call leaves the caller's stream where it was.
    if (!IsValid())
        return false;
    AddNoise(m_image, false, nLevel, draws);
    return true;
}

bool CPicture::CircleTransform(int nType, int nRadius, float fFactor) {
    if (!IsValid())
        return false;
    // Pixels() lets a caller put in a view of a larger image, whose rows have gaps between them;
    // the clone packs the rows together.
    if (!m_image.isContinuous())
        m_image = m_image.clone();
    if (HasAlpha() && !m_alpha.isContinuous())
        m_alpha = m_alpha.clone();
    // One map, built from the size alone, moves both planes, so each alpha value stays with its
    // colour.
    const CCircleMap map(m_image.size(), nType, nRadius, fFactor, false);
    cv::Mat original;
    map.Apply(m_image, original);
    if (HasAlpha())
        map.Apply(m_alpha, original);
    return true;
}

} // namespace mirava
