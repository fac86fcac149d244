// Written as plain loops over runs of bytes so that the compiler vectorises each of them, in
// every clone of MIRAVA_VECTORISED: branch-free bodies, selects instead of branches, and the
// integer divisions of the hue-saturation-lightness conversion done in single precision, where
// they are exact (see RgbToHsl). Compiled without fused multiply-add, so each float expression
// rounds step by step as written, the way the picture library computes it.

#include "picture/ColourKernels.h"

#include "picture/RandomDraws.h"
#include "platform/Vectorised.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace mirava {

namespace {

constexpr int HSL_MAX = 255;
constexpr int GREY_HUE = HSL_MAX * 2 / 3;
constexpr int HUE_STEP = HSL_MAX / 6; // a sixth of the hue circle

// Pixels per run through the steps: the runs of one chunk stay in the first-level cache.
constexpr std::size_t CHUNK = 512;

// (numerator / denominator) truncated, for 0 <= numerator < 2^24 and denominator >= 1: the
// single-precision quotient is correctly rounded, and its distance to the next integer (at
// least 1 / denominator) exceeds half a unit in its last place, so truncating it is exact.
inline int DivideSmall(int nNumerator, int nDenominator) {
    return static_cast<int>(static_cast<float>(nNumerator) / static_cast<float>(nDenominator));
}

// x / 255.0f for 0 <= x < 65280, without a division. x * 257 is exact in single precision, and
// x / 255 = x * 257 * 2^-16 * (1 + 2^-16 + 2^-32 + ...). The first three terms, summed as
// written, come within 2^-39 of x / 255 relative to its size; x / 255 is never a float rounding
// midpoint and lies at least 2^-33 (relative) from one, so the last addition rounds to the
// same float as the division.
inline float Over255(int x) {
    const float a = static_cast<float>(x * 257);
    return a * 0x1p-16f + (a * 0x1p-32f + a * 0x1p-48f);
}

// A colour's place on the hue circle in degrees, from hue on the 0..255 scale:
// (hue * 360) / 255.0f, which is 8 times (hue * 45) / 255.0f exactly.
inline float HueAngle(int nHue) {
    return 8.0f * Over255(nHue * 45);
}

// One channel of the HSL-to-colour ramp at angle t (0..360): rising over 0..60, at m2 up to
// 180, falling over 180..240, at m1 beyond. The clamped distance to the nearer end of the ramp
// picks the part without branches. On the flat top it is m2 itself, since m1 + (m2 - m1) need
// not round back to m2. No channel's angle is ever exactly 180, where the falling slope starts
// from the top: hue angles are multiples of 24/17 degrees, and none lies at 60, 180 or 300.
inline float Ramp(float t, float m1, float m2) {
    const float fSlope = std::clamp(std::min(t, 240.0f - t), 0.0f, 60.0f);
    return fSlope < 60.0f ? m1 + (m2 - m1) * fSlope / 60.0f : m2;
}

struct SHsl {
    int nHue, nSaturation, nLightness;
};

struct SColour {
    int nRed, nGreen, nBlue;
};

// One pixel's conversions, shared by the loops over runs below.
inline SHsl HslOf(int r, int g, int b) {
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    const int nSum = mx + mn;
    const int d = mx - mn;
    const int nLight = (nSum + 1) >> 1; // (sum * 255 + 255) div 510
    // Black and white (d = 0, sum 0 or 510) would divide by 0; any divisor gives S = 0.
    const int nDen = std::max(nLight <= HSL_MAX / 2 ? nSum : 2 * HSL_MAX - nSum, 1);
    const int nSat = DivideSmall(HSL_MAX * d + (nDen >> 1), nDen);
    // The hue: a sector base (red tested first, then green) plus the difference of the
    // deltas (HUE_STEP * (max - channel) + d / 2) div d of the two other channels, first
    // minus second. The smaller of those two is the minimum, whose delta is HUE_STEP, so
    // only the middle channel's delta needs a division.
    const bool bRedMax = r == mx;
    const bool bGreenMax = g == mx;
    const int nFirst = bRedMax ? b : (bGreenMax ? r : g);
    const int nBase = bRedMax ? 0 : (bGreenMax ? HSL_MAX / 3 : 2 * HSL_MAX / 3);
    const int nMiddle = r + g + b - nSum;
    const int nDelta = std::max(d, 1);
    const int nMiddleDelta =
        DivideSmall(HUE_STEP * (mx - nMiddle) + (nDelta >> 1), nDelta) - HUE_STEP;
    const int nHue = (nBase + (nFirst == mn ? -nMiddleDelta : nMiddleDelta)) & 0xff;
    return {d == 0 ? GREY_HUE : nHue, nSat, nLight};
}

inline SColour ColourOf(int nHue, int nSaturation, int nLightness) {
    const float h = HueAngle(nHue);
    const float s = Over255(nSaturation);
    const float l = Over255(nLightness);
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    // Red at h + 120, green at h, blue at h - 120, brought back into 0..360.
    const float fRedAngle = h + 120.0f;
    const float fBlueAngle = h - 120.0f;
    const float tr = fRedAngle > 360.0f ? fRedAngle - 360.0f : fRedAngle;
    const float tb = fBlueAngle < 0.0f ? fBlueAngle + 360.0f : fBlueAngle;
    // A grey (saturation 0) needs no case of its own: m1 = m2 = l, and every channel is l.
    return {static_cast<int>(Ramp(tr, m1, m2) * 255.0f), static_cast<int>(Ramp(h, m1, m2) * 255.0f),
            static_cast<int>(Ramp(tb, m1, m2) * 255.0f)};
}

// pIn and pOut may be the same bytes.
MIRAVA_VECTORISED
void LightBytes(const std::uint8_t* pIn, std::uint8_t* pOut, std::size_t nCount, int nBrightness,
                int nContrast) {
    const float c = static_cast<float>(std::int64_t{100} + nContrast) / 100.0f;
    const float b = static_cast<float>(std::int64_t{nBrightness} + 128);
    for (std::size_t i = 0; i < nCount; ++i) {
        const float v = (static_cast<float>(pIn[i] - 128) * c + b) + 0.5f;
        // Negative values clamp to 0 whichever way they round; huge ones saturate.
        const float fClamped = v <= 0.0f ? 0.0f : (v >= 255.0f ? 255.0f : v);
        pOut[i] = static_cast<std::uint8_t>(static_cast<int>(fClamped));
    }
}

// Adds pAdd[i] to byte i, clamped to 0..255.
MIRAVA_VECTORISED
void AddClamped(std::uint8_t* __restrict pBytes, const std::int16_t* __restrict pAdd,
                std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i)
        pBytes[i] = static_cast<std::uint8_t>(std::clamp(pBytes[i] + pAdd[i], 0, 255));
}

