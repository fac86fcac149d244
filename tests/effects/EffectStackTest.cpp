/*
 * Drives the effect stack as the program would: items are inserted, selected, dragged and removed
 * by name, and frames are rendered in between. The fixture supplies scripted face detection, a
 * scripted tracker and a recording notifier, so each pass has a known outcome. Removal has two
 * steps, and many tests depend on it: an item is marked dead at once, but stays in the list and in
 * the counts until a later render pass destroys it. Mouse tests go through press, move and release
 * and check state, selection and rectangle together. The outline of the selected item is tested in
 * the rendered frame and also as a bare list of points.
 */
#include "effects/EffectStack.h"

#include "FakeFaces.h"
#include "FakeItems.h"
#include "RecordingNotifier.h"

#include <set>

#include <gtest/gtest.h>

using namespace mirava;
using namespace mirava::test;

namespace {

const cv::Vec3b GREY(OUTLINE_GREY, OUTLINE_GREY, OUTLINE_GREY);

// Sets up a 480x360 stack with paint mode off, so that a press picks items instead of starting a
// stroke.
class EffectStack : public testing::Test {
protected:
    EffectStack() {
        // Detection finds this face until a test changes the result. The raw pointer stays usable
        // after the move below, because the stack then owns the same object.
        detection->result = {cv::Rect(150, 100, 120, 120)};
        stack =
            std::make_unique<CEffectStack>(480, 360, std::move(faces.pDetection),
                                           std::move(faces.pTracker), SEffectServices{&notifier});
        stack->SetPaintMode(false);
    }

    // Adds a box on top; the stack owns it, the test keeps a pointer.
    template <typename T = CBoxItem>
    T* Add(int x, int y, int w, int h, const std::string& name = "box", int nKind = KIND_OVERLAY) {
        // The returned pointer is good only until the pass that destroys the item, so tests read
        // through it before that pass.
        auto pItem = std::make_unique<T>(x, y, w, h, name, nKind);
        T* pRaw = pItem.get();
        EXPECT_TRUE(stack->Insert(std::move(pItem), -1));
        return pRaw;
    }

    // Repaints the frame before each pass, because the outline is drawn into the frame itself and
    // would otherwise carry over into the next check. The result is a reference, and a test that
    // wants to keep a picture has to clone it.
    const cv::Mat& Render() {
        frame.setTo(cv::Scalar::all(40));
        return stack->RenderFrame(frame);
    }

    // The items from bottom to top, which is also the order they are drawn in.
    std::vector<CEffectItem*> Items() {
        std::vector<CEffectItem*> items;
        for (int i = 0; i < stack->GetCount(); ++i)
            items.push_back(stack->GetItem(i));
        return items;
    }

    // What must hold after every operation.
    void ExpectConsistent() {
        // Ties the selected index to the flags on the items: exactly the item at that index is
        // marked, or the paint layer, or none. A face item is never selected.
        const int nSelected = stack->GetSelected();
        const int nCount = stack->GetCount();
        int nFaces = 0;
        for (int i = 0; i < nCount; ++i) {
            CEffectItem* pItem = stack->GetItem(i);
            // Leaves only this helper, not the calling test.
            ASSERT_NE(pItem, nullptr);
            EXPECT_EQ(pItem->IsSelected(), i == nSelected) << "item " << i;
            // Dead items are counted as well as long as they are in the list, which matches what
            // GetFaceItemCount reports between a removal and the next pass.
            nFaces += pItem->GetKind() == KIND_FACE;
        }
        // The paint layer is reached by its special index and is not part of GetCount.
        EXPECT_EQ(stack->GetItem(SELECT_PAINT)->IsSelected(), nSelected == SELECT_PAINT);
        EXPECT_TRUE(nSelected == SELECT_NONE || nSelected == SELECT_PAINT ||
                    (nSelected >= 0 && nSelected < nCount));
        if (nSelected >= 0) {
            EXPECT_NE(stack->GetItem(nSelected)->GetKind(), KIND_FACE);
        }
        EXPECT_EQ(stack->GetFaceItemCount(), nFaces);
    }

