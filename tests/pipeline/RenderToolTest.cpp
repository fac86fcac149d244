// mirava-render as users run it: options, saved frames, and the virtual camera feed read by a
// real second process.

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "IpcNames.h"
#include "RenderOptions.h"

#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

struct SOptionCase {
    const char* name;
    std::vector<const char*> args;
    bool bValid;
    friend std::ostream& operator<<(std::ostream& out, const SOptionCase& c) {
        return out << c.name;
    }
};

class RenderOptionParsing : public testing::TestWithParam<SOptionCase> {};

// The marker in the test pattern's top-left corner is orange (blue-green-red 0, 128, 255).
bool IsOrange(const cv::Vec3b& pixel) {
    return pixel[0] < 30 && std::abs(pixel[1] - 128) < 30 && pixel[2] > 225;
}

} // namespace

TEST_P(RenderOptionParsing, AcceptsOrRejectsWithAMessage) {
    std::vector<const char*> argv{"mirava-render"};
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    std::string error;
    const auto options = ParseRenderOptions(static_cast<int>(argv.size()), argv.data(), error);
    EXPECT_EQ(options.has_value(), GetParam().bValid) << error;
    EXPECT_EQ(error.empty(), GetParam().bValid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOptionParsing,
    testing::Values(SOptionCase{"nothing", {}, true},
                    SOptionCase{"vcam_frames", {"--vcam", "--frames", "20"}, true},
                    SOptionCase{"pattern_out", {"--source", "pattern", "--out", "/tmp/x"}, true},
                    SOptionCase{"unknown_option", {"--fast"}, false},
                    SOptionCase{"missing_value", {"--out"}, false},
                    SOptionCase{"negative_frames", {"--frames", "-3"}, false},
                    SOptionCase{"text_frames", {"--frames", "ten"}, false},
                    SOptionCase{"unknown_source", {"--source", "cam:0x"}, false},
                    SOptionCase{"camera_source", {"--source", "cam:2"}, true},
                    SOptionCase{"camera_without_number", {"--source", "cam:"}, false},
                    SOptionCase{"file_source", {"--source", "clip.avi"}, true},
                    SOptionCase{"empty_source", {"--source", ""}, false},
                    SOptionCase{"list_devices", {"--list-devices"}, true},
                    SOptionCase{"effects_seed_stats_video",
                                {"--effect", "a.eft", "--effect", "b.eft", "--seed", "7", "--stats",
                                 "--out", "clip.MP4"},
                                true},
                    SOptionCase{"effect_without_package", {"--effect"}, false},
                    SOptionCase{"negative_seed", {"--seed", "-1"}, false},
                    SOptionCase{"seed_too_large", {"--seed", "4294967296"}, false},
                    SOptionCase{"vcam_device", {"--vcam", "--vcam-device", "/dev/video4"}, true},
                    SOptionCase{
                        "vcam_device_without_vcam", {"--vcam-device", "/dev/video4"}, false},
                    SOptionCase{"yuyv_out", {"--yuyv-out", "-"}, true},
                    SOptionCase{"yuyv_out_without_target", {"--yuyv-out"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderTool, HelpAndErrorsExitWithTheRightCodes) {
    CChildProcess help({MIRAVA_RENDER_EXE, "--help"});
    EXPECT_EQ(help.Wait(20s), 0);
    EXPECT_NE(help.Output().find("--vcam"), std::string::npos);

    CChildProcess unknown({MIRAVA_RENDER_EXE, "--bogus"});
    EXPECT_EQ(unknown.Wait(20s), 2);

    // A folder below a regular file can never be made.
    CTempDir dir;
    const auto file = dir.Path() / "file";
    std::ofstream(file) << "x";
    CChildProcess unwritable({MIRAVA_RENDER_EXE, "--out", (file / "frames").string()});
    EXPECT_EQ(unwritable.Wait(20s), 1);
}

TEST(RenderTool, SavesExactlyTheAskedNumberOfComposedFrames) {
    CTempDir out;
    CChildProcess render({MIRAVA_RENDER_EXE, "--out", out.Path().string(), "--frames", "5"});
    ASSERT_EQ(render.Wait(60s), 0);
    const auto files = PngFiles(out.Path());
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files.front().filename(), "000000.png");
    EXPECT_EQ(files.back().filename(), "000004.png");
    const cv::Mat first = cv::imread(files.front().string());
    const cv::Mat last = cv::imread(files.back().string());
    ASSERT_EQ(first.size(), cv::Size(480, 360));
    EXPECT_TRUE(IsOrange(first.at<cv::Vec3b>(5, 5)));
    EXPECT_GT(cv::norm(first, last, cv::NORM_L1), 0) << "the pattern moves";
}

TEST(RenderTool, ListsCamerasAndRendersFromFilesOrRefusesWhatItCannotOpen) {
    CChildProcess list({MIRAVA_RENDER_EXE, "--list-devices"});
    ASSERT_EQ(list.Wait(20s), 0);
    EXPECT_FALSE(list.Output().empty());

    CTempDir out;
    CChildProcess video({MIRAVA_RENDER_EXE, "--source",
                         "/usr/share/doc/opencv-doc/examples/data/vtest.avi", "--out",
                         out.Path().string(), "--frames", "3"});
    ASSERT_EQ(video.Wait(60s), 0);
    EXPECT_EQ(PngFiles(out.Path()).size(), 3u);

    CChildProcess missing({MIRAVA_RENDER_EXE, "--source", (out.Path() / "none.avi").string()});
    EXPECT_EQ(missing.Wait(20s), 1);
    CChildProcess noCamera({MIRAVA_RENDER_EXE, "--source", "cam:99"});
    EXPECT_EQ(noCamera.Wait(20s), 1);
}

TEST(RenderTool, FeedsTheVirtualCameraUntilInterrupted) {
    CIpcNames names;
    CTempDir saved;
    CChildProcess render({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--buffer",
                          names.Section(), "--event", names.Event()});
    CChildProcess reader({MIRAVA_READER_EXE, "--buffer", names.Section(), "--event", names.Event(),
                          "--frames", "3", "--save", saved.Path().string(), "--seconds", "30"});
    ASSERT_EQ(reader.Wait(40s), 0) << reader.Output();
    EXPECT_NE(reader.Output().find("received 3 frames"), std::string::npos) << reader.Output();

    render.Signal(SIGINT);
    EXPECT_EQ(render.Wait(10s), 0) << "Ctrl+C ends the renderer cleanly";

    // The reader turns the bottom-up buffer top-down: the marker is back in the top-left corner.
    const auto files = PngFiles(saved.Path());
    ASSERT_EQ(files.size(), 3u);
    const cv::Mat frame = cv::imread(files.front().string());
    ASSERT_EQ(frame.size(), cv::Size(320, 240));
    EXPECT_TRUE(IsOrange(frame.at<cv::Vec3b>(3, 3)));
    EXPECT_FALSE(IsOrange(frame.at<cv::Vec3b>(236, 3)));
}

TEST(RenderTool, TheRawStreamReadBackByFfmpegShowsThePreviewFrames) {
    CTempDir out;
    const std::filesystem::path stream = out.Path() / "frames.yuv";
    CChildProcess render({MIRAVA_RENDER_EXE, "--frames", "3", "--out",
                          (out.Path() / "png").string(), "--yuyv-out", stream.string()});
    ASSERT_EQ(render.Wait(60s), 0);
    EXPECT_EQ(std::filesystem::file_size(stream), 3u * 640 * 480 * 2) << "whole frames only";

    CChildProcess ffmpeg({MIRAVA_FFMPEG_EXE, "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuyv422",
                          "-video_size", "640x480", "-i", stream.string(),
                          (out.Path() / "decoded-%d.png").string()});
    ASSERT_EQ(ffmpeg.Wait(60s), 0);
    const auto previews = PngFiles(out.Path() / "png");
    ASSERT_EQ(previews.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const cv::Mat decoded =
            cv::imread((out.Path() / ("decoded-" + std::to_string(i + 1) + ".png")).string());
        ASSERT_EQ(decoded.size(), cv::Size(640, 480)) << "frame " << i;
        cv::Mat preview;
        cv::resize(cv::imread(previews[i].string()), preview, {640, 480}, 0, 0, cv::INTER_LINEAR);
        // Limited range and chroma shared by two pixels cost a little at colour edges only.
        EXPECT_GT(cv::PSNR(decoded, preview), 35) << "frame " << i;
        EXPECT_TRUE(IsOrange(decoded.at<cv::Vec3b>(5, 5))) << "frame " << i;
    }
}
