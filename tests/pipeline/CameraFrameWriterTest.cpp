#include "pipeline/CameraFrameWriter.h"

#include "CameraFrames.h"
#include "YuyvReference.h"

#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

const cv::Size CAMERA_SIZE(640, 480);

std::vector<std::uint8_t> Write(const cv::Mat& frame, ECameraFormat eFormat, cv::Size size) {
    // One byte more than the frame, which must stay untouched.
    std::vector<std::uint8_t> bytes(CameraFrameBytes(eFormat, size) + 1, 0x5a);
    CCameraFrameWriter writer;
    writer.Write(frame, eFormat, size, bytes.data());
    EXPECT_EQ(bytes.back(), 0x5a) << CameraFormatName(eFormat) << ": written past the frame";
    bytes.pop_back();
    return bytes;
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

TEST(CameraFrameWriter, EachFormatLaysOutItsPlanesAsReadersExpect) {
    // Red is Y 81, U 90, V 240 in BT.601 limited range; a frame of it shows where each byte goes.
    struct SCase {
        ECameraFormat eFormat;
        std::size_t nFrameBytes;
        std::size_t nRowBytes;
        std::vector<std::uint8_t> head; // the first bytes of the frame, repeating
        std::vector<std::uint8_t> tail; // the last bytes, repeating (the last plane)
    };
    const SCase cases[] = {
        {ECameraFormat::YUY2, 640 * 480 * 2, 1280, {81, 90, 81, 240}, {81, 90, 81, 240}},
        {ECameraFormat::I420, 640 * 480 * 3 / 2, 640, {81}, {240}},
        {ECameraFormat::NV12, 640 * 480 * 3 / 2, 640, {81}, {90, 240}},
        {ECameraFormat::RGBA, 640 * 480 * 4, 2560, {255, 0, 0, 255}, {255, 0, 0, 255}},
        {ECameraFormat::BGRA, 640 * 480 * 4, 2560, {0, 0, 255, 255}, {0, 0, 255, 255}},
    };
    const cv::Mat red(360, 480, CV_8UC3, cv::Scalar(0, 0, 255));
    for (const SCase& c : cases) {
        const std::string_view szName = CameraFormatName(c.eFormat);
        EXPECT_EQ(CameraFrameBytes(c.eFormat, CAMERA_SIZE), c.nFrameBytes) << szName;
        EXPECT_EQ(CameraRowBytes(c.eFormat, CAMERA_SIZE), c.nRowBytes) << szName;
        const std::vector<std::uint8_t> bytes = Write(red, c.eFormat, CAMERA_SIZE);
        // Within 1: OpenCV's I420 coder rounds its own way.
        for (std::size_t i = 0; i < 640 * 4; ++i) {
            ASSERT_NEAR(bytes[i], c.head[i % c.head.size()], 1) << szName << " byte " << i;
            const std::size_t nFromEnd = bytes.size() - 640 * 4 + i;
            ASSERT_NEAR(bytes[nFromEnd], c.tail[i % c.tail.size()], 1)
                << szName << " byte " << nFromEnd;
        }
    }
    // I420's U plane lies between the luma and the V plane.
    const std::vector<std::uint8_t> i420 = Write(red, ECameraFormat::I420, CAMERA_SIZE);
    EXPECT_NEAR(i420[640 * 480], 90, 1);
    EXPECT_NEAR(i420[640 * 480 * 5 / 4 - 1], 90, 1);
    EXPECT_NEAR(i420[640 * 480 * 5 / 4], 240, 1);
}

TEST(CameraFrameWriter, ReadersDecodeTheScaledPictureInEveryFormat) {
    const cv::Mat frame = SmoothFrame();
    cv::Mat expected;
    cv::resize(frame, expected, CAMERA_SIZE, 0, 0, cv::INTER_LINEAR);
    for (const ECameraFormat eFormat : CAMERA_FORMATS) {
        std::vector<std::uint8_t> bytes = Write(frame, eFormat, CAMERA_SIZE);
        const cv::Mat decoded = DecodeCameraFrame(bytes.data(), eFormat, CAMERA_SIZE);
        // RGB formats only reorder; YUV formats lose a little to rounding in both directions.
        const bool bRgb = eFormat == ECameraFormat::RGBA || eFormat == ECameraFormat::BGRA;
        EXPECT_LE(LargestByteDifference(decoded, expected), bRgb ? 0 : 3)
            << CameraFormatName(eFormat);
    }
}
