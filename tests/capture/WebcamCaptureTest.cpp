// The V4L2 camera driven by a scripted device: format choice, the newest frame, bounded waits, a
// camera that is held elsewhere or unplugged; and a real camera where there is one.

#include "capture/WebcamCapture.h"

#include "ScriptedCapture.h"
#include "capture/DeviceList.h"
#include "capture/SourceChoice.h"
#include "capture/V4l2DeviceProbe.h"
#include "frame/WorkFrame.h"

#include <ostream>

#include <gtest/gtest.h>

using namespace mirava;

namespace {

// The script shapes the fake device before the build. nFormat and size are read only when bBuilds
// is true, so the failing cases leave them at their defaults.
struct SBuildCase {
    const char* name;
    std::function<void(CFakeV4l2Device&)> script;
    bool bBuilds;
    std::uint32_t nFormat = 0; // asked of the driver, when built
    cv::Size size = {};
    friend std::ostream& operator<<(std::ostream& out, const SBuildCase& c) {
        return out << c.name;
    }
};

class WebcamBuild : public testing::TestWithParam<SBuildCase> {};

} // namespace

TEST_P(WebcamBuild, ChoosesAFormatAndKeepsTheSizeTheCameraGives) {
    CScriptedCapture scripted;
    // Has to run before BuildGraph, which settles format and size with the device.
    GetParam().script(scripted.Device());
    EXPECT_EQ(scripted.Capture().BuildGraph(0, 320, 240), GetParam().bBuilds);
    if (!GetParam().bBuilds) {
        EXPECT_FALSE(scripted.Device().IsOpen()) << "a failed build keeps nothing open";
        return;
    }
    EXPECT_EQ(scripted.Device().m_nSetFormat, GetParam().nFormat);
    // The size asked for is 320x240 in each case, but the expected one is what the device settles
    // on, such as 640x480 for camera_keeps_its_own_size.
    EXPECT_EQ(cv::Size(scripted.Capture().GetWidth(), scripted.Capture().GetHeight()),
              GetParam().size);
    const cv::Mat* pFrame = scripted.Capture().GrabFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->size(), GetParam().size);
    // The cases that build use grey or YUYV, so three channels show that GrabFrame converted the
    // picture.
    EXPECT_EQ(pFrame->type(), CV_8UC3);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WebcamBuild,
    testing::Values(
        SBuildCase{"asked_size", [](CFakeV4l2Device&) {}, true, V4L2_PIX_FMT_GREY, {320, 240}},
        SBuildCase{"camera_keeps_its_own_size",
                   [](CFakeV4l2Device& d) {
                       d.m_nWidth = 640;
                       d.m_nHeight = 480;
                   },
                   true,
                   V4L2_PIX_FMT_GREY,
                   {640, 480}},
        SBuildCase{"uncompressed_before_jpeg",
                   [](CFakeV4l2Device& d) {
                       // MJPEG is offered first and YUYV last, so a choice by the driver's order
                       // would fail.
                       d.m_offered = {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_H264, V4L2_PIX_FMT_YUYV};
                   },
                   true,
                   V4L2_PIX_FMT_YUYV,
                   {320, 240}},
        SBuildCase{"no_usable_format",
                   [](CFakeV4l2Device& d) { d.m_offered = {V4L2_PIX_FMT_H264}; }, false},
        SBuildCase{"not_a_capture_device", [](CFakeV4l2Device& d) { d.m_bCapture = false; }, false},
        SBuildCase{"node_gone", [](CFakeV4l2Device& d) { d.m_bPresent = false; }, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(WebcamCapture, AnIndexPastTheLastDeviceFailsToBuild) {
    CScriptedCapture scripted;
    // OneCamera lists a single device, so 0 is the only valid index; these are the nearest ones on
    // either side.
    EXPECT_FALSE(scripted.Capture().BuildGraph(1, 320, 240));
    EXPECT_FALSE(scripted.Capture().BuildGraph(-1, 320, 240));
    EXPECT_EQ(scripted.Capture().GrabFrame(), nullptr);
}

// The enumeration may have shifted since the list was made: an index that now names a virtual
// camera must not capture it.
TEST(WebcamCapture, NeverOpensAVirtualCamera) {
    // Each device has one virtual sign only, the first in its driver and the second in its name,
    // so either must be enough to refuse it.
    for (const SVideoDevice& device : {SVideoDevice{"/dev/video0", "Webcam", "v4l2 loopback"},
                                       SVideoDevice{"/dev/video0", "Virtual Cam", "uvcvideo"}}) {
        auto pDevice = std::make_unique<CFakeV4l2Device>();
        // Taken before the move: ownership passes to the capture but the object stays where it is,
        // so the reference holds while the capture lives.
        CFakeV4l2Device& fake = *pDevice;
        CWebcamCapture capture(std::make_unique<CListedProbe>(std::vector<SVideoDevice>{device}),
                               std::move(pDevice));
        EXPECT_FALSE(capture.BuildGraph(0, 320, 240)) << device.szName;
        EXPECT_EQ(fake.m_nControls, 0) << "not even opened";
    }
}

TEST(WebcamCapture, HandsOutTheNewestFrameAndGivesEveryBufferBack) {
    CScriptedCapture scripted;
    CFakeV4l2Device& device = scripted.Device();
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, 320, 240));
    // With the frame sent at stream start this makes four, one for each of the four buffers.
    device.Deliver(3); // three frames wait behind the first
    EXPECT_EQ(scripted.GrabbedFrame(), device.LastFrame());
    // The count includes the buffer of the frame just handed out. Its pixels were converted into
    // the capture's own image, so the driver may refill the buffer while the caller still reads
    // the frame.
    EXPECT_EQ(device.QueuedCount(), 4u) << "the older frames went back to the driver unseen";

    device.Deliver();
    const cv::Mat* pFrame = scripted.Capture().GrabFrame();
    ASSERT_NE(pFrame, nullptr);
    // The address is kept apart because the next grab writes into the same image. A caller that
    // needs a frame for longer has to copy it before grabbing again.
    const std::uint8_t* pPixels = pFrame->data;
    device.Deliver();
    pFrame = scripted.Capture().GrabFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->data, pPixels) << "the frame image is reused";
    EXPECT_EQ(pFrame->at<cv::Vec3b>(0, 0), cv::Vec3b::all(device.LastFrame()));
}

