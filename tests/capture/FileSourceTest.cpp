// Sources from files: a looping video, a still picture, and files that are neither.

#include "capture/FileSource.h"

#include "ImageFiles.h"
#include "capture/StillPictureSource.h"
#include "capture/VideoFileSource.h"

#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

using namespace mirava;

namespace {

const std::string DATA = "/usr/share/doc/opencv-doc/examples/data/";
const std::string VIDEO = DATA + "vtest.avi";
const std::string PICTURE = DATA + "messi5.jpg";

} // namespace

TEST(VideoFileSource, PlaysTheFileFrameByFrameAndLoops) {
    cv::VideoCapture reference(VIDEO);
    ASSERT_TRUE(reference.isOpened()) << VIDEO << " (package opencv-doc)";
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
    for (int i = 2; i < nFrames; ++i)
        ASSERT_NE(source.GrabFrame(), nullptr) << "frame " << i;
    pFrame = source.GrabFrame();
    ASSERT_NE(pFrame, nullptr) << "after the last frame";
    EXPECT_EQ(cv::norm(*pFrame, first, cv::NORM_INF), 0) << "the first frame again";
}

TEST(VideoFileSource, AFileCutShortOrDeletedWhilePlayingGivesNoneUntilItIsBack) {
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
    for (int i = 0; i < 200; ++i)
        nShown += source.GrabFrame() != nullptr;
    EXPECT_GT(nShown, 0);

    // Deleted: the file still open plays to its end, and then there is nothing to start again.
    std::filesystem::remove(path);
    int nGrabs = 0;
    while (source.GrabFrame() != nullptr && nGrabs < 1000)
        ++nGrabs;
    EXPECT_LT(nGrabs, 1000);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(source.GrabFrame(), nullptr) << "deleted";
    std::filesystem::copy_file(VIDEO, path);
    EXPECT_NE(source.GrabFrame(), nullptr) << "back again";
}

TEST(StillPictureSource, ShowsThePictureOnEveryGrab) {
    const cv::Mat expected = cv::imread(PICTURE);
    ASSERT_FALSE(expected.empty()) << PICTURE;
    auto pSource = OpenFileSource(PICTURE);
    ASSERT_NE(pSource, nullptr);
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
    std::ofstream(empty).flush();
    // Starts like a PNG, then is not one.
    const auto broken = dir.Path() / "broken.png";
    std::ofstream(broken) << "\x89PNG\r\n\x1a\n" << std::string(5000, 'x');
    for (const auto& path : {text, empty, broken, dir.Path() / "missing.avi", dir.Path(),
                             std::filesystem::path("/dev/null")})
        EXPECT_EQ(OpenFileSource(path.string()), nullptr) << path;
}
