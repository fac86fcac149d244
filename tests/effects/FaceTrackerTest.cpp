/*
 * Checks the face tracker's rules on synthetic frames, the real cascade detector on a photo, and
 * the per-pixel steps against OpenCV's own functions. A detection picks a face, applies hysteresis
 * and learns a hue histogram; Track then follows those hues with CamShift. A tracker therefore
 * needs an accepted detection before it can track. It also remembers the largest face it has seen,
 * so tests that must not affect each other use a new tracker.
 */
#include "effects/FaceTracker.h"

#include "ImageFiles.h"
#include "effects/FaceDetector.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

const cv::Scalar SKIN(80, 120, 200); // BGR; saturation and value well inside the usable range

// Black (unusable) video with a skin-coloured square.
cv::Mat BlobFrame(cv::Rect blob) {
    cv::Mat frame(360, 480, CV_8UC3, cv::Scalar::all(0));
    cv::rectangle(frame, blob, SKIN, cv::FILLED);
    return frame;
}

// Loaded and scaled once, then shared by the tests. A missing file leaves the result empty,
// because cv::resize throws on an empty image; tests that need the photo check for that first.
const cv::Mat& Messi() {
    static const cv::Mat frame = [] {
        cv::Mat photo = cv::imread("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
        cv::Mat scaled;
        if (!photo.empty())
            cv::resize(photo, scaled, cv::Size(480, 360));
        return scaled;
    }();
    return frame;
}

// Makes `face` the tracker's rectangle through detections: first one far from it, so that the
// hysteresis cannot keep the previous rectangle, then `face` itself.
void PlaceFace(CFaceTracker& tracker, const cv::Rect& face, const cv::Mat& frame) {
    const cv::Rect far(face.x + 200 < 400 ? face.x + 200 : face.x - 200,
                       face.y + 150 < 280 ? face.y + 150 : face.y - 150, face.width, face.height);
    ASSERT_TRUE(tracker.AcceptDetection({far}, frame));
    ASSERT_TRUE(tracker.AcceptDetection({face}, frame));
    ASSERT_EQ(tracker.GetFace(), face);
}

cv::Mat Shifted(const cv::Mat& frame, int dx, int dy) {
    // warpAffine reads this as a forward mapping, so the picture moves right by dx and down by dy.
    // Nearest-neighbour sampling keeps the pixel values, and the uncovered border repeats the edge
    // instead of turning black.
    const cv::Mat shift = (cv::Mat_<double>(2, 3) << 1, 0, dx, 0, 1, dy);
    cv::Mat moved;
    cv::warpAffine(frame, moved, shift, frame.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    return moved;
}

} // namespace

// ---- Detection rules ----

TEST(FaceDetectionRules, TakesTheLargestFaceTheFirstOfEqualOnes) {
    CFaceTracker tracker(480, 360);
    const cv::Mat frame = BlobFrame({200, 100, 80, 80});
    // The areas are 2500, 6400, 6400 and 6399. The last rectangle has the same side total as the
    // winners, so it is area that decides.
    EXPECT_TRUE(tracker.AcceptDetection(
        {{10, 10, 50, 50}, {200, 100, 80, 80}, {300, 50, 80, 80}, {20, 200, 79, 81}}, frame));
    EXPECT_EQ(tracker.GetFace(), cv::Rect(200, 100, 80, 80));
    EXPECT_EQ(tracker.GetLargest(), cv::Rect(200, 100, 80, 80));
}

TEST(FaceDetectionRules, NoFaceClearsTheRectangle) {
    CFaceTracker tracker(480, 360);
    const cv::Mat frame = BlobFrame({100, 100, 80, 80});
    ASSERT_TRUE(tracker.AcceptDetection({{100, 100, 80, 80}}, frame));
    EXPECT_FALSE(tracker.AcceptDetection({}, frame));
    EXPECT_EQ(tracker.GetFace(), cv::Rect());
}

TEST(FaceDetectionRules, AFaceNearTheEmptyRectangleKeepsItAndFails) {
    CFaceTracker tracker(480, 360);
    // The empty rectangle lies at (0, 0), and x = 2 is close enough for the hysteresis to keep it.
    // What is kept is still empty, so the detection counts as failed.
    EXPECT_FALSE(tracker.AcceptDetection({{2, 50, 80, 80}}, BlobFrame({2, 50, 80, 80})));
    EXPECT_EQ(tracker.GetFace(), cv::Rect());
}

TEST(FaceDetectionRules, SmallMovesInXOrYKeepThePreviousRectangle) {
    const cv::Mat frame = BlobFrame({100, 100, 80, 80});
    struct SCase {
        cv::Rect detected;
        cv::Rect expected;
    };
    // Being within 3 pixels on either axis is enough to keep the old rectangle. The detected faces
    // are 90 wide and the old one 80, so the expected values also show that the old size is kept.
    const SCase cases[] = {
        {{140, 102, 90, 90}, {100, 100, 80, 80}}, // y within 2, x 40 away
        {{103, 150, 90, 90}, {100, 100, 80, 80}}, // x within 3
        {{96, 140, 90, 90}, {96, 140, 90, 90}},   // 4 and 40 away: moves
        {{104, 104, 90, 90}, {104, 104, 90, 90}}, // both 4 away: moves
    };
    for (const auto& c : cases) {
        // A new tracker for each case, so that no rectangle or largest face carries over from the
        // one before.
        CFaceTracker tracker(480, 360);
        PlaceFace(tracker, {100, 100, 80, 80}, frame);
        EXPECT_TRUE(tracker.AcceptDetection({c.detected}, frame));
        EXPECT_EQ(tracker.GetFace(), c.expected) << c.detected;
    }
}

TEST(FaceDetectionRules, FacesUnderAThirdOfTheLargestAreRefusedForGood) {
    const cv::Mat frame = BlobFrame({50, 50, 100, 100});
    CFaceTracker tracker(480, 360);
    ASSERT_TRUE(tracker.AcceptDetection({{50, 50, 100, 100}}, frame));
    EXPECT_FALSE(tracker.AcceptDetection({{200, 200, 50, 50}}, frame)); // 7500 < 10000
    // A refusal also clears the current rectangle, so the next face is compared with the empty one
    // and not with the 100 x 100 face.
    EXPECT_EQ(tracker.GetFace(), cv::Rect());
    EXPECT_TRUE(tracker.AcceptDetection({{200, 200, 60, 60}}, frame)); // 10800
    EXPECT_EQ(tracker.GetFace(), cv::Rect(200, 200, 60, 60));
    // Accepting a smaller face does not lower the bar: later faces are still measured against 100
    // x 100.
    EXPECT_EQ(tracker.GetLargest(), cv::Rect(50, 50, 100, 100));
}

TEST(FaceDetectionRules, LearnsTheUsableHueScaledTo255) {
    cv::Mat frame = BlobFrame({100, 100, 80, 80});
    // From the top, the 80 x 80 face is now 20 rows of blue (1600 pixels), 10 rows of grey (800)
    // and 50 rows of skin (4000).
    cv::rectangle(frame, cv::Rect(100, 100, 80, 20), cv::Scalar(200, 120, 80), cv::FILLED);
    cv::rectangle(frame, cv::Rect(100, 120, 80, 10), cv::Scalar(200, 200, 200), cv::FILLED);
    CFaceTracker tracker(480, 360);
    ASSERT_TRUE(tracker.AcceptDetection({{100, 100, 80, 80}}, frame));
    cv::Mat hsv;
    cv::cvtColor(frame, hsv, cv::COLOR_BGR2HSV);
    // Row 150 lies in the skin part and row 105 in the blue stripe; at() takes the row first. The
    // hues are 10 and 110 on OpenCV's scale of 0 to 179.
    const int nSkinHue = hsv.at<cv::Vec3b>(150, 150)[0];
    const int nBlueHue = hsv.at<cv::Vec3b>(105, 150)[0];
    const cv::Mat& hist = tracker.GetHistogram();
    EXPECT_EQ(hist.at<float>(nSkinHue), 255.0f); // 80 x 50 pixels
    // The fullest bin is scaled to 255, so blue gets 1600 * 255 / 4000 = 102.
    EXPECT_EQ(hist.at<float>(nBlueHue), static_cast<float>(1600.0 * (255.0 / 4000.0)));
    EXPECT_EQ(cv::countNonZero(hist), 2); // the grey stripe has no usable saturation
}

// ---- Tracking ----

class FaceTracking : public testing::Test {
protected:
    // Learns the blob and lets CamShift settle on it.
    FaceTracking() {
        const cv::Mat frame = BlobFrame(blob);
        // Fatal assertions cannot be used in a constructor, since they return a value-less result
        // from the function, so these are EXPECTs.
        EXPECT_TRUE(tracker.AcceptDetection({blob}, frame));
        EXPECT_TRUE(tracker.Track(frame));
        EXPECT_TRUE(tracker.Track(frame));
        settled = tracker.GetFace();
        // A third pass that changes nothing proves the rectangle is at rest, so the tests below
        // see only the moves they make themselves.
        EXPECT_TRUE(tracker.Track(frame));
        EXPECT_EQ(tracker.GetFace(), settled);
    }

    cv::Rect blob{200, 120, 80, 80};
    CFaceTracker tracker{480, 360};
    cv::Rect settled;
};

// Even shifts: CamShift rounds the blob's half-pixel centre to even.
TEST_F(FaceTracking, MovesOnlyWhenTheFaceMovedMoreThan3InBothDirections) {
    // Tracking needs more than 3 pixels on both axes: (6, 2) and (2, 6) each fail on one of them.
    // The rectangle stays put, so the third shift is still measured from the settled place.
    EXPECT_TRUE(tracker.Track(BlobFrame(blob + cv::Point(6, 2))));
    EXPECT_EQ(tracker.GetFace(), settled);
    EXPECT_TRUE(tracker.Track(BlobFrame(blob + cv::Point(2, 6))));
    EXPECT_EQ(tracker.GetFace(), settled);
    EXPECT_TRUE(tracker.Track(BlobFrame(blob + cv::Point(6, 6))));
    EXPECT_EQ(tracker.GetFace(), settled + cv::Point(6, 6));
    EXPECT_EQ(tracker.GetFace().size(), blob.size()); // size stays as detection set it
}

TEST_F(FaceTracking, NoSkinInViewLeavesTheFaceWhereItWas) {
    // A black frame has no usable hue to follow, yet Track reports success and keeps the face.
    EXPECT_TRUE(tracker.Track(cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(0))));
    EXPECT_EQ(tracker.GetFace(), settled);
}

