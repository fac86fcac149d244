// The PipeWire camera node against real processes: a private PipeWire session, mirava-render,
// and GStreamer's pipewiresrc as the reader.

#include "pipeline/PipeWireOutput.h"

#include "Bounded.h"
#include "CameraFrames.h"
#include "ChildProcess.h"
#include "ImageFiles.h"
#include "IpcNames.h"
#include "PipeWireSession.h"
#include "PipelineFakes.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

constexpr const char* NODE_NAME = "mirava_camera";
constexpr const char* MESSI = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
const cv::Size CAMERA_SIZE(640, 480);

// The node called `szName` as pw-dump shows it; null when there is none.
nlohmann::json FindNode(const char* szName = NODE_NAME) {
    const nlohmann::json objects = nlohmann::json::parse(CPipeWireSession::Dump(), nullptr, false);
    if (!objects.is_array())
        return nullptr;
    for (const nlohmann::json& object : objects) {
        if (object.value("type", "") == "PipeWire:Interface:Node" &&
            object["info"]["props"].value("node.name", "") == szName)
            return object;
    }
    return nullptr;
}

bool NodeListed() {
    return !FindNode().is_null();
}

// What a GStreamer reader got from the camera: `nFrames` frames in `eFormat`, and how long it
// took from its start to its end.
struct SReading {
    int nExitCode = -1;
    std::string output;
    std::vector<std::uint8_t> bytes;
    std::chrono::milliseconds time{0};
};

std::vector<std::string> ReaderCommand(EFrameFormat eFormat, int nFrames,
                                       const std::filesystem::path& file) {
    return {MIRAVA_GST_LAUNCH_1_0_EXE,
            "-q",
            "pipewiresrc",
            std::string("target-object=") + NODE_NAME,
            "num-buffers=" + std::to_string(nFrames),
            "!",
            "video/x-raw,format=" + std::string(FrameFormatName(eFormat)),
            "!",
            "filesink",
            "location=" + file.string()};
}

SReading Read(EFrameFormat eFormat, int nFrames) {
    CTempDir folder;
    const std::filesystem::path file = folder.Path() / "frames.raw";
    const auto start = std::chrono::steady_clock::now();
    CChildProcess reader(ReaderCommand(eFormat, nFrames, file), CChildProcess::EErrors::IN_OUTPUT);
    SReading reading;
    reading.nExitCode = reader.Wait(30s).value_or(-1);
    reading.time = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    reading.output = reader.Output();
    std::ifstream in(file, std::ios::binary);
    reading.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return reading;
}

// A camera published by a test: the output, opened, and a frame thread that writes `colour` to
// it every 50 ms and keeps the longest time a write took.
class CTickedCamera {
public:
    explicit CTickedCamera(cv::Scalar colour)
        : m_bOpen(m_output.Open()), m_thread([this, frame = cv::Mat(360, 480, CV_8UC3, colour)] {
              while (!m_bStop) {
                  const auto start = std::chrono::steady_clock::now();
                  WriteComposed(m_output, frame);
                  const auto took = std::chrono::steady_clock::now() - start;
                  m_nLongestUs = std::max<long>(
                      m_nLongestUs,
                      std::chrono::duration_cast<std::chrono::microseconds>(took).count());
                  ++m_nTicks;
                  std::this_thread::sleep_for(50ms);
              }
          }) {}
    ~CTickedCamera() {
        m_bStop = true;
        m_thread.join();
    }
    CTickedCamera(const CTickedCamera&) = delete;
    CTickedCamera& operator=(const CTickedCamera&) = delete;

    bool IsOpen() const { return m_bOpen; }
    const CPipeWireOutput& GetOutput() const { return m_output; }
    std::chrono::microseconds GetLongestWrite() const {
        return std::chrono::microseconds(m_nLongestUs.load());
    }
    long GetTicks() const { return m_nTicks; }

private:
    CPipeWireOutput m_output;
    const bool m_bOpen;
    std::atomic<bool> m_bStop{false};
    std::atomic<long> m_nLongestUs{0};
    std::atomic<long> m_nTicks{0};
    std::thread m_thread;
};