    static cv::Rect RectOf(const CEffectItem* pItem) {
        SItemRect rect;
        pItem->GetRect(rect);
        return {rect.nLeft, rect.nTop, rect.nRight - rect.nLeft, rect.nBottom - rect.nTop};
    }

    // Declared before the stack and so destroyed after it: the stack and its items hold a pointer
    // to the notifier.
    CRecordingNotifier notifier;
    SScriptedFaces faces;
    CScriptedDetectionRunner* detection = faces.detection;
    CScriptedTracker* tracker = faces.tracker;
    std::unique_ptr<CEffectStack> stack;
    cv::Mat frame = cv::Mat(360, 480, CV_8UC3);
};

} // namespace

TEST_F(EffectStack, InsertPutsItemsWhereAsked) {
    CBoxItem* a = Add(0, 0, 20, 20, "a");
    CBoxItem* b = Add(0, 0, 20, 20, "b");
    CBoxItem* c = Add(0, 0, 20, 20, "c");
    auto d = std::make_unique<CBoxItem>(0, 0, 20, 20, "d");
    CBoxItem* pD = d.get();
    // Index 1 puts the new item above a and pushes b and c up by one.
    ASSERT_TRUE(stack->Insert(std::move(d), 1));
    EXPECT_EQ(Items(), (std::vector<CEffectItem*>{a, pD, b, c}));
    CBoxItem* e = Add(0, 0, 20, 20, "e");
    EXPECT_EQ(stack->GetItem(4), e);
    // The list holds five items, so 5 is one past the last index. It is refused, and appending
    // works only with -1.
    EXPECT_FALSE(stack->Insert(std::make_unique<CBoxItem>(0, 0, 1, 1), 5));
    EXPECT_FALSE(stack->Insert(std::make_unique<CBoxItem>(0, 0, 1, 1), -5));
    EXPECT_FALSE(stack->Insert(nullptr, -1));
    EXPECT_EQ(stack->GetCount(), 5);
    EXPECT_EQ(stack->GetItem(5), nullptr);
    EXPECT_EQ(stack->GetItem(-1), nullptr);
    ExpectConsistent();
}

TEST_F(EffectStack, InsertedItemsPostThroughTheStacksNotifier) {
    class CEndingItem : public CBoxItem {
    public:
        using CBoxItem::CBoxItem;
        // Finishes while being drawn, as an animation does at its end, yet returns true so the
        // pass carries on normally.
        bool Draw(cv::Mat&, bool) override {
            Finish();
            return true;
        }
    };
    Add<CEndingItem>(0, 0, 10, 10, "anim");
    Render();
    // The notice goes out in the pass that finishes the item, one pass before the item disappears.
    EXPECT_EQ(notifier.Finished().size(), 1u);
    EXPECT_EQ(stack->GetCount(), 1); // destroyed in the following pass
    Render();
    EXPECT_EQ(stack->GetCount(), 0);
}

TEST_F(EffectStack, InsertBelowTheSelectionKeepsTheSameItemSelected) {
    Add(0, 0, 20, 20, "a");
    CBoxItem* b = Add(0, 0, 20, 20, "b");
    ASSERT_TRUE(stack->Select(1));
    // Moves b from index 1 to 2; the selection has to follow the item and not stay on the number.
    ASSERT_TRUE(stack->Insert(std::make_unique<CBoxItem>(0, 0, 5, 5, "c"), 0));
    EXPECT_EQ(stack->GetItem(stack->GetSelected()), b);
    ExpectConsistent();
}