TEST_F(FaceTracking, FailsUnlessTheFaceIsStrictlyInsideTheFrame) {
    const cv::Mat frame = BlobFrame(blob);
    // Each of these touches one border: left, right (400 + 80 = 480), top and bottom (280 + 80 =
    // 360). One pixel of clearance, as at (1, 1) below, is enough.
    for (const cv::Rect& face : {cv::Rect(0, 100, 80, 80), cv::Rect(400, 100, 80, 80),
                                 cv::Rect(100, 0, 80, 80), cv::Rect(100, 280, 80, 80)}) {
        PlaceFace(tracker, face, frame);
        EXPECT_FALSE(tracker.Track(frame)) << face;
    }
    PlaceFace(tracker, {1, 1, 80, 80}, frame);
    EXPECT_TRUE(tracker.Track(frame));
    EXPECT_FALSE(tracker.Track(cv::Mat()));
}

// ---- The real detector on a real photo ----

TEST(RealFace, FoundInThePhotoAndFollowedWhileItMoves) {
    ASSERT_FALSE(Messi().empty()) << "opencv-doc's messi5.jpg is missing";
    const auto cascade = FindFaceCascade();
    ASSERT_FALSE(cascade.empty());
    CHaarFaceDetector detector(cascade);
    ASSERT_TRUE(detector.HasCascade());
    std::vector<cv::Rect> faces;
    detector.DetectFaces(Messi(), faces);
    ASSERT_FALSE(faces.empty());

    CFaceTracker tracker(480, 360);
    ASSERT_TRUE(tracker.AcceptDetection(faces, Messi()));
    const cv::Rect start = tracker.GetFace();
    // Messi's face in the scaled photo.
    EXPECT_TRUE((start & cv::Rect(180, 80, 80, 80)) == start) << start;

    // The photo moves 6 pixels right and 4 down per frame.
    for (int n = 1; n <= 6; ++n)
        ASSERT_TRUE(tracker.Track(Shifted(Messi(), 6 * n, 4 * n))) << "frame " << n;
    // CamShift lags a little behind (hysteresis), but stays on the moved face.
    const cv::Rect truth = start + cv::Point(36, 24);
    EXPECT_GE((tracker.GetFace() & truth).area(), start.area() / 2) << tracker.GetFace();
    EXPECT_EQ(tracker.GetFace().size(), start.size());
}

