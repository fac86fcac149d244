// Effect packages of every type, built by mirava-eft, applied by mirava-render through the stack
// and the pipeline; the virtual camera's frames are read back by a second process.

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "IpcNames.h"
#include "effects/FaceDetector.h"
#include "frame/WorkFrame.h"
#include "platform/StopSignalWait.h"

#include <fstream>
#include <semaphore.h>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

constexpr const char* MESSI = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
const cv::Scalar MAGENTA(255, 0, 255);

class EffectsEndToEnd : public testing::Test {
protected:
    // Builds NAME.eft from a manifest and, when given, a solid opaque picture NAME.png.
    std::string Package(const std::string& name, const std::string& manifest, cv::Size picture = {},
                        cv::Scalar colour = MAGENTA) {
        return Package(name, manifest,
                       cv::Mat(picture, CV_8UC4, cv::Scalar(colour[0], colour[1], colour[2], 255)));
    }

    // Builds NAME.eft from a manifest and, when not empty, the blue-green-red-alpha picture
    // NAME.png.
    std::string Package(const std::string& name, const std::string& manifest,
                        const cv::Mat& picture) {
        if (!picture.empty()) {
            EXPECT_TRUE(cv::imwrite((m_dir.Path() / (name + ".png")).string(), picture));
        }
        const auto json = m_dir.Path() / (name + ".json");
        std::ofstream(json) << manifest;
        const std::string eft = (m_dir.Path() / (name + ".eft")).string();
        CChildProcess tool({MIRAVA_EFT_EXE, "build", json.string(), "-o", eft});
        EXPECT_EQ(tool.Wait(30s).value_or(-1), 0) << tool.Output();
        return eft;
    }

    // Runs mirava-render with `args` and returns the frames it saved.
    std::vector<cv::Mat> Render(std::vector<std::string> args, const std::string& outName) {
        const auto out = m_dir.Path() / outName;
        args.insert(args.begin(), MIRAVA_RENDER_EXE);
        args.insert(args.end(), {"--out", out.string()});
        CChildProcess render(args);
        EXPECT_EQ(render.Wait(120s).value_or(-1), 0) << render.Output();
        std::vector<cv::Mat> frames;
        for (const auto& file : PngFiles(out))
            frames.push_back(cv::imread(file.string()));
        return frames;
    }

    // A black 200x150 picture at (100, 100) with a transparent hole from (20, 20) to (140, 110),
    // inside a quad from (10, 10) to (150, 120) that the frame is warped into upright.
    std::string WarpPackage() {
        cv::Mat picture(150, 200, CV_8UC4, cv::Scalar(0, 0, 0, 255));
        picture(cv::Rect(20, 20, 120, 90)).setTo(cv::Scalar::all(0));
        // Stored corner order: top-left, bottom-left, top-right, bottom-right.
        return Package("warp", R"({"type": 6, "width": 200, "height": 150, "x": 100, "y": 100,
                                   "frameDurations": [100], "image": "warp.png",
                                   "quads": [[10, 10, 10, 120, 150, 10, 150, 120]]})",
                       picture);
    }

    CTempDir m_dir;
};

cv::Mat MagentaMask(const cv::Mat& frame) {
    cv::Mat mask;
    cv::inRange(frame, cv::Scalar(240, 0, 240), cv::Scalar(255, 15, 255), mask);
    return mask;
}

double Overlap(const cv::Rect& a, const cv::Rect& b) {
    return double((a & b).area()) / double((a | b).area());
}

TEST_F(EffectsEndToEnd, FaceAccessoryLandsOnARealFace) {
    const std::string face =
        Package("face", R"({"type": 0, "anchorMode": 0, "width": 60, "height": 60,
                    "frameDurations": [100], "image": "face.png"})",
                {60, 60});
    const auto frames = Render({"--source", MESSI, "--effect", face, "--frames", "4"}, "messi");
    ASSERT_EQ(frames.size(), 4u);

    // Where the detector finds the face in the working frame: the photograph's 4:3 centre.
    cv::Mat work;
    const cv::Mat photo = cv::imread(MESSI);
    cv::resize(photo(FourByThreeCentre(photo.size())), work, cv::Size(480, 360));
    CHaarFaceDetector detector(FindFaceCascade());
    std::vector<cv::Rect> faces;
    detector.DetectFaces(work, faces);
    ASSERT_EQ(faces.size(), 1u) << "the picture shows one face";
    for (const cv::Mat& frame : frames) {
        const cv::Rect drawn = cv::boundingRect(MagentaMask(frame));
        EXPECT_GT(Overlap(drawn, faces.front()), 0.8) << drawn << " vs " << faces.front();
    }
}

