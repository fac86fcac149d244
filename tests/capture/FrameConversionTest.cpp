// Camera pixel formats into top-down blue-green-red: each format's byte order, the row order,
// row padding, and frames that are short or broken.

#include "capture/FrameConversion.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <linux/videodev2.h>
#include <ostream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

using namespace mirava;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Two-row frames: every pixel of the top row has one colour, every pixel of the bottom row
// another, so a flip or a channel swap shows in the corners.
struct SConversionCase {
    const char* name;
    SFrameLayout layout;
    Bytes bytes;
    cv::Vec3b top;
    cv::Vec3b bottom;
    int nTolerance;
    friend std::ostream& operator<<(std::ostream& out, const SConversionCase& c) {
        return out << c.name;
    }
};

// nRepeat copies of `unit` per row, then `nPadding` zero bytes; rows given top first.
Bytes Rows(std::initializer_list<Bytes> rows, int nRepeat, int nPadding = 0) {
    Bytes bytes;
    for (const Bytes& unit : rows) {
        for (int i = 0; i < nRepeat; ++i)
            bytes.insert(bytes.end(), unit.begin(), unit.end());
        bytes.insert(bytes.end(), nPadding, 0);
    }
    return bytes;
}

// White over black, at any size.
Bytes Jpeg(int nWidth = 16, int nHeight = 16) {
    cv::Mat picture(nHeight, nWidth, CV_8UC3, cv::Scalar(255, 255, 255));
    picture.rowRange(nHeight / 2, nHeight).setTo(cv::Scalar(0, 0, 0));
    Bytes encoded;
    cv::imencode(".jpg", picture, encoded);
    return encoded;
}

const cv::Vec3b WHITE(255, 255, 255);
const cv::Vec3b BLACK(0, 0, 0);
const cv::Vec3b RED(0, 0, 255);

class FrameConversion : public testing::TestWithParam<SConversionCase> {};

void ExpectTopAndBottom(const SFrameLayout& layout, const Bytes& bytes, const cv::Vec3b& top,
                        const cv::Vec3b& bottom, int nTolerance) {
    cv::Mat frame;
    ASSERT_TRUE(ConvertToBgr(layout, bytes.data(), bytes.size(), frame));
    ASSERT_EQ(frame.type(), CV_8UC3);
    if (layout.nWidth) {
        ASSERT_EQ(frame.size(), cv::Size(layout.nWidth, layout.nHeight));
    }
    const cv::Vec3b topRight = frame.at<cv::Vec3b>(0, frame.cols - 1);
    const cv::Vec3b bottomLeft = frame.at<cv::Vec3b>(frame.rows - 1, 0);
    EXPECT_LE(cv::norm(topRight, top, cv::NORM_INF), nTolerance) << topRight;
    EXPECT_LE(cv::norm(bottomLeft, bottom, cv::NORM_INF), nTolerance) << bottomLeft;
}

} // namespace

TEST_P(FrameConversion, GivesTopDownBlueGreenRed) {
    const SConversionCase& c = GetParam();
    ExpectTopAndBottom(c.layout, c.bytes, c.top, c.bottom, c.nTolerance);
}

// Studio-range YUV (BT.601): Y 235 is white, 16 black; Y 81, U 90, V 240 is pure red.
INSTANTIATE_TEST_SUITE_P(
    Formats, FrameConversion,
    testing::Values(
        SConversionCase{"bgr24_padded_rows",
                        {V4L2_PIX_FMT_BGR24, 4, 2, 16},
                        Rows({{10, 20, 30}, {40, 50, 60}}, 4, 4),
                        {10, 20, 30},
                        {40, 50, 60},
                        0},
        SConversionCase{"rgb24",
                        {V4L2_PIX_FMT_RGB24, 4, 2, 0},
                        Rows({{30, 20, 10}, {60, 50, 40}}, 4),
                        {10, 20, 30},
                        {40, 50, 60},
                        0},
        SConversionCase{"grey",
                        {V4L2_PIX_FMT_GREY, 4, 2, 4},
                        Rows({{200}, {7}}, 4),
                        {200, 200, 200},
                        {7, 7, 7},
                        0},
        SConversionCase{"yuyv_padded_rows",
                        {V4L2_PIX_FMT_YUYV, 4, 2, 12},
                        Rows({{81, 90, 81, 240}, {16, 128, 16, 128}}, 2, 4),
                        RED,
                        BLACK,
                        8},
        SConversionCase{"uyvy",
                        {V4L2_PIX_FMT_UYVY, 4, 2, 8},
                        Rows({{90, 81, 240, 81}, {128, 235, 128, 235}}, 2),
                        RED,
                        WHITE,
                        8},
        SConversionCase{
            "nv12", {V4L2_PIX_FMT_NV12, 4, 2, 4}, Rows({{235}, {16}, {128}}, 4), WHITE, BLACK, 2}),
    [](const auto& test) { return std::string(test.param.name); });

// Encoded here rather than in the table, which is built before any test runs.
TEST(FrameConversionJpeg, DecodesMotionJpeg) {
    ExpectTopAndBottom({V4L2_PIX_FMT_MJPEG, 0, 0, 0}, Jpeg(), WHITE, BLACK, 8);
}