TEST(WebcamCapture, SkipsFramesTheDriverMarkedBroken) {
    CScriptedCapture scripted;
    CFakeV4l2Device& device = scripted.Device();
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, 320, 240));
    // The good frame is the older of the two, so "newest" means the newest that is not marked
    // broken.
    const int nGood = device.LastFrame();
    device.Deliver(1, V4L2_BUF_FLAG_ERROR);
    EXPECT_EQ(scripted.GrabbedFrame(), nGood);
    // The broken frame's buffer goes back too; if it were kept, four such frames would leave the
    // driver none to fill.
    EXPECT_EQ(device.QueuedCount(), 4u);
}

static_assert(CWebcamCapture::GRAB_TIMEOUT_MS <= 200, "a grab waits about 200 ms at most");

TEST(WebcamCapture, WaitsABoundedTimeForAFrame) {
    CScriptedCapture scripted;
    CFakeV4l2Device& device = scripted.Device();
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, 320, 240));
    // Uses up the frame sent at stream start, so the next grab finds nothing waiting.
    scripted.GrabbedFrame();

    device.m_waitsMs.clear();
    EXPECT_EQ(scripted.GrabbedFrame(), -1) << "no frame came";
    // One entry of the full timeout: several shorter waits would fail even if they added up to the
    // same time.
    EXPECT_EQ(device.m_waitsMs, std::vector<int>{CWebcamCapture::GRAB_TIMEOUT_MS});

    // A camera that went quiet is not waited for on every grab, so the ticks keep their pace.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(scripted.GrabbedFrame(), -1);
    // Still one after six grabs, so the last five only looked for a frame without waiting.
    EXPECT_EQ(device.m_waitsMs.size(), 1u);
    device.Deliver();
    EXPECT_EQ(scripted.GrabbedFrame(), device.LastFrame()) << "it is heard again at once";

    // The frame just received ended the quiet state, so this grab waits again, and the hook
    // delivers during that wait.
    device.m_onWait = [&device] { device.Deliver(); };
    // Grabbed into a variable first: the hook changes LastFrame, and the order in which the
    // arguments of EXPECT_EQ are evaluated is not fixed.
    const int nGrabbed = scripted.GrabbedFrame();
    EXPECT_EQ(nGrabbed, device.LastFrame()) << "a frame that came during the wait";
}

