/*
 * Drives CLoopbackOutput through choosing a device, agreeing a format, writing frames and
 * recovering from loss, first on fake nodes and at the end on a real v4l2loopback device. The
 * fixture describes a node twice: as files in a temporary sysfs folder, from which the output
 * chooses, and as an SFakeLoopbackNode, which the opened device talks to. A test sets errors or a
 * format answer on the node, pushes pictures with WriteComposed, then checks the status line, the
 * recorded requests and the bytes of the last frame. Retry pauses pass by advancing a manual
 * clock. Node settings outlive an output within a test, so the order of steps and table cases
 * matters.
 */
#include "pipeline/LoopbackOutput.h"

#include "FakeLoopbackDevice.h"
#include "ImageFiles.h"
#include "PipelineFakes.h"
#include "YuyvReference.h"

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

using namespace mirava;

namespace {

// OpenCV keeps channels as blue, green, red, so the 255 in last place is pure red.
const cv::Scalar RED(0, 0, 255);
// Two neighbouring red pixels in four bytes: luma 81 for each, with U 90 and V 240 shared between
// them. These are BT.601 video-range values.
const cv::Vec4b RED_YUYV(81, 90, 81, 240);

// The line the user reads about this output alone.
std::string Line(const CLoopbackOutput& output) {
    return DescribeOutputs({output.GetStatus()});
}

// Pixel pairs (Y0 U Y1 V as four channels) that are not red.
int CountNotRed(const cv::Mat& pairs) {
    cv::Mat diff;
    cv::absdiff(pairs, cv::Scalar(RED_YUYV), diff);
    // countNonZero takes one channel only, so reshape(1) lays the four channels out as single
    // bytes. The result therefore counts differing bytes, up to 4 for one pair; callers compare it
    // with zero only.
    return cv::countNonZero(diff.reshape(1));
}

// A fake system: the sysfs entries that tell loopback nodes apart, and the nodes themselves.
class LoopbackOutputTest : public testing::Test {
protected:
    // A node in sysfs and behind its /dev path; `bLoopback` false makes it a real camera.
    SFakeLoopbackNode& AddNode(int nNumber, const std::string& szLabel, bool bLoopback = true) {
        // Calling this again with the same number rewrites the label but returns the same node,
        // with the errors and answers set earlier still on it. Tests also hold references to
        // earlier nodes while adding more, so the container must not move its elements.
        const std::string szName = "video" + std::to_string(nNumber);
        std::filesystem::create_directories(m_sysfs.Path() / szName);
        std::ofstream(m_sysfs.Path() / szName / "name") << szLabel << "\n";
        // A loopback node is marked by this file in sysfs. A real camera lacks it and also reports
        // another driver name below, so both ways of telling them apart agree.
        if (bLoopback)
            std::ofstream(m_sysfs.Path() / szName / "max_openers") << "10\n";
        SFakeLoopbackNode& node = m_nodes["/dev/" + szName];
        node.szCard = szLabel;
        if (!bLoopback)
            node.szDriver = "uvcvideo";
        return node;
    }

    // An empty device name leaves the choice to the output. The factory captures the fixture, so
    // the output must be gone before the fixture is.
    std::unique_ptr<CLoopbackOutput> MakeOutput(std::string szDevice = "") {
        SLoopbackSettings settings;
        settings.szDevice = std::move(szDevice);
        settings.sysfsFolder = m_sysfs.Path();
        return std::make_unique<CLoopbackOutput>(
            settings, [this] { return std::make_unique<CFakeLoopbackDevice>(m_nodes); }, m_clock);
    }

    // The working picture is 480x360, so reaching the usual 640x480 output always involves
    // scaling.
    static cv::Mat Red() { return cv::Mat(360, 480, CV_8UC3, RED); }

    // Whether every pair of the last frame written to `node` is red, in a picture of the size.
    static bool ShowsRed(const SFakeLoopbackNode& node, int nWidth, int nHeight) {
        // Checked before the bytes are viewed, since the Mat below trusts the given size and would
        // read past a shorter frame. At two bytes a pixel, 640x480 needs 614400.
        if (node.lastFrame.size() != static_cast<std::size_t>(nWidth) * nHeight * 2)
            return false;
        // One four-channel element covers two pixels, hence half the width. The Mat borrows the
        // bytes without copying; the const_cast is needed for its constructor, and the data is
        // only read.
        const cv::Mat frame(nHeight, nWidth / 2, CV_8UC4,
                            const_cast<std::uint8_t*>(node.lastFrame.data()));
        return CountNotRed(frame) == 0;
    }

