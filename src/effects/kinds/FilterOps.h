#pragma once

#include "effects/kinds/QuadWarp.h"
#include "package/EffectDescriptor.h"
#include "picture/CircleMap.h"

#include <array>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// Operation codes of the filter item. Codes 1, 2 and everything above OP_OLD_PHOTO are
// unassigned.
inline constexpr int OP_GREY = 0;
inline constexpr int OP_NEGATIVE = 3;
inline constexpr int OP_EDGE_SKETCH = 4;
inline constexpr int OP_QUAD_WARP = 5;
inline constexpr int OP_LIGHT = 6;
inline constexpr int OP_SHIFT_RGB = 7;
inline constexpr int OP_EMBOSS = 8;
inline constexpr int OP_GLASS = 9;
inline constexpr int OP_POLAR = 10;
inline constexpr int OP_PINCH = 11;
inline constexpr int OP_BULGE = 12;
inline constexpr int OP_SWIRL = 13;
inline constexpr int OP_MIRROR = 14;
inline constexpr int OP_ROTATE = 15;
inline constexpr int OP_PIXELATE = 16;
inline constexpr int OP_KERNEL3 = 17;
inline constexpr int OP_KERNEL5 = 18;
inline constexpr int OP_ERODE = 19;
inline constexpr int OP_BW_SEPIA = 20;
inline constexpr int OP_SEPIA = 21;
inline constexpr int OP_NOISE = 22;
// Mirava's own: a pencil drawing (grey shades, lines where the picture changes) and an old
// photograph (sepia, faded, darker corners, grain).
inline constexpr int OP_PENCIL = 23;
inline constexpr int OP_OLD_PHOTO = 24;

inline constexpr int KERNEL3_SIZE = 3;
inline constexpr int KERNEL5_SIZE = 5;

template <std::size_t N>
constexpr std::array<int, N> AllOnes() {
    std::array<int, N> ones{};
    ones.fill(1);
    return ones;
}

// The parameters an operation may read.
struct SFilterParams {
    int nBrightness = 0;
    int nContrast = 0;
    int nSaturation = 0;
    int nShiftRed = 0;
    int nShiftGreen = 0;
    int nShiftBlue = 0;
    int nAngle = 0; // degrees
    std::array<int, KERNEL3_SIZE* KERNEL3_SIZE> kernel3 = AllOnes<KERNEL3_SIZE * KERNEL3_SIZE>();
    std::array<int, KERNEL5_SIZE* KERNEL5_SIZE> kernel5 = AllOnes<KERNEL5_SIZE * KERNEL5_SIZE>();
    int nKernelDivisor = 0;
    int nKernelOffset = 0;
    // How strong OP_PIXELATE and OP_ERODE are: the blocks' side in pixels and the erosion
    // passes; 0 is the plain operation (4-pixel blocks, one pass).
    int nStrength = 0;
    std::vector<Quad> quads; // destination quadrilaterals of OP_QUAD_WARP
};

// Working images the operations reuse from frame to frame.
struct SFilterScratch {
    cv::Mat grey;
    cv::Mat bordered; // the grey picture with its border pixels repeated once around it
    cv::Mat image;
    CQuadWarp warp;
    std::optional<CCircleMap> circle; // of the circle transforms
    cv::Mat tone;                     // OP_OLD_PHOTO's grey (CV_32F), OP_PENCIL's grey + 1 (CV_16U)
    cv::Mat grain;    // OP_OLD_PHOTO's grain (CV_32F), OP_PENCIL's blur + 1 (CV_16U)
    cv::Mat small;    // OP_PENCIL's grey at a quarter of the size
    cv::Mat vignette; // CV_32F, 1 in the middle falling towards the corners
    std::array<cv::Mat, 3> planes;
};

// One operation: transforms the CV_8UC3 top-down `image` in place.
using FilterOperation = void (*)(cv::Mat& image, const SFilterParams& params,
                                 SFilterScratch& scratch);

// The operation of a code; null for an unassigned code.
FilterOperation FindFilterOperation(int nCode);

// Makes in `scratch` what operation `nCode` keeps from frame to frame (working images, maps,
// mappings) for images of `size`, as its first run would.
void PrepareFilterOperation(int nCode, cv::Size size, const SFilterParams& params,
                            SFilterScratch& scratch);

// Grey of a blue-green-red image with the luma weights of red and blue exchanged: 0.299 on the
// first channel, 0.587 on the second, 0.114 on the third, in 14-bit fixed point.
void SwappedGrey(const cv::Mat& image, cv::Mat& grey);

} // namespace mirava
