/*
 * Checks where a face accessory is placed for a given face, where it can be grabbed, and how it
 * behaves inside an effect stack. The placement cases run as a table: each loads a picture at a
 * stated size, sets the anchor, gives a face and compares the resulting rectangle. The stack tests
 * replace detection, tracking and time with scripted objects, so a test decides when a face exists
 * and how far an animation has run. Rendering onto black makes each non-zero byte the accessory's
 * own.
 */
#include "effects/kinds/FaceItem.h"

#include "FakeFaces.h"
#include "RecordingNotifier.h"
#include "TestPictures.h"
#include "effects/EffectStack.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {
namespace {

struct SAnchorCase {
    const char* szName;
    int nMode;
    cv::Rect face;
    cv::Rect faceBox;     // ANCHOR_CUSTOM only
    cv::Size pictureSize; // given to Load
    cv::Rect expected;    // where the picture goes; the load-time place when it stays
};

class FaceAnchor : public testing::TestWithParam<SAnchorCase> {};

TEST_P(FaceAnchor, PlacesThePictureForTheFace) {
    const SAnchorCase& c = GetParam();
    CFaceItem item;
    ASSERT_TRUE(item.Load(SolidPicture(20, 30, {0, 0, 255, 255}), KIND_FACE, 1, c.pictureSize.width,
                          c.pictureSize.height));
    item.SetAnchor(c.nMode, c.faceBox);
    item.SetFaceRect(c.face);
    EXPECT_EQ(item.GetPictureRect(), c.expected);
}

// The face's numbers give the expected bands: a third of 150 is 50, a quarter is 37 after
// truncation, and the lower band starts 90 rows down, at 80 + 90 = 170. Doubling uses an odd-sized
// face instead: the exact place is (39.5, 4.5) and the case expects (39, 5).
const cv::Rect FACE(100, 80, 120, 150);
// In the custom case the face is 150 wide and the box 100, a scale of 1.5: the picture grows from
// 200x300 to 300x450 and starts at (100 - 40 * 1.5, 80 - 20 * 1.5) = (40, 50).
const cv::Size PICTURE(200, 300);
const cv::Rect UNMOVED(0, 0, 200, 300);

INSTANTIATE_TEST_SUITE_P(
    Modes, FaceAnchor,
    testing::Values(
        SAnchorCase{"Face", ANCHOR_FACE, FACE, {}, PICTURE, FACE},
        SAnchorCase{"Mode2", 2, FACE, {}, PICTURE, FACE},
        SAnchorCase{"Mode4", 4, FACE, {}, PICTURE, FACE},
        SAnchorCase{"TopThird", ANCHOR_TOP_THIRD, FACE, {}, PICTURE, {100, 80, 120, 50}},
        SAnchorCase{"LowerBand", ANCHOR_LOWER_BAND, FACE, {}, PICTURE, {100, 170, 120, 37}},
        SAnchorCase{"TopQuarter", ANCHOR_TOP_QUARTER, FACE, {}, PICTURE, {100, 80, 120, 37}},
        SAnchorCase{"Double", ANCHOR_DOUBLE, {100, 80, 121, 151}, {}, PICTURE, {39, 5, 242, 302}},
        SAnchorCase{"RaisedAboveTheFrame",
                    ANCHOR_RAISED,
                    {50, 10, 100, 100},
                    {},
                    PICTURE,
                    {50, -40, 100, 100}},
        SAnchorCase{"Custom",
                    ANCHOR_CUSTOM,
                    {100, 80, 150, 150},
                    {40, 20, 100, 100},
                    PICTURE,
                    {40, 50, 300, 450}},
        SAnchorCase{"CustomEmptyBoxStays", ANCHOR_CUSTOM, FACE, {40, 20, 0, 100}, PICTURE, UNMOVED},
        SAnchorCase{
            "CustomNegativeBoxStays", ANCHOR_CUSTOM, FACE, {40, 20, 100, -5}, PICTURE, UNMOVED},
        // A one-pixel box on a large picture would scale it to gigabytes.
        SAnchorCase{
            "CustomHugeStays", ANCHOR_CUSTOM, FACE, {0, 0, 1, 1}, {4000, 4000}, {0, 0, 4000, 4000}},
        SAnchorCase{"UnknownModeStays", 9, FACE, {}, PICTURE, UNMOVED},
        SAnchorCase{"NegativeModeStays", -1, FACE, {}, PICTURE, UNMOVED}),
    [](const auto& test) { return std::string(test.param.szName); });

TEST(FaceItem, IsGrabbedOnlyByItsBody) {
    CFaceItem item;
    ASSERT_TRUE(item.Load(SolidPicture(10, 10, {0, 0, 255, 255}), KIND_FACE, 1, 10, 10));
    item.SetFaceRect({100, 80, 60, 40});
    EXPECT_EQ(item.HitTest(100, 80), HIT_BODY);  // top-left corner
    EXPECT_EQ(item.HitTest(159, 119), HIT_BODY); // bottom-right corner
    EXPECT_EQ(item.HitTest(130, 100), HIT_BODY);
    // The rectangle's right and bottom are exclusive: with x 100 and width 60, column 159 is the
    // last one that hits, while nRight is 160.
    EXPECT_EQ(item.HitTest(160, 100), HIT_NONE);
    SItemRect rect;
    ASSERT_TRUE(item.GetRect(rect));
    EXPECT_EQ(rect.nRight, 160);
    EXPECT_EQ(rect.nBottom, 120);
}

class FaceItemInStack : public testing::Test {
protected:
    FaceItemInStack() {
        faces.detection->result = {cv::Rect(100, 80, 60, 40)};
        // The stack takes over the detection and the tracker; the raw pointers in `faces` stay
        // usable for as long as the stack lives. `stack` is declared after the notifier and the
        // clock it refers to, so it is destroyed before them.
        stack = std::make_unique<CEffectStack>(480, 360, std::move(faces.pDetection),
                                               std::move(faces.pTracker),
                                               SEffectServices{&notifier, &clock});
        stack->SetPaintMode(false);
    }

