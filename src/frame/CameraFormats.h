#pragma once

#include <cstddef>
#include <string_view>

#include <opencv2/core/types.hpp>

namespace mirava {

// The picture formats a camera node offers its readers, in the order offered: YUY2, the one every
// reader takes, then the planar ones browsers take, then the RGB ones OBS and GStreamer take.
// Every frame is packed in one plane, rows without padding, planes one after the other.
enum class ECameraFormat { YUY2, I420, NV12, RGBA, BGRA };
inline constexpr ECameraFormat CAMERA_FORMATS[] = {ECameraFormat::YUY2, ECameraFormat::I420,
                                                   ECameraFormat::NV12, ECameraFormat::RGBA,
                                                   ECameraFormat::BGRA};

// "YUY2", "I420", ... as readers name them.
std::string_view CameraFormatName(ECameraFormat eFormat);
// Bytes of one packed frame, and of one row of its first plane; sizes must be even.
std::size_t CameraFrameBytes(ECameraFormat eFormat, cv::Size size);
std::size_t CameraRowBytes(ECameraFormat eFormat, cv::Size size);

} // namespace mirava