    CTempDir m_sysfs;
    // Holds the node state outside the fake devices, so a device made for a reopening meets the
    // same node, errors included.
    FakeLoopbackNodes m_nodes;
    CManualClock m_clock;
};

} // namespace

TEST_F(LoopbackOutputTest, ChoosesTheNamedDeviceElseMiravaCameraElseTheFirstFreeLoopback) {
    AddNode(0, "Integrated Camera", false);
    SFakeLoopbackNode& obs = AddNode(2, "OBS Virtual Camera");
    // Given the higher number on purpose: picking it over video2 shows that the label decides, not
    // the order.
    SFakeLoopbackNode& mirava = AddNode(4, "Mirava Camera");

    auto pOutput = MakeOutput();
    ASSERT_TRUE(pOutput->Open());
    EXPECT_EQ(Line(*pOutput), "Camera output: Mirava Camera (/dev/video4)");
    EXPECT_TRUE(m_nodes["/dev/video0"].requests.empty()) << "a real camera is never opened";
    EXPECT_TRUE(obs.requests.empty());

    mirava.bWritable = false; // another program writes it
    // The assignment destroys the previous output before Open runs, so the two never compete for a
    // node.
    pOutput = MakeOutput();
    ASSERT_TRUE(pOutput->Open());
    EXPECT_EQ(Line(*pOutput), "Camera output: OBS Virtual Camera (/dev/video2)");

    mirava.bWritable = true;
    // Mirava Camera is writable again here, so only the explicit path can explain the choice of
    // video2.
    pOutput = MakeOutput("/dev/video2");
    ASSERT_TRUE(pOutput->Open());
    EXPECT_EQ(Line(*pOutput), "Camera output: OBS Virtual Camera (/dev/video2)");
}

TEST_F(LoopbackOutputTest, WithoutAUsableDeviceTheStatusSaysWhatToDo) {
    AddNode(0, "Integrated Camera", false);
    struct SCase {
        const char* szName;
        std::string szDevice;
        std::function<void()> setUp;
        std::string szStatus;
    };
    // The cases share one fixture and nodes pile up: the first three must run while only the real
    // camera exists, because the fourth adds video4 for good.
    const SCase cases[] = {
        {"no loopback", "", [] {}, "No virtual camera: see README"},
        {"named camera", "/dev/video0", [] {},
         "No virtual camera: /dev/video0 is not a v4l2loopback device"},
        {"named missing", "/dev/video9", [] {},
         "No virtual camera: cannot open /dev/video9: No such file or directory"},
        {"not in the video group", "", [&] { AddNode(4, "Mirava Camera").nOpenError = EACCES; },
         "No virtual camera: no permission to write /dev/video4 (join the video group, see "
         "README)"},
        {"written by another program", "",
         [&] {
             SFakeLoopbackNode& node = AddNode(4, "Mirava Camera");
             // Clears the EACCES left on this same node by the case before; otherwise opening
             // would fail before the format request could answer EBUSY.
             node.nOpenError = 0;
             node.nSetFormatError = EBUSY;
         },
         "No virtual camera: /dev/video4 is already written by another program"},
    };
    for (const SCase& c : cases) {
        c.setUp();
        auto pOutput = MakeOutput(c.szDevice);
        EXPECT_FALSE(pOutput->Open()) << c.szName;
        EXPECT_EQ(Line(*pOutput), c.szStatus) << c.szName;
        // Without a device at start nothing is tried later.
        m_clock.Advance(60000);
        // The clock has moved twenty times the 3000 that a lost device waits, so an output still
        // closed shows that a failed first Open schedules no retry.
        WriteComposed(*pOutput, Red());
        EXPECT_FALSE(pOutput->IsOpen()) << c.szName;
    }
}