const SOutputStatus LIVE{EOutputState::LIVE, "Mirava Camera (PipeWire)"};

// A PipeWire session for each test.
class PipeWireCamera : public testing::Test {
protected:
    void SetUp() override {
        m_pSession = std::make_unique<CPipeWireSession>();
        ASSERT_TRUE(m_pSession->IsReady()) << m_pSession->GetLogs();
    }
    void TearDown() override { m_pSession.reset(); }

    std::unique_ptr<CPipeWireSession> m_pSession;
};

} // namespace

TEST_F(PipeWireCamera, MiravaRenderPublishesANodeThatCameraReadersList) {
    CIpcNames names;
    CChildProcess render({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--buffer",
                          names.Section(), "--event", names.Event()},
                         CChildProcess::EErrors::IN_OUTPUT);
    ASSERT_TRUE(CPipeWireSession::WaitFor(NodeListed)) << render.Output();
    const nlohmann::json node = FindNode();
    const nlohmann::json& props = node["info"]["props"];
    // What the camera portal, libwebrtc, OBS and GStreamer look for.
    EXPECT_EQ(props.value("media.class", ""), "Video/Source");
    EXPECT_EQ(props.value("media.role", ""), "Camera");
    EXPECT_EQ(props.value("node.description", ""), "Mirava Camera");

    // Fixed entries, no choice, in the order offered.
    const nlohmann::json& formats = node["info"]["params"]["EnumFormat"];
    ASSERT_EQ(formats.size(), std::size(CAMERA_FORMATS)) << formats.dump(1);
    for (std::size_t i = 0; i < std::size(CAMERA_FORMATS); ++i) {
        SCOPED_TRACE(formats[i].dump());
        EXPECT_EQ(formats[i]["mediaType"], "video");
        EXPECT_EQ(formats[i]["mediaSubtype"], "raw");
        EXPECT_EQ(formats[i]["format"], std::string(FrameFormatName(CAMERA_FORMATS[i])));
        EXPECT_EQ(formats[i]["size"], nlohmann::json({{"width", 640}, {"height", 480}}));
        EXPECT_EQ(formats[i]["framerate"], nlohmann::json({{"num", 20}, {"denom", 1}}));
    }

    render.Signal(SIGINT);
    EXPECT_EQ(render.Wait(10s), 0);
    EXPECT_NE(render.Output().find("Camera output: Mirava Camera (PipeWire)"), std::string::npos)
        << render.Output();
}

// A second copy of Mirava publishing beside the first takes a name of its own, so that readers
// can tell the two cameras apart and the first keeps its name.
TEST_F(PipeWireCamera, ASecondPublisherGetsANodeOfItsOwnName) {
    CIpcNames firstNames;
    CIpcNames secondNames;
    CChildProcess first({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--buffer",
                         firstNames.Section(), "--event", firstNames.Event()},
                        CChildProcess::EErrors::IN_OUTPUT);
    ASSERT_TRUE(CPipeWireSession::WaitFor(NodeListed)) << first.Output();
    CChildProcess second({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--buffer",
                          secondNames.Section(), "--event", secondNames.Event()},
                         CChildProcess::EErrors::IN_OUTPUT);
    ASSERT_TRUE(CPipeWireSession::WaitFor([] { return !FindNode("mirava_camera_2").is_null(); }))
        << second.Output();
    EXPECT_EQ(FindNode()["info"]["props"].value("node.description", ""), "Mirava Camera");
    EXPECT_EQ(FindNode("mirava_camera_2")["info"]["props"].value("node.description", ""),
              "Mirava Camera 2");
    second.Signal(SIGTERM);
    first.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(10s), 0);
    EXPECT_EQ(first.Wait(10s), 0);
    EXPECT_NE(second.Output().find("Camera output: Mirava Camera 2 (PipeWire)"), std::string::npos)
        << second.Output();
}

