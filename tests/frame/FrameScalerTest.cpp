#include "frame/FrameScaler.h"

#include "CodedFrame.h"

#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

cv::Mat RandomFrame(cv::Size size) {
    cv::Mat frame(size, CV_8UC3);
    cv::RNG(static_cast<std::uint64_t>(size.width) * 7919 + size.height)
        .fill(frame, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

// The frames each size pair is checked with: every byte telling its place, noise, and the
// brightest frame (the top of the fixed-point range).
std::vector<std::pair<std::string, cv::Mat>> Frames(cv::Size size) {
    return {{"coded", CodedFrame(size.width, size.height)},
            {"random", RandomFrame(size)},
            {"white", cv::Mat(size, CV_8UC3, cv::Scalar::all(255))}};
}

cv::Mat Reference(const cv::Mat& source, cv::Size size) {
    cv::Mat target;
    cv::resize(source, target, size, 0, 0, cv::INTER_LINEAR);
    return target;
}

// Empty when `actual` equals `expected` byte for byte; else where the first difference is.
std::string FirstDifference(const cv::Mat& actual, const cv::Mat& expected) {
    if (actual.size() != expected.size() || actual.type() != expected.type())
        return "size or type differs";
    for (int y = 0; y < actual.rows; ++y) {
        for (int x = 0; x < actual.cols; ++x) {
            const cv::Vec3b a = actual.at<cv::Vec3b>(y, x);
            const cv::Vec3b e = expected.at<cv::Vec3b>(y, x);
            if (a != e)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       cv::format("%d %d %d", a[0], a[1], a[2]) + ", cv::resize gives " +
                       cv::format("%d %d %d", e[0], e[1], e[2]);
        }
    }
    return {};
}

void ExpectAsOpenCv(CFrameScaler& scaler, const cv::Mat& source, cv::Size size,
                    const std::string& szWhat) {
    cv::Mat target;
    scaler.Scale(source, target, size);
    EXPECT_EQ(FirstDifference(target, Reference(source, size)), "") << szWhat;
}

struct SSizePair {
    cv::Size source;
    cv::Size target;
};

std::string Name(cv::Size size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

class FrameScalerSizes : public testing::TestWithParam<SSizePair> {};

} // namespace

TEST_P(FrameScalerSizes, GivesTheBytesOfOpenCvsResize) {
    const SSizePair sizes = GetParam();
    CFrameScaler scaler;
    for (const auto& [szName, frame] : Frames(sizes.source))
        ExpectAsOpenCv(scaler, frame, sizes.target, szName);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, FrameScalerSizes,
    testing::Values(
        // Cameras to the working frame, and the working frame to the outputs.
        SSizePair{{640, 480}, {480, 360}}, SSizePair{{1280, 720}, {480, 360}},
        SSizePair{{1920, 1080}, {480, 360}}, SSizePair{{320, 240}, {480, 360}},
        SSizePair{{160, 120}, {480, 360}}, SSizePair{{176, 144}, {480, 360}},
        SSizePair{{352, 288}, {480, 360}}, SSizePair{{800, 600}, {480, 360}},
        SSizePair{{480, 360}, {640, 480}}, SSizePair{{480, 360}, {1280, 720}},
        SSizePair{{480, 360}, {320, 240}}, SSizePair{{480, 360}, {480, 360}},
        // A pixel off either way, an exact halving, exact doublings, odd and tiny frames.
        SSizePair{{481, 361}, {480, 360}}, SSizePair{{479, 359}, {480, 360}},
        SSizePair{{480, 360}, {481, 361}}, SSizePair{{960, 720}, {480, 360}},
        SSizePair{{960, 720}, {480, 361}}, SSizePair{{240, 180}, {480, 360}},
        SSizePair{{1, 1}, {480, 360}}, SSizePair{{480, 360}, {1, 1}}, SSizePair{{3, 2}, {7, 5}},
        SSizePair{{7, 5}, {3, 2}}, SSizePair{{2, 2}, {1, 1}}, SSizePair{{1, 5}, {5, 1}},
        SSizePair{{640, 1}, {480, 3}}, SSizePair{{4, 9}, {5, 3}}),
    [](const testing::TestParamInfo<SSizePair>& test) {
        return Name(test.param.source) + "_to_" + Name(test.param.target);
    });

// Every narrow width on each side, so that each way the vector code can end a row is met.
TEST(FrameScaler, GivesTheBytesOfOpenCvsResizeForEveryNarrowWidth) {
    CFrameScaler scaler;
    for (int nWidth = 1; nWidth <= 40; ++nWidth) {
        const cv::Mat coded = CodedFrame(nWidth, 3);
        ExpectAsOpenCv(scaler, coded, {23, 4}, "source width " + std::to_string(nWidth));
        const cv::Mat random = RandomFrame({29, 4});
        ExpectAsOpenCv(scaler, random, {nWidth, 3}, "target width " + std::to_string(nWidth));
    }
}

// One scaler over a stream whose frames and sizes change: nothing of an earlier frame or size
// may show in a later one.
TEST(FrameScaler, KeepsNothingOfEarlierFramesOrSizes) {
    CFrameScaler scaler;
    const cv::Mat camera = RandomFrame({640, 480});
    const cv::Mat other = CodedFrame(640, 480);
    const cv::Mat wide = CodedFrame(1280, 720);
    const cv::Mat framed = RandomFrame({700, 500});
    const cv::Mat inner = framed(cv::Rect(31, 17, 640, 480)); // rows with gaps between them
    const struct {
        const char* szName;
        const cv::Mat& source;
        cv::Size target;
    } steps[] = {
        {"first frame", camera, {480, 360}},
        {"next frame", other, {480, 360}},
        {"same again", other, {480, 360}},
        {"new source size", wide, {480, 360}},
        {"new target size", wide, {320, 240}},
        {"back", camera, {480, 360}},
        {"inside a larger frame", inner, {480, 360}},
    };
    for (const auto& step : steps)
        ExpectAsOpenCv(scaler, step.source, step.target, step.szName);
}

TEST(FrameScaler, FillsTheTargetItIsGivenWhenTheSizeFits) {
    CFrameScaler scaler;
    cv::Mat target(360, 480, CV_8UC3);
    const std::uint8_t* pPixels = target.data;
    scaler.Scale(CodedFrame(640, 480), target, target.size());
    EXPECT_EQ(target.data, pPixels);
    scaler.Scale(target, target, {320, 240}); // the frame scaled onto itself
    EXPECT_EQ(
        FirstDifference(target, Reference(Reference(CodedFrame(640, 480), {480, 360}), {320, 240})),
        "");
}
