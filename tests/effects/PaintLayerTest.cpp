/*
 * Checks the blending of strokes into a frame value by value, then drives a paint layer as the
 * frame loop would. The fixture's selected state plays the pen: selected means down, and each
 * drawn frame samples the pen's position once. A stroke therefore needs several frames in order,
 * lifted, down at the start, moved to the end and lifted again, and the segment appears only with
 * the second pen-down frame. Results are read from the drawn frame and from the layer's coverage
 * mask.
 */
#include "effects/PaintLayer.h"

#include <optional>

#include <gtest/gtest.h>

using namespace mirava;

namespace {

// Every frame value and coverage against every canvas value, in all three channels, across a
// width that is not a multiple of any vector size.
TEST(CompositeStrokes, MatchesTheIntegerRuleExactly) {
    // 256 columns run through all values and 3 more leave a remainder at the row's end.
    const int nWidth = 259;
    cv::Mat frame0(256, nWidth, CV_8UC3), alpha(256, nWidth, CV_8UC3);
    for (int a = 0; a < 256; ++a)
        for (int x = 0; x < nWidth; ++x) {
            // 37 is odd, so x * 37 modulo 256 also passes through all 256 values, in another order
            // than the first two channels.
            frame0.at<cv::Vec3b>(a, x) = cv::Vec3b(x % 256, 255 - x % 256, (x * 37) % 256);
            alpha.at<cv::Vec3b>(a, x) = cv::Vec3b::all(static_cast<std::uint8_t>(a));
        }
    cv::Mat frame, canvas(256, nWidth, CV_8UC3);
    for (int c = 0; c < 256; ++c) {
        canvas.setTo(cv::Scalar(c, 255 - c, (c * 11) % 256));
        frame0.copyTo(frame);
        CompositeStrokes(frame, canvas, alpha);
        for (int a = 0; a < 256; ++a)
            for (int x = 0; x < nWidth; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int f = frame0.at<cv::Vec3b>(a, x)[k];
                    const int cc = canvas.at<cv::Vec3b>(a, x)[k];
                    // The division truncates: f=200, c=100, a=128 gives (25400 + 12800) / 255 =
                    // 149.8, stored as 149. Coverage 0 returns the frame and 255 the canvas
                    // exactly.
                    const int nExpected = (f * (255 - a) + cc * a) / 255;
                    ASSERT_EQ(frame.at<cv::Vec3b>(a, x)[k], nExpected)
                        << "f=" << f << " c=" << cc << " a=" << a;
                }
    }
}

class PaintLayer : public testing::Test {
protected:
    PaintLayer() {
        EXPECT_TRUE(layer.Create(480, 360, KIND_PAINT));
        video = cv::Mat(360, 480, CV_8UC3);
        cv::randu(video, 0, 256);
    }

    // One frame of the pipeline with the pen at `pen` (down) or lifted.
    cv::Mat Frame(std::optional<cv::Point> pen) {
        layer.SetSelected(pen.has_value());
        if (pen)
            layer.SetPosition(pen->x, pen->y);
        // The layer draws into a copy, so `video` stays the untouched reference for the
        // comparisons.
        cv::Mat frame = video.clone();
        EXPECT_TRUE(layer.Draw(frame, true));
        return frame;
    }

    // A stroke from `from` to `to`, pen lifted afterwards.
    cv::Mat Stroke(cv::Point from, cv::Point to) {
        // A lifted frame first ends whatever stroke came before; otherwise a segment could join
        // the old pen position to `from`.
        Frame(std::nullopt);
        Frame(from);
        Frame(to);
        return Frame(std::nullopt);
    }

    CPaintLayer layer;
    cv::Mat video;
};

} // namespace

TEST_F(PaintLayer, CoversTheWholeFrameAsOneBody) {
    EXPECT_EQ(layer.GetKind(), KIND_PAINT);
    EXPECT_EQ(layer.HitTest(0, 0), HIT_BODY);
    EXPECT_EQ(layer.HitTest(479, 359), HIT_BODY);
    EXPECT_EQ(layer.HitTest(480, 10), HIT_NONE);
    EXPECT_EQ(layer.HitTest(-1, 10), HIT_NONE);
    CPaintLayer empty;
    EXPECT_FALSE(empty.Create(0, 0, KIND_PAINT));
    cv::Mat frame = video.clone();
    EXPECT_FALSE(empty.Draw(frame, true));
}

