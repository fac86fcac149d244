#include "capture/FrameConversion.h"

#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <linux/videodev2.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

constexpr std::array<std::uint32_t, 8> CONVERTIBLE = {
    V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_UYVY, V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_RGB24,
    V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_GREY, V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_JPEG};

// Rows of the first plane and the bytes per pixel in it, for the uncompressed formats, and the
// sizes that the chroma subsampling needs to divide. The rows are counted in 64 bits: a forged
// height must not overflow them.
struct SPlaneShape {
    std::int64_t nRows;
    int nType;
    int nWidthStep = 1;
    int nHeightStep = 1;
};

SPlaneShape PlaneShape(const SFrameLayout& layout) {
    const std::int64_t nHeight = layout.nHeight;
    switch (layout.nPixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        return {nHeight, CV_8UC2, 2, 1};
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return {nHeight, CV_8UC3};
    case V4L2_PIX_FMT_NV12: // the chroma plane follows the luma plane with the same stride
        return {nHeight * 3 / 2, CV_8UC1, 2, 2};
    default:
        return {nHeight, CV_8UC1};
    }
}

// Whether nBytes hold nRows rows of nRowBytes each, nStride apart, counted by division so that
// no stride or row count a driver reports can overflow the sum.
bool HoldsRows(std::size_t nBytes, std::int64_t nRows, std::size_t nRowBytes, std::size_t nStride) {
    return nRows >= 1 && nRows <= INT_MAX && nRowBytes >= 1 && nStride >= nRowBytes &&
           nRowBytes <= nBytes &&
           static_cast<std::uint64_t>(nRows - 1) <= (nBytes - nRowBytes) / nStride;
}

// libjpeg reports an error by a call that must not return; it jumps back to ReadJpegPixels.
struct SJpegErrors {
    jpeg_error_mgr manager; // first, so that the library's pointer to it is one to the whole
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr pInfo) {
    std::longjmp(reinterpret_cast<SJpegErrors*>(pInfo->err)->jump, 1);
}

void DropMessage(j_common_ptr) {
}

// The pixels the JPEG's header declares, read by the library that OpenCV decodes it with, so
// that a frame is measured before anything is allocated for it; false for an unreadable header.
// No object with a destructor lives between the jump and its target.
bool ReadJpegPixels(const std::uint8_t* pData, std::size_t nBytes, std::int64_t& nPixels) {
    jpeg_decompress_struct info{};
    SJpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpBack;
    errors.manager.output_message = DropMessage;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, pData, static_cast<unsigned long>(nBytes));
    const bool bRead = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    nPixels = std::int64_t{info.image_width} * info.image_height;
    jpeg_destroy_decompress(&info);
    return bRead;
}

bool DecodeJpeg(const std::uint8_t* pData, std::size_t nBytes, cv::Mat& frame) {
    std::int64_t nPixels = 0;
    // More bytes than one row of a cv::Mat can hold, or more pixels than a frame may have.
    if (nBytes > std::size_t{INT_MAX} || !ReadJpegPixels(pData, nBytes, nPixels) ||
        nPixels > FRAME_MAX_PIXELS)
        return false;
    const cv::Mat encoded(1, static_cast<int>(nBytes), CV_8UC1, const_cast<std::uint8_t*>(pData));
    cv::imdecode(encoded, cv::IMREAD_COLOR, &frame);
    return !frame.empty();
}

void ConvertPlanes(std::uint32_t nPixelFormat, const cv::Mat& raw, cv::Mat& frame) {
    switch (nPixelFormat) {
    case V4L2_PIX_FMT_YUYV:
        cv::cvtColor(raw, frame, cv::COLOR_YUV2BGR_YUYV);
        break;
    case V4L2_PIX_FMT_UYVY:
        cv::cvtColor(raw, frame, cv::COLOR_YUV2BGR_UYVY);
        break;
    case V4L2_PIX_FMT_BGR24:
        raw.copyTo(frame);
        break;
    case V4L2_PIX_FMT_RGB24:
        cv::cvtColor(raw, frame, cv::COLOR_RGB2BGR);
        break;
    case V4L2_PIX_FMT_NV12:
        cv::cvtColor(raw, frame, cv::COLOR_YUV2BGR_NV12);
        break;
    default: // V4L2_PIX_FMT_GREY
        cv::cvtColor(raw, frame, cv::COLOR_GRAY2BGR);
        break;
    }
}

} // namespace

std::span<const std::uint32_t> ConvertiblePixelFormats() {
    return CONVERTIBLE;
}

bool IsConvertiblePixelFormat(std::uint32_t nPixelFormat) {
    return std::find(CONVERTIBLE.begin(), CONVERTIBLE.end(), nPixelFormat) != CONVERTIBLE.end();
}

bool ConvertToBgr(const SFrameLayout& layout, const std::uint8_t* pData, std::size_t nBytes,
                  cv::Mat& frame) {
    if (!pData || nBytes == 0 || !IsConvertiblePixelFormat(layout.nPixelFormat))
        return false;
    const bool bCompressed =
        layout.nPixelFormat == V4L2_PIX_FMT_MJPEG || layout.nPixelFormat == V4L2_PIX_FMT_JPEG;
    const SPlaneShape shape = PlaneShape(layout);
    const std::size_t nRowBytes =
        static_cast<std::size_t>(std::max(layout.nWidth, 0)) * CV_ELEM_SIZE(shape.nType);
    // Drivers that leave the stride out pack the rows.
    const std::size_t nStride = layout.nStride ? layout.nStride : nRowBytes;
    if (!bCompressed &&
        (layout.nWidth <= 0 || layout.nHeight <= 0 || layout.nWidth % shape.nWidthStep != 0 ||
         layout.nHeight % shape.nHeightStep != 0 ||
         !HoldsRows(nBytes, shape.nRows, nRowBytes, nStride)))
        return false;
    // OpenCV reports corrupt JPEG data by exception.
    try {
        if (bCompressed)
            return DecodeJpeg(pData, nBytes, frame);
        const cv::Mat raw(static_cast<int>(shape.nRows), layout.nWidth, shape.nType,
                          const_cast<std::uint8_t*>(pData), nStride);
        ConvertPlanes(layout.nPixelFormat, raw, frame);
    } catch (const cv::Exception&) {
        return false;
    }
    return true;
}

} // namespace mirava
