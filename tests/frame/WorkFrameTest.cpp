// The 4:3 centre of frames of any shape, and how far a JPEG frame may be scaled down in decoding
// for its centre to still hold the 480x360 picture.

#include "frame/WorkFrame.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

using namespace mirava;

TEST(FrameShape, TheFourByThreeCentreOfAnyShape) {
    const struct {
        cv::Size size;
        cv::Rect centre;
    } cases[] = {
        {{640, 480}, {0, 0, 640, 480}},    // 4:3 already
        {{1280, 720}, {160, 0, 960, 720}}, // 16:9: a band from the middle
        {{1920, 1080}, {240, 0, 1440, 1080}},
        {{640, 400}, {53, 0, 533, 400}},  // 16:10, rounded to the nearest pixel
        {{500, 500}, {0, 62, 500, 375}},  // a square portrait
        {{360, 640}, {0, 185, 360, 270}}, // upright
        {{1, 1000}, {0, 499, 1, 1}},      // never empty
        {{0, 480}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FourByThreeCentre(c.size), c.centre) << c.size;
}

TEST(FrameShape, JpegFramesAreDecodedNoSmallerThanThePictureNeeds) {
    const struct {
        cv::Size size;
        int nScaleDown;
    } cases[] = {
        {{640, 480}, 1},   {{960, 720}, 2},   {{1280, 720}, 2},  {{1280, 960}, 2},
        {{1920, 1080}, 2}, {{1920, 1440}, 4}, {{3840, 2160}, 4}, {{7680, 4320}, 8},
        {{320, 240}, 1},   {{900, 700}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeScaleDown(c.size), c.nScaleDown) << c.size;
}
