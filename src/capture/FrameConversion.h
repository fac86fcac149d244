#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <opencv2/core.hpp>

namespace mirava {

// The layout of one camera frame as the driver describes it.
struct SFrameLayout {
    std::uint32_t nPixelFormat = 0; // V4L2 four-character code
    int nWidth = 0;
    int nHeight = 0;
    std::size_t nStride = 0; // bytes per row of the first plane; 0: rows packed, or compressed
    // Compressed frames only: decoded at 1/nScaleDown of their size (1, 2, 4 or 8; other values
    // count as 1), which costs a fraction of a full decode.
    int nScaleDown = 1;
};

// Most pixels a compressed frame may declare (an 8K frame fits): a forged header of a few bytes
// must not make the decoder allocate and fill gigabytes.
inline constexpr std::int64_t FRAME_MAX_PIXELS = std::int64_t{1} << 25;

// The camera pixel formats Mirava can turn into blue-green-red, most preferred first:
// uncompressed ones before the compressed, which cost a decode per frame.
std::span<const std::uint32_t> ConvertiblePixelFormats();

bool IsConvertiblePixelFormat(std::uint32_t nPixelFormat);

// MJPEG or JPEG.
bool IsCompressedPixelFormat(std::uint32_t nPixelFormat);

// The size a JPEG declares in its header; none when the data has no readable JPEG header.
std::optional<cv::Size> ReadJpegSize(const std::uint8_t* pData, std::size_t nBytes);

// Turns one camera frame into a top-down blue-green-red image. `frame` is reused when its size
// stays the same. False, with `frame` unspecified, when the bytes do not hold a whole frame of
// the layout or cannot be decoded, or when a compressed frame declares more than FRAME_MAX_PIXELS:
// a JPEG that is cut short or corrupt anywhere (cameras send such frames, at start above all) is
// refused whole rather than shown half grey. JPEG frames are decoded with libjpeg-turbo, their size
// taken from their own header.
bool ConvertToBgr(const SFrameLayout& layout, const std::uint8_t* pData, std::size_t nBytes,
                  cv::Mat& frame);

} // namespace mirava
