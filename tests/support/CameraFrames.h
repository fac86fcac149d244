#pragma once

#include "frame/FrameFormats.h"

#include <cstdint>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// A camera frame as a reader decodes it, with OpenCV's decoders: blue-green-red, rows from the
// top. The bytes are those of one packed frame of `size` in `eFormat`.
inline cv::Mat DecodeCameraFrame(std::uint8_t* pFrame, mirava::EFrameFormat eFormat,
                                 cv::Size size) {
    using mirava::EFrameFormat;
    const cv::Mat planar(size.height * 3 / 2, size.width, CV_8UC1, pFrame);
    cv::Mat bgr;
    switch (eFormat) {
    case EFrameFormat::YUY2:
        cv::cvtColor(cv::Mat(size, CV_8UC2, pFrame), bgr, cv::COLOR_YUV2BGR_YUY2);
        break;
    case EFrameFormat::I420:
        cv::cvtColor(planar, bgr, cv::COLOR_YUV2BGR_I420);
        break;
    case EFrameFormat::NV12:
        cv::cvtColor(planar, bgr, cv::COLOR_YUV2BGR_NV12);
        break;
    case EFrameFormat::RGBA:
        cv::cvtColor(cv::Mat(size, CV_8UC4, pFrame), bgr, cv::COLOR_RGBA2BGR);
        break;
    case EFrameFormat::BGRA:
        cv::cvtColor(cv::Mat(size, CV_8UC4, pFrame), bgr, cv::COLOR_BGRA2BGR);
        break;
    case EFrameFormat::BGR:
        cv::Mat(size, CV_8UC3, pFrame).copyTo(bgr);
        break;
    }
    return bgr;
}
