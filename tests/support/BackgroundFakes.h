#pragma once

#include "effects/PersonSegmentation.h"
#include "effects/base/PersonMask.h"

#include <memory>
#include <string>

#include <opencv2/imgproc.hpp>

namespace mirava::test {

// A segmentation whose every effect sees the same mask picture, segmented within the frame.
inline std::unique_ptr<CPersonSegmentation> FixedMaskSegmentation(const cv::Mat& mask) {
    return std::make_unique<CPersonSegmentation>(
        [mask](std::string&) -> std::unique_ptr<IPersonSegmenter> {
            return std::make_unique<CFixedMaskSegmenter>(mask, cv::Size(256, 144));
        },
        CPersonSegmentation::ERunning::IMMEDIATE);
}

// A segmentation that never has a model, as after a set-up without network.
inline std::unique_ptr<CPersonSegmentation> MissingSegmentation(int& nTries) {
    return std::make_unique<CPersonSegmentation>(
        [&nTries](std::string& error) -> std::unique_ptr<IPersonSegmenter> {
            ++nTries;
            error = "no model here: see README";
            return nullptr;
        },
        CPersonSegmentation::ERunning::IMMEDIATE);
}

// A person-shaped mask for a 480x360 frame: a head and shoulders in the middle.
inline cv::Mat PersonMask(cv::Size size = {480, 360}) {
    cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
    const double sx = size.width / 480.0, sy = size.height / 360.0;
    cv::ellipse(mask, cv::Point(int(240 * sx), int(130 * sy)), cv::Size(int(60 * sx), int(75 * sy)),
                0, 0, 360, cv::Scalar(255), cv::FILLED);
    cv::rectangle(mask, cv::Rect(int(110 * sx), int(220 * sy), int(260 * sx), int(140 * sy)),
                  cv::Scalar(255), cv::FILLED);
    return mask;
}

} // namespace mirava::test