// Decoded scaled down as asked, the size rounded up; scales the decoder lacks count as 1.
TEST(FrameConversionJpeg, DecodesScaledDown) {
    const Bytes jpeg = Jpeg(100, 64);
    for (const auto& [nScaleDown, size] :
         {std::pair{2, cv::Size(50, 32)}, {4, {25, 16}}, {8, {13, 8}}, {3, {100, 64}}}) {
        cv::Mat frame;
        ASSERT_TRUE(ConvertToBgr({V4L2_PIX_FMT_MJPEG, 100, 64, 0, nScaleDown}, jpeg.data(),
                                 jpeg.size(), frame));
        EXPECT_EQ(frame.size(), size) << nScaleDown;
        EXPECT_LE(cv::norm(frame.at<cv::Vec3b>(0, 0), WHITE, cv::NORM_INF), 8);
        EXPECT_LE(cv::norm(frame.at<cv::Vec3b>(frame.rows - 1, 0), BLACK, cv::NORM_INF), 8);
    }
}

TEST(FrameConversionFailure, ShortOrBrokenFramesGiveNoImage) {
    const Bytes yuyv = Rows({{16, 128, 16, 128}}, 3); // 4x2 YUYV needs 16 bytes
    const Bytes odd(64, 16);
    const Bytes noise(64, 0x5a);
    const Bytes jpeg = Jpeg(64, 64);
    const Bytes truncated(jpeg.begin(), jpeg.end() - 40);
    struct SCase {
        const char* name;
        SFrameLayout layout;
        const Bytes& bytes;
    } cases[] = {
        {"short", {V4L2_PIX_FMT_YUYV, 4, 2, 8}, yuyv},
        {"stride_below_row", {V4L2_PIX_FMT_YUYV, 4, 2, 4}, odd},
        {"odd_width_yuyv", {V4L2_PIX_FMT_YUYV, 3, 2, 6}, odd},
        {"odd_height_nv12", {V4L2_PIX_FMT_NV12, 4, 3, 4}, odd},
        {"not_a_jpeg", {V4L2_PIX_FMT_MJPEG, 0, 0, 0}, noise},
        {"truncated_jpeg", {V4L2_PIX_FMT_MJPEG, 64, 64, 0}, truncated},
        {"unknown_format", {V4L2_PIX_FMT_H264, 4, 2, 8}, odd},
        {"no_size", {V4L2_PIX_FMT_GREY, 0, 0, 0}, odd},
        // Sizes a driver could report whose products overflow: rows of the two NV12 planes
        // past INT_MAX, and a stride whose multiple wraps round to a few bytes.
        {"nv12_rows_past_int", {V4L2_PIX_FMT_NV12, 4, INT_MAX - 1, 4}, odd},
        {"stride_wrapping_round", {V4L2_PIX_FMT_GREY, 4, 3, SIZE_MAX / 2 + 1}, odd},
    };
    for (const SCase& c : cases) {
        cv::Mat frame;
        EXPECT_FALSE(ConvertToBgr(c.layout, c.bytes.data(), c.bytes.size(), frame)) << c.name;
    }
}

// A frame of a few hundred bytes whose header declares a picture just past FRAME_MAX_PIXELS:
// refused before the decoder allocates for it.
TEST(FrameConversionFailure, JpegDeclaringTooManyPixelsIsNotDecoded) {
    Bytes jpeg = Jpeg();
    const std::uint8_t sof[] = {0xff, 0xc0}; // baseline start of frame: length, precision, size
    const auto pSof = std::search(jpeg.begin(), jpeg.end(), std::begin(sof), std::end(sof));
    ASSERT_LT(pSof + 9, jpeg.end());
    constexpr int HEIGHT = 4097;
    constexpr int WIDTH = 8192;
    static_assert(std::int64_t{WIDTH} * HEIGHT > FRAME_MAX_PIXELS);
    const std::uint8_t size[] = {HEIGHT >> 8, HEIGHT & 0xff, WIDTH >> 8, WIDTH & 0xff};
    std::copy(std::begin(size), std::end(size), pSof + 5);
    cv::Mat frame;
    EXPECT_FALSE(ConvertToBgr({V4L2_PIX_FMT_MJPEG, 0, 0, 0}, jpeg.data(), jpeg.size(), frame));
}

TEST(FrameConversionReuse, TheImageIsReusedWhileTheSizeStays) {
    const Bytes grey(4 * 2, 100);
    cv::Mat frame;
    ASSERT_TRUE(ConvertToBgr({V4L2_PIX_FMT_GREY, 4, 2, 4}, grey.data(), grey.size(), frame));
    const std::uint8_t* pPixels = frame.data;
    ASSERT_TRUE(ConvertToBgr({V4L2_PIX_FMT_GREY, 4, 2, 4}, grey.data(), grey.size(), frame));
    EXPECT_EQ(frame.data, pPixels);
    ASSERT_TRUE(ConvertToBgr({V4L2_PIX_FMT_GREY, 2, 4, 2}, grey.data(), grey.size(), frame));
    EXPECT_EQ(frame.size(), cv::Size(2, 4));
}