TEST_F(PaintLayer, NothingPaintedLeavesTheFrameUnchanged) {
    const cv::Mat frame = Frame(std::nullopt);
    EXPECT_EQ(cv::norm(frame, video, cv::NORM_INF), 0);
}

TEST_F(PaintLayer, FirstFrameOfAPressAndAStillPressDrawNothing) {
    Frame(std::nullopt);
    Frame(cv::Point(100, 100)); // the pen goes down: no segment yet
    EXPECT_EQ(cv::countNonZero(layer.GetAlpha()), 0);
    CPaintLayer fresh;
    fresh.Create(480, 360, KIND_PAINT);
    fresh.SetSelected(true); // pressed and released without a move: position never set
    cv::Mat frame = video.clone();
    fresh.Draw(frame, true);
    fresh.Draw(frame, true);
    EXPECT_EQ(cv::countNonZero(fresh.GetAlpha()), 0);
}

TEST_F(PaintLayer, StrokesTakeTheBrushColourExactlyWhereFullyCovered) {
    layer.SetBrushWidth(10);
    // The colour is given as red, green, blue, while pixels are stored blue first, so (255, 0, 0)
    // is read back as (0, 0, 255).
    layer.SetBrushColor(255, 0, 0);
    cv::Mat frame = Stroke({100, 100}, {300, 100});
    EXPECT_EQ(frame.at<cv::Vec3b>(100, 200), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(layer.GetAlpha().at<std::uint8_t>(100, 200), 255);
    EXPECT_EQ(frame.at<cv::Vec3b>(150, 200), video.at<cv::Vec3b>(150, 200));

    layer.SetBrushColor(0, 255, 0); // earlier strokes keep their colour
    frame = Stroke({100, 200}, {300, 200});
    EXPECT_EQ(frame.at<cv::Vec3b>(100, 200), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(frame.at<cv::Vec3b>(200, 200), cv::Vec3b(0, 255, 0));
}

TEST_F(PaintLayer, OnePixelBrushDrawsOnePixelLines) {
    layer.SetBrushWidth(1);
    Stroke({50, 120}, {250, 120});
    // An anti-aliased line one pixel wide: strongest on its own row, a faint fringe beside it.
    const cv::Mat& alpha = layer.GetAlpha();
    // Columns 60 to 239 are 180 pixels, so each of them must be strongly covered; the range stays
    // 10 pixels clear of the line's ends.
    EXPECT_EQ(cv::countNonZero(alpha.row(120).colRange(60, 240) > 200), 180);
    EXPECT_EQ(cv::countNonZero(alpha.row(119).colRange(60, 240) > 100), 0);
    EXPECT_EQ(cv::countNonZero(alpha.row(118)), 0);
    EXPECT_EQ(cv::countNonZero(alpha.row(122)), 0);
}

TEST_F(PaintLayer, EraserBringsTheVideoBackUnchanged) {
    layer.SetBrushWidth(5);
    Stroke({100, 100}, {300, 150});
    layer.SetEraser(true);
    // The eraser is wider than the 5-pixel stroke so that it also takes the soft fringe; any
    // coverage left over would fail the zero count.
    layer.SetBrushWidth(20);
    const cv::Mat frame = Stroke({100, 100}, {300, 150});
    EXPECT_EQ(cv::countNonZero(layer.GetAlpha()), 0);
    EXPECT_EQ(cv::norm(frame, video, cv::NORM_INF), 0);
}

TEST_F(PaintLayer, DisabledPaintingKeepsStrokesAndRecordsNoNewOnes) {
    layer.SetBrushWidth(5);
    Stroke({100, 100}, {300, 100});
    layer.SetPaintMode(false);
    const cv::Mat frame = Stroke({100, 200}, {300, 200});
    // No colour was set, so this also pins white as the brush's initial colour.
    EXPECT_EQ(frame.at<cv::Vec3b>(100, 200), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(frame.at<cv::Vec3b>(200, 200), video.at<cv::Vec3b>(200, 200));
}

TEST_F(PaintLayer, ClearRemovesEveryStroke) {
    layer.SetBrushWidth(5);
    Stroke({100, 100}, {300, 100});
    // Painting is switched off first to show that clearing does not depend on it.
    layer.SetPaintMode(false);
    layer.ClearPaint();
    EXPECT_EQ(cv::norm(Frame(std::nullopt), video, cv::NORM_INF), 0);
    EXPECT_EQ(cv::countNonZero(layer.GetAlpha()), 0);
}