TEST_F(PipeWireCamera, AReaderGetsTheComposedPictureAtTwentyFramesASecondInEveryFormat) {
    CTempDir composed;
    CChildProcess once(
        {MIRAVA_RENDER_EXE, "--source", MESSI, "--frames", "1", "--out", composed.Path().string()});
    ASSERT_EQ(once.Wait(60s), 0) << "opencv-doc's messi5.jpg is missing?";
    cv::Mat expected;
    cv::resize(cv::imread((composed.Path() / "000000.png").string()), expected, CAMERA_SIZE, 0, 0,
               cv::INTER_LINEAR);

    CIpcNames names;
    CChildProcess render({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--source", MESSI,
                          "--buffer", names.Section(), "--event", names.Event()},
                         CChildProcess::EErrors::IN_OUTPUT);
    ASSERT_TRUE(CPipeWireSession::WaitFor(NodeListed)) << render.Output();
    constexpr int FRAMES = 20;
    // Each reader in turn: the node takes whatever format the next reader asks for.
    for (const EFrameFormat eFormat : CAMERA_FORMATS) {
        SCOPED_TRACE(FrameFormatName(eFormat));
        SReading reading = Read(eFormat, FRAMES);
        ASSERT_EQ(reading.nExitCode, 0) << reading.output;
        ASSERT_EQ(reading.bytes.size(), FRAMES * FrameBytes(eFormat, CAMERA_SIZE));
        // Never faster than the ticks; slower only by a loaded machine's start-up (or by the
        // sanitizers, under which the renderer itself falls behind).
        EXPECT_GE(reading.time, 950ms);
#ifndef MIRAVA_SANITIZED
        EXPECT_LE(reading.time, 10s);
#endif

        const std::size_t nFrameBytes = FrameBytes(eFormat, CAMERA_SIZE);
        const cv::Mat decoded = DecodeCameraFrame(
            reading.bytes.data() + reading.bytes.size() - nFrameBytes, eFormat, CAMERA_SIZE);
        cv::Mat difference;
        cv::absdiff(decoded, expected, difference);
        // BT.601 both ways: off by a step or two; the 4:2:0 formats' shared chroma a little more
        // at sharp edges.
        const double dMean = cv::mean(difference.reshape(1))[0];
        EXPECT_LE(dMean, 1.5);
        EXPECT_LE(cv::countNonZero(difference.reshape(1) > 24), difference.total() * 3 / 100);
    }
    render.Signal(SIGTERM);
    EXPECT_EQ(render.Wait(10s), 0);
}

// A reader of the shared buffer that holds its lock (a slow one, one stopped in a debugger) costs
// that buffer its frames: the call that reads the PipeWire camera keeps getting the tick's 20 a
// second.
TEST_F(PipeWireCamera, AReaderHoldingTheSharedBufferLeavesTheCameraAtFullRate) {
    CIpcNames names;
    CChildProcess holder({MIRAVA_READER_EXE, "--buffer", names.Section(), "--event", names.Event(),
                          "--hold", "2000", "--seconds", "120"},
                         CChildProcess::EErrors::IN_OUTPUT);
    CChildProcess render({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--buffer",
                          names.Section(), "--event", names.Event()},
                         CChildProcess::EErrors::IN_OUTPUT);
    ASSERT_TRUE(CPipeWireSession::WaitFor(NodeListed)) << render.Output();
    constexpr int FRAMES = 40;
    const SReading reading = Read(EFrameFormat::YUY2, FRAMES);
    ASSERT_EQ(reading.nExitCode, 0) << reading.output;
    ASSERT_EQ(reading.bytes.size(), FRAMES * FrameBytes(EFrameFormat::YUY2, CAMERA_SIZE));
    // Two seconds of frames; when every tick waited half a second for the lock, they took twenty.
#ifndef MIRAVA_SANITIZED
    EXPECT_LE(reading.time, 10s);
#endif
    render.Signal(SIGTERM);
    EXPECT_EQ(render.Wait(30s), 0) << render.Output();
    EXPECT_NE(render.Output().find("a reader holds the shared buffer's lock"), std::string::npos)
        << render.Output();
}

