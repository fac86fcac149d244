#include "capture/FrameConversion.h"

#include <algorithm>
#include <array>
#include <climits>
#include <linux/videodev2.h>
#include <turbojpeg.h>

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

// A TurboJPEG decompressor for the thread that decodes, made with its first frame and kept:
// making one per frame would allocate on every grab.
class CJpegDecompressor {
public:
    CJpegDecompressor() : m_handle(tjInitDecompress()) {}
    ~CJpegDecompressor() {
        if (m_handle)
            tjDestroy(m_handle);
    }
    CJpegDecompressor(const CJpegDecompressor&) = delete;
    CJpegDecompressor& operator=(const CJpegDecompressor&) = delete;
    tjhandle Get() const { return m_handle; }

private:
    tjhandle m_handle;
};

int ScaleDown(const SFrameLayout& layout) {
    switch (layout.nScaleDown) {
    case 2:
    case 4:
    case 8:
        return layout.nScaleDown;
    default:
        return 1;
    }
}

tjhandle Decompressor() {
    thread_local const CJpegDecompressor decompressor;
    return decompressor.Get();
}

bool DecodeJpeg(const SFrameLayout& layout, const std::uint8_t* pData, std::size_t nBytes,
                cv::Mat& frame) {
    const tjhandle handle = Decompressor();
    const auto nSize = static_cast<unsigned long>(nBytes);
    // Measured before anything is allocated for it: a forged header may claim 65535x65535.
    const std::optional<cv::Size> size = ReadJpegSize(pData, nBytes);
    if (!handle || !size || size->width <= 0 || size->height <= 0 ||
        std::int64_t{size->width} * size->height > FRAME_MAX_PIXELS)
        return false;
    const tjscalingfactor factor{1, ScaleDown(layout)};
    const int nScaledWidth = TJSCALED(size->width, factor);
    const int nScaledHeight = TJSCALED(size->height, factor);
    frame.create(nScaledHeight, nScaledWidth, CV_8UC3);
    // Warnings (data cut short, bytes out of place) are errors: libjpeg would fill in grey.
    return tjDecompress2(handle, pData, nSize, frame.data, nScaledWidth,
                         static_cast<int>(frame.step), nScaledHeight, TJPF_BGR,
                         TJFLAG_STOPONWARNING) == 0;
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

bool IsCompressedPixelFormat(std::uint32_t nPixelFormat) {
    return nPixelFormat == V4L2_PIX_FMT_MJPEG || nPixelFormat == V4L2_PIX_FMT_JPEG;
}

std::optional<cv::Size> ReadJpegSize(const std::uint8_t* pData, std::size_t nBytes) {
    const tjhandle handle = Decompressor();
    int nWidth = 0;
    int nHeight = 0;
    int nSubsampling = 0;
    int nColourspace = 0;
    if (!handle || !pData ||
        tjDecompressHeader3(handle, pData, static_cast<unsigned long>(nBytes), &nWidth, &nHeight,
                            &nSubsampling, &nColourspace) != 0)
        return std::nullopt;
    return cv::Size(nWidth, nHeight);
}

bool ConvertToBgr(const SFrameLayout& layout, const std::uint8_t* pData, std::size_t nBytes,
                  cv::Mat& frame) {
    if (!pData || nBytes == 0 || !IsConvertiblePixelFormat(layout.nPixelFormat))
        return false;
    const bool bCompressed = IsCompressedPixelFormat(layout.nPixelFormat);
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
    // OpenCV reports what it cannot allocate by exception.
    try {
        if (bCompressed)
            return DecodeJpeg(layout, pData, nBytes, frame);
        const cv::Mat raw(static_cast<int>(shape.nRows), layout.nWidth, shape.nType,
                          const_cast<std::uint8_t*>(pData), nStride);
        ConvertPlanes(layout.nPixelFormat, raw, frame);
    } catch (const cv::Exception&) {
        return false;
    }
    return true;
}

} // namespace mirava
