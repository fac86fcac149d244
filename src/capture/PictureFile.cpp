#include "capture/PictureFile.h"

#include "capture/FrameConversion.h"
#include "picture/Picture.h"
#include "platform/RegularFile.h"

#include <linux/videodev2.h>
#include <optional>
#include <vector>

#include <opencv2/imgcodecs.hpp>

namespace mirava {

namespace {

constexpr char CUT_OR_DAMAGED[] = "a picture cut short or damaged";

// Camera frames are checked at an eighth of their size: the whole file is still decoded, at a
// fraction of the cost.
constexpr int JPEG_CHECK_SCALE_DOWN = 8;

// A Windows bitmap's size, from its header: "BM", then the width and the height (negative for
// rows from the top) as 32-bit little-endian numbers at bytes 18 and 22.
std::optional<cv::Size2l> ReadBmpSize(const std::uint8_t* pData, std::size_t nSize) {
    constexpr std::size_t HEADER_BYTES = 26;
    if (nSize < HEADER_BYTES || pData[0] != 'B' || pData[1] != 'M')
        return std::nullopt;
    const auto number = [pData](std::size_t nAt) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(pData[nAt]) |
                                         static_cast<std::uint32_t>(pData[nAt + 1]) << 8 |
                                         static_cast<std::uint32_t>(pData[nAt + 2]) << 16 |
                                         static_cast<std::uint32_t>(pData[nAt + 3]) << 24);
    };
    const std::int64_t nWidth = number(18);
    const std::int64_t nHeight = number(22);
    if (nWidth <= 0 || nHeight == 0)
        return std::nullopt;
    return cv::Size2l(nWidth, nHeight < 0 ? -nHeight : nHeight);
}

} // namespace

bool ReadPictureFile(const std::string& path, cv::Mat& picture, std::string& problem) {
    picture.release();
    std::vector<std::uint8_t> bytes;
    if (!ReadRegularFile(path, PICTURE_FILE_MAX_SIZE, bytes, problem))
        return false;
    std::optional<cv::Size2l> size = ReadPngSize(bytes.data(), bytes.size());
    if (!size)
        size = ReadBmpSize(bytes.data(), bytes.size());
    const bool bJpeg = !size;
    if (bJpeg)
        if (const std::optional<cv::Size> jpegSize = ReadJpegSize(bytes.data(), bytes.size()))
            size = cv::Size2l(jpegSize->width, jpegSize->height);
    if (!size) {
        problem = "not a PNG, JPEG or BMP picture";
        return false;
    }
    if (!IsPictureSizeAllowed(*size)) {
        problem = "a " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                  " picture, more than the " + std::to_string(PICTURE_MAX_PIXELS) +
                  " pixels a picture may have";
        return false;
    }
    cv::Mat check;
    const SFrameLayout layout{V4L2_PIX_FMT_JPEG, static_cast<int>(size->width),
                              static_cast<int>(size->height), 0, JPEG_CHECK_SCALE_DOWN};
    if (bJpeg && !ConvertToBgr(layout, bytes.data(), bytes.size(), check)) {
        problem = CUT_OR_DAMAGED;
        return false;
    }
    // OpenCV turns a photo as its EXIF orientation says, and refuses a PNG cut short.
    try {
        picture = cv::imdecode(cv::Mat(1, static_cast<int>(bytes.size()), CV_8UC1, bytes.data()),
                               cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        picture.release();
    }
    if (picture.empty()) {
        problem = CUT_OR_DAMAGED;
        return false;
    }
    return true;
}

} // namespace mirava