// The search's quick look must not lose faces the detection finds: a close-up and a face about
// 35 pixels high, as a webcam shows someone a few metres away.
TEST(RealFace, SearchFindsTheFacesADetectionFinds) {
    ASSERT_FALSE(Messi().empty()) << "opencv-doc's messi5.jpg is missing";
    cv::Mat closeUp;
    // The 160 x 120 cut has the same proportions as the frame, so it is enlarged three times
    // without distortion.
    cv::resize(Messi()(cv::Rect(150, 50, 160, 120)), closeUp, Messi().size());
    CHaarFaceDetector detector(FindFaceCascade(), FindQuickLookCascade());
    for (const cv::Mat& frame : {Messi(), closeUp}) {
        std::vector<cv::Rect> detected, searched;
        detector.DetectFaces(frame, detected);
        detector.SearchFaces(frame, searched);
        ASSERT_FALSE(detected.empty()) << frame.size();
        // Rectangles need not match exactly: one searched face covering half of the detected one
        // is enough, and extra finds are allowed.
        for (const cv::Rect& face : detected)
            EXPECT_TRUE(std::any_of(
                searched.begin(), searched.end(),
                [&](const cv::Rect& found) { return (found & face).area() >= face.area() / 2; }))
                << "the search missed the face at " << face;
    }
}

