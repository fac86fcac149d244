// A package made by mirava-eft from a real picture with soft edges, read back and drawn by the
// overlay as the factory does it.

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "effects/kinds/OverlayItem.h"
#include "package/EffectFile.h"

#include <chrono>
#include <fstream>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {
namespace {

// The OpenCV logo: white shapes on a transparent background with anti-aliased edges.
constexpr const char* LOGO_PNG = "/usr/share/doc/opencv-doc/examples/data/opencv-logo-white.png";

TEST(OverlayPackageTest, SoftEdgedPictureLandsWhereThePackageSays) {
    CTempDir dir;
    const std::filesystem::path logo = dir.Path() / "logo.png";
    std::filesystem::copy_file(LOGO_PNG, logo);
    std::ofstream(dir.Path() / "logo.json") << R"({
        "type": 1, "width": 90, "height": 119, "x": 200, "y": 150,
        "frameDurations": [100], "image": "logo.png", "strings": ["OpenCV logo"]
    })";
    const std::string package = (dir.Path() / "logo.eft").string();
    CChildProcess tool(
        {MIRAVA_EFT_EXE, "build", (dir.Path() / "logo.json").string(), "-o", package});
    ASSERT_EQ(tool.Wait(std::chrono::seconds(30)).value_or(-1), 0);

    CEffectFile reader;
    ASSERT_TRUE(reader.Open(package, true));
    const EffectDescriptor* d = reader.GetDescriptor();
    ASSERT_NE(d, nullptr);
    CPicture picture;
    ASSERT_TRUE(picture.Decode(d->imageData, std::size_t(d->imageSize)));
    COverlayItem item;
    ASSERT_TRUE(item.Load(picture, 2, d->frameCount, d->width, d->height));
    ASSERT_TRUE(item.SetFrameDurations(d->frameDurations, d->frameCount));
    item.SetPosition(d->x, d->y);
    reader.Close();

    const cv::Mat background(360, 480, CV_8UC3, cv::Scalar(40, 90, 160));
    cv::Mat frame = background.clone();
    ASSERT_TRUE(item.Draw(frame, false));

    // Expected: the logo scaled to 90 x 119 and blended through its own alpha at (200, 150).
    const cv::Mat bgra = cv::imread(LOGO_PNG, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(bgra.type(), CV_8UC4);
    cv::Mat colour, alpha;
    cv::cvtColor(bgra, colour, cv::COLOR_BGRA2BGR);
    cv::extractChannel(bgra, alpha, 3);
    cv::resize(colour, colour, cv::Size(90, 119), 0, 0, cv::INTER_LINEAR);
    cv::resize(alpha, alpha, cv::Size(90, 119), 0, 0, cv::INTER_LINEAR);
    const cv::Rect area(200, 150, 90, 119);
    int nOpaque = 0, nSoft = 0, nClear = 0;
    for (int r = 0; r < area.height; ++r)
        for (int c = 0; c < area.width; ++c) {
            const int m = alpha.at<std::uint8_t>(r, c);
            const cv::Vec3b drawn = frame.at<cv::Vec3b>(area.y + r, area.x + c);
            const cv::Vec3b under = background.at<cv::Vec3b>(area.y + r, area.x + c);
            for (int ch = 0; ch < 3; ++ch) {
                const int nSum = (255 - m) * under[ch] + m * colour.at<cv::Vec3b>(r, c)[ch];
                ASSERT_EQ(drawn[ch], int(float(nSum) * (1.0f / 255.0f))) << r << "," << c;
            }
            (m == 255 ? nOpaque : m == 0 ? nClear : nSoft)++;
        }
    // The picture really has all three kinds of pixel.
    EXPECT_GT(nOpaque, 1000);
    EXPECT_GT(nClear, 1000);
    EXPECT_GT(nSoft, 100);
    // Nothing outside the item's rectangle changed.
    cv::Mat outside = frame.clone();
    background(area).copyTo(outside(area));
    EXPECT_EQ(cv::norm(outside, background, cv::NORM_INF), 0);
}

} // namespace
} // namespace mirava