TEST_F(LoopbackOutputTest, NegotiatesYuyvAtTwentyFramesAndWritesEveryFrameWhole) {
    SFakeLoopbackNode& node = AddNode(4, "Mirava Camera");
    auto pOutput = MakeOutput();
    ASSERT_TRUE(pOutput->Open());

    // The whole list is compared, so an extra or reordered request fails too. G_FMT follows S_FMT
    // because a driver may change what was asked, and the frames must fit what it settled on.
    const std::vector<unsigned long> sequence{VIDIOC_QUERYCAP, VIDIOC_S_FMT, VIDIOC_G_FMT,
                                              VIDIOC_S_PARM};
    EXPECT_EQ(node.requests, sequence);
    const v4l2_format& asked = node.askedFormat;
    EXPECT_EQ(asked.type, V4L2_BUF_TYPE_VIDEO_OUTPUT);
    EXPECT_EQ(asked.fmt.pix.width, 640u);
    EXPECT_EQ(asked.fmt.pix.height, 480u);
    EXPECT_EQ(asked.fmt.pix.pixelformat, V4L2_PIX_FMT_YUYV);
    EXPECT_EQ(asked.fmt.pix.field, V4L2_FIELD_NONE);
    // The interval is the time per frame: 1/20 of a second means twenty frames a second.
    EXPECT_EQ(node.announcedInterval.numerator, 1u);
    EXPECT_EQ(node.announcedInterval.denominator, 20u);

    for (int i = 0; i < 3; ++i)
        WriteComposed(*pOutput, Red());
    EXPECT_EQ(node.nWrites, 3);
    EXPECT_EQ(pOutput->GetWrittenFrames(), 3);
    EXPECT_TRUE(ShowsRed(node, 640, 480));

    // A picture with detail, scaled from the working frame.
    cv::Mat work(360, 480, CV_8UC3);
    // Noise shows mistakes in scaling, pixel order or chroma sharing that a single flat colour
    // would hide. The upper bound is exclusive, so values run from 0 to 255.
    cv::randu(work, 0, 256);
    WriteComposed(*pOutput, work);
    cv::Mat scaled;
    cv::resize(work, scaled, {640, 480}, 0, 0, cv::INTER_LINEAR);
    const cv::Mat written(480, 640, CV_8UC2, node.lastFrame.data());
    // The reference scales first and converts to YUYV afterwards; a difference of 1 per byte
    // leaves room for rounding.
    EXPECT_LE(LargestByteDifference(written, ReferenceYuyv(scaled)), 1);
}