TEST_F(EffectStack, DuplicateNamesRemoveFromTheBottomAndSelectFromTheTop) {
    CBoxItem* lower = Add(0, 0, 20, 20, "/Effects/Frames/gold.eft");
    Add(0, 0, 20, 20, "other");
    CBoxItem* upper = Add(0, 0, 20, 20, "/Effects/Frames/gold.eft");
    // The search starts at the top and finds index 2, while the removal below starts at the bottom
    // and takes index 0.
    EXPECT_TRUE(stack->SelectByName("/Effects/Frames/gold.eft"));
    EXPECT_EQ(stack->GetSelected(), 2);
    stack->RemoveByName("/Effects/Frames/gold.eft");
    // Both items can still be read here, since no pass has run after the removal.
    EXPECT_FALSE(lower->IsAlive());
    EXPECT_TRUE(upper->IsAlive());
    stack->RemoveByName("no such effect");
    EXPECT_FALSE(stack->SelectByName("no such effect"));
    ExpectConsistent();
    Render();
    EXPECT_EQ(stack->GetCount(), 2);
    // With the lower duplicate gone, the selected item has moved from index 2 to 1.
    EXPECT_EQ(stack->GetItem(stack->GetSelected()), upper);
    ExpectConsistent();
}

TEST_F(EffectStack, RemovingTwiceBeforeARenderPassTakesBothDuplicates) {
    Add(0, 0, 20, 20, "same");
    Add(0, 0, 20, 20, "same");
    stack->RemoveByName("same");
    // The first duplicate is dead but still listed, so the second call has to skip it to reach the
    // other one.
    stack->RemoveByName("same");
    Render();
    EXPECT_EQ(stack->GetCount(), 0);
}

TEST_F(EffectStack, NamesLongerThanAnItemKeepsMatchTheirKeptPart) {
    // 305 characters. The item keeps 255 of them, so the name asked for has to be cut the same way
    // before it is compared.
    const std::string longName = "/" + std::string(300, 'x') + ".eft";
    Add(0, 0, 20, 20, longName);
    EXPECT_TRUE(stack->SelectByName(longName));
    stack->RemoveByName(longName);
    Render();
    EXPECT_EQ(stack->GetCount(), 0);
}

TEST_F(EffectStack, SelectionSurvivesCompaction) {
    Add(0, 0, 20, 20, "a");
    CBoxItem* b = Add(50, 50, 20, 20, "b");
    Add(0, 0, 20, 20, "c");
    ASSERT_TRUE(stack->Select(1));
    stack->SetMouseState(MOUSE_SELECTED);
    // Removes an item below the selected one, so that b moves from index 1 to 0 when the list
    // closes up.
    stack->RemoveByName("a");
    Render();
    EXPECT_EQ(stack->GetSelected(), 0);
    EXPECT_EQ(stack->GetItem(0), b);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(stack->GetMouseState(), MOUSE_SELECTED);
    ExpectConsistent();
}

TEST_F(EffectStack, RemovingTheSelectedItemWhileDraggingLetsGo) {
    CBoxItem* item = Add(100, 100, 50, 40, "dragged");
    stack->ButtonDown(120, 120);
    // Moves the item by (5, 2), from (100, 100) to (105, 102).
    stack->MouseMove(125, 122);
    ASSERT_EQ(stack->GetMouseState(), MOUSE_MOVING);
    const int nNotices = notifier.SelectionChanges();
    stack->RemoveByName("dragged");
    // Letting go happens in RemoveByName itself and does not wait for the render pass.
    EXPECT_EQ(stack->GetMouseState(), MOUSE_IDLE);
    EXPECT_EQ(stack->GetSelected(), SELECT_NONE);
    EXPECT_GT(notifier.SelectionChanges(), nNotices);
    ExpectConsistent();
    // The dead item is still in the list, but a further move must not drag it.
    stack->MouseMove(200, 200);
    EXPECT_EQ(RectOf(item), cv::Rect(105, 102, 50, 40));
    Render();
    EXPECT_EQ(stack->GetCount(), 0);
    ExpectConsistent();
}

TEST_F(EffectStack, ASelectedItemDestroyedWhileTheMouseIsIdleIsDeselected) {
    Add(0, 0, 20, 20, "a");
    ASSERT_TRUE(stack->Select(0)); // selected, the caller never set MOUSE_SELECTED
    stack->RemoveByName("a");
    Render();
    EXPECT_EQ(stack->GetSelected(), SELECT_NONE);
    ExpectConsistent();
    Add(0, 0, 20, 20, "b");
    Render(); // the outline must not look for the removed item
    ExpectConsistent();
}

