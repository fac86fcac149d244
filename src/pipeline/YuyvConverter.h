#pragma once

#include "frame/FrameScaler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// The picture size Linux readers get from the virtual camera unless a device asks for another:
// 4:3 like the working frame, and offered by every reader.
inline constexpr int CAMERA_OUTPUT_WIDTH = 640;
inline constexpr int CAMERA_OUTPUT_HEIGHT = 480;

// Turns composed frames (blue-green-red, rows from the top) into YUYV 4:2:2 with BT.601
// limited-range coding, the format Linux video readers take from a virtual camera: bytes
// Y0 U Y1 V per pair of pixels, the pair's chroma being the mean of its two pixels' chroma.
// The scaled copy is kept between calls, so a steady stream of frames allocates nothing.
class CYuyvConverter {
public:
    // Scales `frame` bilinearly to the size of `yuyv` when the sizes differ, then writes it
    // there. `yuyv` is CV_8UC2 with an even width, and may be a header over a device buffer with
    // padded rows.
    void Convert(const cv::Mat& frame, cv::Mat& yuyv);

private:
    CFrameScaler m_scaler;
    cv::Mat m_scaled;
};

// One YUYV frame in memory, laid out as a device asks, and the conversion that fills it.
class CYuyvFrame {
public:
    // Rows of `nBytesPerLine` bytes (0: packed), `nImageBytes` in all (0: just the rows). False,
    // with no frame, when that cannot hold YUYV of the size (odd width, rows or image too short).
    bool SetLayout(int nWidth, int nHeight, std::size_t nBytesPerLine = 0,
                   std::size_t nImageBytes = 0);
    void Fill(const cv::Mat& frame) { m_converter.Convert(frame, m_image); }

    const std::uint8_t* GetBytes() const { return m_bytes.data(); }
    std::size_t GetByteCount() const { return m_bytes.size(); }
    cv::Size GetSize() const { return m_image.size(); }

private:
    CYuyvConverter m_converter;
    std::vector<std::uint8_t> m_bytes;
    cv::Mat m_image; // over m_bytes
};

} // namespace mirava