TEST_F(EffectsEndToEnd, FaceAccessoryIsNotDrawnWithoutAFace) {
    const std::string face =
        Package("face", R"({"type": 0, "width": 60, "height": 60, "frameDurations": [100],
                    "image": "face.png"})",
                {60, 60});
    const auto plain = Render({"--frames", "3"}, "plain");
    const auto withFace = Render({"--effect", face, "--frames", "3"}, "withface");
    ASSERT_EQ(plain.size(), 3u);
    ASSERT_EQ(withFace.size(), 3u);
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(cv::norm(plain[i], withFace[i], cv::NORM_INF), 0) << "frame " << i;
}

// A fixed face stands in for detection and tracking: the accessory sits on the given rectangle in
// every frame, on a picture where the cascade finds nothing and CamShift would wander.
TEST_F(EffectsEndToEnd, FixedFaceHoldsTheAccessoryInPlace) {
    const std::string face =
        Package("face", R"({"type": 0, "width": 60, "height": 60, "frameDurations": [100],
                    "image": "face.png"})",
                {60, 60});
    const std::string grey = (m_dir.Path() / "grey.png").string();
    ASSERT_TRUE(cv::imwrite(grey, cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(128))));
    const auto frames =
        Render({"--source", grey, "--effect", face, "--face", "175,70,130,130", "--frames", "12"},
               "fixed");
    ASSERT_EQ(frames.size(), 12u);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(cv::boundingRect(MagentaMask(frames[i])), cv::Rect(175, 70, 130, 130))
            << "frame " << i;
}

// Every package type changes the picture, and the same inputs always give the same frames.
TEST_F(EffectsEndToEnd, EveryPackageTypeAppliesAndRendersRepeatably) {
    const std::vector<std::string> packages = {
        Package("overlay", R"({"type": 1, "width": 50, "height": 40, "x": 30, "y": 30,
                               "frameDurations": [100], "image": "overlay.png"})",
                {10, 10}),
        Package("grey", R"({"type": 5, "adjustSubtype": 2})"),
        Package("light", R"({"type": 5, "adjustSubtype": 1, "brightness": 40})"),
        Package("mirror", R"({"type": 2, "filterSubtype": 8})"),
        Package("grid", R"({"type": 2, "filterSubtype": 1, "gridColumns": 2, "gridRows": 2})"),
        WarpPackage(),
    };
    const auto plain = Render({"--frames", "2"}, "plain");
    ASSERT_EQ(plain.size(), 2u);
    for (const std::string& package : packages) {
        const std::string name = std::filesystem::path(package).stem().string();
        const auto first = Render({"--effect", package, "--frames", "2"}, name + "1");
        const auto second = Render({"--effect", package, "--frames", "2"}, name + "2");
        ASSERT_EQ(first.size(), 2u) << name;
        ASSERT_EQ(second.size(), 2u) << name;
        EXPECT_GT(cv::norm(first[1], plain[1], cv::NORM_INF), 0) << name << " changes nothing";
        EXPECT_EQ(cv::norm(first[1], second[1], cv::NORM_INF), 0) << name << " is not repeatable";
    }
}