TEST_F(EffectStack, RemoveAllLetsGoAndEmptiesTheListInTheNextPass) {
    Add(0, 0, 20, 20, "a");
    Add(100, 100, 20, 20, "b", KIND_FACE);
    // Picks up a, so that RemoveAll has a drag to end.
    stack->ButtonDown(5, 5);
    stack->RemoveAll();
    EXPECT_EQ(stack->GetMouseState(), MOUSE_IDLE);
    EXPECT_EQ(stack->GetSelected(), SELECT_NONE);
    // The face item is dead but not yet destroyed, so it still counts.
    EXPECT_EQ(stack->GetFaceItemCount(), 1);
    Render();
    EXPECT_EQ(stack->GetCount(), 0);
    EXPECT_EQ(stack->GetFaceItemCount(), 0);
}

struct SResizeCase {
    const char* szName;
    // The handle that a press at grab is expected to take hold of.
    int nHandle;
    cv::Point grab;
    // How far the mouse goes from the point of the press.
    cv::Point delta;
    cv::Rect expected; // empty when refused
};

class EffectStackResize : public EffectStack, public testing::WithParamInterface<SResizeCase> {};

// The item is at (100, 100), 40x30.
TEST_P(EffectStackResize, MovesOnlyTheGrabbedEdges) {
    const SResizeCase& c = GetParam();
    CBoxItem* item = Add(100, 100, 40, 30);
    stack->ButtonDown(c.grab.x, c.grab.y);
    ASSERT_EQ(stack->GetMouseState(), MOUSE_RESIZING);
    ASSERT_EQ(stack->GetHandle(), c.nHandle);
    // Reports whether the new size was accepted; a refused one must leave the rectangle exactly as
    // it was.
    EXPECT_EQ(stack->DragResize(c.grab.x + c.delta.x, c.grab.y + c.delta.y), !c.expected.empty());
    EXPECT_EQ(RectOf(item), c.expected.empty() ? cv::Rect(100, 100, 40, 30) : c.expected);
}

// The opposite edge stays put. For TopLeft the move (5, 7) takes the corner to (105, 107), while
// right and bottom remain at 140 and 130, which leaves 35x23. Sides of 11 pixels are accepted and
// 10 refused: 40 - 29 = 11, 40 - 30 = 10. If one side would get too small the whole move is
// refused, so in the last case the width stays 40 although 50 would be allowed.
INSTANTIATE_TEST_SUITE_P(
    Handles, EffectStackResize,
    testing::Values(
        SResizeCase{"Top", HIT_TOP, {120, 101}, {5, 7}, {100, 107, 40, 23}},
        SResizeCase{"Bottom", HIT_BOTTOM, {120, 128}, {5, 7}, {100, 100, 40, 37}},
        SResizeCase{"Left", HIT_LEFT, {101, 115}, {5, 7}, {105, 100, 35, 30}},
        SResizeCase{"Right", HIT_RIGHT, {138, 115}, {5, 7}, {100, 100, 45, 30}},
        SResizeCase{"TopLeft", HIT_TOPLEFT, {101, 101}, {5, 7}, {105, 107, 35, 23}},
        SResizeCase{"TopRight", HIT_TOPRIGHT, {138, 101}, {5, 7}, {100, 107, 45, 23}},
        SResizeCase{"BottomLeft", HIT_BOTTOMLEFT, {101, 128}, {5, 7}, {105, 100, 35, 37}},
        SResizeCase{"BottomRight", HIT_BOTTOMRIGHT, {138, 128}, {5, 7}, {100, 100, 45, 37}},
        SResizeCase{"LeftTo11", HIT_LEFT, {101, 115}, {29, 0}, {129, 100, 11, 30}},
        SResizeCase{"LeftTo10Refused", HIT_LEFT, {101, 115}, {30, 0}, {}},
        SResizeCase{"TopTo10Refused", HIT_TOP, {120, 101}, {0, 20}, {}},
        SResizeCase{"WidthOkHeightRefused", HIT_BOTTOMRIGHT, {138, 128}, {10, -20}, {}}),
    [](const testing::TestParamInfo<SResizeCase>& test) { return test.param.szName; });