TEST(WebcamCapture, ACameraThatNeverSendsAFrameCostsOneWait) {
    CScriptedCapture scripted;
    CFakeV4l2Device& device = scripted.Device();
    // Must be set before the build, which starts the stream.
    device.m_bDeliverOnStart = false;
    // A silent camera still builds; that it sends nothing shows only when a frame is grabbed.
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, 320, 240));
    device.m_waitsMs.clear();
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(scripted.GrabbedFrame(), -1);
    // Twenty grabs share one wait, so a camera silent from the start is treated like one that goes
    // quiet later.
    EXPECT_EQ(device.m_waitsMs, std::vector<int>{CWebcamCapture::GRAB_TIMEOUT_MS});
    device.Deliver();
    EXPECT_EQ(scripted.GrabbedFrame(), device.LastFrame());
}

TEST(WebcamCapture, AnUnpluggedCameraYieldsNoneAtOnceAndOpensAgainLater) {
    CScriptedCapture scripted;
    CFakeV4l2Device& device = scripted.Device();
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, 320, 240));
    // Leaves a frame waiting when the camera goes, and the grab below must still give none.
    device.Deliver();
    device.m_bUnplugged = true;
    EXPECT_EQ(scripted.GrabbedFrame(), -1);
    // Counted after the first failed grab, which may still ask the driver and so find out that the
    // camera is gone.
    const int nControls = device.m_nControls;
    const auto nWaits = device.m_waitsMs.size();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(scripted.GrabbedFrame(), -1);
    EXPECT_EQ(device.m_nControls, nControls) << "a dead camera is not asked again and again";
    EXPECT_EQ(device.m_waitsMs.size(), nWaits) << "nor waited for";

    // Release has to close the device even when it no longer answers, or the node would stay open.
    scripted.Capture().ReleaseGraph();
    EXPECT_FALSE(device.IsOpen());
    EXPECT_FALSE(scripted.Capture().BuildGraph(0, 320, 240)) << "still unplugged";
    device.m_bUnplugged = false;
    // The same capture object builds again after a failed attempt, so neither the loss nor that
    // failure sticks to it.
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, 320, 240));
    EXPECT_EQ(scripted.GrabbedFrame(), device.LastFrame());
}

TEST(WebcamCapture, ReleaseStopsTheStreamAndFreesTheDevice) {
    CScriptedCapture scripted;
    ASSERT_TRUE(scripted.Capture().BuildGraph(0, 320, 240));
    ASSERT_TRUE(scripted.Device().IsStreaming());
    scripted.Capture().ReleaseGraph();
    EXPECT_FALSE(scripted.Device().IsStreaming());
    EXPECT_FALSE(scripted.Device().IsOpen());
    EXPECT_EQ(scripted.Capture().GrabFrame(), nullptr);
    // The size goes back to 0 as well, so it never describes a mode that is no longer running.
    EXPECT_EQ(scripted.Capture().GetWidth(), 0);
}

