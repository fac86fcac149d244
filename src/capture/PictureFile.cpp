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

} // namespace

bool ReadPictureFile(const std::string& path, cv::Mat& picture, std::string& problem) {
    picture.release();
    std::vector<std::uint8_t> bytes;
    if (!ReadRegularFile(path, PICTURE_FILE_MAX_SIZE, bytes, problem))
        return false;
    std::optional<cv::Size2l> size = ReadPngSize(bytes.data(), bytes.size());
    const bool bJpeg = !size;
    if (bJpeg)
        if (const std::optional<cv::Size> jpegSize = ReadJpegSize(bytes.data(), bytes.size()))
            size = cv::Size2l(jpegSize->width, jpegSize->height);
    if (!size) {
        problem = "not a PNG or JPEG picture";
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