TEST_F(EffectStack, RefusedResizeKeepsTheAnchor) {
    CBoxItem* item = Add(100, 100, 20, 30);
    stack->ButtonDown(101, 115);
    ASSERT_EQ(stack->GetHandle(), HIT_LEFT);
    stack->MouseMove(111, 115); // width 10: refused
    EXPECT_EQ(RectOf(item), cv::Rect(100, 100, 20, 30));
    // From the press at 101 this is 9 pixels, so the left edge goes to 109 and the width to 11.
    // Had the refused move shifted the anchor to 111, the item would have grown by one pixel
    // instead.
    stack->MouseMove(110, 115); // measured from the press: width 11
    EXPECT_EQ(RectOf(item), cv::Rect(109, 100, 11, 30));
    stack->ButtonUp(110, 115);
    EXPECT_EQ(stack->GetMouseState(), MOUSE_SELECTED);
}

TEST_F(EffectStack, ClickPicksTheTopmostItemAndDragsIt) {
    Add(100, 100, 100, 100, "lower");
    CBoxItem* upper = Add(150, 150, 100, 100, "upper");
    // The point lies inside both boxes.
    stack->ButtonDown(160, 160);
    EXPECT_EQ(stack->GetSelected(), 1);
    EXPECT_EQ(stack->GetMouseState(), MOUSE_MOVING);
    EXPECT_EQ(stack->CursorHit(160, 160), HIT_BODY);
    // The selected box begins at 150, so 151 is in its left band.
    EXPECT_EQ(stack->CursorHit(151, 160), HIT_LEFT);
    ExpectConsistent();
    stack->MouseMove(170, 150);
    // From the press at (160, 160) this is (-60, -360) in all, which takes the box from (150, 150)
    // to (90, -210).
    stack->MouseMove(100, -200); // items may leave the frame
    EXPECT_EQ(RectOf(upper), cv::Rect(90, -210, 100, 100));
    // The frame is 480 wide, so x 500 is outside and the drag goes on until a release inside.
    stack->ButtonUp(500, 100); // outside the preview: not seen
    EXPECT_EQ(stack->GetMouseState(), MOUSE_MOVING);
    stack->ButtonUp(10, 10);
    EXPECT_EQ(stack->GetMouseState(), MOUSE_SELECTED);
    ExpectConsistent();
    stack->ButtonDown(5, 5); // empty space
    EXPECT_EQ(stack->GetMouseState(), MOUSE_IDLE);
    EXPECT_EQ(stack->GetSelected(), SELECT_NONE);
    EXPECT_EQ(stack->CursorHit(100, 100), HIT_NONE);
    ExpectConsistent();
}

TEST_F(EffectStack, PressWhileDraggingIsIgnored) {
    Add(100, 100, 50, 50, "a");
    Add(300, 100, 50, 50, "b");
    stack->ButtonDown(120, 120);
    // This would select b, index 1, if the press were not ignored.
    stack->ButtonDown(320, 120);
    EXPECT_EQ(stack->GetSelected(), 0);
}

TEST_F(EffectStack, ClickOnAFaceItemSelectsNothingAndResizesNothing) {
    CBoxItem* face = Add(100, 100, 80, 80, "hat", KIND_FACE);
    // Selecting by index is refused for face items as well.
    EXPECT_FALSE(stack->Select(0));
    stack->ButtonDown(140, 140);
    EXPECT_EQ(stack->GetSelected(), SELECT_NONE);
    // The press enters the resizing state with no handle, so the move that follows has nothing to
    // change.
    EXPECT_EQ(stack->GetMouseState(), MOUSE_RESIZING);
    EXPECT_EQ(stack->GetHandle(), HIT_NONE);
    stack->MouseMove(160, 170);
    EXPECT_EQ(RectOf(face), cv::Rect(100, 100, 80, 80));
    stack->ButtonUp(160, 170);
    EXPECT_EQ(stack->GetMouseState(), MOUSE_SELECTED);
    ExpectConsistent();
}