TEST(RealFace, AMissingCascadeFindsNothing) {
    CHaarFaceDetector detector("/nonexistent/cascade.xml");
    EXPECT_FALSE(detector.HasCascade());
    // Starts with a stale entry, to show that a detector without a cascade empties the list and
    // does not just leave it alone.
    std::vector<cv::Rect> faces{{1, 1, 1, 1}};
    detector.DetectFaces(Messi(), faces);
    EXPECT_TRUE(faces.empty());
}

TEST(RealFace, ABrokenCascadeFileFindsNothing) {
    CTempDir dir;
    const auto file = dir.Path() / FACE_CASCADE_FILE;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the detector opens the file.
    std::ofstream(file) << "<?xml version=\"1.0\"?><opencv_storage><cascade>broken";
    CHaarFaceDetector detector(file);
    EXPECT_FALSE(detector.HasCascade());
}

TEST(RealFace, CascadeInTheCurrentFolderComesFirst) {
    CTempDir dir;
    // The content is no cascade at all; the lookup is expected to go by the file's presence alone.
    std::ofstream(dir.Path() / FACE_CASCADE_FILE) << "x";
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const auto found = FindFaceCascade();
    // The working directory belongs to the whole process, so it is restored before the check and
    // later tests find it unchanged.
    std::filesystem::current_path(previous);
    EXPECT_EQ(found, dir.Path() / FACE_CASCADE_FILE);
}

