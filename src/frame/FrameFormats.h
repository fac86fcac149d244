#pragma once

#include <cstddef>
#include <string_view>

#include <opencv2/core/types.hpp>

namespace mirava {

// The pixel formats frames leave Mirava in: those a camera node offers its readers, and the
// blue-green-red of the composed frame itself (files, thumbnails, the shared buffer). A frame is
// packed in one buffer, planes one after the other.
enum class EFrameFormat { YUY2, I420, NV12, RGBA, BGRA, BGR };
// What a camera node offers, in the order offered: YUY2, the one every reader takes, then the
// planar ones browsers take, then the RGB ones OBS and GStreamer take.
inline constexpr EFrameFormat CAMERA_FORMATS[] = {EFrameFormat::YUY2, EFrameFormat::I420,
                                                  EFrameFormat::NV12, EFrameFormat::RGBA,
                                                  EFrameFormat::BGRA};

// "YUY2", "I420", ... as readers name them; "BGR".
std::string_view FrameFormatName(EFrameFormat eFormat);
// Bytes of one packed frame, and of one row of its first plane; the YUV formats need even sizes.
std::size_t FrameBytes(EFrameFormat eFormat, cv::Size size);
std::size_t RowBytes(EFrameFormat eFormat, cv::Size size);

} // namespace mirava
