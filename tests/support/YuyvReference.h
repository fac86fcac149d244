#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/core.hpp>

// YUYV from a blue-green-red picture, pixel by pixel in double precision with the BT.601
// limited-range matrix as the standard publishes it; a pair's chroma is the mean of its two
// pixels' chroma. Independent of Mirava's fixed-point converter, for checking it.
inline cv::Mat ReferenceYuyv(const cv::Mat& bgr) {
    cv::Mat yuyv(bgr.rows, bgr.cols, CV_8UC2);
    auto toByte = [](double dValue) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(dValue), 0L, 255L));
    };
    for (int y = 0; y < bgr.rows; ++y) {
        for (int x = 0; x + 1 < bgr.cols; x += 2) {
            double luma[2], cb = 0, cr = 0;
            for (int i = 0; i < 2; ++i) {
                const cv::Vec3b pixel = bgr.at<cv::Vec3b>(y, x + i);
                const double b = pixel[0], g = pixel[1], r = pixel[2];
                luma[i] = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
                cb += (128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255) / 2;
                cr += (128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255) / 2;
            }
            yuyv.at<cv::Vec2b>(y, x) = {toByte(luma[0]), toByte(cb)};
            yuyv.at<cv::Vec2b>(y, x + 1) = {toByte(luma[1]), toByte(cr)};
        }
    }
    return yuyv;
}

// The largest difference of any byte between two YUYV pictures of the same size.
inline int LargestByteDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    double dMax = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &dMax);
    return static_cast<int>(dMax);
}