TEST_F(EffectStack, PaintModeTakesEveryClickAndLiftsThePenOnRelease) {
    Add(100, 100, 50, 50, "a");
    stack->SetPaintMode(true);
    stack->SetBrushColor(255, 0, 0);
    stack->SetBrushWidth(5);
    // The press is on the box, but in paint mode the paint layer is selected instead.
    stack->ButtonDown(120, 120);
    EXPECT_EQ(stack->GetSelected(), SELECT_PAINT);
    EXPECT_EQ(stack->GetMouseState(), MOUSE_MOVING);
    EXPECT_EQ(stack->CursorHit(120, 120), HIT_NONE); // the pen keeps the arrow
    ExpectConsistent();
    Render(); // the pen has not moved yet: nothing drawn
    stack->MouseMove(300, 50);
    Render();
    stack->MouseMove(400, 50);
    // Cloned because later passes may write to the picture this reference shows.
    const cv::Mat output = Render().clone();
    // Mat::at takes the row first, so this is x 350, y 50, on the stroke between the last two
    // moves. The brush was given as red, green, blue, while the frame stores blue first.
    EXPECT_EQ(output.at<cv::Vec3b>(50, 350), cv::Vec3b(0, 0, 255));
    EXPECT_EQ(output.at<cv::Vec3b>(200, 200), cv::Vec3b(40, 40, 40));
    stack->ButtonUp(400, 50);
    // Unlike an item drag, which ends with the item selected, a stroke ends idle and with nothing
    // selected.
    EXPECT_EQ(stack->GetMouseState(), MOUSE_IDLE);
    EXPECT_EQ(stack->GetSelected(), SELECT_NONE);
    ExpectConsistent();

    stack->SetPaintMode(false); // strokes stay, clicks select items again
    stack->ButtonDown(120, 120);
    EXPECT_EQ(stack->GetSelected(), 0);
    stack->MouseMove(130, 130);
    stack->ButtonUp(130, 130);
    // The frame was repainted since the stroke was made, so the stroke must come from the paint
    // layer.
    EXPECT_EQ(Render().at<cv::Vec3b>(50, 350), cv::Vec3b(0, 0, 255));
    stack->ClearPaint();
    EXPECT_EQ(Render().at<cv::Vec3b>(50, 350), cv::Vec3b(40, 40, 40));
}

TEST_F(EffectStack, DrawsInOrderAndAFalseDrawEndsTheItemsOfThatPass) {
    CBoxItem* a = Add(0, 0, 100, 100, "a");
    CBoxItem* b = Add(50, 50, 100, 100, "b");
    CBoxItem* c = Add(120, 120, 50, 50, "c");
    a->color = cv::Scalar(255, 0, 0);
    b->color = cv::Scalar(0, 255, 0);
    const cv::Mat& output = Render();
    EXPECT_EQ(output.at<cv::Vec3b>(10, 10), cv::Vec3b(255, 0, 0));
    // This point is inside both boxes; b is drawn later and covers a.
    EXPECT_EQ(output.at<cv::Vec3b>(60, 60), cv::Vec3b(0, 255, 0));
    b->bDrawResult = false;
    // Marks c dead before a pass in which b, below it, ends the loop.
    stack->RemoveByName("c");
    Render();
    // Still 1 from the first pass. Reading c is allowed because it has not been destroyed yet.
    EXPECT_EQ(c->nDraws, 1);
    EXPECT_EQ(stack->GetCount(), 3); // the loop ended before reaching the dead item
    b->bDrawResult = true;
    // The loop now gets past b, reaches c and destroys it.
    Render();
    EXPECT_EQ(stack->GetCount(), 2);
}