// What the user is told, with the real camera class behind the device choice.
TEST(WebcamCapture, OpeningGivesTheMessageThatFitsTheCamera) {
    struct SCase {
        const char* name;
        std::function<void(CFakeV4l2Device&)> script;
        std::vector<std::string> messages;
    } cases[] = {
        {"works", [](CFakeV4l2Device&) {}, {}},
        {"held_by_another_program",
         [](CFakeV4l2Device& d) { d.m_bBusy = true; },
         {MSG_WEBCAM_OCCUPIED}},
        {"starts_but_never_delivers",
         [](CFakeV4l2Device& d) { d.m_bDeliverOnStart = false; },
         {MSG_WEBCAM_OCCUPIED}},
        {"unusable",
         [](CFakeV4l2Device& d) { d.m_offered = {V4L2_PIX_FMT_H264}; },
         {MSG_OPEN_FAILED}},
    };
    // The silent camera builds but gives no frame and counts as occupied, like the busy one;
    // "unusable" offers no format to build with, so opening itself fails.
    for (const SCase& c : cases) {
        // The choice enumerates with this probe and the capture with its own from OneCamera. Both
        // list /dev/video0 at position 0, so the index picked from one names the same device in
        // the other.
        CListedProbe probe({{"/dev/video0", "Fake Camera", "fake"}});
        CRecordedMessages messages;
        std::unique_ptr<IFrameSource> pInstalled;
        CSourceChoice choice(
            probe, messages,
            [&c] {
                // Each capture gets a fresh device, scripted before it is handed over, as the test
                // keeps no pointer to it.
                auto pDevice = std::make_unique<CFakeV4l2Device>();
                c.script(*pDevice);
                return std::make_unique<CWebcamCapture>(OneCamera(), std::move(pDevice));
            },
            [&pInstalled](std::unique_ptr<IFrameSource> pSource) {
                // As in the pipeline, the source used before goes back to the caller.
                std::swap(pInstalled, pSource);
                return pSource;
            });
        choice.OpenFirstDevice();
        EXPECT_EQ(messages.m_texts, c.messages) << c.name;
        EXPECT_EQ(pInstalled != nullptr, c.messages.empty()) << c.name;
    }
}

// Needs a real camera that no other program holds.
TEST(WebcamCapture, ARealCameraDeliversFramesOfTheSizeItSettledOn) {
    CV4l2DeviceProbe probe;
    CDeviceList list;
    list.RefreshDeviceList(probe);
    if (list.GetCount() == 0)
        GTEST_SKIP() << "no camera on this machine";
    CWebcamCapture capture;
    // GetIndex turns the list row into the enumeration position BuildGraph expects; the two differ
    // when a virtual camera comes first.
    ASSERT_TRUE(capture.BuildGraph(list.GetIndex(0), 320, 240)) << list.GetName(0);
    // JPEG frames may be decoded scaled down.
    const cv::Size mode(capture.GetWidth(), capture.GetHeight());
    // Only compressed frames are scaled while decoding, so for raw formats the frame has the size
    // of the mode.
    const int nScaleDown =
        IsCompressedPixelFormat(capture.GetMode().nPixelFormat) ? DecodeScaleDown(mode) : 1;
    // Rounds up as the decoder does: a width of 100 at scale 8 gives 107 / 8 = 13, where plain
    // division would give 12.
    const cv::Size expected((mode.width + nScaleDown - 1) / nScaleDown,
                            (mode.height + nScaleDown - 1) / nScaleDown);
    for (int i = 0; i < 5; ++i) {
        const cv::Mat* pFrame = capture.GrabFrame();
        // A held camera can build and then stay silent, which says nothing against the code, so
        // the test is skipped. The skip returns at once, and the release checks below do not run.
        if (!pFrame)
            GTEST_SKIP() << list.GetName(0) << " delivers no frames (held by another program?)";
        EXPECT_EQ(pFrame->type(), CV_8UC3);
        EXPECT_EQ(pFrame->size(), expected) << capture.DescribeMode();
    }
    capture.ReleaseGraph();
    EXPECT_EQ(capture.GrabFrame(), nullptr);
    EXPECT_TRUE(capture.BuildGraph(list.GetIndex(0), 320, 240)) << "opens again after release";
}