inline int NoiseOffset(int nDraw, double fLevel) {
    const float fDraw = static_cast<float>(nDraw) / static_cast<float>(RAND_MAX);
    return static_cast<int>((static_cast<double>(fDraw) - 0.5) * fLevel);
}

// The noise offsets of nCount draws, added to the bytes they belong to.
MIRAVA_VECTORISED
void AddNoiseOffsets(std::uint8_t* __restrict pBytes, const int* __restrict pDraws,
                     std::size_t nCount, double fLevel) {
    for (std::size_t i = 0; i < nCount; ++i)
        pBytes[i] = static_cast<std::uint8_t>(
            std::clamp(pBytes[i] + NoiseOffset(pDraws[i], fLevel), 0, 255));
}

// One draw stream per row; the rows of a group of NOISE_LANES are drawn side by side, which
// the compiler vectorises across the lanes. Each lane's draws are taken a chunk at a time
// into a draw-major tile, turned into offsets, and transposed into one run per row.
constexpr std::size_t NOISE_LANES = 32;
constexpr std::size_t NOISE_CHUNK = 96; // draws: whole pixels, whole 8x8 transposes

// The next draw of each lane.
inline void DrawEachLane(std::uint64_t* __restrict pStates, int* __restrict pDraws) {
    for (std::size_t nLane = 0; nLane < NOISE_LANES; ++nLane) {
        pStates[nLane] = CRandomDraws::Step(pStates[nLane]);
        pDraws[nLane] = CRandomDraws::DrawOf(pStates[nLane]);
    }
}