TEST_F(PipeWireCamera, ReadersComeAndGoWithoutTheTickWaiting) {
    CTickedCamera camera(cv::Scalar(30, 120, 210));
    const CPipeWireOutput& output = camera.GetOutput();
    ASSERT_TRUE(camera.IsOpen() && CPipeWireSession::WaitFor(NodeListed));
    EXPECT_EQ(output.GetStatus(), LIVE);
    EXPECT_EQ(output.GetConvertedFrames(), 0) << "nothing is converted while no one reads";

    SReading first = Read(EFrameFormat::YUY2, 10);
    EXPECT_EQ(first.nExitCode, 0) << first.output;

    // Two at once in the same format; a third asking another format while they stream is
    // refused, as a busy camera is, and disturbs neither.
    CTempDir folder;
    CChildProcess a(ReaderCommand(EFrameFormat::YUY2, 40, folder.Path() / "a"),
                    CChildProcess::EErrors::IN_OUTPUT);
    CChildProcess b(ReaderCommand(EFrameFormat::YUY2, 40, folder.Path() / "b"),
                    CChildProcess::EErrors::IN_OUTPUT);
    std::this_thread::sleep_for(500ms);
    CChildProcess other(ReaderCommand(EFrameFormat::RGBA, 5, folder.Path() / "c"),
                        CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(a.Wait(30s), 0) << a.Output();
    EXPECT_EQ(b.Wait(30s), 0) << b.Output();
    EXPECT_TRUE(other.Wait(30s).has_value());
    EXPECT_EQ(std::filesystem::file_size(folder.Path() / "a"),
              40 * FrameBytes(EFrameFormat::YUY2, CAMERA_SIZE));

    // A reader killed while it streams, then a new one in another format.
    CChildProcess killed(ReaderCommand(EFrameFormat::I420, 1000, folder.Path() / "d"));
    ASSERT_TRUE(CPipeWireSession::WaitFor(
        [&] { return output.GetStreamingFormat() == EFrameFormat::I420; }));
    std::this_thread::sleep_for(300ms);
    killed.Signal(SIGKILL);
    killed.Wait(10s);
    SReading last = Read(EFrameFormat::NV12, 10);
    EXPECT_EQ(last.nExitCode, 0) << last.output;

    EXPECT_EQ(output.GetStatus(), LIVE);
    EXPECT_GE(output.GetSentFrames(), 10 + 40 + 10) << "at least what the readers took whole";
    // The tick never calls into PipeWire beyond waking its thread; a write that hung on its
    // connection, a negotiation or a reader would show here. (A bound for a hang, not a speed:
    // bench_pipewire measures that.)
    EXPECT_LT(camera.GetLongestWrite(), 2s) << "a write hung";
}

TEST_F(PipeWireCamera, AfterPipeWireRestartsANewReaderGetsFramesWithinFiveSeconds) {
    CTickedCamera camera(cv::Scalar(200, 40, 40));
    const CPipeWireOutput& output = camera.GetOutput();
    ASSERT_TRUE(camera.IsOpen() && CPipeWireSession::WaitFor(NodeListed));

    m_pSession->StopPipeWire(SIGKILL);
    ASSERT_TRUE(CPipeWireSession::WaitFor(
        [&] { return output.GetStatus().eState == EOutputState::LOST; }, 5s));
    EXPECT_EQ(output.GetStatus().text,
              "Camera output lost: Mirava Camera (PipeWire): PipeWire stopped; trying again");
    const long nTicks = camera.GetTicks();
    std::this_thread::sleep_for(1s);
    EXPECT_GT(camera.GetTicks(), nTicks + 5) << "the ticks go on without PipeWire";

    const auto back = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_pSession->StartPipeWire()) << m_pSession->GetLogs();
    ASSERT_TRUE(CPipeWireSession::WaitFor(NodeListed, 5s));
    SReading reading = Read(EFrameFormat::YUY2, 5);
    const auto took = std::chrono::steady_clock::now() - back;
    ASSERT_EQ(reading.nExitCode, 0) << reading.output;
    EXPECT_LT(took, 5s + reading.time);
    EXPECT_EQ(output.GetStatus(), LIVE);
    EXPECT_LT(camera.GetLongestWrite(), 2s) << "a write hung";
}

