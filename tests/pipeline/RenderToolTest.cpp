// mirava-render as users run it: options, saved frames, and the virtual camera feed read by a
// real second process.

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "IpcNames.h"
#include "RenderOptions.h"
#include "platform/StopSignalWait.h"

#include <fstream>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <tuple>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

// A shared-memory name longer than the system takes.
const char* const TOO_LONG_NAME =
    "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// A command line and, when it is valid, how the parsed options differ from the defaults.
struct SOptionCase {
    // Ends up in the test's name through the function that closes the table, so it must be unique
    // there and hold letters, digits and underscores only.
    const char* szName;
    // What follows the program's name; the test puts "mirava-render" in front itself.
    std::vector<const char*> args;
    // Empty means the parser must refuse the line. Otherwise the function receives default options
    // and changes what the arguments should have changed.
    std::optional<std::function<void(SRenderOptions&)>> expected;
    // GoogleTest prints the parameter through this operator, so a failure shows the case's name
    // instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const SOptionCase& c) {
        return out << c.szName;
    }
};

// Gives the refused rows of the table a readable word; it converts to an empty `expected`.
const std::nullopt_t REJECTED = std::nullopt;

// Changes nothing, yet differs from REJECTED: a row with this function must be accepted, with the
// options left as they are by default.
void Defaults(SRenderOptions&) {
}

// Ties the fields into a tuple of references, so that two option sets compare with one ==. Nothing
// is copied, so `o` must outlive the result. A new option takes part in the comparison only once
// it is listed here.
auto Fields(const SRenderOptions& o) {
    return std::tie(o.source, o.effects, o.bVcam, o.outDir, o.outVideo, o.seed, o.bStats, o.nFrames,
                    o.bufferName, o.eventName, o.bHelp, o.bListDevices, o.vcamDevice, o.yuyvOut,
                    o.thumbnail, o.face, o.personMask, o.bPipeWire);
}

// Adds nothing to its base; TEST_P and the table below need a class of their own to meet on.
class RenderOptionParsing : public testing::TestWithParam<SOptionCase> {};

// The marker in the test pattern's top-left corner is orange (blue-green-red 0, 128, 255).
bool IsOrange(const cv::Vec3b& pixel) {
    // The bytes are promoted to int before the subtraction, so a green below 128 does not wrap
    // round. Green passes from 99 to 157, blue up to 29 and red from 226, which leaves room for
    // scaling and colour conversion.
    return pixel[0] < 30 && std::abs(pixel[1] - 128) < 30 && pixel[2] > 225;
}

} // namespace