// The next nCount draws of each lane, nCount a multiple of 3. A pixel's draws come red, green,
// blue and its bytes go blue, green, red, so its draws fill the tile's rows from its last on.
MIRAVA_VECTORISED
void DrawLanes(std::uint64_t* __restrict pStates, int* __restrict pTile, std::size_t nCount) {
    // Held in a local copy, which the compiler knows the tile cannot overwrite.
    alignas(64) std::uint64_t states[NOISE_LANES];
    std::copy_n(pStates, NOISE_LANES, states);
    for (std::size_t nPixel = 0; nPixel < nCount / 3; ++nPixel) {
        int* pPixelDraws = pTile + nPixel * 3 * NOISE_LANES;
        DrawEachLane(states, pPixelDraws + 2 * NOISE_LANES);
        DrawEachLane(states, pPixelDraws + NOISE_LANES);
        DrawEachLane(states, pPixelDraws);
    }
    std::copy_n(states, NOISE_LANES, pStates);
}

MIRAVA_VECTORISED
void SmallNoiseOffsets(const int* __restrict pDraws, std::int8_t* __restrict pOffsets,
                       std::size_t nCount, double fLevel) {
    for (std::size_t i = 0; i < nCount; ++i)
        pOffsets[i] = static_cast<std::int8_t>(NoiseOffset(pDraws[i], fLevel));
}

// The 8x8 bytes x[row] byte column, transposed in place: three rounds of swapping the
// off-diagonal halves of 4x4, 2x2 and 1x1 blocks.
void TransposeBytes8x8(std::uint64_t* x) {
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint64_t t = ((x[i] >> 32) ^ x[i + 4]) & 0x00000000FFFFFFFFULL;
        x[i] ^= t << 32;
        x[i + 4] ^= t;
    }
    for (std::size_t i : {0, 1, 4, 5}) {
        const std::uint64_t t = ((x[i] >> 16) ^ x[i + 2]) & 0x0000FFFF0000FFFFULL;
        x[i] ^= t << 16;
        x[i + 2] ^= t;
    }
    for (std::size_t i = 0; i < 8; i += 2) {
        const std::uint64_t t = ((x[i] >> 8) ^ x[i + 1]) & 0x00FF00FF00FF00FFULL;
        x[i] ^= t << 8;
        x[i + 1] ^= t;
    }
}

// pTile[k][lane] into pRuns[lane][k], for k below nCount, a multiple of 8.
void TransposeLanes(const std::int8_t* pTile, std::int8_t* pRuns, std::size_t nCount) {
    for (std::size_t k = 0; k < nCount; k += 8)
        for (std::size_t nLane = 0; nLane < NOISE_LANES; nLane += 8) {
            std::uint64_t block[8];
            for (std::size_t i = 0; i < 8; ++i)
                std::memcpy(&block[i], pTile + (k + i) * NOISE_LANES + nLane, 8);
            TransposeBytes8x8(block);
            for (std::size_t i = 0; i < 8; ++i)
                std::memcpy(pRuns + (nLane + i) * NOISE_CHUNK + k, &block[i], 8);
        }
}

MIRAVA_VECTORISED
void AddSmallOffsets(std::uint8_t* __restrict pBytes, const std::int8_t* __restrict pOffsets,
                     std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i)
        pBytes[i] = static_cast<std::uint8_t>(std::clamp(pBytes[i] + pOffsets[i], 0, 255));
}

