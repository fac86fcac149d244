#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace mirava {

class CRandomDraws;

// The per-pixel colour steps of the picture filters (Light, Saturate in its hue-saturation-
// lightness mode, ShiftRGB) as vectorised loops over runs of pixels. The arithmetic is the
// picture library's, integer and single-precision steps alike, so the bytes are the same as a
// pixel-by-pixel evaluation gives.

// Blue-green-red pixels into one run per channel, and back.
void SplitBgr(const std::uint8_t* pBgr, int* pBlue, int* pGreen, int* pRed, std::size_t nCount);
void MergeBgr(const int* pBlue, const int* pGreen, const int* pRed, std::uint8_t* pBgr,
              std::size_t nCount);

// Hue, saturation and lightness of each colour, each on a 0..255 scale. Greys have hue 170 and
// saturation 0; negative hues wrap modulo 256.
void RgbToHsl(const int* pRed, const int* pGreen, const int* pBlue, int* pHue, int* pSaturation,
              int* pLightness, std::size_t nCount);
// Colours from hue, saturation and lightness. The channels are truncated, so a round trip
// through RgbToHsl moves a colour by up to 12 per channel.
void HslToRgb(const int* pHue, const int* pSaturation, const int* pLightness, int* pRed,
              int* pGreen, int* pBlue, std::size_t nCount);

// The colour steps one filter pass makes, in this order: light, then the saturation change,
// then the channel shifts. Each runs only when switched on.
struct SColourSteps {
    bool bLight = false;
    int nBrightness = 0;
    int nContrast = 0; // percent
    bool bSaturate = false;
    int nSaturation = 0; // steps of 1/255 of the saturation
    bool bShift = false;
    int nShiftRed = 0;
    int nShiftGreen = 0;
    int nShiftBlue = 0;
};

// Applies the steps to every pixel of the CV_8UC3 `image`, in place. Rows are independent, so
// the image may be bottom-up or top-down.
void ApplyColourSteps(cv::Mat& image, const SColourSteps& steps);

// Adds to each channel of the CV_8UC3 `image` an offset trunc((draw / RAND_MAX - 0.5) * nLevel),
// the division in single precision, the rest in double, clamped to 0..255. Draws are taken red,
// green, blue for each pixel, left to right, from the first row on or from the last row back.
void AddNoise(cv::Mat& image, bool bLastRowFirst, int nLevel, CRandomDraws& draws);

} // namespace mirava
