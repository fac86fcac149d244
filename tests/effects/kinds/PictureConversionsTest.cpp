/*
 * Checks the conversions between pictures, whose rows count from the bottom, and OpenCV images,
 * whose rows count from the top. Small hand-made pictures pin down the row order of colour and
 * alpha. Random images then go to a picture and back and must return byte for byte, and the last
 * test covers an image larger than its picture.
 */
#include "effects/kinds/PictureConversions.h"

#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace mirava {
namespace {

// Random bytes make swapped channels, flipped rows or a wrong row step visible, which a plain
// colour would hide.
cv::Mat CodedImage(int nWidth, int nHeight) {
    cv::Mat image(nHeight, nWidth, CV_8UC3);
    cv::randu(image, 0, 256);
    return image;
}

bool SameBytes(const cv::Mat& a, const cv::Mat& b) {
    // Size and type are compared first, because cv::norm throws on images that do not match and
    // the test would then end in an exception instead of a plain failure.
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(PictureConversionsTest, PictureRowsComeOutTopDown) {
    // Bottom row (picture row 0) red, top row blue.
    const std::uint8_t rows[] = {0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0};
    // Two pixels of 24 bits fill the 6 bytes given as the row step, so the array has no padding
    // between its rows.
    CPicture picture;
    ASSERT_TRUE(picture.CreateFromArray(rows, 2, 2, 24, 6, false));
    const cv::Mat image = PictureToImage(picture);
    ASSERT_EQ(image.size(), cv::Size(2, 2));
    EXPECT_EQ(image.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(image.at<cv::Vec3b>(1, 0), cv::Vec3b(0, 0, 255));
    // Without an alpha plane the mask is transparent everywhere.
    const cv::Mat mask = AlphaToMask(picture);
    ASSERT_EQ(mask.size(), cv::Size(2, 2));
    EXPECT_EQ(cv::countNonZero(mask), 0);
    EXPECT_TRUE(PictureToImage(CPicture()).empty());
    EXPECT_TRUE(AlphaToMask(CPicture()).empty());
}

TEST(PictureConversionsTest, AlphaComesOutTopDown) {
    cv::Mat bgra(3, 4, CV_8UC4, cv::Scalar(1, 2, 3, 0));
    // Only the top row is opaque enough to count, so a flipped mask would put the value 200 in row
    // 2 and fail both checks.
    bgra.row(0).setTo(cv::Scalar(1, 2, 3, 200));
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", bgra, png));
    CPicture picture;
    ASSERT_TRUE(picture.Decode(png.data(), png.size()));
    const cv::Mat mask = AlphaToMask(picture);
    EXPECT_EQ(cv::countNonZero(mask.row(0) == 200), 4);
    EXPECT_EQ(cv::countNonZero(mask.rowRange(1, 3)), 0);
}

TEST(PictureConversionsTest, FrameRoundTripKeepsEveryByte) {
    // Widths 5 and 7 give rows of 15 and 21 bytes, which are no multiple of four, so mistakes with
    // padded rows would show. Width 480 gives 1440, which is one.
    for (const cv::Size size : {cv::Size(480, 360), cv::Size(5, 3), cv::Size(7, 9)}) {
        const cv::Mat original = CodedImage(size.width, size.height);
        CPicture picture;
        ASSERT_TRUE(FrameToPicture(original, picture));
        EXPECT_FALSE(picture.HasAlpha());
        // The image's top row is the picture's top row.
        EXPECT_EQ(picture.GetPixelColor(0, size.height - 1).nBlue, original.at<cv::Vec3b>(0, 0)[0]);
        // The target has the right size and type beforehand, since PictureIntoImage fills an
        // existing image.
        cv::Mat back(size, CV_8UC3, cv::Scalar::all(0));
        PictureIntoImage(picture, back);
        EXPECT_TRUE(SameBytes(back, original)) << size;
    }
    // A region of a larger image has a row step longer than its rows.
    const cv::Mat large = CodedImage(20, 10);
    // Its rows are 27 bytes long but lie 60 bytes apart in the larger image, so copying it as one
    // block would pick up foreign pixels.
    const cv::Mat region = large(cv::Rect(3, 2, 9, 5));
    CPicture picture;
    ASSERT_TRUE(FrameToPicture(region, picture));
    cv::Mat back(region.size(), CV_8UC3);
    PictureIntoImage(picture, back);
    EXPECT_TRUE(SameBytes(back, region));
    EXPECT_FALSE(FrameToPicture(cv::Mat(4, 4, CV_8UC1), picture));
    // The picture still held the region from before, so a refused frame must also clear what was
    // there.
    EXPECT_FALSE(picture.IsValid());
}

TEST(PictureConversionsTest, ImageBeyondASmallerPictureTakesItsBottomLeftColour) {
    const cv::Mat small = CodedImage(3, 2);
    CPicture picture;
    ASSERT_TRUE(FrameToPicture(small, picture));
    cv::Mat image(4, 5, CV_8UC3, cv::Scalar::all(9));
    PictureIntoImage(picture, image);
    EXPECT_TRUE(SameBytes(image(cv::Rect(0, 0, 3, 2)), small));
    // Image row 1 is the bottom row of the 3 x 2 picture. The two checks below probe a pixel to
    // the right of the picture and one beneath it.
    const cv::Vec3b bottomLeft = small.at<cv::Vec3b>(1, 0);
    EXPECT_EQ(image.at<cv::Vec3b>(0, 4), bottomLeft);
    EXPECT_EQ(image.at<cv::Vec3b>(3, 0), bottomLeft);
    cv::Mat untouched = image.clone();
    // An empty picture has no corner colour to spread, so the image keeps its content.
    PictureIntoImage(CPicture(), untouched);
    EXPECT_TRUE(SameBytes(untouched, image));
}

} // namespace
} // namespace mirava
