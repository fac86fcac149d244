// The camera mode Mirava streams in, chosen from what a scripted camera lists: sizes one by one
// or as a range, frame rates, a camera that refuses a rate or lists nothing; the JPEG frames of
// a larger mode decoded scaled down; and corrupt JPEG frames in a stream.

#include "PipelineFakes.h"
#include "ScriptedCapture.h"
#include "capture/SourceChoice.h"
#include "capture/WebcamCapture.h"
#include "pipeline/FramePipeline.h"

#include <ostream>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirava;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr v4l2_fract FPS_30{1, 30};
constexpr v4l2_fract FPS_15{1, 15};
constexpr v4l2_fract FPS_10{1, 10};
constexpr v4l2_fract FPS_5{1, 5};

// A JPEG of one colour.
Bytes Jpeg(int nWidth, int nHeight, cv::Scalar colour) {
    Bytes bytes;
    cv::imencode(".jpg", cv::Mat(nHeight, nWidth, CV_8UC3, colour), bytes);
    return bytes;
}

struct SModeCase {
    const char* name;
    std::function<void(CFakeV4l2Device&)> script;
    std::string mode;    // as the capture describes it
    cv::Size asked;      // the size asked with VIDIOC_S_FMT
    v4l2_fract interval; // asked with VIDIOC_S_PARM; 0/0: none asked
    cv::Size frame;      // of the frames it hands out
    friend std::ostream& operator<<(std::ostream& out, const SModeCase& c) { return out << c.name; }
};

class CameraMode : public testing::TestWithParam<SModeCase> {};

// True once `done` holds, false when it does not within 10 s. JPEG frames are decoded on the
// capture's own thread.
bool Eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// JPEG frames of the mode's size, so that MJPEG modes deliver something to decode.
void JpegFrames(CFakeV4l2Device& device) {
    device.m_makeFrame = [&device](int) {
        return Jpeg(device.m_nWidth, device.m_nHeight, cv::Scalar(0, 128, 255));
    };
}

} // namespace

TEST_P(CameraMode, StreamsInTheModeThatServesThePictureBest) {
    const SModeCase& c = GetParam();
    CScriptedCapture scripted;
    scripted.Device().m_bRealTimeWaits = true; // MJPEG is decoded on the capture's own thread
    c.script(scripted.Device());
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, CAMERA_WIDTH, CAMERA_HEIGHT));
    EXPECT_EQ(scripted.Capture().DescribeMode(), c.mode);
    EXPECT_EQ(cv::Size(scripted.Device().m_nSetWidth, scripted.Device().m_nSetHeight), c.asked);
    EXPECT_EQ(scripted.Device().m_askedInterval.numerator, c.interval.numerator);
    EXPECT_EQ(scripted.Device().m_askedInterval.denominator, c.interval.denominator);
    const cv::Mat* pFrame = scripted.Capture().GrabFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->size(), c.frame);
    EXPECT_EQ(pFrame->type(), CV_8UC3);
}

INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraMode,
    testing::Values(
        // A laptop camera whose larger sizes are all 16:9, and fast only as MJPEG.
        SModeCase{"only_16_by_9",
                  [](CFakeV4l2Device& d) {
                      d.OfferModes({{V4L2_PIX_FMT_YUYV, 640, 360, {FPS_30}},
                                    {V4L2_PIX_FMT_YUYV, 1280, 720, {FPS_10}},
                                    {V4L2_PIX_FMT_MJPEG, 640, 360, {FPS_30}},
                                    {V4L2_PIX_FMT_MJPEG, 1280, 720, {FPS_30, FPS_15}},
                                    {V4L2_PIX_FMT_MJPEG, 1920, 1080, {FPS_30}}});
                      JpegFrames(d);
                  },
                  "1280x720 MJPEG, 30 fps",
                  {1280, 720},
                  FPS_30,
                  {640, 360}}, // decoded at half size, whose 4:3 centre is the working frame
        SModeCase{"yuyv_up_to_640x480_mjpeg_above",
                  [](CFakeV4l2Device& d) {
                      d.OfferModes({{V4L2_PIX_FMT_MJPEG, 1280, 720, {FPS_30}},
                                    {V4L2_PIX_FMT_MJPEG, 640, 480, {FPS_30}},
                                    {V4L2_PIX_FMT_YUYV, 320, 240, {FPS_30}},
                                    {V4L2_PIX_FMT_YUYV, 640, 480, {FPS_15, FPS_30}},
                                    {V4L2_PIX_FMT_YUYV, 1280, 720, {FPS_10}}});
                  },
                  "640x480 YUYV, 30 fps",
                  {640, 480},
                  FPS_30,
                  {640, 480}},
        SModeCase{"sizes_as_a_range",
                  [](CFakeV4l2Device& d) {
                      d.m_offered = {V4L2_PIX_FMT_YUYV};
                      d.m_sizeRange = v4l2_frmsize_stepwise{160, 1920, 16, 120, 1080, 8};
                      d.m_intervalRange = v4l2_frmival_stepwise{{1, 60}, {1, 5}, {1, 60}};
                  },
                  "640x480 YUYV, 30 fps",
                  {640, 480},
                  FPS_30,
                  {640, 480}},
        SModeCase{"refuses_to_set_a_rate",
                  [](CFakeV4l2Device& d) {
                      d.OfferModes({{V4L2_PIX_FMT_YUYV, 640, 480, {FPS_30}}});
                      d.m_bRefusesParm = true;
                  },
                  "640x480 YUYV", // the rate is not known
                  {640, 480},
                  {0, 0},
                  {640, 480}},
        SModeCase{"lists_no_sizes",
                  [](CFakeV4l2Device& d) {
                      d.m_offered = {V4L2_PIX_FMT_YUYV};
                      d.m_nWidth = 352; // what it settles on
                      d.m_nHeight = 288;
                  },
                  "352x288 YUYV, 30 fps", // the rate it reports
                  {CAMERA_WIDTH, CAMERA_HEIGHT},
                  {0, 0},
                  {352, 288}},
        SModeCase{"only_small_or_slow_modes",
                  [](CFakeV4l2Device& d) {
                      d.OfferModes({{V4L2_PIX_FMT_YUYV, 160, 120, {FPS_30}},
                                    {V4L2_PIX_FMT_YUYV, 320, 240, {FPS_30}},
                                    {V4L2_PIX_FMT_YUYV, 640, 480, {FPS_10, FPS_5}}});
                  },
                  "320x240 YUYV, 30 fps",
                  {320, 240},
                  FPS_30,
                  {320, 240}},
        SModeCase{"four_by_three_before_wider",
                  [](CFakeV4l2Device& d) {
                      d.OfferModes({{V4L2_PIX_FMT_YUYV, 848, 480, {FPS_30}},
                                    {V4L2_PIX_FMT_YUYV, 640, 480, {FPS_30}},
                                    {V4L2_PIX_FMT_YUYV, 960, 720, {FPS_30}}});
                  },
                  "640x480 YUYV, 30 fps",
                  {640, 480},
                  FPS_30,
                  {640, 480}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CameraModeList, ListsTheModesInConvertibleFormatsWithTheirBestRate) {
    CFakeV4l2Device device;
    device.OfferModes({{V4L2_PIX_FMT_H264, 1920, 1080, {FPS_30}},
                       {V4L2_PIX_FMT_YUYV, 640, 480, {{1, 60}, FPS_30, FPS_15}},
                       {V4L2_PIX_FMT_YUYV, 1280, 720, {FPS_10, FPS_5}},
                       {V4L2_PIX_FMT_YUYV, 320, 240, {}}});
    const std::vector<SCameraMode> modes = ListCameraModes(device);
    std::vector<std::string> described;
    for (const SCameraMode& mode : modes)
        described.push_back(DescribeMode(mode));
    EXPECT_EQ(described, (std::vector<std::string>{"640x480 YUYV, 30 fps", "1280x720 YUYV, 10 fps",
                                                   "320x240 YUYV"}));
}

TEST(CameraModeList, DescribesTheModesAndMarksTheChosenOne) {
    CFakeV4l2Device device;
    device.OfferModes(
        {{V4L2_PIX_FMT_YUYV, 640, 480, {FPS_30}}, {V4L2_PIX_FMT_MJPEG, 1280, 720, {FPS_30}}});
    EXPECT_EQ(DescribeCameraModes(device, 320, 240),
              (std::vector<std::string>{"* 640x480 YUYV, 30 fps", "  1280x720 MJPEG, 30 fps"}));
    device.m_modes.clear();
    EXPECT_EQ(DescribeCameraModes(device, 320, 240),
              std::vector<std::string>{"lists no modes: asked for 320x240"});
}

// Cheap cameras send frames cut short or garbled, above all as they start: each is dropped and
// counted, never handed out half grey, and the next whole frame comes through.
TEST(CameraJpegStream, CorruptFramesAreDroppedAndCounted) {
    const Bytes blue = Jpeg(640, 480, cv::Scalar(255, 0, 0));
    const Bytes red = Jpeg(640, 480, cv::Scalar(0, 0, 255));
    Bytes truncated(blue.begin(), blue.begin() + static_cast<long>(blue.size() / 2));
    Bytes garbled = red;
    for (std::size_t i = garbled.size() / 2; i < garbled.size() / 2 + 64; ++i)
        garbled[i] = static_cast<std::uint8_t>(i * 37);
    const std::vector<Bytes> stream = {blue, truncated, garbled, Bytes(300, 0xff), red};

    CScriptedCapture scripted;
    CFakeV4l2Device& device = scripted.Device();
    device.m_bRealTimeWaits = true; // frames come while the decoding thread waits
    device.OfferModes({{V4L2_PIX_FMT_MJPEG, 640, 480, {FPS_30}}});
    device.m_makeFrame = [&stream](int nFrame) { return stream[std::size_t(nFrame - 1)]; };
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, CAMERA_WIDTH, CAMERA_HEIGHT));

    CWebcamCapture& capture = scripted.Capture();
    const cv::Mat* pFrame = capture.GrabFrame(); // the build waited for the first
    ASSERT_NE(pFrame, nullptr);
    EXPECT_LE(cv::norm(pFrame->at<cv::Vec3b>(400, 300), cv::Vec3b(255, 0, 0), cv::NORM_INF), 4);
    for (long nCorrupt = 1; nCorrupt <= 3; ++nCorrupt) {
        device.Deliver();
        ASSERT_TRUE(Eventually([&] { return capture.GetCorruptFrames() == nCorrupt; }));
        EXPECT_EQ(capture.GrabFrame(), nullptr) << "frame " << nCorrupt + 1;
    }
    device.Deliver();
    ASSERT_TRUE(Eventually([&] { return (pFrame = capture.GrabFrame()) != nullptr; }));
    EXPECT_LE(cv::norm(pFrame->at<cv::Vec3b>(400, 300), cv::Vec3b(0, 0, 255), cv::NORM_INF), 4);
    EXPECT_EQ(capture.GetCorruptFrames(), 3);
}

