#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include <opencv2/core.hpp>

namespace mirava {

class CRandomDraws;

// One pixel as the picture reports it: blue, green, red and alpha bytes.
struct SPixelColor {
    std::uint8_t nBlue = 0;
    std::uint8_t nGreen = 0;
    std::uint8_t nRed = 0;
    std::uint8_t nAlpha = 0;
};

// Largest picture decoded, in pixels, a package's or a picture file's: an 8K photo fits, and a
// forged header cannot make the decoder claim gigabytes.
inline constexpr std::int64_t PICTURE_MAX_PIXELS = std::int64_t{1} << 25;

// Whether a picture of `size`, as a header declares it, may be decoded: both sides at least 1
// and at most PICTURE_MAX_PIXELS pixels.
bool IsPictureSizeAllowed(const cv::Size2l& size);

// The size a PNG file declares in its header, as it stands (a forged one may exceed any int);
// none when the data does not start like a PNG.
std::optional<cv::Size2l> ReadPngSize(const std::uint8_t* pData, std::size_t nSize);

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

    // Picture filters (PictureFilters.cpp). Each returns false, changing nothing, on an invalid
    // picture. Rows are bottom-up: kernel rows and the geometric types see the picture that way.

    // Brightness and contrast (percent) through one table applied to every colour byte.
    bool Light(int nBrightness, int nContrast = 0);
    // Adds nSaturation (steps of 1/255) to each pixel's saturation: colour space 1 works in
    // hue-saturation-lightness, 2 scales the chroma of YUV; any other value returns false.
    bool Saturate(int nSaturation, int nColorSpace = 1);
    // Adds the constants to the channels, saturating at 0 and 255.
    bool ShiftRGB(int nRed, int nGreen, int nBlue);
    // Convolves with the nSize x nSize kernel (row 0 weighting the row below each pixel), taps
    // outside the picture skipped and the sum renormalised; nFactor 0 means no division. False
    // for a missing kernel or a size below 1.
    bool Filter(const int* pKernel, int nSize, int nFactor, int nOffset);
    // Adds to each channel a random offset of at most nLevel / 2, drawing red, green, blue per
    // pixel, bottom row first. Without a source the draws come from a generator seeded by rand().
    bool Noise(int nLevel);
    bool Noise(int nLevel, CRandomDraws& draws);
    // Moves pixels about the centre: 0 bulge, 1 pinch, 2 swirl (nFactor pixels per radian),
    // 3 polar unwrap, 4 and above glass strips. nRadius 0 means half the diagonal. Sources off
    // the picture take the nearest edge pixel; pixels outside the radius take pixel (0, 0).
    bool CircleTransform(int nType, int nRadius = 0, float fFactor = 1.0f);

private:
    cv::Mat m_image;
    cv::Mat m_alpha;
};

} // namespace mirava