// Runs once for each row of the table below, with accepted and refused lines taking the same path
// until the early return.
TEST_P(RenderOptionParsing, ParsesTheValuesOrRejectsWithAMessage) {
    const SOptionCase& c = GetParam();
    // The parser is given an argument list shaped like the one main receives, so the program's
    // name takes the first place and counts in the length.
    std::vector<const char*> argv{"mirava-render"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string error;
    const auto options = ParseRenderOptions(static_cast<int>(argv.size()), argv.data(), error);
    // Must stop the test on a mismatch: further down `c.expected` is dereferenced whenever options
    // came back, which is undefined for a row that has none.
    ASSERT_EQ(options.has_value(), c.expected.has_value()) << error;
    // Checks both directions: a refusal has to explain itself, and an accepted line must leave the
    // message empty.
    EXPECT_EQ(error.empty(), c.expected.has_value());
    if (!options)
        return;
    // Starts from the defaults and lets the row apply its changes. For "vcam_frames" that is bVcam
    // and a count of 20, so a side effect on another compared field fails the case too.
    SRenderOptions expected;
    (*c.expected)(expected);
    EXPECT_EQ(Fields(*options), Fields(expected));
}

// Limits are tested in pairs, one row on each side: seed 4294967295 passes and 4294967296 does
// not; a face of 0,0,480,360 just fills the frame, while 400,60,130,130 would end at column 530
// and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderOptionParsing,
    testing::Values(
        SOptionCase{"nothing", {}, Defaults},
        SOptionCase{"vcam_frames",
                    {"--vcam", "--frames", "20"},
                    [](SRenderOptions& o) {
                        o.bVcam = true;
                        o.nFrames = 20;
                    }},
        SOptionCase{"pattern_out",
                    {"--source", "pattern", "--out", "/tmp/x"},
                    [](SRenderOptions& o) { o.outDir = "/tmp/x"; }},
        SOptionCase{"unknown_option", {"--fast"}, REJECTED},
        SOptionCase{"missing_value", {"--out"}, REJECTED},
        SOptionCase{"negative_frames", {"--frames", "-3"}, REJECTED},
        SOptionCase{"text_frames", {"--frames", "ten"}, REJECTED},
        SOptionCase{"unknown_source", {"--source", "cam:0x"}, REJECTED},
        SOptionCase{"buffer_not_a_name", {"--buffer", "/"}, REJECTED},
        SOptionCase{"buffer_a_path", {"--buffer", "/../x"}, REJECTED},
        SOptionCase{"event_too_long", {"--event", TOO_LONG_NAME}, REJECTED},
        SOptionCase{
            "camera_source", {"--source", "cam:2"}, [](SRenderOptions& o) { o.source = "cam:2"; }},
        SOptionCase{"camera_without_number", {"--source", "cam:"}, REJECTED},
        SOptionCase{"file_source",
                    {"--source", "clip.avi"},
                    [](SRenderOptions& o) { o.source = "clip.avi"; }},
        SOptionCase{"empty_source", {"--source", ""}, REJECTED},
        SOptionCase{"list_devices_and_help",
                    {"--list-devices", "-h"},
                    [](SRenderOptions& o) {
                        // Help does not cancel the other request at this stage: the parser records
                        // both.
                        o.bListDevices = true;
                        o.bHelp = true;
                    }},
        SOptionCase{"devices_with_modes",
                    {"--list-devices", "--modes"},
                    [](SRenderOptions& o) {
                        o.bListDevices = true;
                        o.bModes = true;
                    }},
        SOptionCase{"modes_without_devices", {"--modes"}, REJECTED},
        SOptionCase{"effects_seed_stats_video",
                    {"--effect", "a.eft", "--effect", "b.eft", "--seed", "4294967295", "--stats",
                     "--out", "clip.MP4"},
                    [](SRenderOptions& o) {
                        // A repeated --effect adds to the list in the order given, unlike --out,
                        // where the last one replaces the others.
                        o.effects = {"a.eft", "b.eft"};
                        // The largest value 32 unsigned bits hold, 2^32 - 1.
                        o.seed = 4294967295u;
                        o.bStats = true;
                        // The ending is recognised in capitals too, and the name is kept as typed.
                        // outDir stays at its default, since one --out is either a video or a
                        // folder.
                        o.outVideo = "clip.MP4";
                    }},
        SOptionCase{"out_unwritten_video_kind", {"--out", "clip.MKV"}, REJECTED},
        SOptionCase{"out_folder_with_a_dot",
                    {"--out", "frames.v2"},
                    [](SRenderOptions& o) { o.outDir = "frames.v2"; }},
        // The last --out wins, whichever kind it is.
        SOptionCase{"video_then_folder",
                    {"--out", "clip.avi", "--out", "frames"},
                    [](SRenderOptions& o) { o.outDir = "frames"; }},
        SOptionCase{"buffer_and_event",
                    {"--buffer", "/b", "--event", "/e", "--frames", "0"},
                    [](SRenderOptions& o) {
                        // One character after the slash is enough for a name; the slash alone is
                        // refused in "buffer_not_a_name".
                        o.bufferName = "/b";
                        o.eventName = "/e";
                        // Zero is a valid count for the parser, whereas -3 and "ten" are not.
                        o.nFrames = 0;
                    }},
        SOptionCase{"effect_without_package", {"--effect"}, REJECTED},
        SOptionCase{"negative_seed", {"--seed", "-1"}, REJECTED},
        SOptionCase{"seed_too_large", {"--seed", "4294967296"}, REJECTED},
        SOptionCase{"vcam_device",
                    {"--vcam", "--vcam-device", "/dev/video4"},
                    [](SRenderOptions& o) {
                        o.bVcam = true;
                        // Accepted because --vcam stands beside it; the next row gives the same
                        // device without it and is refused.
                        o.vcamDevice = "/dev/video4";
                    }},
        SOptionCase{"vcam_device_without_vcam", {"--vcam-device", "/dev/video4"}, REJECTED},
        SOptionCase{"vcam_without_pipewire",
                    {"--vcam", "--no-pipewire"},
                    [](SRenderOptions& o) {
                        o.bVcam = true;
                        // The option switches something off, so the expected value is false. Like
                        // --vcam-device, it is refused without --vcam.
                        o.bPipeWire = false;
                    }},
        SOptionCase{"no_pipewire_without_vcam", {"--no-pipewire"}, REJECTED},
        SOptionCase{"yuyv_out", {"--yuyv-out", "-"}, [](SRenderOptions& o) { o.yuyvOut = "-"; }},
        SOptionCase{"yuyv_out_without_target", {"--yuyv-out"}, REJECTED},
        SOptionCase{"face",
                    {"--face", "180,60,130,130"},
                    [](SRenderOptions& o) { o.face = cv::Rect(180, 60, 130, 130); }},
        SOptionCase{"face_filling_the_frame",
                    {"--face", "0,0,480,360"},
                    [](SRenderOptions& o) { o.face = cv::Rect(0, 0, 480, 360); }},
        SOptionCase{"face_past_the_frame", {"--face", "400,60,130,130"}, REJECTED},
        SOptionCase{"face_negative", {"--face", "-1,60,130,130"}, REJECTED},
        SOptionCase{"face_empty", {"--face", "10,10,0,20"}, REJECTED},
        SOptionCase{"face_three_values", {"--face", "10,10,20"}, REJECTED},
        SOptionCase{"face_five_values", {"--face", "10,10,20,20,5"}, REJECTED},
        SOptionCase{"face_spaces", {"--face", "10, 10, 20, 20"}, REJECTED},
        SOptionCase{"face_huge", {"--face", "9223372036854775807,0,1,1"}, REJECTED},
        SOptionCase{"person_mask",
                    {"--person-mask", "mask.png"},
                    [](SRenderOptions& o) { o.personMask = "mask.png"; }},
        SOptionCase{"person_mask_without_file", {"--person-mask"}, REJECTED},
        SOptionCase{"thumbnail",
                    {"--thumbnail", "snow.BMP"},
                    [](SRenderOptions& o) { o.thumbnail = "snow.BMP"; }},
        SOptionCase{"thumbnail_not_bmp", {"--thumbnail", "snow.png"}, REJECTED},
        SOptionCase{"thumbnail_and_out", {"--thumbnail", "a.bmp", "--out", "d"}, REJECTED}),
    [](const auto& test) { return std::string(test.param.szName); });

