#include "effects/kinds/FilterOps.h"

#include "effects/kinds/QuadWarp.h"
#include "picture/ColourKernels.h"
#include "picture/KernelFilter.h"
#include "picture/RandomDraws.h"
#include "platform/Vectorised.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

constexpr int EDGE_THRESHOLD = 100;
constexpr int BW_THRESHOLD = 128;
constexpr int PIXEL_BLOCK = 4;
constexpr int EMBOSS_KERNEL[9] = {0, 0, -1, 0, 0, 0, 1, 0, 0};
constexpr int EMBOSS_FACTOR = -1;
constexpr int EMBOSS_OFFSET = 127;
// Saturation down by 100, then a tone added: black becomes dark brown.
constexpr SColourSteps SEPIA_STEPS = {false, 0, 0, true, -100, true, 60, 20, 0};
constexpr int NOISE_LEVEL = 50;
// Blocks of at most this side, and at most this many erosion passes, whatever a package asks.
constexpr int MAX_PIXEL_BLOCK = 48;
constexpr int MAX_ERODE_PASSES = 8;
// The pencil: shading is the grey divided by its blur (a colour dodge), so flat areas go white
// as paper and every change of tone leaves a line; the power deepens the lines to graphite.
constexpr double PENCIL_BLUR_SIGMA = 8.0;
constexpr double PENCIL_DEPTH = 2.2;
constexpr int PENCIL_SHRINK = 4;
// The old photograph: the tones squeezed into a faded range, tinted brown per channel (blue,
// green, red), the corners darkened by up to VIGNETTE_DEPTH, and film grain of this spread.
constexpr double FADE_SCALE = 0.72;
constexpr double FADE_LIFT = 38.0;
constexpr std::array<double, 3> SEPIA_TINT = {0.70, 0.88, 1.06};
constexpr std::array<double, 3> SEPIA_LIFT = {10.0, 16.0, 22.0};
constexpr double VIGNETTE_DEPTH = 0.55;
constexpr double GRAIN_SIGMA = 7.0;
constexpr int DISTORTION_RADIUS = 0; // the whole picture

// Rows are split into channel planes a chunk at a time for the loops below, which the compiler
// vectorises on planes but not on interleaved pixels.
constexpr std::size_t CHUNK = 512;

template <typename TChunkStep>
void ForEachChunk(std::size_t nCount, TChunkStep step) {
    for (std::size_t nDone = 0; nDone < nCount; nDone += CHUNK)
        step(nDone, std::min(CHUNK, nCount - nDone));
}

MIRAVA_VECTORISED
void GreyOfPlanes(const int* __restrict pBlue, const int* __restrict pGreen,
                  const int* __restrict pRed, std::uint8_t* __restrict pGrey, std::size_t nCount) {
    for (std::size_t i = 0; i < nCount; ++i)
        pGrey[i] = static_cast<std::uint8_t>(
            (4899 * pBlue[i] + 9617 * pGreen[i] + 1868 * pRed[i] + 8192) >> 14);
}

// Each pixel takes the colour `above` where its grey is above nThreshold, else `below`.
MIRAVA_VECTORISED
void ThresholdPlanes(const std::uint8_t* __restrict pGrey, int nThreshold, cv::Vec3i below,
                     cv::Vec3i above, int* __restrict pBlue, int* __restrict pGreen,
                     int* __restrict pRed, std::size_t nCount) {
    const int nBelowBlue = below[0], nBelowGreen = below[1], nBelowRed = below[2];
    const int nAboveBlue = above[0], nAboveGreen = above[1], nAboveRed = above[2];
    for (std::size_t i = 0; i < nCount; ++i) {
        const bool bAbove = pGrey[i] > nThreshold;
        pBlue[i] = bAbove ? nAboveBlue : nBelowBlue;
        pGreen[i] = bAbove ? nAboveGreen : nBelowGreen;
        pRed[i] = bAbove ? nAboveRed : nBelowRed;
    }
}