TEST(RealFace, CascadeInTheUsersDataFolderComesBeforeOpenCvs) {
    // The current folder is searched first, so the test moves to an empty one to let the data
    // folder win.
    CTempDir cwd, dataHome;
    std::filesystem::create_directories(dataHome.Path() / "mirava");
    std::ofstream(dataHome.Path() / "mirava" / FACE_CASCADE_FILE) << "x";
    const char* szPrevious = std::getenv("XDG_DATA_HOME");
    // The text is copied because setenv may invalidate the pointer that getenv returned.
    const std::string previousDataHome = szPrevious ? szPrevious : "";
    const auto previous = std::filesystem::current_path();
    setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    std::filesystem::current_path(cwd.Path());
    const auto found = FindFaceCascade();
    std::filesystem::current_path(previous);
    // An unset variable and an empty one are different states, so each is restored in its own way.
    if (szPrevious)
        setenv("XDG_DATA_HOME", previousDataHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(found, dataHome.Path() / "mirava" / FACE_CASCADE_FILE);
}

// ---- The per-pixel steps against OpenCV's calls ----

TEST(FaceTrackerSteps, UsableHueMatchesInRangeOnEveryTriple) {
    // 4096 x 4096 is 2^24 pixels, one for each possible triple of bytes. Row 16, column 1 has n =
    // 65537 and holds (1, 0, 1).
    cv::Mat hsv(4096, 4096, CV_8UC3);
    for (int y = 0; y < 4096; ++y)
        for (int x = 0; x < 4096; ++x) {
            const int n = y * 4096 + x;
            hsv.at<cv::Vec3b>(y, x) = cv::Vec3b(n >> 16, (n >> 8) & 255, n & 255);
        }
    cv::Mat hue, mask, expectedHue, expectedMask;
    SplitUsableHue(hsv, hue, mask);
    // inRange includes both limits, so the split has to treat the boundary values as usable too.
    cv::inRange(hsv, CFaceTracker::USABLE_LOWER, CFaceTracker::USABLE_UPPER, expectedMask);
    cv::extractChannel(hsv, expectedHue, 0);
    EXPECT_EQ(cv::countNonZero(hue != expectedHue), 0);
    EXPECT_EQ(cv::countNonZero(mask != expectedMask), 0);
}

TEST(FaceTrackerSteps, HueCountsMatchCalcHist) {
    cv::RNG rng(5);
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(37, 53), cv::Size(480, 360)}) {
        cv::Mat hue(size, CV_8UC1), mask(size, CV_8UC1);
        rng.fill(hue, cv::RNG::UNIFORM, 0, 256); // hues beyond 179 have no bin
        rng.fill(mask, cv::RNG::UNIFORM, 0, 3);  // 0, 1 and 2 all count as set when not 0
        cv::Mat actual, expected;
        CountHues(hue, mask, actual);
        const int nBins = CFaceTracker::HUE_BINS;
        const float range[] = {0, 180};
        const float* ranges[] = {range};
        cv::calcHist(&hue, 1, nullptr, mask, expected, 1, &nBins, ranges);
        EXPECT_EQ(cv::countNonZero(actual != expected), 0) << size;
    }
    // A face rectangle is a view into the frame's planes.
    cv::Mat hue(360, 480, CV_8UC1), mask(360, 480, CV_8UC1, cv::Scalar(255));
    rng.fill(hue, cv::RNG::UNIFORM, 0, 180);
    const cv::Rect face(100, 50, 80, 90);
    cv::Mat actual;
    CountHues(hue(face), mask(face), actual);
    EXPECT_EQ(cv::sum(actual)[0], face.area());
}

TEST(FaceTrackerSteps, BackProjectionMatchesCalcBackProject) {
    cv::RNG rng(3);
    cv::Mat hue(37, 53, CV_8UC1), mask(37, 53, CV_8UC1);
    rng.fill(hue, cv::RNG::UNIFORM, 0, 256); // hues beyond 179 have no bin
    rng.fill(mask, cv::RNG::UNIFORM, 0, 2);
    // Turns 1 into 255, because the bitwise AND below keeps a full byte only where all mask bits
    // are set.
    mask *= 255;
    cv::Mat histogram(CFaceTracker::HUE_BINS, 1, CV_32F);
    // Values run from 0 to 255 in steps of one half, so ties in the conversion to bytes must be
    // resolved the way OpenCV does it.
    for (int i = 0; i < CFaceTracker::HUE_BINS; ++i) // halves too, for the rounding
        histogram.at<float>(i) = static_cast<float>(rng.uniform(0, 511)) * 0.5f;
    cv::Mat actual, expected;
    BackProjectHue(hue, mask, histogram, actual);
    const int nChannel = 0;
    const float range[] = {0, 180};
    const float* ranges[] = {range};
    cv::calcBackProject(&hue, 1, &nChannel, histogram, expected, ranges);
    // calcBackProject takes no mask, so it is applied to the expected picture afterwards.
    cv::bitwise_and(expected, mask, expected);
    EXPECT_EQ(cv::countNonZero(actual != expected), 0);
}
