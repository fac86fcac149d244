#include "pipeline/FrameConversions.h"

#include "CameraFrames.h"
#include "YuyvReference.h"

#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

const cv::Size CAMERA_SIZE(640, 480);

// The bytes of `frame` in the form `need`, made by a fresh set of conversions.
std::vector<std::uint8_t> Convert(const cv::Mat& frame, const SFrameNeed& need) {
    CFrameConversions conversions;
    conversions.SetFrame(frame, 0, 1);
    const SOutputFrame* pFrame = conversions.Get(need);
    EXPECT_NE(pFrame, nullptr) << FrameFormatName(need.eFormat);
    if (!pFrame)
        return {};
    EXPECT_EQ(pFrame->nBytes, need.FrameBytes());
    return {pFrame->pBytes, pFrame->pBytes + pFrame->nBytes};
}

// A smooth picture, as a camera sees: colour ramps across and down, no edge sharper than the
// 4:2:0 formats can carry.
cv::Mat SmoothFrame() {
    cv::Mat frame(360, 480, CV_8UC3);
    frame.forEach<cv::Vec3b>([](cv::Vec3b& pixel, const int* pPosition) {
        const int y = pPosition[0];
        const int x = pPosition[1];
        pixel = cv::Vec3b(static_cast<uchar>(20 + x * 200 / 480), static_cast<uchar>(230 - y / 2),
                          static_cast<uchar>(40 + (x + y) / 5));
    });
    return frame;
}

} // namespace

