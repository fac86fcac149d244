// Sources from files: a looping video, a still picture, and files that are neither.

#include "capture/FileSource.h"

#include "BlankPng.h"
#include "ImageFiles.h"
#include "capture/StillPictureSource.h"
#include "capture/VideoFileSource.h"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

using namespace mirava;

namespace {

// The tests read these sample files from the installed opencv-doc package. DATA has to stay first:
// strings in one file are initialised in order of definition, and the two paths below are built
// from it.
const std::string DATA = "/usr/share/doc/opencv-doc/examples/data/";
const std::string VIDEO = DATA + "vtest.avi";
const std::string PICTURE = DATA + "messi5.jpg";

} // namespace

TEST(VideoFileSource, PlaysTheFileFrameByFrameAndLoops) {
    cv::VideoCapture reference(VIDEO);
    ASSERT_TRUE(reference.isOpened()) << VIDEO << " (package opencv-doc)";
    // The wrap check below relies on this count being exact: if it were off by one, the grab after
    // the loop would not land on the first frame.
    const int nFrames = static_cast<int>(reference.get(cv::CAP_PROP_FRAME_COUNT));
    cv::Mat first, second;
    reference >> first >> second;

    CVideoFileSource source;
    ASSERT_TRUE(source.Open(VIDEO));
    const cv::Mat* pFrame = source.GrabFrame();
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->type(), CV_8UC3);
    EXPECT_EQ(cv::norm(*pFrame, first, cv::NORM_INF), 0) << "starts at the first frame";
    EXPECT_EQ(cv::norm(*source.GrabFrame(), second, cv::NORM_INF), 0);
    // Two frames are already taken, so this takes the remaining nFrames - 2; with 10 frames, i
    // runs from 2 to 9 and the next grab must wrap round.
    for (int i = 2; i < nFrames; ++i)
        ASSERT_NE(source.GrabFrame(), nullptr) << "frame " << i;
    pFrame = source.GrabFrame();
    ASSERT_NE(pFrame, nullptr) << "after the last frame";
    EXPECT_EQ(cv::norm(*pFrame, first, cv::NORM_INF), 0) << "the first frame again";
}

TEST(VideoFileSource, AFileCutShortOrDeletedWhilePlayingGivesNoneUntilItIsBack) {
    // Works on a copy, since the test truncates and deletes the file it plays.
    CTempDir dir;
    const auto path = dir.Path() / "clip.avi";
    std::filesystem::copy_file(VIDEO, path);
    CVideoFileSource source;
    ASSERT_TRUE(source.Open(path.string()));
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(source.GrabFrame(), nullptr);

    // Cut to a tenth while playing: what is left plays on and the source loops over it.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 10);
    int nShown = 0;
    // Adds 1 for each grab that gave a frame. Some grabs may give none around the cut, so only the
    // sum is checked.
    for (int i = 0; i < 200; ++i)
        nShown += source.GrabFrame() != nullptr;
    EXPECT_GT(nShown, 0);

    // Deleted: the file still open plays to its end, and then there is nothing to start again.
    std::filesystem::remove(path);
    // On Linux a removed file stays readable through an open handle, so some frames may still
    // come. The limit of 1000 ends the loop if the source never runs dry.
    int nGrabs = 0;
    while (source.GrabFrame() != nullptr && nGrabs < 1000)
        ++nGrabs;
    EXPECT_LT(nGrabs, 1000);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(source.GrabFrame(), nullptr) << "deleted";
    std::filesystem::copy_file(VIDEO, path);
    // No second Open here: the source has to find the file again by its path, even after several
    // failed grabs.
    EXPECT_NE(source.GrabFrame(), nullptr) << "back again";
}

TEST(StillPictureSource, ShowsThePictureOnEveryGrab) {
    const cv::Mat expected = cv::imread(PICTURE);
    ASSERT_FALSE(expected.empty()) << PICTURE;
    auto pSource = OpenFileSource(PICTURE);
    ASSERT_NE(pSource, nullptr);
    // A still picture has no end, so repeated grabs must keep giving the same pixels.
    for (int i = 0; i < 3; ++i) {
        const cv::Mat* pFrame = pSource->GrabFrame();
        ASSERT_NE(pFrame, nullptr);
        EXPECT_EQ(cv::norm(*pFrame, expected, cv::NORM_INF), 0);
    }
}