// Through the hole the whole frame shows, shrunk into the quad: the test pattern's colour bars
// in their order, where the plain frame has other colours.
TEST_F(EffectsEndToEnd, WarpedVideoShowsThroughTheHoleInThePicture) {
    const std::string warp = WarpPackage();
    const auto frames = Render({"--effect", warp, "--frames", "1"}, "warp");
    ASSERT_EQ(frames.size(), 1u);
    const cv::Mat& frame = frames.front();
    // The quad is (110, 110)..(250, 220): each of the 8 bars 17.5 pixels wide, the bars' two
    // thirds of the height down to y 183. The hole shows x 120..240, y 120..210.
    const cv::Vec3b BARS[] = {{0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                              {255, 0, 255}, {0, 0, 255},   {255, 0, 0}};
    for (int i = 0; i < 6; ++i) {
        const int x = 110 + (35 * (i + 1) + 17) / 2; // the middle of bar i + 1
        for (const int y : {125, 150, 178})
            EXPECT_EQ(frame.at<cv::Vec3b>(y, x), BARS[i])
                << "bar " << i + 1 << " at " << x << "," << y;
    }
    // Below the bars, the grey ramp rises from left to right.
    const cv::Vec3b left = frame.at<cv::Vec3b>(200, 130);
    const cv::Vec3b right = frame.at<cv::Vec3b>(200, 230);
    EXPECT_EQ(left[0], left[2]);
    EXPECT_LT(left[0] + 100, right[0]);
    // Around the hole the opaque picture hides everything, the warped video too.
    for (const cv::Point p : {cv::Point(105, 105), cv::Point(115, 150), cv::Point(180, 215),
                              cv::Point(245, 150), cv::Point(295, 245)})
        EXPECT_EQ(frame.at<cv::Vec3b>(p), cv::Vec3b(0, 0, 0)) << p;
}

TEST_F(EffectsEndToEnd, SeedDecidesTheRandomPosition) {
    const std::string overlay =
        Package("random", R"({"type": 1, "width": 30, "height": 30, "randomPosition": 1,
                              "frameDurations": [100], "image": "random.png"})",
                {10, 10});
    const auto plain = Render({"--frames", "1"}, "plain");
    ASSERT_EQ(plain.size(), 1u);
    auto place = [&](const char* seed, const std::string& out) {
        const auto frames = Render({"--effect", overlay, "--frames", "1", "--seed", seed}, out);
        if (frames.empty())
            return cv::Rect();
        cv::Mat changed;
        cv::cvtColor(cv::Mat(frames.front() != plain.front()), changed, cv::COLOR_BGR2GRAY);
        return cv::boundingRect(changed);
    };
    const cv::Rect a = place("1", "a");
    EXPECT_EQ(a.size(), cv::Size(30, 30));
    EXPECT_EQ(place("1", "b"), a);
    EXPECT_NE(place("12345", "c"), a);
}

TEST_F(EffectsEndToEnd, VideoOutputAndStats) {
    const auto video = m_dir.Path() / "clip.avi";
    CChildProcess render({MIRAVA_RENDER_EXE, "--frames", "7", "--stats", "--out", video.string()});
    ASSERT_EQ(render.Wait(60s).value_or(-1), 0) << render.Output();
    EXPECT_NE(render.Output().find("frames 7\n"), std::string::npos) << render.Output();
    EXPECT_NE(render.Output().find("render median"), std::string::npos) << render.Output();
    cv::VideoCapture capture(video.string());
    ASSERT_TRUE(capture.isOpened());
    EXPECT_EQ(capture.get(cv::CAP_PROP_FRAME_COUNT), 7);
    EXPECT_EQ(capture.get(cv::CAP_PROP_FPS), 20);
    cv::Mat frame;
    ASSERT_TRUE(capture.read(frame));
    EXPECT_EQ(frame.size(), cv::Size(480, 360));

    CChildProcess broken(
        {MIRAVA_RENDER_EXE, "--frames", "1", "--effect", (m_dir.Path() / "none.eft").string()});
    EXPECT_EQ(broken.Wait(20s).value_or(-1), 1);
}