TEST_F(LoopbackOutputTest, TakesTheFormatTheDriverAnswers) {
    struct SCase {
        const char* szName;
        v4l2_pix_format answer;
        bool bOpens;
        std::size_t nFrameBytes;
        std::string szStatus;
    };
    auto yuyv = [](__u32 nWidth, __u32 nHeight, __u32 nBytesPerLine, __u32 nImageBytes) {
        v4l2_pix_format pix{};
        pix.width = nWidth;
        pix.height = nHeight;
        pix.pixelformat = V4L2_PIX_FMT_YUYV;
        pix.bytesperline = nBytesPerLine;
        pix.sizeimage = nImageBytes;
        return pix;
    };
    // Row and image sizes are right for three bytes a pixel (640 * 3 = 1920, times 480 = 921600),
    // so the pixel format alone can cause the refusal.
    v4l2_pix_format rgb = yuyv(640, 480, 1920, 921600);
    rgb.pixelformat = V4L2_PIX_FMT_RGB24;
    // Zero sizes mean tightly packed rows: 640 * 2 = 1280 bytes, times 480 = 614400. An odd width
    // is refused because YUYV stores pixels in pairs, and an image size of 1000 because it cannot
    // hold those 614400 bytes.
    const SCase cases[] = {
        {"a reader fixed 320x240", yuyv(320, 240, 640, 153600), true, 153600,
         "Camera output: Mirava Camera (/dev/video4)"},
        {"sizes left to us", yuyv(640, 480, 0, 0), true, 614400,
         "Camera output: Mirava Camera (/dev/video4)"},
        {"padded rows", yuyv(640, 480, 1408, 1408 * 480), true, 1408 * 480,
         "Camera output: Mirava Camera (/dev/video4)"},
        {"another pixel format", rgb, false, 0,
         "No virtual camera: /dev/video4 is held in another picture format by its readers"},
        {"odd width", yuyv(641, 480, 1282, 1282 * 480), false, 0,
         "No virtual camera: /dev/video4 asks for a picture size Mirava cannot fill (641x480)"},
        {"image too short", yuyv(640, 480, 1280, 1000), false, 0,
         "No virtual camera: /dev/video4 asks for a picture size Mirava cannot fill (640x480)"},
    };
    for (const SCase& c : cases) {
        SFakeLoopbackNode& node = AddNode(4, "Mirava Camera");
        node.answer = c.answer;
        // The node is the same one in every case, so its count must restart for the check of one
        // write or none.
        node.nWrites = 0;
        auto pOutput = MakeOutput();
        EXPECT_EQ(pOutput->Open(), c.bOpens) << c.szName;
        EXPECT_EQ(Line(*pOutput), c.szStatus) << c.szName;
        // Also done after a refused Open, where the frame must be ignored and the write count stay
        // 0.
        WriteComposed(*pOutput, Red());
        EXPECT_EQ(node.nWrites, c.bOpens ? 1 : 0) << c.szName;
        if (!c.bOpens)
            continue;
        EXPECT_EQ(node.lastFrame.size(), c.nFrameBytes) << c.szName;
        // Every row starts red; the padding behind the pixels stays zero.
        const std::size_t nStride = c.answer.bytesperline ? c.answer.bytesperline : 1280;
        // Columns span the full stride, padding included: 1408 / 4 = 352 columns, of which 320
        // hold pixel pairs and 32 are padding. For unpadded rows the padding range checked below
        // is empty.
        const cv::Mat frame(static_cast<int>(c.answer.height), static_cast<int>(nStride / 4),
                            CV_8UC4, node.lastFrame.data(), nStride);
        const int nPairs = static_cast<int>(c.answer.width / 2);
        EXPECT_EQ(CountNotRed(frame.colRange(0, nPairs)), 0) << c.szName;
        EXPECT_EQ(cv::countNonZero(frame.colRange(nPairs, frame.cols).reshape(1)), 0) << c.szName;
    }
}

TEST_F(LoopbackOutputTest, AFailingWriteClosesTheDeviceWhichIsReopenedEveryFewSeconds) {
    SFakeLoopbackNode& node = AddNode(4, "Mirava Camera");
    auto pOutput = MakeOutput();
    ASSERT_TRUE(pOutput->Open());
    WriteComposed(*pOutput, Red());

    node.nWriteError = EIO;
    WriteComposed(*pOutput, Red());
    EXPECT_FALSE(pOutput->IsOpen());
    EXPECT_EQ(Line(*pOutput),
              "Camera output lost: Mirava Camera (/dev/video4): Input/output error; trying again");

    // Until the pause is over nothing touches the device, however many ticks come.
    const std::size_t nRequests = node.requests.size();
    // Stops 100 short of the 3000 pause. The clock stands still during the loop, so none of the 50
    // writes may send a request.
    m_clock.Advance(2900);
    for (int i = 0; i < 50; ++i)
        WriteComposed(*pOutput, Red());
    EXPECT_EQ(node.requests.size(), nRequests);

    // Due: reopened, and the write fails again.
    m_clock.Advance(100);
    WriteComposed(*pOutput, Red());
    // The device itself opens again, as the new requests show; it is the write, still set to EIO,
    // that closes it once more.
    EXPECT_GT(node.requests.size(), nRequests);
    EXPECT_FALSE(pOutput->IsOpen());

    node.nWriteError = 0;
    // The failed retry started a new pause, so a full 3000 must pass again. The same WriteComposed
    // call then reopens the device and delivers its picture.
    m_clock.Advance(3000);
    WriteComposed(*pOutput, Red());
    EXPECT_TRUE(pOutput->IsOpen());
    EXPECT_EQ(Line(*pOutput), "Camera output: Mirava Camera (/dev/video4)");
    // Counts the first picture and this last one: failed and skipped frames do not count, and
    // reopening does not reset the total.
    EXPECT_EQ(pOutput->GetWrittenFrames(), 2);
}