// Flatpak apps, and OBS, reach cameras only through the camera portal.
TEST_F(PipeWireCamera, AnAppReadsItThroughTheCameraPortal) {
    CTickedCamera camera(cv::Scalar(40, 200, 40));
    ASSERT_TRUE(camera.IsOpen() && CPipeWireSession::WaitFor(NodeListed));
    CChildProcess reader(
        {"/usr/bin/python3", MIRAVA_PORTAL_READER, MIRAVA_GST_LAUNCH_1_0_EXE, NODE_NAME, "10"},
        CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(reader.Wait(60s), 0) << reader.Output();
    EXPECT_NE(reader.Output().find("IsCameraPresent: True"), std::string::npos) << reader.Output();
}

namespace {

// No PipeWire anywhere: a runtime folder without its socket.
class WithoutPipeWire : public testing::Test {
protected:
    void SetUp() override {
        for (const char* szName : {"XDG_RUNTIME_DIR", "PIPEWIRE_RUNTIME_DIR"})
            setenv(szName, m_folder.Path().c_str(), 1);
        unsetenv("PIPEWIRE_REMOTE");
    }

    CTempDir m_folder;
};

int ThreadsOfThisProcess() {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                          std::filesystem::directory_iterator()));
}

} // namespace

TEST_F(WithoutPipeWire, TheOutputSaysSoAndStaysOutOfTheWay) {
    // ThreadSanitizer starts a helper thread of its own with the first thread made.
    std::thread([] {}).join();
    const int nThreads = ThreadsOfThisProcess();
    FinishWithin(20s, "an output without PipeWire", [] {
        SPipeWireSettings settings;
        settings.retryDelay = 100ms;
        CPipeWireOutput output(settings);
        EXPECT_TRUE(output.Open());
        const SOutputStatus missing{EOutputState::MISSING, "no PipeWire"};
        EXPECT_TRUE(CPipeWireSession::WaitFor([&] { return output.GetStatus() == missing; }, 5s));
        const cv::Mat frame(360, 480, CV_8UC3, cv::Scalar::all(0));
        for (int i = 0; i < 10; ++i) {
            WriteComposed(output, frame);
            std::this_thread::sleep_for(50ms); // through several attempts to connect
        }
        EXPECT_EQ(output.GetStatus(), missing);
        EXPECT_EQ(output.GetConvertedFrames(), 0);
    });
    EXPECT_EQ(ThreadsOfThisProcess(), nThreads) << "PipeWire's threads are joined";
}

TEST_F(WithoutPipeWire, MiravaRenderRunsStopsCleanlyAndSaysSoOnce) {
    CIpcNames names;
    // Three seconds: past an attempt to reach PipeWire again.
    CChildProcess render({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--buffer",
                          names.Section(), "--event", names.Event(), "--frames", "60", "--stats"},
                         CChildProcess::EErrors::IN_OUTPUT);
    ASSERT_EQ(render.Wait(60s), 0) << render.Output();
    const std::string output = render.Output();
    const auto nAt = output.find("no PipeWire");
    ASSERT_NE(nAt, std::string::npos) << output;
    EXPECT_EQ(output.find("no PipeWire", nAt + 1), std::string::npos) << "said once\n" << output;
    const auto nStats = output.find("\nframes ");
    ASSERT_NE(nStats, std::string::npos) << output;
    EXPECT_GE(std::stol(output.substr(nStats + 8)), 60) << output;
}