TEST(FileSource, ChoosesVideoOrPictureAndRefusesEverythingElse) {
    EXPECT_NE(dynamic_cast<CVideoFileSource*>(OpenFileSource(VIDEO).get()), nullptr);
    EXPECT_NE(dynamic_cast<CStillPictureSource*>(OpenFileSource(PICTURE).get()), nullptr);

    CTempDir dir;
    const auto text = dir.Path() / "notes.avi";
    std::ofstream(text) << "not a video";
    const auto empty = dir.Path() / "empty.png";
    // Creates a file of zero bytes.
    std::ofstream(empty).flush();
    // Starts like a PNG, then is not one.
    const auto broken = dir.Path() / "broken.png";
    std::ofstream(broken) << "\x89PNG\r\n\x1a\n" << std::string(5000, 'x');
    // The list's elements must share one type, hence the explicit path around /dev/null.
    for (const auto& path : {text, empty, broken, dir.Path() / "missing.avi", dir.Path(),
                             std::filesystem::path("/dev/null")})
        EXPECT_EQ(OpenFileSource(path.string()), nullptr) << path;
}

// A picture is measured before it is decoded, as package pictures are, and one cut short is
// refused, as camera frames are: each says why.
TEST(FileSource, RefusesPicturesTooLargeCutShortOrOfAnotherKindSayingWhy) {
    CTempDir dir;
    const auto save = [&dir](const char* szName, const std::vector<std::uint8_t>& bytes) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything opens it.
        std::ofstream(dir.Path() / szName, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    save("huge.png", BlankPng(30000, 30000));
    std::vector<std::uint8_t> jpeg;
    ASSERT_TRUE(cv::imencode(".jpg", cv::imread(PICTURE), jpeg));
    // Keeps the first 60 percent, header included. Multiplying first matters: 6 / 10 alone is 0 in
    // integers.
    jpeg.resize(jpeg.size() * 6 / 10);
    save("cut.jpg", jpeg);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", cv::imread(PICTURE), png));
    // The closing IEND chunk takes 12 bytes, so losing 100 also damages what comes before it.
    png.resize(png.size() - 100);
    save("cut.png", png);
    ASSERT_TRUE(cv::imwrite((dir.Path() / "photo.bmp").string(), cv::imread(PICTURE)));
    // A bitmap that claims more than it may: its header says, its pixels are not there.
    std::vector<std::uint8_t> hugeBmp;
    ASSERT_TRUE(cv::imencode(".bmp", cv::Mat(2, 2, CV_8UC3), hugeBmp));
    for (int i = 0; i < 4; ++i) {
        // Width sits at byte 18 and height at byte 22, both little-endian: 30000 is 0x7530,
        // written as 30 75 00 00.
        hugeBmp[18 + i] = static_cast<std::uint8_t>(30000 >> (8 * i));
        hugeBmp[22 + i] = static_cast<std::uint8_t>(30000 >> (8 * i));
    }
    save("huge.bmp", hugeBmp);
    ASSERT_TRUE(cv::imwrite((dir.Path() / "photo.tiff").string(), cv::imread(PICTURE)));
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test;
    // it has to be recognised before that.
    ASSERT_EQ(mkfifo((dir.Path() / "pipe.png").c_str(), 0600), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"huge.png", "a 30000x30000 picture, more than the 33554432 pixels a picture may have"},
        {"cut.jpg", "a picture cut short or damaged"},
        {"cut.png", "a picture cut short or damaged"},
        {"huge.bmp", "a 30000x30000 picture, more than the 33554432 pixels a picture may have"},
        {"photo.tiff", "not a PNG, JPEG or BMP picture"},
        {"pipe.png", "a named pipe, not a file"},
    };
    for (const auto& [szName, szProblem] : cases) {
        SCOPED_TRACE(szName);
        // Fresh for each case, so a message left by the previous file cannot pass for this one's.
        std::string problem;
        EXPECT_EQ(OpenFileSource((dir.Path() / szName).string(), &problem), nullptr);
        EXPECT_EQ(problem, szProblem);
    }
    // The same picture whole shows, and a bitmap does.
    EXPECT_NE(OpenFileSource((dir.Path() / "photo.bmp").string()), nullptr);
    // Made by the same helper as huge.png, so that one's refusal comes down to its size.
    save("whole.png", BlankPng(640, 480));
    const auto pSource = OpenFileSource((dir.Path() / "whole.png").string());
    ASSERT_NE(pSource, nullptr);
    EXPECT_EQ(pSource->GrabFrame()->size(), cv::Size(640, 480));
}
