/*
 * These tests check the BGR to YUYV conversion in two ways: against fixed codes for six plain
 * colours, and against a reference converter that may differ by at most one in each byte. The
 * reference runs on every possible colour and then on random pictures of awkward sizes. The output
 * matrix is allocated before each call, at two bytes a pixel.
 */
#include "pipeline/YuyvConverter.h"

#include "YuyvReference.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

cv::Mat Convert(const cv::Mat& bgr) {
    cv::Mat yuyv(bgr.size(), CV_8UC2);
    ConvertToYuyv(bgr, yuyv);
    return yuyv;
}

cv::Mat RandomPicture(int nWidth, int nHeight) {
    cv::Mat picture(nHeight, nWidth, CV_8UC3);
    // The seed comes from the size, so a given size yields the same picture on every run and a
    // failure can be repeated. The upper bound 256 is exclusive, which gives bytes 0 to 255.
    cv::RNG(nWidth * 7919 + nHeight).fill(picture, cv::RNG::UNIFORM, 0, 256);
    return picture;
}

} // namespace

TEST(YuyvConverter, PrimaryColoursGiveTheStandardCodes) {
    struct SCase {
        const char* szName;
        cv::Vec3b bgr;
        cv::Vec4b yuyv; // Y0 U Y1 V of a pair of this colour
    };
    const SCase cases[] = {
        {"black", {0, 0, 0}, {16, 128, 16, 128}},  {"white", {255, 255, 255}, {235, 128, 235, 128}},
        {"red", {0, 0, 255}, {81, 90, 81, 240}},   {"green", {0, 255, 0}, {145, 54, 145, 34}},
        {"blue", {255, 0, 0}, {41, 240, 41, 110}}, {"grey", {128, 128, 128}, {126, 128, 126, 128}},
    };
    for (const SCase& c : cases) {
        // Two pixels are the smallest YUYV unit, since they share one U and one V. The four bytes
        // of this single row are therefore the whole result.
        const cv::Mat yuyv = Convert(cv::Mat(1, 2, CV_8UC3, cv::Scalar(c.bgr)));
        EXPECT_EQ(cv::Vec4b(yuyv.ptr<std::uint8_t>(0)), c.yuyv) << c.szName;
    }
}

TEST(YuyvConverter, EveryColourIsWithinOneOfTheReference) {
    // All 2^24 colours, neighbours differing in blue only; 4096 rows of 4096.
    cv::Mat all(4096, 4096, CV_8UC3);
    for (int y = 0; y < all.rows; ++y) {
        for (int x = 0; x < all.cols; ++x) {
            // Row 1, column 2 gives 4098, which is 0x1002: blue 2, green 16, red 0.
            const int nColour = y * all.cols + x;
            all.at<cv::Vec3b>(y, x) = {static_cast<std::uint8_t>(nColour),
                                       static_cast<std::uint8_t>(nColour >> 8),
                                       static_cast<std::uint8_t>(nColour >> 16)};
        }
    }
    EXPECT_LE(LargestByteDifference(Convert(all), ReferenceYuyv(all)), 1);
}

TEST(YuyvConverter, OddSizesPaddedRowsAndUnlikeNeighboursMatchTheReference) {
    // Widths around the 16-pixel vector step, so both the vector and the pairwise code run.
    const cv::Size sizes[] = {{2, 1}, {14, 3}, {16, 2}, {18, 5}, {34, 9}, {640, 480}};
    for (const cv::Size size : sizes) {
        const cv::Mat picture = RandomPicture(size.width, size.height);
        // A device buffer whose rows are padded: the padding is left alone.
        cv::Mat device(size.height, size.width + 6, CV_8UC2, cv::Scalar::all(0xAB));
        // This header shares the memory of the wider buffer, so the converter must honour the row
        // step. At width 2 a row takes 16 bytes, of which only the first 4 belong to the picture.
        cv::Mat yuyv = device.colRange(0, size.width);
        ConvertToYuyv(picture, yuyv);
        EXPECT_LE(LargestByteDifference(yuyv, ReferenceYuyv(picture)), 1) << size;
        // countNonZero takes one channel only, hence the reshape of the two-channel padding.
        EXPECT_EQ(cv::countNonZero(device.colRange(size.width, device.cols).reshape(1) != 0xAB), 0)
            << size;
    }
}