    // A red accessory covering the face; two frames of 100 ms.
    void AddAccessory(bool bLooping) {
        auto pItem = std::make_unique<CFaceItem>();
        // Two frames of 100 ms make a run of 200 ms, which the 250 ms step in the play-once test
        // passes.
        ASSERT_TRUE(pItem->Load(SolidPicture(20, 40, {0, 0, 255, 255}), KIND_FACE, 2, 20, 20));
        const std::int32_t durations[] = {100, 100};
        ASSERT_TRUE(pItem->SetFrameDurations(durations, 2));
        pItem->SetLooping(bLooping);
        pItem->SetName("hat.eft");
        ASSERT_TRUE(stack->Insert(std::move(pItem), -1));
    }

    cv::Mat Render() {
        frame.setTo(cv::Scalar::all(0));
        return stack->RenderFrame(frame).clone();
    }

    test::SScriptedFaces faces;
    CRecordingNotifier notifier;
    CManualClock clock;
    std::unique_ptr<CEffectStack> stack;
    cv::Mat frame = cv::Mat(360, 480, CV_8UC3);
};

TEST_F(FaceItemInStack, DrawnOnTheFaceOnlyWhileAFaceIsFound) {
    AddAccessory(true);
    const cv::Mat drawn = Render();
    const cv::Rect face(100, 80, 60, 40);
    cv::Mat red; // the opaque blend may round 255 down by one
    cv::inRange(drawn, cv::Scalar(0, 0, 254), cv::Scalar(0, 0, 255), red);
    EXPECT_EQ(cv::countNonZero(red(face)), face.area());
    // Counting single bytes, a pure red pixel contributes one. A total of 60 * 40 = 2400, equal to
    // the count inside the face, proves that nothing was drawn outside it.
    EXPECT_EQ(cv::countNonZero(drawn.reshape(1)), face.area());

    // Both sources must fail: tracking reports a loss and the detection has no face to offer in
    // its place.
    faces.tracker->bTrackResult = false;
    faces.detection->result.clear();
    clock.Advance(50);
    EXPECT_EQ(cv::countNonZero(Render().reshape(1)), 0);
}

// The accessory bears the package's name, so its end removes its row from the applied effects.
TEST_F(FaceItemInStack, PlayOnceAccessoryAnnouncesItsOwnEnd) {
    AddAccessory(false);
    Render();
    EXPECT_EQ(stack->GetFaceItemCount(), 1);
    clock.Advance(250);
    Render();
    EXPECT_EQ(notifier.Finished(), std::vector<std::string>{"hat.eft"});
    // Another frame is rendered before the counts are read, so the test leaves open whether the
    // item goes in the announcing frame or the next. It also shows that the end is announced once.
    Render();
    EXPECT_EQ(stack->GetCount(), 0);
    EXPECT_EQ(stack->GetFaceItemCount(), 0);
    EXPECT_EQ(notifier.Finished().size(), 1u);
}

} // namespace
} // namespace mirava