// A video name of a kind not written says which kinds are.
TEST(RenderOptions, AVideoOfAnotherKindNamesTheKindsWritten) {
    const char* argv[] = {"mirava-render", "--out", "talk.webm"};
    std::string error;
    // The count of 3 includes the program's name. The message is then checked for the name as
    // typed, in quotes, and for the endings that would have worked.
    EXPECT_FALSE(ParseRenderOptions(3, argv, error));
    EXPECT_NE(error.find("'talk.webm'"), std::string::npos) << error;
    EXPECT_NE(error.find(".avi or .mp4"), std::string::npos) << error;
}

// Three exit codes are told apart: 0 for success, 2 for a command line that is wrong in itself,
// and 1 for a valid one that cannot be carried out.
TEST(RenderTool, HelpAndErrorsExitWithTheRightCodes) {
    CChildProcess help({MIRAVA_RENDER_EXE, "--help"});
    // Wait gives an optional that is empty when the process did not end in time. An empty optional
    // equals no number, so a hang fails this line as a wrong code would.
    EXPECT_EQ(help.Wait(20s), 0);
    EXPECT_NE(help.Output().find("--vcam"), std::string::npos);

    CChildProcess unknown({MIRAVA_RENDER_EXE, "--bogus"});
    EXPECT_EQ(unknown.Wait(20s), 2);

    // A folder below a regular file can never be made.
    CTempDir dir;
    const auto file = dir.Path() / "file";
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // the renderer starts.
    std::ofstream(file) << "x";
    CChildProcess unwritable({MIRAVA_RENDER_EXE, "--out", (file / "frames").string()});
    EXPECT_EQ(unwritable.Wait(20s), 1);

    // A shared-memory name the system would refuse is the user's mistake, said as one.
    CChildProcess badName({MIRAVA_RENDER_EXE, "--vcam", "--buffer", "/"},
                          CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(badName.Wait(20s), 2);
    // Searching backwards from position 0 can match only at the very start, so this also checks
    // that nothing is printed before the message.
    EXPECT_EQ(badName.Output().rfind("mirava-render: --buffer needs a name", 0), 0u)
        << badName.Output();

    // A named pipe that no program reads: refused at once, not waited on.
    const std::filesystem::path pipe = dir.Path() / "pipe";
    // Opening a pipe for writing normally blocks until somebody reads it. The limited wait below
    // turns such a hang into a failure.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    CChildProcess noReader({MIRAVA_RENDER_EXE, "--yuyv-out", pipe.string(), "--frames", "3"},
                           CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(noReader.Wait(20s), 1);
    EXPECT_NE(noReader.Output().find("no program reads " + pipe.string()), std::string::npos)
        << noReader.Output();
}

// In real time too the outputs get exactly the frames asked for, not one more at the stop.
TEST(RenderTool, FeedsTheCameraExactlyTheAskedNumberOfFrames) {
    CIpcNames names;
    CTempDir out;
    const std::filesystem::path stream = out.Path() / "frames.yuv";
    // No --out is given, so the raw stream written beside the camera feed serves as the record of
    // how many frames went out.
    CChildProcess render({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--no-pipewire",
                          "--buffer", names.Section(), "--event", names.Event(), "--frames", "7",
                          "--yuyv-out", stream.string()});
    ASSERT_EQ(render.Wait(60s), 0);
    // A frame has 640 x 480 pixels of 2 bytes, 614400 bytes, so seven make 4300800. One frame too
    // many would give 4915200.
    EXPECT_EQ(std::filesystem::file_size(stream), 7u * 640 * 480 * 2);
}

TEST(RenderTool, SavesExactlyTheAskedNumberOfComposedFrames) {
    CTempDir out;
    CChildProcess render({MIRAVA_RENDER_EXE, "--out", out.Path().string(), "--frames", "5"});
    ASSERT_EQ(render.Wait(60s), 0);
    const auto files = PngFiles(out.Path());
    // Has to stop the test, because front() and back() on an empty list are undefined.
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files.front().filename(), "000000.png");
    // Numbering starts at zero, so the fifth frame is number 4.
    EXPECT_EQ(files.back().filename(), "000004.png");
    const cv::Mat first = cv::imread(files.front().string());
    const cv::Mat last = cv::imread(files.back().string());
    ASSERT_EQ(first.size(), cv::Size(480, 360));
    EXPECT_TRUE(IsOrange(first.at<cv::Vec3b>(5, 5)));
    // The L1 norm adds up the absolute differences of all pixels and is zero only for identical
    // pictures.
    EXPECT_GT(cv::norm(first, last, cv::NORM_L1), 0) << "the pattern moves";
}