// One row of the sketch: 0 where the Laplacian of the grey picture (kernel 2 0 2 / 0 -8 0 /
// 2 0 2) exceeds EDGE_THRESHOLD, 255 elsewhere. The grey rows above, at and below carry one
// extra pixel at each end, so pixel x of the row is at x + 1 in them.
MIRAVA_VECTORISED
void SketchPlane(const std::uint8_t* __restrict pAbove, const std::uint8_t* __restrict pRow,
                 const std::uint8_t* __restrict pBelow, int* __restrict pSketch,
                 std::size_t nCount) {
    for (std::size_t x = 0; x < nCount; ++x) {
        const int nCorners = pAbove[x] + pAbove[x + 2] + pBelow[x] + pBelow[x + 2];
        pSketch[x] = 2 * nCorners - 8 * pRow[x + 1] > EDGE_THRESHOLD ? 0 : 255;
    }
}

// The picture's rows run bottom-up, so a kernel's first row weighs the row below a pixel on
// screen. With the rows of an odd-sized kernel reversed, the picture's filter runs on the
// top-down image directly.
template <int SIZE>
void FilterTopDown(cv::Mat& image, const int* pKernel, int nFactor, int nOffset,
                   SFilterScratch& scratch) {
    static_assert(SIZE % 2 == 1);
    std::array<int, SIZE * SIZE> flipped;
    for (int a = 0; a < SIZE; ++a)
        std::copy_n(pKernel + (SIZE - 1 - a) * SIZE, SIZE, flipped.begin() + a * SIZE);
    FilterImage(image, scratch.image, flipped.data(), SIZE, nFactor, nOffset);
    scratch.image.copyTo(image);
}

void Grey(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    SwappedGrey(image, scratch.grey);
    cv::cvtColor(scratch.grey, image, cv::COLOR_GRAY2BGR);
}

void Negative(cv::Mat& image, const SFilterParams&, SFilterScratch&) {
    cv::bitwise_not(image, image);
}

void EdgeSketch(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    SwappedGrey(image, scratch.grey);
    // The Laplacian repeats the border pixels for the neighbours beyond the edges.
    cv::copyMakeBorder(scratch.grey, scratch.bordered, 1, 1, 1, 1, cv::BORDER_REPLICATE);
    alignas(64) int sketch[CHUNK];
    for (int y = 0; y < image.rows; ++y) {
        ForEachChunk(static_cast<std::size_t>(image.cols), [&](std::size_t nDone, std::size_t n) {
            SketchPlane(scratch.bordered.ptr(y) + nDone, scratch.bordered.ptr(y + 1) + nDone,
                        scratch.bordered.ptr(y + 2) + nDone, sketch, n);
            MergeBgr(sketch, sketch, sketch, image.ptr(y) + nDone * 3, n);
        });
    }
}

void QuadWarp(cv::Mat& image, const SFilterParams& params, SFilterScratch& scratch) {
    if (params.quads.empty())
        return;
    scratch.warp.Warp(image, image, params.quads);
}

// The colour operations change each pixel on its own, so they run on the image as it is.
void Light(cv::Mat& image, const SFilterParams& params, SFilterScratch&) {
    SColourSteps steps;
    steps.bLight = true;
    steps.nBrightness = params.nBrightness;
    steps.nContrast = params.nContrast;
    steps.bSaturate = true;
    steps.nSaturation = params.nSaturation;
    ApplyColourSteps(image, steps);
}

void ShiftRgb(cv::Mat& image, const SFilterParams& params, SFilterScratch&) {
    SColourSteps steps;
    steps.bShift = true;
    steps.nShiftRed = params.nShiftRed;
    steps.nShiftGreen = params.nShiftGreen;
    steps.nShiftBlue = params.nShiftBlue;
    ApplyColourSteps(image, steps);
}

void Emboss(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    FilterTopDown<3>(image, EMBOSS_KERNEL, EMBOSS_FACTOR, EMBOSS_OFFSET, scratch);
}

