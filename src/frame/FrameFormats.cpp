#include "frame/FrameFormats.h"

namespace mirava {

namespace {

// One row per format, in the order of EFrameFormat.
struct SFormatRow {
    std::string_view szName;
    int nRowBytesPerPixel;       // of the first plane
    int nFrameHalfBytesPerPixel; // of all the planes, in half bytes: 4:2:0 has one and a half
};

const SFormatRow& Row(EFrameFormat eFormat) {
    static constexpr SFormatRow ROWS[] = {
        {"YUY2", 2, 4}, {"I420", 1, 3}, {"NV12", 1, 3},
        {"RGBA", 4, 8}, {"BGRA", 4, 8}, {"BGR", 3, 6},
    };
    return ROWS[static_cast<int>(eFormat)];
}

} // namespace

std::string_view FrameFormatName(EFrameFormat eFormat) {
    return Row(eFormat).szName;
}

std::size_t FrameBytes(EFrameFormat eFormat, cv::Size size) {
    return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
           static_cast<std::size_t>(Row(eFormat).nFrameHalfBytesPerPixel) / 2;
}

std::size_t RowBytes(EFrameFormat eFormat, cv::Size size) {
    return static_cast<std::size_t>(size.width) *
           static_cast<std::size_t>(Row(eFormat).nRowBytesPerPixel);
}

} // namespace mirava