TEST_F(LoopbackOutputTest, ADeviceThatVanishesIsFoundAgainWhenItComesBack) {
    SFakeLoopbackNode& node = AddNode(4, "Mirava Camera");
    auto pOutput = MakeOutput();
    ASSERT_TRUE(pOutput->Open());

    node.bPresent = false; // module unloaded
    WriteComposed(*pOutput, Red());
    EXPECT_EQ(Line(*pOutput),
              "Camera output lost: Mirava Camera (/dev/video4): No such device; trying again");
    m_clock.Advance(3000);
    // A retry that finds no node keeps the original loss message instead of replacing it with an
    // error about opening.
    WriteComposed(*pOutput, Red());
    EXPECT_FALSE(pOutput->IsOpen());
    EXPECT_EQ(Line(*pOutput),
              "Camera output lost: Mirava Camera (/dev/video4): No such device; trying again");

    node.bPresent = true; // loaded again
    node.answer.reset();
    // Counting from zero makes the 1 expected below the single picture delivered by the call that
    // reopens the device.
    node.nWrites = 0;
    m_clock.Advance(3000);
    WriteComposed(*pOutput, Red());
    EXPECT_TRUE(pOutput->IsOpen());
    EXPECT_EQ(node.nWrites, 1);
    EXPECT_TRUE(ShowsRed(node, 640, 480));
    EXPECT_EQ(Line(*pOutput), "Camera output: Mirava Camera (/dev/video4)");
}

TEST_F(LoopbackOutputTest, ADeviceWithNoRoomDropsTheFrameButStaysOpen) {
    SFakeLoopbackNode& node = AddNode(4, "Mirava Camera");
    auto pOutput = MakeOutput();
    ASSERT_TRUE(pOutput->Open());
    // EAGAIN means the device has no room just now, unlike EIO, which counts as a loss. The next
    // write therefore succeeds without the clock moving.
    node.nWriteError = EAGAIN;
    WriteComposed(*pOutput, Red());
    EXPECT_TRUE(pOutput->IsOpen());
    EXPECT_EQ(pOutput->GetDroppedFrames(), 1);
    node.nWriteError = 0;
    WriteComposed(*pOutput, Red());
    EXPECT_EQ(pOutput->GetWrittenFrames(), 1);
}

// Needs the v4l2loopback module (scripts/setup-virtual-camera.sh); skipped where it is absent.
TEST(LoopbackDevice, AReaderOfTheRealDeviceSeesTheFrames) {
    const std::vector<SLoopbackNode> nodes = ListLoopbackNodes();
    if (nodes.empty())
        GTEST_SKIP() << "no v4l2loopback device on this machine; load the module with "
                        "scripts/setup-virtual-camera.sh to run this test";
    const std::string szPath = nodes.front().szPath;
    SLoopbackSettings settings;
    settings.szDevice = szPath;
    CLoopbackOutput output(settings);
    ASSERT_TRUE(output.Open()) << Line(output);
    const cv::Mat red(360, 480, CV_8UC3, RED);

    // With exclusive_caps=1 the node offers capture only once frames come.
    for (int i = 0; i < 3; ++i)
        WriteComposed(output, red);
    std::atomic<bool> bWriting{true};
    // The thread borrows the output, the picture and the flag by reference, so it must be joined
    // before they go out of scope. Until then only this thread writes to the output.
    std::thread writer([&] {
        while (bWriting) {
            WriteComposed(output, red);
            // One picture every 50 ms matches the announced twenty frames a second.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    cv::VideoCapture reader(szPath, cv::CAP_V4L2);
    cv::Mat frame;
    // Kept in a variable, not asserted at once: a failing ASSERT returns from the test, and
    // destroying a thread that is still joinable ends the whole program.
    const bool bRead = reader.isOpened() && reader.read(frame);
    bWriting = false;
    writer.join();

    ASSERT_TRUE(bRead) << "cannot read " << szPath;
    EXPECT_EQ(frame.size(), cv::Size(640, 480));
    const cv::Scalar mean = cv::mean(frame);
    // Means are in blue, green, red order. The margin of 4 allows for rounding on the way to YUYV
    // and back.
    EXPECT_NEAR(mean[0], 0, 4);
    EXPECT_NEAR(mean[1], 0, 4);
    EXPECT_NEAR(mean[2], 255, 4);
}
