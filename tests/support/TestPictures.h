#pragma once

#include "picture/Picture.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

// A CPicture of one colour (blue, green, red, alpha), through PNG as packages carry it.
inline mirava::CPicture SolidPicture(int nWidth, int nHeight, cv::Scalar bgra) {
    std::vector<std::uint8_t> png;
    cv::imencode(".png", cv::Mat(nHeight, nWidth, CV_8UC4, bgra), png);
    mirava::CPicture picture;
    EXPECT_TRUE(picture.Decode(png.data(), png.size()));
    return picture;
}