// The thumbnail is the last composed frame scaled to 80x60, and to 160x120 beside it for dense
// screens; without a frame there is none.
TEST(RenderTool, SavesTheLastFrameAsAThumbnail) {
    CTempDir out;
    const auto thumbnail = out.Path() / "pattern.bmp";
    CChildProcess render(
        {MIRAVA_RENDER_EXE, "--thumbnail", thumbnail.string(), "--frames", "5", "--seed", "3"});
    ASSERT_EQ(render.Wait(60s), 0) << render.Output();
    const auto framesDir = out.Path() / "frames";
    // --thumbnail and --out exclude each other, so a second run saves the frames. The same seed
    // and frame count make its last picture comparable with the thumbnail.
    CChildProcess frames(
        {MIRAVA_RENDER_EXE, "--out", framesDir.string(), "--frames", "5", "--seed", "3"});
    ASSERT_EQ(frames.Wait(60s), 0);
    const auto files = PngFiles(framesDir);
    ASSERT_EQ(files.size(), 5u);
    for (const auto& [file, size] : {std::pair{thumbnail, cv::Size(80, 60)},
                                     {out.Path() / "pattern@2x.png", cv::Size(160, 120)}}) {
        SCOPED_TRACE(file.string());
        cv::Mat expected;
        // Repeats the reduction from 480x360, by 6 for the small picture and by 3 for the large
        // one. INTER_AREA averages the pixels each target pixel covers; another method would give
        // other values and break the exact comparison below.
        cv::resize(cv::imread(files.back().string()), expected, size, 0, 0, cv::INTER_AREA);
        // Without this flag imread would convert to three 8-bit channels by itself, and the type
        // check below would prove nothing about the stored file.
        const cv::Mat saved = cv::imread(file.string(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(saved.type(), CV_8UC3);
        ASSERT_EQ(saved.size(), size);
        // The infinity norm is the largest single difference, so zero means equal in each channel
        // of each pixel. Type and size are asserted first because cv::norm throws when they
        // differ.
        EXPECT_EQ(cv::norm(saved, expected, cv::NORM_INF), 0);
    }

    // Zero frames pass the parser, so this fails only when the run has no picture to save: exit
    // code 1, not 2.
    CChildProcess none(
        {MIRAVA_RENDER_EXE, "--thumbnail", (out.Path() / "none.bmp").string(), "--frames", "0"});
    EXPECT_EQ(none.Wait(60s), 1);
    EXPECT_FALSE(std::filesystem::exists(out.Path() / "none.bmp"));
}

TEST(RenderTool, ListsCamerasAndRendersFromFilesOrRefusesWhatItCannotOpen) {
    CChildProcess list({MIRAVA_RENDER_EXE, "--list-devices"});
    ASSERT_EQ(list.Wait(20s), 0);
    // Only asks for some text, since the cameras present depend on the machine.
    EXPECT_FALSE(list.Output().empty());
    CChildProcess modes({MIRAVA_RENDER_EXE, "--list-devices", "--modes"});
    ASSERT_EQ(modes.Wait(20s), 0);
    EXPECT_FALSE(modes.Output().empty());

    CTempDir out;
    // Needs the example data of the OpenCV documentation package at this path.
    CChildProcess video({MIRAVA_RENDER_EXE, "--source",
                         "/usr/share/doc/opencv-doc/examples/data/vtest.avi", "--out",
                         out.Path().string(), "--frames", "3"});
    ASSERT_EQ(video.Wait(60s), 0);
    EXPECT_EQ(PngFiles(out.Path()).size(), 3u);

    // What is missing is named, and said to be missing.
    const std::string none = (out.Path() / "none.avi").string();
    CChildProcess missing({MIRAVA_RENDER_EXE, "--source", none}, CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(missing.Wait(20s), 1);
    EXPECT_NE(missing.Output().find("'" + none + "': no such file"), std::string::npos)
        << missing.Output();
    const std::string noPackage = (out.Path() / "none.eft").string();
    CChildProcess missingEffect({MIRAVA_RENDER_EXE, "--effect", noPackage, "--frames", "1"},
                                CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(missingEffect.Wait(20s), 1);
    EXPECT_NE(missingEffect.Output().find("'" + noPackage + "': no such file"), std::string::npos)
        << missingEffect.Output();
    // Well formed for the parser, as "cam:2" is, so the refusal comes from opening the camera and
    // the code is 1.
    CChildProcess noCamera({MIRAVA_RENDER_EXE, "--source", "cam:99"});
    EXPECT_EQ(noCamera.Wait(20s), 1);
}

// A FIFO in place of a file the tool reads (a writer may never come) is refused at once,
// saying what it is.
TEST(RenderTool, AFifoInPlaceOfAFileIsRefusedAtOnce) {
    CTempDir dir;
    const std::string pipe = (dir.Path() / "pipe").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const char* szOption : {"--effect", "--person-mask", "--source"}) {
        SCOPED_TRACE(szOption);
        // With one frame and a folder to write to, the command is complete apart from the pipe, so
        // the pipe is what it can fail on.
        CChildProcess render({MIRAVA_RENDER_EXE, szOption, pipe, "--frames", "1", "--out",
                              (dir.Path() / "out").string()},
                             CChildProcess::EErrors::IN_OUTPUT);
        // Opening a pipe for reading normally blocks until a writer comes; the limit of 20 seconds
        // is what shows that the tool does not wait.
        EXPECT_EQ(render.Wait(20s), 1);
        EXPECT_NE(render.Output().find("a named pipe, not a file"), std::string::npos)
            << render.Output();
    }
}

// A photograph cut short is refused, as a camera frame cut short is dropped, rather than shown
// with a grey lower half.
TEST(RenderTool, APictureCutShortIsRefused) {
    CTempDir dir;
    std::vector<std::uint8_t> jpeg;
    // Encoded afresh in memory, so the data is a whole JPEG until the test cuts it.
    ASSERT_TRUE(cv::imencode(
        ".jpg", cv::imread("/usr/share/doc/opencv-doc/examples/data/messi5.jpg"), jpeg));
    // The header sits at the front and survives, so the file still looks like a JPEG and announces
    // its full size while half of the data is gone.
    jpeg.resize(jpeg.size() / 2);
    const std::string cut = (dir.Path() / "cut.jpg").string();
    // Binary mode writes the bytes unchanged, and the temporary stream closes the file before the
    // renderer opens it.
    std::ofstream(cut, std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    CChildProcess render({MIRAVA_RENDER_EXE, "--source", cut, "--frames", "1", "--out",
                          (dir.Path() / "out").string()},
                         CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(render.Wait(20s), 1);
    EXPECT_NE(render.Output().find("'" + cut + "': a picture cut short or damaged"),
              std::string::npos)
        << render.Output();
}

TEST(RenderTool, FeedsTheVirtualCameraUntilInterrupted) {
    CIpcNames names;
    CTempDir saved;
    // No --frames here: the renderer runs until the signal below.
    CChildProcess render({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--buffer",
                          names.Section(), "--event", names.Event()});
    // The reader gives up by itself after 30 seconds, inside the 40 allowed below, so its output
    // is there to explain a failure.
    CChildProcess reader({MIRAVA_READER_EXE, "--buffer", names.Section(), "--event", names.Event(),
                          "--frames", "3", "--save", saved.Path().string(), "--seconds", "30"});
    ASSERT_EQ(reader.Wait(40s), 0) << reader.Output();
    EXPECT_NE(reader.Output().find("received 3 frames"), std::string::npos) << reader.Output();

    // Sent only after the reader has its three frames, so the renderer is known to be up and
    // feeding rather than still starting.
    render.Signal(SIGINT);
    EXPECT_EQ(render.Wait(10s), 0) << "Ctrl+C ends the renderer cleanly";

    // The reader turns the bottom-up buffer top-down: the marker is back in the top-left corner.
    const auto files = PngFiles(saved.Path());
    ASSERT_EQ(files.size(), 3u);
    const cv::Mat frame = cv::imread(files.front().string());
    ASSERT_EQ(frame.size(), cv::Size(320, 240));
    EXPECT_TRUE(IsOrange(frame.at<cv::Vec3b>(3, 3)));
    // at() takes the row first: this is row 236 of 240, as far from the bottom as row 3 is from
    // the top. A picture left upside down would have the marker here.
    EXPECT_FALSE(IsOrange(frame.at<cv::Vec3b>(236, 3)));
}

// A recording made in real time ends whole on every stop signal, the terminal's closing too: the
// video plays.
TEST(RenderTool, ARecordingEndsPlayableOnEveryStopSignal) {
    for (const int nSignal : STOP_SIGNAL_NUMBERS) {
        SCOPED_TRACE(strsignal(nSignal));
        // Names and folder are new for each signal, so a video left by the previous round cannot
        // end the wait below too early.
        CIpcNames names;
        CTempDir out;
        const std::filesystem::path video = out.Path() / "call.mp4";
        CChildProcess render({MIRAVA_RENDER_EXE, "--vcam", "--vcam-device", "none", "--no-pipewire",
                              "--buffer", names.Section(), "--event", names.Event(), "--out",
                              video.string()},
                             CChildProcess::EErrors::IN_OUTPUT);
        // The video begun, and a second of frames in it.
        for (int nWait = 0; nWait < 600 && !std::filesystem::exists(video); ++nWait)
            std::this_thread::sleep_for(50ms);
        // The loop above gives up after 600 waits of 50 ms, 30 seconds, without failing by itself;
        // a video that never appeared is caught when it is opened below.
        std::this_thread::sleep_for(1s);
        render.Signal(nSignal);
        // Being stopped by a signal counts as a normal end, so the code must be 0 for each of
        // them.
        ASSERT_EQ(render.Wait(30s), 0) << render.Output();
        cv::VideoCapture capture(video.string(), cv::CAP_FFMPEG);
        // Stops here if the file cannot be opened, since reading a frame would then only repeat
        // the failure.
        ASSERT_TRUE(capture.isOpened()) << "the video plays";
        cv::Mat frame;
        EXPECT_TRUE(capture.read(frame));
        EXPECT_EQ(frame.size(), cv::Size(480, 360));
    }
}

TEST(RenderTool, TheRawStreamReadBackByFfmpegShowsThePreviewFrames) {
    CTempDir out;
    const std::filesystem::path stream = out.Path() / "frames.yuv";
    // Both outputs come from one run, so picture i and raw frame i show the same moment of the
    // moving pattern.
    CChildProcess render({MIRAVA_RENDER_EXE, "--frames", "3", "--out",
                          (out.Path() / "png").string(), "--yuyv-out", stream.string()});
    ASSERT_EQ(render.Wait(60s), 0);
    EXPECT_EQ(std::filesystem::file_size(stream), 3u * 640 * 480 * 2) << "whole frames only";

    // Raw video has no header, so pixel format and size must be stated, and before -i, where
    // options apply to the input.
    CChildProcess ffmpeg({MIRAVA_FFMPEG_EXE, "-v", "error", "-f", "rawvideo", "-pix_fmt", "yuyv422",
                          "-video_size", "640x480", "-i", stream.string(),
                          (out.Path() / "decoded-%d.png").string()});
    ASSERT_EQ(ffmpeg.Wait(60s), 0);
    const auto previews = PngFiles(out.Path() / "png");
    ASSERT_EQ(previews.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // ffmpeg numbers its pictures from 1 and the previews are indexed from 0, hence i + 1.
        const cv::Mat decoded =
            cv::imread((out.Path() / ("decoded-" + std::to_string(i + 1) + ".png")).string());
        ASSERT_EQ(decoded.size(), cv::Size(640, 480)) << "frame " << i;
        cv::Mat preview;
        // The preview is 480x360 and the stream 640x480, so the preview is enlarged by 4/3 to the
        // stream's size before the two are compared.
        cv::resize(cv::imread(previews[i].string()), preview, {640, 480}, 0, 0, cv::INTER_LINEAR);
        // Limited range and chroma shared by two pixels cost a little at colour edges only.
        EXPECT_GT(cv::PSNR(decoded, preview), 35) << "frame " << i;
        // Checks the orientation and the order of the colour channels directly: swapped red and
        // blue would turn the marker blue.
        EXPECT_TRUE(IsOrange(decoded.at<cv::Vec3b>(5, 5))) << "frame " << i;
    }
}