// A grey filter under a green overlay, delivered to the virtual camera in real time and read by
// another process.
TEST_F(EffectsEndToEnd, StackedEffectsReachTheVirtualCamera) {
    const std::string grey = Package("grey", R"({"type": 5, "adjustSubtype": 2})");
    const std::string overlay =
        Package("green", R"({"type": 1, "width": 60, "height": 60, "x": 30, "y": 30,
                             "frameDurations": [100], "image": "green.png"})",
                {10, 10}, cv::Scalar(0, 255, 0));
    CIpcNames names;
    CTempDir saved;
    CChildProcess render({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--effect", grey,
                          "--effect", overlay, "--buffer", names.Section(), "--event",
                          names.Event()});
    CChildProcess reader({MIRAVA_READER_EXE, "--buffer", names.Section(), "--event", names.Event(),
                          "--frames", "3", "--save", saved.Path().string(), "--seconds", "30"});
    ASSERT_EQ(reader.Wait(40s).value_or(-1), 0) << reader.Output();
    render.Signal(SIGINT);
    EXPECT_EQ(render.Wait(10s).value_or(-1), 0);

    const auto files = PngFiles(saved.Path());
    ASSERT_EQ(files.size(), 3u);
    const cv::Mat frame = cv::imread(files.back().string());
    ASSERT_EQ(frame.size(), cv::Size(320, 240));
    // The overlay covers (30, 30)..(90, 90) of the working frame: (20, 20)..(60, 60) here.
    const cv::Vec3b green = frame.at<cv::Vec3b>(40, 40);
    EXPECT_LT(green[0], 10);
    EXPECT_GT(green[1], 245);
    EXPECT_LT(green[2], 10);
    // Everywhere else the picture is grey.
    cv::Mat rest = frame.clone();
    rest(cv::Rect(18, 18, 44, 44)).setTo(cv::Scalar::all(0));
    std::vector<cv::Mat> channels;
    cv::split(rest, channels);
    EXPECT_LE(cv::norm(channels[0], channels[1], cv::NORM_INF), 2);
    EXPECT_LE(cv::norm(channels[1], channels[2], cv::NORM_INF), 2);
    EXPECT_GT(cv::norm(rest, cv::NORM_INF), 50) << "not just black";
}

// Stop signals at moments from start-up through the first detections to the steady state, with
// a face accessory whose detection runs on its own thread: every run ends cleanly and leaves the
// buffer's lock free, and the next start feeds a reader as ever.
TEST_F(EffectsEndToEnd, AStopSignalAtAnyMomentEndsCleanlyAndTheNextStartDelivers) {
    const std::string face =
        Package("face", R"({"type": 0, "width": 60, "height": 60, "frameDurations": [100],
                    "image": "face.png"})",
                {60, 60});
    CIpcNames names;
    const std::vector<std::string> vcam{MIRAVA_RENDER_EXE, "--vcam",  "--buffer",
                                        names.Section(),   "--event", names.Event()};
    std::vector<std::string> withFace = vcam;
    withFace.insert(withFace.end(), {"--source", MESSI, "--effect", face});
    const int delaysMs[] = {0, 60, 200, 450, 900, 1600};
    for (std::size_t i = 0; i < std::size(delaysMs); ++i) {
        // Every stop signal, the terminal's closing (SIGHUP) too.
        const int nSignal = STOP_SIGNAL_NUMBERS[i % std::size(STOP_SIGNAL_NUMBERS)];
        SCOPED_TRACE("signal " + std::to_string(nSignal) + " after " + std::to_string(delaysMs[i]) +
                     " ms");
        CChildProcess render(withFace);
        // The renderer blocks the stop signals before it starts any thread; until then (the
        // program being loaded) a signal would end it before it has done anything.
        for (int nWait = 0; render.ThreadCount() < 2 && nWait < 3000; ++nWait)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(delaysMs[i]));
        render.Signal(nSignal);
        EXPECT_EQ(render.Wait(5s).value_or(-1), 0);
        if (sem_t* pLock = sem_open(names.Event().c_str(), 0); pLock != SEM_FAILED) {
            int nValue = -1;
            sem_getvalue(pLock, &nValue);
            EXPECT_EQ(nValue, 1) << "the lock is left free";
            sem_close(pLock);
        }
    }
    CChildProcess render(vcam);
    CChildProcess reader({MIRAVA_READER_EXE, "--buffer", names.Section(), "--event", names.Event(),
                          "--frames", "3", "--seconds", "30"});
    ASSERT_EQ(reader.Wait(40s).value_or(-1), 0) << reader.Output();
    EXPECT_NE(reader.Output().find("received 3 frames"), std::string::npos) << reader.Output();
    render.Signal(SIGTERM);
    EXPECT_EQ(render.Wait(5s).value_or(-1), 0);
}

} // namespace
