/*
 * Checks an overlay that warps the video frame into quads and then draws its picture on top. The
 * pictures are fully transparent, so a change in the drawn frame comes from the warp alone. Quads
 * are given relative to the item at its loaded size, and drawing places them for the current size
 * and position. The last test runs the item in an effect stack to see the warp end together with
 * the picture.
 */
#include "effects/kinds/WarpOverlay.h"

#include "FakeFaces.h"
#include "RecordingNotifier.h"
#include "TestPictures.h"
#include "effects/EffectStack.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace mirava {
namespace {

const cv::Scalar CLEAR(0, 0, 0, 0);

// A frame white on its left half and black on its right half.
cv::Mat HalfWhite() {
    cv::Mat frame(360, 480, CV_8UC3, cv::Scalar::all(0));
    // Columns 0 to 239 are white. A new frame is built on each call, so the result also serves as
    // an untouched reference after a draw in place.
    frame.colRange(0, 240).setTo(cv::Scalar::all(255));
    return frame;
}

class WarpOverlay : public testing::Test {
protected:
    // A transparent 200x150 picture at (40, 20) with one quad.
    WarpOverlay() {
        EXPECT_TRUE(item.Load(SolidPicture(20, 15, CLEAR), KIND_WARP_OVERLAY, 1, 200, 150));
        item.SetPosition(40, 20);
        // The corners are listed as top left, bottom left, bottom right and top right, in the
        // item's own coordinates.
        const Quad quad{10, 30, 10, 130, 110, 130, 110, 30};
        item.SetQuads(&quad, 1);
    }

    Quad DrawAndPlace() {
        // Draws before reading, so the placed quad reflects the size and position set just before.
        cv::Mat frame = HalfWhite();
        EXPECT_TRUE(item.Draw(frame, false));
        return item.GetPlacedQuads().at(0);
    }

