// libFuzzer target: any bytes as one camera frame through the conversion to blue-green-red. The
// first bytes are the layout as a driver would report it: a pixel format choice (one byte: its
// remainder by the size of FORMATS picks the format, its quotient is the scale-down a JPEG frame
// is decoded at, as the capture asks for it), the width and the height (32-bit signed) and the
// stride (64-bit unsigned), all little-endian; the frame's bytes follow.

#include "capture/FrameConversion.h"
#include "package/LittleEndian.h"

#include <cstdlib>
#include <iterator>
#include <linux/videodev2.h>

using namespace mirava;

namespace {

// The convertible formats, then some that cameras offer and the conversion must refuse.
constexpr std::uint32_t FORMATS[] = {V4L2_PIX_FMT_YUYV,  V4L2_PIX_FMT_UYVY,   V4L2_PIX_FMT_BGR24,
                                     V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_NV12,   V4L2_PIX_FMT_GREY,
                                     V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG,   V4L2_PIX_FMT_H264,
                                     V4L2_PIX_FMT_NV21,  V4L2_PIX_FMT_YUV420, V4L2_PIX_FMT_XBGR32};

constexpr std::size_t LAYOUT_BYTES = 1 + 4 + 4 + 8;

SFrameLayout ReadLayout(const std::uint8_t* p) {
    const auto nStrideLow = static_cast<std::uint32_t>(FromLittleEndian32(p + 9));
    const auto nStrideHigh = static_cast<std::uint32_t>(FromLittleEndian32(p + 13));
    return {FORMATS[p[0] % std::size(FORMATS)], FromLittleEndian32(p + 1),
            FromLittleEndian32(p + 5), (std::uint64_t{nStrideHigh} << 32) | nStrideLow,
            static_cast<int>(p[0] / std::size(FORMATS))};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    if (nSize < LAYOUT_BYTES)
        return -1;
    const SFrameLayout layout = ReadLayout(pData);
    cv::Mat frame;
    if (!ConvertToBgr(layout, pData + LAYOUT_BYTES, nSize - LAYOUT_BYTES, frame))
        return 0;
    // A frame reported as converted is a whole blue-green-red image, of the layout's size
    // unless the size comes from the compressed data, and then within the bound.
    const bool bCompressed = IsCompressedPixelFormat(layout.nPixelFormat);
    if (frame.empty() || frame.type() != CV_8UC3 ||
        (!bCompressed && frame.size() != cv::Size(layout.nWidth, layout.nHeight)) ||
        (bCompressed && static_cast<std::int64_t>(frame.total()) > FRAME_MAX_PIXELS))
        std::abort();
    return 0;
}