TEST(FrameConversions, EachFormatLaysOutItsPlanesAsReadersExpect) {
    // Red is Y 81, U 90, V 240 in BT.601 limited range; a frame of it shows where each byte goes.
    struct SCase {
        EFrameFormat eFormat;
        std::size_t nFrameBytes;
        std::size_t nRowBytes;
        std::vector<std::uint8_t> head; // the first bytes of the frame, repeating
        std::vector<std::uint8_t> tail; // the last bytes, repeating (the last plane)
    };
    const SCase cases[] = {
        {EFrameFormat::YUY2, 640 * 480 * 2, 1280, {81, 90, 81, 240}, {81, 90, 81, 240}},
        {EFrameFormat::I420, 640 * 480 * 3 / 2, 640, {81}, {240}},
        {EFrameFormat::NV12, 640 * 480 * 3 / 2, 640, {81}, {90, 240}},
        {EFrameFormat::RGBA, 640 * 480 * 4, 2560, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {EFrameFormat::BGRA, 640 * 480 * 4, 2560, {0, 0, 255, 255}, {0, 0, 255, 255}},
        {EFrameFormat::BGR, 640 * 480 * 3, 1920, {0, 0, 255}, {0, 0, 255}},
    };
    const cv::Mat red(360, 480, CV_8UC3, cv::Scalar(0, 0, 255));
    for (const SCase& c : cases) {
        const std::string_view szName = FrameFormatName(c.eFormat);
        EXPECT_EQ(FrameBytes(c.eFormat, CAMERA_SIZE), c.nFrameBytes) << szName;
        EXPECT_EQ(RowBytes(c.eFormat, CAMERA_SIZE), c.nRowBytes) << szName;
        const std::vector<std::uint8_t> bytes = Convert(red, {CAMERA_SIZE, c.eFormat});
        ASSERT_EQ(bytes.size(), c.nFrameBytes) << szName;
        // Within 1: OpenCV's I420 coder rounds its own way. A span every pattern divides.
        constexpr std::size_t SPAN = 640 * 12;
        for (std::size_t i = 0; i < SPAN; ++i) {
            ASSERT_NEAR(bytes[i], c.head[i % c.head.size()], 1) << szName << " byte " << i;
            const std::size_t nFromEnd = bytes.size() - SPAN + i;
            ASSERT_NEAR(bytes[nFromEnd], c.tail[i % c.tail.size()], 1)
                << szName << " byte " << nFromEnd;
        }
    }
    // I420's U plane lies between the luma and the V plane.
    const std::vector<std::uint8_t> i420 = Convert(red, {CAMERA_SIZE, EFrameFormat::I420});
    EXPECT_NEAR(i420[640 * 480], 90, 1);
    EXPECT_NEAR(i420[640 * 480 * 5 / 4 - 1], 90, 1);
    EXPECT_NEAR(i420[640 * 480 * 5 / 4], 240, 1);
}

TEST(FrameConversions, ReadersDecodeTheScaledPictureInEveryFormat) {
    const cv::Mat frame = SmoothFrame();
    cv::Mat expected;
    cv::resize(frame, expected, CAMERA_SIZE, 0, 0, cv::INTER_LINEAR);
    for (const EFrameFormat eFormat : CAMERA_FORMATS) {
        std::vector<std::uint8_t> bytes = Convert(frame, {CAMERA_SIZE, eFormat});
        const cv::Mat decoded = DecodeCameraFrame(bytes.data(), eFormat, CAMERA_SIZE);
        // RGB formats only reorder; YUV formats lose a little to rounding in both directions.
        const bool bRgb = eFormat == EFrameFormat::RGBA || eFormat == EFrameFormat::BGRA;
        EXPECT_LE(LargestByteDifference(decoded, expected), bRgb ? 0 : 3)
            << FrameFormatName(eFormat);
    }
}

TEST(FrameConversions, RowsBottomUpPaddedOrAsTheyStand) {
    const cv::Mat frame = SmoothFrame();
    cv::Mat small;
    cv::resize(frame, small, {320, 240}, 0, 0, cv::INTER_LINEAR);
    cv::Mat flipped;
    cv::flip(small, flipped, 0);
    // The shared buffer's frame: 320x240 from the bottom row up, byte for byte.
    const std::vector<std::uint8_t> bottomUp =
        Convert(frame, {{320, 240}, EFrameFormat::BGR, true});
    EXPECT_EQ(cv::norm(cv::Mat(240, 320, CV_8UC3, const_cast<std::uint8_t*>(bottomUp.data())),
                       flipped, cv::NORM_INF),
              0);

    // A device's padded rows and a frame longer than its rows: the padding stays zero.
    const SFrameNeed padded{CAMERA_SIZE, EFrameFormat::YUY2, false, 1280 + 64, 1344 * 480 + 100};
    const std::vector<std::uint8_t> device = Convert(frame, padded);
    cv::Mat scaled;
    cv::resize(frame, scaled, CAMERA_SIZE, 0, 0, cv::INTER_LINEAR);
    const cv::Mat rows(480, 1344, CV_8UC1, const_cast<std::uint8_t*>(device.data()));
    EXPECT_LE(LargestByteDifference(
                  cv::Mat(CAMERA_SIZE, CV_8UC2, const_cast<std::uint8_t*>(device.data()), 1344),
                  ReferenceYuyv(scaled)),
              1);
    EXPECT_EQ(cv::countNonZero(rows.colRange(1280, 1344)), 0);
    EXPECT_EQ(cv::countNonZero(
                  cv::Mat(1, 100, CV_8UC1, const_cast<std::uint8_t*>(device.data() + 1344 * 480))),
              0);

    // The composed frame as it stands is handed out without a copy.
    CFrameConversions conversions;
    conversions.SetFrame(frame, 0, 1);
    const SOutputFrame* pSame = conversions.Get({frame.size(), EFrameFormat::BGR});
    ASSERT_NE(pSame, nullptr);
    EXPECT_EQ(pSame->pBytes, frame.data);

    // Forms no frame can be made in.
    for (const SFrameNeed& bad :
         {SFrameNeed{{0, 480}, EFrameFormat::BGR}, SFrameNeed{{641, 480}, EFrameFormat::YUY2},
          SFrameNeed{{640, 481}, EFrameFormat::I420},
          SFrameNeed{CAMERA_SIZE, EFrameFormat::RGBA, true},
          SFrameNeed{CAMERA_SIZE, EFrameFormat::YUY2, false, 1000},
          SFrameNeed{CAMERA_SIZE, EFrameFormat::YUY2, false, 0, 1000}})
        EXPECT_EQ(conversions.Get(bad), nullptr) << FrameFormatName(bad.eFormat) << bad.size;
}

// However many outputs ask, each size is scaled and each form made once a frame, and a steady
// stream allocates nothing new.
TEST(FrameConversions, EachFormIsMadeOncePerFrameForEveryOutputThatAsks) {
    const cv::Mat frame = SmoothFrame();
    const SFrameNeed yuy2{CAMERA_SIZE, EFrameFormat::YUY2};
    const SFrameNeed rgba{CAMERA_SIZE, EFrameFormat::RGBA};
    const SFrameNeed buffer{{320, 240}, EFrameFormat::BGR, true};
    CFrameConversions conversions;
    const std::uint8_t* pFirstYuy2 = nullptr;
    for (std::uint64_t n = 1; n <= 3; ++n) {
        conversions.SetFrame(frame, 0, n);
        const SOutputFrame* pA = conversions.Get(yuy2);
        const SOutputFrame* pB = conversions.Get(yuy2);
        conversions.Get(rgba);
        conversions.Get(buffer);
        conversions.Get(rgba);
        ASSERT_NE(pA, nullptr);
        EXPECT_EQ(pA, pB) << "the second output gets the same bytes";
        EXPECT_EQ(pA->nSequence, n);
        EXPECT_EQ(conversions.GetFormsMade(), 3);
        EXPECT_EQ(conversions.GetSizesScaled(), 2);
        if (n == 1)
            pFirstYuy2 = pA->pBytes;
        EXPECT_EQ(pA->pBytes, pFirstYuy2) << "the form's buffer is kept from frame to frame";
    }
}