    CWarpOverlay item;
};

TEST_F(WarpOverlay, QuadsScaleAboutTheTopLeftCorner) {
    EXPECT_EQ(DrawAndPlace(), (Quad{50, 50, 50, 150, 150, 150, 150, 50}));
    // The width grows by 300 / 200 = 1.5 while the height stays. The left edge becomes 40 + 10 *
    // 1.5 = 55 and the right edge 40 + 110 * 1.5 = 205; the y values remain 20 + 30 and 20 + 130.
    item.SetSize(300, 150);
    EXPECT_EQ(DrawAndPlace(), (Quad{55, 50, 55, 150, 205, 150, 205, 50}));
}

TEST_F(WarpOverlay, QuadsFollowAMove) {
    const Quad before = DrawAndPlace();
    int x = 0, y = 0;
    item.GetPosition(x, y);
    item.SetPosition(x + 25, y - 10);
    // Only the offset may change here, so each corner is compared with its own earlier place plus
    // (25, -10).
    const Quad after = DrawAndPlace();
    EXPECT_EQ(after, (Quad{before.x0 + 25, before.y0 - 10, before.x1 + 25, before.y1 - 10,
                           before.x2 + 25, before.y2 - 10, before.x3 + 25, before.y3 - 10}));
    SItemRect rect;
    ASSERT_TRUE(item.GetRect(rect));
    EXPECT_EQ(rect.nLeft, 65);
    EXPECT_EQ(rect.nTop, 10);
}

// The whole frame is warped into the quad and shows through the transparent picture.
TEST_F(WarpOverlay, VideoShowsThroughThePicture) {
    cv::Mat frame = HalfWhite();
    ASSERT_TRUE(item.Draw(frame, false));
    // The quad (50,50)-(150,150) holds the frame shrunk: white left, black right.
    EXPECT_EQ(frame.at<cv::Vec3b>(100, 70), cv::Vec3b(255, 255, 255));
    // This point was white before the draw, being left of column 240. The frame's middle lands at
    // x = 100 in the quad, so black here proves the warp took place.
    EXPECT_EQ(frame.at<cv::Vec3b>(100, 130), cv::Vec3b(0, 0, 0));
    // Outside the quad the frame is untouched.
    EXPECT_EQ(frame.at<cv::Vec3b>(200, 130), cv::Vec3b(255, 255, 255));
}

TEST(WarpOverlayEdge, ZeroLoadSizeSkipsTheWarp) {
    CWarpOverlay item;
    // A load width of 0 gives no ratio by which to scale the quad. The draw must still succeed and
    // leave the frame as it was.
    ASSERT_TRUE(item.Load(SolidPicture(20, 15, CLEAR), KIND_WARP_OVERLAY, 1, 0, 150));
    const Quad quad{10, 30, 10, 130, 110, 130, 110, 30};
    item.SetQuads(&quad, 1);
    cv::Mat frame = HalfWhite();
    ASSERT_TRUE(item.Draw(frame, false));
    EXPECT_EQ(cv::norm(frame, HalfWhite(), cv::NORM_INF), 0);
}

TEST_F(WarpOverlay, WhileWarpingItsWholeRectangleHidesOutlinesBelow) {
    // The item covers x 40 to 239 and y 20 to 169. The first two points are its opposite corners,
    // both inside; the others lie one pixel past the right and left edges. Hidden points become
    // (-1, -1).
    int points[] = {40, 20, 239, 169, 240, 20, 39, 100};
    item.MaskOutline(points, 4);
    EXPECT_EQ(std::vector<int>(points, points + 8),
              (std::vector<int>{-1, -1, -1, -1, 240, 20, 39, 100}));

    // The same transparent picture without quads hides nothing, so it is the warp that makes the
    // whole rectangle count as covered.
    CWarpOverlay plain;
    ASSERT_TRUE(plain.Load(SolidPicture(20, 15, CLEAR), KIND_WARP_OVERLAY, 1, 200, 150));
    int inside[] = {50, 50};
    plain.MaskOutline(inside, 1);
    EXPECT_EQ(inside[0], 50);
}

// Played out, the picture and the warped video go together, announced under the effect's name.
TEST(WarpOverlayInStack, PlayOnceEndsTheWholeEffect) {
    CRecordingNotifier notifier;
    CManualClock clock;
    test::SScriptedFaces faces;
    CEffectStack stack(480, 360, std::move(faces.pDetection), std::move(faces.pTracker),
                       {&notifier, &clock});
    stack.SetPaintMode(false);
    auto pItem = std::make_unique<CWarpOverlay>();
    // The 30 rows are cut into two frames of 15, which the two durations below must match in
    // number.
    ASSERT_TRUE(pItem->Load(SolidPicture(20, 30, CLEAR), KIND_WARP_OVERLAY, 2, 200, 150));
    const std::int32_t durations[] = {100, 100};
    ASSERT_TRUE(pItem->SetFrameDurations(durations, 2));
    pItem->SetLooping(false);
    const Quad quad{0, 0, 0, 100, 100, 100, 100, 0};
    pItem->SetQuads(&quad, 1);
    pItem->SetName("window.eft");
    ASSERT_TRUE(stack.Insert(std::move(pItem), -1));

    cv::Mat frame = HalfWhite();
    stack.RenderFrame(frame);
    EXPECT_NE(cv::norm(frame, HalfWhite(), cv::NORM_INF), 0);
    // One pass lasts 200 ms, so 250 ms after the first draw the animation is over.
    clock.Advance(250);
    frame = HalfWhite();
    stack.RenderFrame(frame);
    EXPECT_EQ(notifier.Finished(), std::vector<std::string>{"window.eft"});
    // Rendering draws into the frame it is given, so the frame is refilled before each call. By
    // this third render the item must be gone from the stack and the video untouched.
    frame = HalfWhite();
    stack.RenderFrame(frame);
    EXPECT_EQ(stack.GetCount(), 0);
    EXPECT_EQ(cv::norm(frame, HalfWhite(), cv::NORM_INF), 0);
}

} // namespace
} // namespace mirava