template <int TYPE, int RADIUS, int FACTOR>
void Circle(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    constexpr float FACTOR_F = FACTOR;
    std::optional<CCircleMap>& map = scratch.circle;
    if (!map || !map->IsFor(image.size(), TYPE, RADIUS, FACTOR_F, true))
        map.emplace(image.size(), TYPE, RADIUS, FACTOR_F, true);
    if (map->Apply(image, scratch.image))
        return;
    cv::Mat whole = image.clone(); // a part of a larger image
    map->Apply(whole, scratch.image);
    whole.copyTo(image);
}

void Mirror(cv::Mat& image, const SFilterParams&, SFilterScratch&) {
    cv::flip(image, image, 1);
}

// Samples the frame turned about its centre, the border repeated beyond the edges.
void Rotate(cv::Mat& image, const SFilterParams& params, SFilterScratch& scratch) {
    const double t = -params.nAngle * 0.017453292519943295;
    // The map is held in float; the centring offsets are worked out from those values.
    const double c = static_cast<float>(std::cos(t));
    const double s = static_cast<float>(std::sin(t));
    const double cx = (image.cols - 1) * 0.5;
    const double cy = (image.rows - 1) * 0.5;
    const double mx = static_cast<float>(image.cols * 0.5);
    const double my = static_cast<float>(image.rows * 0.5);
    const cv::Matx23d map(c, s, mx - c * cx - s * cy, -s, c, my + s * cx - c * cy);
    cv::warpAffine(image, scratch.image, map, image.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    scratch.image.copyTo(image);
}

// Square blocks (PIXEL_BLOCK, or the strength's side) showing their top-left pixel.
void Pixelate(cv::Mat& image, const SFilterParams& params, SFilterScratch&) {
    const int nBlock =
        params.nStrength > 0 ? std::min(params.nStrength, MAX_PIXEL_BLOCK) : PIXEL_BLOCK;
    const std::size_t nRowBytes = static_cast<std::size_t>(image.cols) * 3;
    for (int y = 0; y < image.rows; ++y) {
        std::uint8_t* pRow = image.ptr(y);
        if (y % nBlock != 0) {
            std::copy_n(image.ptr(y - 1), nRowBytes, pRow);
            continue;
        }
        for (int x = 0; x < image.cols; x += nBlock) {
            const std::uint8_t* pFirst = pRow + x * 3;
            for (int k = x + 1; k < std::min(x + nBlock, image.cols); ++k)
                std::copy_n(pFirst, 3, pRow + k * 3);
        }
    }
}

// The package's own convolution, 3x3 or 5x5.
template <int SIZE>
void Kernel(cv::Mat& image, const SFilterParams& params, SFilterScratch& scratch) {
    const int* pKernel = SIZE == KERNEL5_SIZE ? params.kernel5.data() : params.kernel3.data();
    FilterTopDown<SIZE>(image, pKernel, params.nKernelDivisor, params.nKernelOffset, scratch);
}

void Erode(cv::Mat& image, const SFilterParams& params, SFilterScratch&) {
    const int nPasses = std::clamp(params.nStrength, 1, MAX_ERODE_PASSES);
    cv::erode(image, image, cv::Mat(), cv::Point(-1, -1), nPasses);
}

// The pencil's curve: 255 * (i / 255)^PENCIL_DEPTH for a dodge of i 255ths.
const cv::Mat& PencilCurve() {
    static const cv::Mat curve = [] {
        cv::Mat table(1, 256, CV_8U);
        for (int i = 0; i < 256; ++i)
            table.at<std::uint8_t>(i) =
                cv::saturate_cast<std::uint8_t>(255.0 * std::pow(i / 255.0, PENCIL_DEPTH));
        return table;
    }();
    return curve;
}

// The blur is made at a quarter of the size, where it spans as much of the picture for a
// sixteenth of the work; the dodge is taken in 255ths and deepened through a table.
void Pencil(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    cv::cvtColor(image, scratch.grey, cv::COLOR_BGR2GRAY);
    const cv::Size small((image.cols + PENCIL_SHRINK - 1) / PENCIL_SHRINK,
                         (image.rows + PENCIL_SHRINK - 1) / PENCIL_SHRINK);
    cv::resize(scratch.grey, scratch.small, small, 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(scratch.small, scratch.small, cv::Size(), PENCIL_BLUR_SIGMA / PENCIL_SHRINK);
    cv::resize(scratch.small, scratch.image, image.size(), 0, 0, cv::INTER_LINEAR);
    // (grey + 1) / (blur + 1): never a division by 0, and flat black is paper white too.
    scratch.grey.convertTo(scratch.tone, CV_16U, 1.0, 1.0);
    scratch.image.convertTo(scratch.grain, CV_16U, 1.0, 1.0);
    cv::divide(scratch.tone, scratch.grain, scratch.grey, 255.0, CV_8U);
    cv::LUT(scratch.grey, PencilCurve(), scratch.grey);
    cv::cvtColor(scratch.grey, image, cv::COLOR_GRAY2BGR);
}

// 1 at the centre, 1 - VIGNETTE_DEPTH at the corners, falling with the square of the distance.
void MakeVignette(cv::Size size, cv::Mat& vignette) {
    vignette.create(size, CV_32F);
    const double cx = (size.width - 1) * 0.5, cy = (size.height - 1) * 0.5;
    for (int y = 0; y < size.height; ++y) {
        float* pRow = vignette.ptr<float>(y);
        const double dy = (y - cy) / std::max(cy, 1.0);
        for (int x = 0; x < size.width; ++x) {
            const double dx = (x - cx) / std::max(cx, 1.0);
            pRow[x] = static_cast<float>(1.0 - VIGNETTE_DEPTH * (dx * dx + dy * dy) / 2.0);
        }
    }
}

// The old photograph's working images, written once so that its first frame maps no memory.
void MakeOldPhotoImages(cv::Size size, SFilterScratch& scratch) {
    MakeVignette(size, scratch.vignette);
    scratch.grey = cv::Mat::zeros(size, CV_8UC1);
    scratch.tone = cv::Mat::zeros(size, CV_32F);
    scratch.grain = cv::Mat::zeros(size, CV_32F);
    for (cv::Mat& plane : scratch.planes)
        plane = cv::Mat::zeros(size, CV_8UC1);
}

// The grain draws from the runtime's generator, as OP_NOISE does.
void OldPhoto(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    if (scratch.vignette.size() != image.size())
        MakeOldPhotoImages(image.size(), scratch);
    cv::cvtColor(image, scratch.grey, cv::COLOR_BGR2GRAY);
    scratch.grey.convertTo(scratch.tone, CV_32F, FADE_SCALE, FADE_LIFT);
    cv::multiply(scratch.tone, scratch.vignette, scratch.tone);
    cv::RNG(static_cast<std::uint64_t>(std::rand()) + 1)
        .fill(scratch.grain, cv::RNG::NORMAL, 0.0, GRAIN_SIGMA);
    scratch.tone += scratch.grain;
    for (std::size_t c = 0; c < scratch.planes.size(); ++c)
        scratch.tone.convertTo(scratch.planes[c], CV_8U, SEPIA_TINT[c], SEPIA_LIFT[c]);
    cv::merge(scratch.planes.data(), scratch.planes.size(), image);
}

void Sepia(cv::Mat& image, const SFilterParams&, SFilterScratch&) {
    ApplyColourSteps(image, SEPIA_STEPS);
}

// Every pixel turns black or white before the sepia steps, so those run on the two colours only.
void BlackWhiteSepia(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    cv::Vec3b ends[2] = {{0, 0, 0}, {255, 255, 255}}; // black, white
    cv::Mat endsImage(1, 2, CV_8UC3, ends);
    ApplyColourSteps(endsImage, SEPIA_STEPS);
    SwappedGrey(image, scratch.grey);
    alignas(64) int blue[CHUNK], green[CHUNK], red[CHUNK];
    for (int y = 0; y < image.rows; ++y) {
        ForEachChunk(static_cast<std::size_t>(image.cols), [&](std::size_t nDone, std::size_t n) {
            ThresholdPlanes(scratch.grey.ptr(y) + nDone, BW_THRESHOLD, ends[0], ends[1], blue,
                            green, red, n);
            MergeBgr(blue, green, red, image.ptr(y) + nDone * 3, n);
        });
    }
}

// The draws go to the bottom row first, as the picture's rows run.
void Noise(cv::Mat& image, const SFilterParams&, SFilterScratch&) {
    CRandomDraws draws(static_cast<std::uint64_t>(std::rand()));
    AddNoise(image, true, NOISE_LEVEL, draws);
}

constexpr std::array<FilterOperation, OP_OLD_PHOTO + 1> OPERATIONS = {
    Grey,                              // OP_GREY
    nullptr,                           // 1
    nullptr,                           // 2
    Negative,                          // OP_NEGATIVE
    EdgeSketch,                        // OP_EDGE_SKETCH
    QuadWarp,                          // OP_QUAD_WARP
    Light,                             // OP_LIGHT
    ShiftRgb,                          // OP_SHIFT_RGB
    Emboss,                            // OP_EMBOSS
    Circle<4, DISTORTION_RADIUS, 1>,   // OP_GLASS
    Circle<3, DISTORTION_RADIUS, 100>, // OP_POLAR
    Circle<1, DISTORTION_RADIUS, 100>, // OP_PINCH
    Circle<0, DISTORTION_RADIUS, 100>, // OP_BULGE
    Circle<2, DISTORTION_RADIUS, 100>, // OP_SWIRL
    Mirror,                            // OP_MIRROR
    Rotate,                            // OP_ROTATE
    Pixelate,                          // OP_PIXELATE
    Kernel<KERNEL3_SIZE>,              // OP_KERNEL3
    Kernel<KERNEL5_SIZE>,              // OP_KERNEL5
    Erode,                             // OP_ERODE
    BlackWhiteSepia,                   // OP_BW_SEPIA
    Sepia,                             // OP_SEPIA
    Noise,                             // OP_NOISE
    Pencil,                            // OP_PENCIL
    OldPhoto,                          // OP_OLD_PHOTO
};

} // namespace

FilterOperation FindFilterOperation(int nCode) {
    if (nCode < 0 || nCode >= static_cast<int>(OPERATIONS.size()))
        return nullptr;
    return OPERATIONS[static_cast<std::size_t>(nCode)];
}

void PrepareFilterOperation(int nCode, cv::Size size, const SFilterParams& params,
                            SFilterScratch& scratch) {
    // One run on a blank image makes all an operation keeps. Noise keeps nothing, and its run
    // would draw from the process's generator, as the old photograph's grain would: that one
    // makes its images here instead.
    if (nCode == OP_OLD_PHOTO && size.width > 0 && size.height > 0)
        MakeOldPhotoImages(size, scratch);
    const FilterOperation operation = FindFilterOperation(nCode);
    if (operation == nullptr || nCode == OP_NOISE || nCode == OP_OLD_PHOTO || size.width < 1 ||
        size.height < 1)
        return;
    cv::Mat blank(size, CV_8UC3, cv::Scalar::all(0));
    operation(blank, params, scratch);
}

void SwappedGrey(const cv::Mat& image, cv::Mat& grey) {
    grey.create(image.size(), CV_8UC1);
    alignas(64) int blue[CHUNK], green[CHUNK], red[CHUNK];
    for (int y = 0; y < image.rows; ++y) {
        ForEachChunk(static_cast<std::size_t>(image.cols), [&](std::size_t nDone, std::size_t n) {
            SplitBgr(image.ptr(y) + nDone * 3, blue, green, red, n);
            GreyOfPlanes(blue, green, red, grey.ptr(y) + nDone, n);
        });
    }
}

} // namespace mirava