namespace {

// The bounding box of the bright pixels of a frame.
cv::Rect BrightBox(const cv::Mat& frame) {
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    return cv::boundingRect(grey > 128);
}

} // namespace

// A camera with only 16:9 modes: its picture is cropped to 4:3 around the centre, not squeezed,
// so a circle stays a circle; decoded at half size, the crop is the working frame itself.
TEST(CameraJpegStream, AWideCameraIsCroppedNotSqueezed) {
    cv::Mat circle(720, 1280, CV_8UC3, cv::Scalar::all(0));
    cv::circle(circle, {640, 360}, 300, cv::Scalar::all(255), cv::FILLED);
    Bytes jpeg;
    cv::imencode(".jpg", circle, jpeg);

    CScriptedCapture scripted;
    scripted.Device().m_bRealTimeWaits = true; // the decoding thread waits between frames
    scripted.Device().OfferModes(
        {{V4L2_PIX_FMT_YUYV, 640, 360, {FPS_30}}, {V4L2_PIX_FMT_MJPEG, 1280, 720, {FPS_30}}});
    scripted.Device().m_makeFrame = [&jpeg](int) { return jpeg; };
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, CAMERA_WIDTH, CAMERA_HEIGHT));
    ASSERT_EQ(scripted.Capture().DescribeMode(), "1280x720 MJPEG, 30 fps");

    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    pipeline.SetSource(scripted.HandOver());
    pipeline.Tick();
    const cv::Rect box = BrightBox(pipeline.GetWorkFrame());
    // 600 pixels across at 1280x720 are 300 in the 360 rows of the working frame, either way.
    EXPECT_NEAR(box.width, 300, 2);
    EXPECT_NEAR(box.height, 300, 2);
    EXPECT_NEAR(box.x + box.width / 2.0, 240, 1.5);
    EXPECT_NEAR(box.y + box.height / 2.0, 180, 1.5);
}

// Through the pipeline: while corrupt frames come the picture keeps the last whole frame.
TEST(CameraJpegStream, ThePictureKeepsTheLastWholeFrame) {
    const std::vector<Bytes> stream = {Jpeg(640, 480, cv::Scalar(255, 0, 0)), Bytes(5000, 0x5a),
                                       Jpeg(640, 480, cv::Scalar(0, 0, 255))};
    CScriptedCapture scripted;
    CFakeV4l2Device& device = scripted.Device();
    device.m_bRealTimeWaits = true; // frames come while the decoding thread waits
    device.OfferModes({{V4L2_PIX_FMT_MJPEG, 640, 480, {FPS_30}}});
    device.m_makeFrame = [&stream](int nFrame) {
        return nFrame == 1 ? stream[0] : nFrame < 5 ? stream[1] : stream[2];
    };
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, CAMERA_WIDTH, CAMERA_HEIGHT));
    const CWebcamCapture& capture = scripted.Capture();
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    pipeline.SetSource(scripted.HandOver());
    const auto isNear = [&pipeline](const cv::Vec3b& colour) {
        return cv::norm(pipeline.GetWorkFrame().at<cv::Vec3b>(180, 240), colour, cv::NORM_INF) <= 4;
    };

    pipeline.Tick();
    EXPECT_TRUE(isNear({255, 0, 0}));
    for (long nCorrupt = 1; nCorrupt <= 3; ++nCorrupt) {
        device.Deliver();
        ASSERT_TRUE(Eventually([&] { return capture.GetCorruptFrames() == nCorrupt; }));
        pipeline.Tick();
        EXPECT_TRUE(isNear({255, 0, 0})) << "frame " << nCorrupt + 1;
    }
    device.Deliver();
    EXPECT_TRUE(Eventually([&] {
        pipeline.Tick();
        return isNear({0, 0, 255});
    }));
}
