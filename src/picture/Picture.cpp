/*
 * Loads PNG files and raw pixel buffers into a colour plane and an optional alpha plane, both held
 * bottom-up, and reads single pixels back. Decoding checks the size declared in the header before
 * the decoder runs, then reduces the result to 8-bit blue-green-red plus alpha and flips it. An
 * empty colour plane is what marks a picture invalid, so both loaders clear the planes when they
 * fail.
 */
#include "picture/Picture.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Signature, then the IHDR chunk: length, type, width, height (big-endian).
constexpr std::size_t PNG_HEADER_SIZE = 24;

// Each byte is widened to unsigned before its shift, since a byte of 0x80 or more shifted by 24 as
// an int would reach the sign bit. Bytes 0, 0, 1, 0 give 256.
std::uint32_t ReadBigEndian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// True when the data starts like a PNG whose declared size is within PICTURE_MAX_PIXELS, so
// the decoder is never asked to allocate for a forged size.
bool IsAcceptablePng(const std::uint8_t* pData, std::size_t nSize) {
    const std::optional<cv::Size2l> size = ReadPngSize(pData, nSize);
    // The INT_MAX bound keeps the cast to a column count in Decode from overflowing.
    return nSize <= std::size_t{INT_MAX} && size && IsPictureSizeAllowed(*size);
}

} // namespace

// 8192 x 4096 is exactly 2^25 pixels and passes; 8193 x 4096 does not.
bool IsPictureSizeAllowed(const cv::Size2l& size) {
    // The product of two 32-bit sizes always fits 64 unsigned bits, not always 64 signed ones:
    // an overflow there would make the check itself undefined and could let a forged size by.
    return size.width > 0 && size.height > 0 && size.width <= UINT32_MAX &&
           size.height <= UINT32_MAX &&
           static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height) <=
               static_cast<std::uint64_t>(PICTURE_MAX_PIXELS);
}

std::optional<cv::Size2l> ReadPngSize(const std::uint8_t* pData, std::size_t nSize) {
    // The length test must precede the comparisons, which read up to byte 15, and the size fields,
    // which end at byte 23.
    if (pData == nullptr || nSize < PNG_HEADER_SIZE ||
        std::memcmp(pData, PNG_SIGNATURE, sizeof PNG_SIGNATURE) != 0 ||
        std::memcmp(pData + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return cv::Size2l(ReadBigEndian32(pData + 16), ReadBigEndian32(pData + 20));
}

// Copying a cv::Mat shares its pixels, so both planes are cloned to keep the pictures independent.
CPicture::CPicture(const CPicture& other)
    : m_image(other.m_image.clone()), m_alpha(other.m_alpha.clone()) {
}

CPicture& CPicture::operator=(const CPicture& other) {
    if (this != &other) {
        m_image = other.m_image.clone();
        m_alpha = other.m_alpha.clone();
    }
    return *this;
}

void CPicture::Clear() {
    m_image.release();
    m_alpha.release();
}

bool CPicture::Decode(const std::uint8_t* pData, std::size_t nSize) {
    Clear();
    if (!IsAcceptablePng(pData, nSize))
        return false;
    cv::Mat decoded;
    try {
        // This header wraps the caller's bytes without copying them; the cast is needed only
        // because the constructor takes a non-const pointer.
        const cv::Mat encoded(1, static_cast<int>(nSize), CV_8UC1,
                              const_cast<std::uint8_t*>(pData));
        decoded = cv::imdecode(encoded, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        return false;
    }
    if (decoded.empty())
        return false;
    // 65535 / 257 is 255, so the full 16-bit range maps onto the full 8-bit one.
    if (decoded.depth() == CV_16U)
        decoded.convertTo(decoded, CV_8U, 1.0 / 257.0);
    else if (decoded.depth() != CV_8U)
        return false;

    cv::Mat colour;
    cv::Mat alpha;
    switch (decoded.channels()) {
    case 1:
        cv::cvtColor(decoded, colour, cv::COLOR_GRAY2BGR);
        break;
    case 3:
        colour = decoded;
        break;
    case 4: {
        colour.create(decoded.size(), CV_8UC3);
        alpha.create(decoded.size(), CV_8UC1);
        cv::Mat planes[] = {colour, alpha};
        // Output channels are numbered across both planes, so 3 is the alpha plane's only channel.
        const int pairs[] = {0, 0, 1, 1, 2, 2, 3, 3};
        cv::mixChannels(&decoded, 1, planes, 2, pairs, 4);
        break;
    }
    default:
        return false;
    }
    cv::flip(colour, m_image, 0);
    if (!alpha.empty())
        cv::flip(alpha, m_alpha, 0);
    return true;
}

bool CPicture::CreateFromArray(const std::uint8_t* pData, int nWidth, int nHeight,
                               int nBitsPerPixel, int nBytesPerLine, bool bFlip) {
    if (pData == nullptr || nWidth < 1 || nHeight < 1 || nBitsPerPixel != 24 || nBytesPerLine < 1 ||
        std::int64_t{nWidth} * nHeight > PICTURE_MAX_PIXELS) {
        Clear();
        return false;
    }
    // Reuses the storage when the size stays: the filters convert every frame this way.
    m_alpha.release();
    m_image.create(nHeight, nWidth, CV_8UC3);
    // At width 5 a row needs 15 bytes: a 16-byte stride copies 15, a 12-byte stride copies 12 and
    // leaves the last pixel to the zero fill, without which reused storage would show old pixels.
    const std::size_t nRowBytes = std::min<std::size_t>(m_image.cols * 3, nBytesPerLine);
    if (nRowBytes < static_cast<std::size_t>(m_image.cols) * 3)
        m_image.setTo(cv::Scalar::all(0));
    for (int i = 0; i < nHeight; ++i) {
        const int nRow = bFlip ? nHeight - 1 - i : i;
        std::memcpy(m_image.ptr(nRow), pData + std::size_t(i) * nBytesPerLine, nRowBytes);
    }
    return true;
}

SPixelColor CPicture::GetPixelColor(int x, int y, bool bGetAlpha) const {
    if (!IsValid())
        return {};
    // The recursion ends after one step, because a valid picture always contains (0, 0).
    if (x < 0 || y < 0 || x >= GetWidth() || y >= GetHeight())
        return GetPixelColor(0, 0, true);
    const cv::Vec3b& bgr = m_image.at<cv::Vec3b>(y, x);
    SPixelColor color{bgr[0], bgr[1], bgr[2], 0};
    if (bGetAlpha && HasAlpha())
        color.nAlpha = m_alpha.at<std::uint8_t>(y, x);
    return color;
}

} // namespace mirava