// The same draws and sums as AddNoise row after row, for levels whose offsets fit a byte.
void AddNoiseByLanes(cv::Mat& image, bool bLastRowFirst, double fLevel, CRandomDraws& draws) {
    const std::size_t nRowDraws = static_cast<std::size_t>(image.cols) * 3;
    thread_local CDrawJump rowJump(0);
    if (rowJump.GetSteps() != nRowDraws)
        rowJump = CDrawJump(nRowDraws);
    alignas(64) std::uint64_t states[NOISE_LANES];
    alignas(64) int tile[NOISE_CHUNK * NOISE_LANES] = {};
    alignas(64) std::int8_t offsets[NOISE_CHUNK * NOISE_LANES];
    alignas(64) std::int8_t runs[NOISE_LANES * NOISE_CHUNK];
    std::uint64_t nRowState = draws.GetState();
    const auto nRows = static_cast<std::size_t>(image.rows);
    for (std::size_t nFirst = 0; nFirst < nRows; nFirst += NOISE_LANES) {
        const std::size_t nLanes = std::min(NOISE_LANES, nRows - nFirst);
        for (std::size_t nLane = 0; nLane < NOISE_LANES; ++nLane) {
            states[nLane] = nRowState; // lanes past the last row draw for nothing
            if (nLane < nLanes)
                nRowState = rowJump.Apply(nRowState);
        }
        for (std::size_t nDone = 0; nDone < nRowDraws; nDone += NOISE_CHUNK) {
            const std::size_t n = std::min(NOISE_CHUNK, nRowDraws - nDone);
            // The transposes run to a multiple of 8 over older, unused draws.
            const std::size_t nPadded = (n + 7) / 8 * 8;
            DrawLanes(states, tile, n);
            SmallNoiseOffsets(tile, offsets, nPadded * NOISE_LANES, fLevel);
            TransposeLanes(offsets, runs, nPadded);
            for (std::size_t nLane = 0; nLane < nLanes; ++nLane) {
                const std::size_t nRow = nFirst + nLane;
                const int y = static_cast<int>(bLastRowFirst ? nRows - 1 - nRow : nRow);
                AddSmallOffsets(image.ptr(y) + nDone, runs + nLane * NOISE_CHUNK, n);
            }
        }
    }
    draws.SetState(nRowState);
}

// Beyond +-255 every clamped result is the same.
std::int16_t LimitShift(int nShift) {
    return static_cast<std::int16_t>(std::clamp(nShift, -255, 255));
}

} // namespace

MIRAVA_VECTORISED
void SplitBgr(const std::uint8_t* __restrict pBgr, int* __restrict pBlue, int* __restrict pGreen,
              int* __restrict pRed, std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i) {
        pBlue[i] = pBgr[3 * i];
        pGreen[i] = pBgr[3 * i + 1];
        pRed[i] = pBgr[3 * i + 2];
    }
}

MIRAVA_VECTORISED
void MergeBgr(const int* __restrict pBlue, const int* __restrict pGreen, const int* __restrict pRed,
              std::uint8_t* __restrict pBgr, std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i) {
        pBgr[3 * i] = static_cast<std::uint8_t>(pBlue[i]);
        pBgr[3 * i + 1] = static_cast<std::uint8_t>(pGreen[i]);
        pBgr[3 * i + 2] = static_cast<std::uint8_t>(pRed[i]);
    }
}

MIRAVA_VECTORISED
void RgbToHsl(const int* __restrict pRed, const int* __restrict pGreen, const int* __restrict pBlue,
              int* __restrict pHue, int* __restrict pSaturation, int* __restrict pLightness,
              std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i) {
        const SHsl hsl = HslOf(pRed[i], pGreen[i], pBlue[i]);
        pHue[i] = hsl.nHue;
        pSaturation[i] = hsl.nSaturation;
        pLightness[i] = hsl.nLightness;
    }
}

MIRAVA_VECTORISED
void HslToRgb(const int* __restrict pHue, const int* __restrict pSaturation,
              const int* __restrict pLightness, int* __restrict pRed, int* __restrict pGreen,
              int* __restrict pBlue, std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i) {
        const SColour colour = ColourOf(pHue[i], pSaturation[i], pLightness[i]);
        pRed[i] = colour.nRed;
        pGreen[i] = colour.nGreen;
        pBlue[i] = colour.nBlue;
    }
}

