#pragma once

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace mirava {

// One pixel as the picture reports it: blue, green, red and alpha bytes.
struct SPixelColor {
    std::uint8_t nBlue = 0;
    std::uint8_t nGreen = 0;
    std::uint8_t nRed = 0;
    std::uint8_t nAlpha = 0;
};

// Largest picture a package may carry, in pixels: far beyond any real effect strip, small enough
// that a forged PNG header cannot make the decoder claim gigabytes.
inline constexpr std::int64_t PICTURE_MAX_PIXELS = std::int64_t{1} << 25;

// A picture as effect packages and the picture filters hold it: 24-bit blue-green-red rows stored
// bottom-up (row 0 is the lowest row on screen) and an optional alpha plane in the same row
// order. Both planes are cv::Mat so that filters can work on whole images; copies are deep.
class CPicture {
public:
    CPicture() = default;
    CPicture(const CPicture& other);
    CPicture& operator=(const CPicture& other);
    CPicture(CPicture&&) noexcept = default;
    CPicture& operator=(CPicture&&) noexcept = default;

    // Decodes a complete PNG file held in memory, keeping its alpha channel. Anything that is
    // not a PNG, is damaged or is larger than PICTURE_MAX_PIXELS leaves an invalid picture and
    // returns false.
    bool Decode(const std::uint8_t* pData, std::size_t nSize);

    // Makes a nWidth x nHeight picture without alpha from raw blue-green-red rows, nBytesPerLine
    // apart in `pData`. Source row i becomes picture row nHeight-1-i when bFlip is set (so a
    // top-down buffer keeps its orientation), row i otherwise. Each row copies at most 3*nWidth
    // bytes; bytes a short row leaves are zero. Only 24 bits per pixel are accepted.
    bool CreateFromArray(const std::uint8_t* pData, int nWidth, int nHeight, int nBitsPerPixel,
                         int nBytesPerLine, bool bFlip);

    // Forgets the pixels: the picture becomes invalid.
    void Clear();

    bool IsValid() const { return !m_image.empty(); }
    int GetWidth() const { return m_image.cols; }
    int GetHeight() const { return m_image.rows; }
    bool HasAlpha() const { return !m_alpha.empty(); }

    // The pixel at (x, y), y counted from the bottom row. The alpha byte comes from the alpha
    // plane when there is one and bGetAlpha is set, and is 0 otherwise. A position outside the
    // picture answers pixel (0, 0) with its alpha, whatever bGetAlpha says; an invalid picture
    // answers all zero.
    SPixelColor GetPixelColor(int x, int y, bool bGetAlpha = true) const;

    // The colour rows, CV_8UC3, bottom-up; empty when the picture is invalid.
    cv::Mat& Pixels() { return m_image; }
    const cv::Mat& Pixels() const { return m_image; }
    // The alpha plane, CV_8UC1 of the picture's size, bottom-up; empty when there is none.
    cv::Mat& Alpha() { return m_alpha; }
    const cv::Mat& Alpha() const { return m_alpha; }

private:
    cv::Mat m_image;
    cv::Mat m_alpha;
};

} // namespace mirava
