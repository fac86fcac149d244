#pragma once

#include "frame/CameraFormats.h"
#include "frame/FrameScaler.h"
#include "pipeline/YuyvConverter.h"

#include <cstddef>
#include <cstdint>

#include <opencv2/core.hpp>

namespace mirava {

// Writes composed frames (blue-green-red, rows from the top, any size) in a camera format:
// scaled bilinearly to the camera's size, then coded with BT.601 limited range (YUV formats) or
// reordered with opaque alpha (RGB formats). What depends only on the sizes is kept between
// calls, so a steady stream of frames allocates nothing. One writer per stream; not thread-safe.
class CCameraFrameWriter {
public:
    // Fills the CameraFrameBytes(eFormat, size) bytes at `pTarget`.
    void Write(const cv::Mat& frame, ECameraFormat eFormat, cv::Size size, std::uint8_t* pTarget);

    // One format each, as Write dispatches them.
    void WriteYuy2(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget);
    void WriteI420(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget);
    void WriteNv12(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget);
    void WriteRgba(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget);
    void WriteBgra(const cv::Mat& frame, cv::Size size, std::uint8_t* pTarget);

private:
    const cv::Mat& Scaled(const cv::Mat& frame, cv::Size size);

    CYuyvConverter m_yuyv;
    CFrameScaler m_scaler;
    cv::Mat m_scaled;
    cv::Mat m_planar; // I420, on the way to NV12
};

} // namespace mirava
