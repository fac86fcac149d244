#include "effects/kinds/FilterOps.h"

#include "effects/kinds/PictureConversions.h"
#include "effects/kinds/QuadWarp.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

constexpr int EDGE_THRESHOLD = 100;
constexpr int BW_THRESHOLD = 128;
constexpr int PIXEL_BLOCK = 4;
constexpr int EMBOSS_KERNEL[9] = {0, 0, -1, 0, 0, 0, 1, 0, 0};
constexpr int EMBOSS_FACTOR = -1;
constexpr int EMBOSS_OFFSET = 127;
constexpr int SEPIA_DESATURATION = -100;
// The tone added to the desaturated picture: black becomes dark brown.
constexpr int SEPIA_RED = 60;
constexpr int SEPIA_GREEN = 20;
constexpr int SEPIA_BLUE = 0;
constexpr int NOISE_LEVEL = 50;

// Runs picture filters on the image: converted to a picture and back, rows reversed both ways.
template <typename TFilters>
void ThroughPicture(cv::Mat& image, SFilterScratch& scratch, TFilters filters) {
    if (!FrameToPicture(image, scratch.picture))
        return;
    filters(scratch.picture);
    PictureIntoImage(scratch.picture, image);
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
    cv::Laplacian(scratch.grey, scratch.laplace, CV_16S, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::compare(scratch.laplace, EDGE_THRESHOLD, scratch.grey, cv::CMP_GT);
    cv::bitwise_not(scratch.grey, scratch.grey);
    cv::cvtColor(scratch.grey, image, cv::COLOR_GRAY2BGR);
}

void QuadWarp(cv::Mat& image, const SFilterParams& params, SFilterScratch& scratch) {
    if (params.quads.empty())
        return;
    image.copyTo(scratch.image);
    WarpIntoQuads(image, scratch.image, params.quads);
    scratch.image.copyTo(image);
}

void Light(cv::Mat& image, const SFilterParams& params, SFilterScratch& scratch) {
    ThroughPicture(image, scratch, [&](CPicture& picture) {
        picture.Light(params.nBrightness, params.nContrast);
        picture.Saturate(params.nSaturation, 1);
    });
}

void ShiftRgb(cv::Mat& image, const SFilterParams& params, SFilterScratch& scratch) {
    ThroughPicture(image, scratch, [&](CPicture& picture) {
        picture.ShiftRGB(params.nShiftRed, params.nShiftGreen, params.nShiftBlue);
    });
}

void Emboss(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    ThroughPicture(image, scratch, [](CPicture& picture) {
        picture.Filter(EMBOSS_KERNEL, 3, EMBOSS_FACTOR, EMBOSS_OFFSET);
    });
}

template <int TYPE, int RADIUS, int FACTOR>
void Circle(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    ThroughPicture(image, scratch, [](CPicture& picture) {
        picture.CircleTransform(TYPE, RADIUS, static_cast<float>(FACTOR));
    });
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

// Blocks of PIXEL_BLOCK x PIXEL_BLOCK showing their top-left pixel.
void Pixelate(cv::Mat& image, const SFilterParams&, SFilterScratch&) {
    const std::size_t nRowBytes = static_cast<std::size_t>(image.cols) * 3;
    for (int y = 0; y < image.rows; ++y) {
        std::uint8_t* pRow = image.ptr(y);
        if (y % PIXEL_BLOCK != 0) {
            std::copy_n(image.ptr(y - 1), nRowBytes, pRow);
            continue;
        }
        for (int x = 0; x < image.cols; ++x)
            if (x % PIXEL_BLOCK != 0)
                std::copy_n(pRow + (x - x % PIXEL_BLOCK) * 3, 3, pRow + x * 3);
    }
}

void Kernel3(cv::Mat& image, const SFilterParams& params, SFilterScratch& scratch) {
    ThroughPicture(image, scratch, [&](CPicture& picture) {
        picture.Filter(params.kernel3.data(), KERNEL3_SIZE, params.nKernelDivisor,
                       params.nKernelOffset);
    });
}

void Kernel5(cv::Mat& image, const SFilterParams& params, SFilterScratch& scratch) {
    ThroughPicture(image, scratch, [&](CPicture& picture) {
        picture.Filter(params.kernel5.data(), KERNEL5_SIZE, params.nKernelDivisor,
                       params.nKernelOffset);
    });
}

void Erode(cv::Mat& image, const SFilterParams&, SFilterScratch&) {
    cv::erode(image, image, cv::Mat());
}

void Sepia(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    ThroughPicture(image, scratch, [](CPicture& picture) {
        picture.Saturate(SEPIA_DESATURATION, 1);
        picture.ShiftRGB(SEPIA_RED, SEPIA_GREEN, SEPIA_BLUE);
    });
}

void BlackWhiteSepia(cv::Mat& image, const SFilterParams& params, SFilterScratch& scratch) {
    SwappedGrey(image, scratch.grey);
    cv::threshold(scratch.grey, scratch.grey, BW_THRESHOLD, 255, cv::THRESH_BINARY);
    cv::cvtColor(scratch.grey, image, cv::COLOR_GRAY2BGR);
    Sepia(image, params, scratch);
}

void Noise(cv::Mat& image, const SFilterParams&, SFilterScratch& scratch) {
    ThroughPicture(image, scratch, [](CPicture& picture) { picture.Noise(NOISE_LEVEL); });
}

constexpr int DISTORTION_RADIUS = 0; // the whole picture

constexpr std::array<FilterOperation, OP_NOISE + 1> OPERATIONS = {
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
    Kernel3,                           // OP_KERNEL3
    Kernel5,                           // OP_KERNEL5
    Erode,                             // OP_ERODE
    BlackWhiteSepia,                   // OP_BW_SEPIA
    Sepia,                             // OP_SEPIA
    Noise,                             // OP_NOISE
};

} // namespace

FilterOperation FindFilterOperation(int nCode) {
    if (nCode < 0 || nCode >= static_cast<int>(OPERATIONS.size()))
        return nullptr;
    return OPERATIONS[static_cast<std::size_t>(nCode)];
}

void SwappedGrey(const cv::Mat& image, cv::Mat& grey) {
    grey.create(image.size(), CV_8UC1);
    for (int y = 0; y < image.rows; ++y) {
        const std::uint8_t* pIn = image.ptr(y);
        std::uint8_t* pOut = grey.ptr(y);
        for (int x = 0; x < image.cols; ++x, pIn += 3)
            pOut[x] = static_cast<std::uint8_t>(
                (4899 * pIn[0] + 9617 * pIn[1] + 1868 * pIn[2] + 8192) >> 14);
    }
}

} // namespace mirava