TEST_F(EffectStack, OutlineGoesIntoTheFrameButNotIntoTheReturnedCopy) {
    Add(100, 100, 50, 40, "selected");
    // Covers columns 140 to 169 and rows 90 to 119, and so the upper part of the selected box's
    // right band, columns 147 to 149.
    Add<CMaskingBox>(140, 90, 30, 30, "above");
    ASSERT_TRUE(stack->Select(0));
    const cv::Mat& output = Render();
    EXPECT_EQ(frame.at<cv::Vec3b>(120, 100), GREY);  // left band
    // The left band is three columns wide, 100 to 102; 103 is already inside.
    EXPECT_EQ(frame.at<cv::Vec3b>(120, 102), GREY);  // left band, inner column
    EXPECT_NE(frame.at<cv::Vec3b>(120, 103), GREY);  // inside
    EXPECT_EQ(frame.at<cv::Vec3b>(139, 120), GREY);  // bottom band
    EXPECT_EQ(frame.at<cv::Vec3b>(125, 147), GREY);  // right band below the item above
    EXPECT_NE(frame.at<cv::Vec3b>(110, 147), GREY);  // right band under the item above
    EXPECT_NE(output.at<cv::Vec3b>(120, 100), GREY); // the copy has no outline
}

TEST_F(EffectStack, OutlineSkipsTheFirstRowAndColumnOfTheFrame) {
    Add(0, 0, 50, 40, "corner");
    ASSERT_TRUE(stack->Select(0));
    Render();
    EXPECT_NE(frame.at<cv::Vec3b>(20, 0), GREY);
    // Column 1 is the first that can hold the outline when the box starts at 0.
    EXPECT_EQ(frame.at<cv::Vec3b>(20, 1), GREY);
    EXPECT_NE(frame.at<cv::Vec3b>(0, 20), GREY);
}

struct SOutlineCase {
    const char* szName;
    SItemRect rect;
    // The number of pixels; the list holds two values for each, x and then y.
    std::size_t nPoints;
};

class OutlinePoints : public testing::TestWithParam<SOutlineCase> {};

TEST_P(OutlinePoints, StayInsideTheRectangleAndTheFrame) {
    const SOutlineCase& c = GetParam();
    std::vector<int> points;
    BuildOutlinePoints(c.rect, 480, 360, points);
    // ASSERT, because the loop below reads the list in pairs.
    ASSERT_EQ(points.size(), 2 * c.nPoints);
    // Catches pixels listed twice, which could happen at corners or where the bands of a small
    // rectangle overlap.
    std::set<std::pair<int, int>> seen;
    for (std::size_t n = 0; n < points.size(); n += 2) {
        const int x = points[n], y = points[n + 1];
        EXPECT_TRUE(x >= c.rect.nLeft && x < c.rect.nRight && y >= c.rect.nTop &&
                    y < c.rect.nBottom);
        EXPECT_TRUE(x >= 0 && x < 480 && y >= 0 && y < 360);
        EXPECT_TRUE(seen.insert({x, y}).second) << "repeated " << x << "," << y;
        // Measured from the full rectangle and not from its visible part, so an edge outside the
        // frame gets no band along the frame's border.
        const bool bOnBand = x < c.rect.nLeft + 3 || x >= c.rect.nRight - 3 ||
                             y < c.rect.nTop + 3 || y >= c.rect.nBottom - 3;
        EXPECT_TRUE(bOnBand);
    }
}

// The first rectangle is 50x40: two side bands of 3 * 40 and, between them, top and bottom bands
// of 3 * 44, as 6 of the 50 columns belong to the sides. ClippedTopLeft shows 20x20 pixels but
// only its right and bottom bands, 20 * 3 and 17 * 3. Rectangles too small for separate bands are
// filled, each pixel once: 6x6 gives 36.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, OutlinePoints,
    testing::Values(SOutlineCase{"Inside", {100, 100, 150, 140}, 2 * 3 * 40 + 2 * 3 * 44},
                    SOutlineCase{"SixBySix", {10, 10, 16, 16}, 36},
                    SOutlineCase{"ThinBand", {10, 10, 200, 12}, 190 * 2},
                    SOutlineCase{"FourWide", {10, 10, 14, 30}, 4 * 20},
                    SOutlineCase{"OnePixel", {10, 10, 11, 11}, 1},
                    SOutlineCase{"ClippedTopLeft", {-10, -10, 20, 20}, 20 * 3 + 17 * 3},
                    SOutlineCase{"ClippedBottomRight", {470, 350, 490, 370}, 10 * 3 + 7 * 3},
                    SOutlineCase{"Empty", {10, 10, 10, 20}, 0},
                    SOutlineCase{"Reversed", {20, 10, 10, 20}, 0},
                    SOutlineCase{"LeftOfFrame", {-50, 10, -1, 20}, 0},
                    SOutlineCase{"BelowFrame", {10, 361, 20, 380}, 0}),
    [](const testing::TestParamInfo<SOutlineCase>& test) { return test.param.szName; });