namespace {

// The colours of a chunk's hue, saturation and lightness runs, the saturation changed by
// nSaturation before and the channels shifted after.
MIRAVA_VECTORISED
void SaturatedColours(const int* __restrict pHue, const int* __restrict pSaturation,
                      const int* __restrict pLightness, int nSaturation, SColour shift,
                      int* __restrict pRed, int* __restrict pGreen, int* __restrict pBlue,
                      std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i) {
        const SColour colour =
            ColourOf(pHue[i], std::clamp(pSaturation[i] + nSaturation, 0, 255), pLightness[i]);
        pRed[i] = std::clamp(colour.nRed + shift.nRed, 0, 255);
        pGreen[i] = std::clamp(colour.nGreen + shift.nGreen, 0, 255);
        pBlue[i] = std::clamp(colour.nBlue + shift.nBlue, 0, 255);
    }
}

} // namespace

void AddNoise(cv::Mat& image, bool bLastRowFirst, int nLevel, CRandomDraws& draws) {
    CV_Assert(image.type() == CV_8UC3);
    // |offset| <= |nLevel| / 2, so it and the sum with a byte stay inside int.
    const double fLevel = nLevel;
    if (std::abs(nLevel) <= 255) {
        AddNoiseByLanes(image, bLastRowFirst, fLevel, draws);
        return;
    }
    const auto nCount = static_cast<std::size_t>(image.cols);
    alignas(64) int chunkDraws[CHUNK * 3];
    for (int nRow = 0; nRow < image.rows; ++nRow) {
        std::uint8_t* pBgr = image.ptr(bLastRowFirst ? image.rows - 1 - nRow : nRow);
        for (std::size_t nDone = 0; nDone < nCount;) {
            const std::size_t n = std::min(CHUNK, nCount - nDone);
            // In call order red, green, blue; stored in byte order.
            for (std::size_t i = 0; i < n * 3; i += 3) {
                chunkDraws[i + 2] = draws.Next();
                chunkDraws[i + 1] = draws.Next();
                chunkDraws[i] = draws.Next();
            }
            AddNoiseOffsets(pBgr + nDone * 3, chunkDraws, n * 3, fLevel);
            nDone += n;
        }
    }
}

void ApplyColourSteps(cv::Mat& image, const SColourSteps& steps) {
    CV_Assert(image.type() == CV_8UC3);
    const cv::Size size =
        image.isContinuous() ? cv::Size(image.cols * image.rows, 1) : image.size();
    alignas(64) int blue[CHUNK], green[CHUNK], red[CHUNK];
    alignas(64) int hue[CHUNK], saturation[CHUNK], lightness[CHUNK];
    // Without the saturation change, the shifts of blue, green and red are added to the bytes,
    // repeated along a chunk's bytes.
    alignas(64) std::int16_t shifts[CHUNK * 3];
    if (steps.bShift && !steps.bSaturate) {
        for (std::size_t i = 0; i < CHUNK * 3; i += 3) {
            shifts[i] = LimitShift(steps.nShiftBlue);
            shifts[i + 1] = LimitShift(steps.nShiftGreen);
            shifts[i + 2] = LimitShift(steps.nShiftRed);
        }
    }
    // With the saturation change, the shifts are made on the channel runs; no shift adds 0.
    const SColour channelShifts =
        steps.bShift ? SColour{LimitShift(steps.nShiftRed), LimitShift(steps.nShiftGreen),
                               LimitShift(steps.nShiftBlue)}
                     : SColour{0, 0, 0};
    const int nSaturation = std::clamp(steps.nSaturation, -255, 255);
    for (int y = 0; y < size.height; ++y) {
        std::uint8_t* pRow = image.ptr(y);
        for (std::size_t nDone = 0; nDone < static_cast<std::size_t>(size.width);) {
            const std::size_t n = std::min(CHUNK, static_cast<std::size_t>(size.width) - nDone);
            std::uint8_t* pPixels = pRow + nDone * 3;
            if (steps.bLight)
                LightBytes(pPixels, pPixels, n * 3, steps.nBrightness, steps.nContrast);
            if (steps.bSaturate) {
                SplitBgr(pPixels, blue, green, red, n);
                RgbToHsl(red, green, blue, hue, saturation, lightness, n);
                SaturatedColours(hue, saturation, lightness, nSaturation, channelShifts, red, green,
                                 blue, n);
                MergeBgr(blue, green, red, pPixels, n);
            } else if (steps.bShift) {
                AddClamped(pPixels, shifts, n * 3);
            }
            nDone += n;
        }
    }
}

} // namespace mirava