TEST_F(EffectStack, FaceItemsDrawOnlyWhileTheFaceIsKnown) {
    CBoxItem* plain = Add(0, 0, 10, 10, "plain");
    EXPECT_FALSE(stack->IsSeekingFace());
    CBoxItem* hat = Add(0, 0, 10, 10, "hat", KIND_FACE);
    EXPECT_EQ(stack->GetFaceItemCount(), 1);
    EXPECT_TRUE(stack->IsSeekingFace()); // applied, no pass yet
    Render();                            // detects
    EXPECT_EQ(hat->nDraws, 1);
    EXPECT_EQ(hat->lastFace, cv::Rect(150, 100, 120, 120));
    EXPECT_FALSE(stack->IsSeekingFace());
    // The face was known from the first pass, so the second one tracks it and does not ask for
    // detection. When tracking fails, the hat is skipped in that same pass while the plain box is
    // still drawn.
    tracker->bTrackResult = false;
    Render(); // tracking fails: no face in view
    EXPECT_EQ(hat->nDraws, 1);
    EXPECT_EQ(plain->nDraws, 2);
    EXPECT_TRUE(stack->IsSeekingFace());
    detection->result.clear();
    Render(); // detection fails
    EXPECT_EQ(hat->nDraws, 1);
    EXPECT_EQ(plain->nDraws, 3);
    // One request in the first pass and one in the third, after the face was lost.
    EXPECT_EQ(detection->nRequests, 2);
    ExpectConsistent();
    stack->RemoveByName("hat");
    Render();
    EXPECT_FALSE(stack->IsSeekingFace()); // nothing left to look for
}

TEST_F(EffectStack, NoFaceWorkWithoutFaceItems) {
    Add(0, 0, 10, 10, "plain");
    Render();
    Add(0, 0, 10, 10, "hat", KIND_FACE);
    // The hat is dead before any pass has seen it alive.
    stack->RemoveByName("hat");
    Render();
    EXPECT_EQ(stack->GetFaceItemCount(), 0);
    Render();
    EXPECT_EQ(detection->nRequests, 1); // only the pass that still counted the dead hat
    // The single detection is never followed by tracking, because no face item is left in the next
    // pass.
    EXPECT_EQ(tracker->nTracks, 0);
}

TEST_F(EffectStack, FramesOfAnotherSizePassUnchanged) {
    Add(0, 0, 10, 10, "plain");
    // The stack was made for 480x360; this frame is 320x240.
    cv::Mat small(240, 320, CV_8UC3, cv::Scalar::all(7));
    const cv::Mat& output = stack->RenderFrame(small);
    EXPECT_EQ(output.size(), small.size());
    // The largest difference of any channel is 0, so not even the box was drawn.
    EXPECT_EQ(cv::norm(output, small, cv::NORM_INF), 0);
}

TEST(EffectStackCascade, MissingCascadeNeverFindsAFace) {
    // Uses the constructor that takes a cascade path, without the scripted parts. A missing file
    // must not stop the stack from being built or rendering.
    CEffectStack stack(480, 360, "/nonexistent/cascade.xml");
    auto pHat = std::make_unique<CBoxItem>(0, 0, 10, 10, "hat", KIND_FACE);
    CBoxItem* hat = pHat.get();
    stack.Insert(std::move(pHat), -1);
    cv::Mat frame(360, 480, CV_8UC3, cv::Scalar::all(128));
    // Several passes, so that a face turning up later than the first one would be noticed too.
    for (int n = 0; n < 5; ++n)
        stack.RenderFrame(frame);
    EXPECT_EQ(hat->nDraws, 0);
}
