/*
 * Checks the base behaviour that effect items share: defaults, Create, hit-testing, clamping, name
 * length and finishing. The base item has no rectangle and is never hit, so a small box class
 * supplies one from the stored position and size and passes it to HitTestBands. The items stand
 * alone here, without a stack; only the finishing test gives one a notifier.
 */
#include "effects/base/EffectItem.h"

#include "RecordingNotifier.h"

#include <climits>

#include <gtest/gtest.h>

using namespace mirava;

namespace {

// An item with a rectangle, hit-tested by the shared band rule.
class CBoxItem : public CEffectItem {
public:
    int HitTest(int x, int y) const override {
        SItemRect rect;
        // An item without a rectangle cannot be hit; this box always has one.
        return GetRect(rect) ? HitTestBands(rect, x, y) : HIT_NONE;
    }
    bool GetRect(SItemRect& rect) const override {
        // Right and bottom are exclusive: at x 100 with width 50, column 149 is the last inside
        // and 150 is a miss.
        rect = {m_nX, m_nY, m_nX + m_nWidth, m_nY + m_nHeight};
        return true;
    }
    // Lets a test finish the item from outside.
    void End() { Finish(); }
};

} // namespace

TEST(EffectItem, FreshItemHasDefaults) {
    CEffectItem item;
    EXPECT_EQ(item.GetKind(), KIND_OVERLAY);
    EXPECT_EQ(item.HitTest(0, 0), HIT_NONE);
    EXPECT_EQ(item.HitTest(240, 180), HIT_NONE);
    // Recognizable values, to show that a refused GetRect leaves the caller's rectangle as it was.
    SItemRect rect{1, 2, 3, 4};
    EXPECT_FALSE(item.GetRect(rect));
    EXPECT_EQ(rect.nLeft, 1);
    // Starts from -1 so that the zeros must have been written by the getters.
    int w = -1, h = -1, x = -1, y = -1;
    item.GetSize(w, h);
    item.GetPosition(x, y);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(item.IsAlive());
    EXPECT_FALSE(item.IsSelected());
}

TEST(EffectItem, CreateRefusesEmptySizesAndOtherwiseKeepsTheItemSize) {
    CEffectItem item;
    EXPECT_FALSE(item.Create(0, 360, KIND_FILTER));
    EXPECT_FALSE(item.Create(480, -1, KIND_FILTER));
    // A refused Create leaves the kind alone too.
    EXPECT_EQ(item.GetKind(), KIND_OVERLAY);
    ASSERT_TRUE(item.Create(480, 360, KIND_PAINT));
    EXPECT_EQ(item.GetKind(), KIND_PAINT);
    int w = -1, h = -1;
    item.GetSize(w, h);
    // The 480x360 passed to Create does not become the item's own size.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

struct SHitCase {
    int x, y, nExpected;
    // Makes GoogleTest print the point and the expected hit instead of raw bytes.
    friend std::ostream& operator<<(std::ostream& out, const SHitCase& c) {
        return out << "(" << c.x << ", " << c.y << ") -> " << c.nExpected;
    }
};

class HitBands : public testing::TestWithParam<SHitCase> {};

TEST_P(HitBands, ItemAt100x100Of50x40) {
    CBoxItem item;
    item.SetPosition(100, 100);
    item.SetSize(50, 40);
    EXPECT_EQ(item.HitTest(GetParam().x, GetParam().y), GetParam().nExpected);
}

// The bands are not equally wide. Left and top take four pixels (100 to 103), right and bottom
// three (147 to 149 and 137 to 139). Where two bands meet, the corner wins.
INSTANTIATE_TEST_SUITE_P(
    EdgesAndCorners, HitBands,
    testing::Values(SHitCase{103, 120, HIT_LEFT}, SHitCase{104, 120, HIT_BODY},
                    SHitCase{147, 120, HIT_RIGHT}, SHitCase{146, 120, HIT_BODY},
                    SHitCase{100, 100, HIT_TOPLEFT}, SHitCase{149, 139, HIT_BOTTOMRIGHT},
                    SHitCase{150, 120, HIT_NONE}, SHitCase{99, 120, HIT_NONE},
                    SHitCase{120, 103, HIT_TOP}, SHitCase{120, 104, HIT_BODY},
                    SHitCase{120, 137, HIT_BOTTOM}, SHitCase{120, 136, HIT_BODY},
                    SHitCase{148, 101, HIT_TOPRIGHT}, SHitCase{101, 138, HIT_BOTTOMLEFT},
                    SHitCase{120, 140, HIT_NONE}, SHitCase{120, 99, HIT_NONE}));

// Positions and sizes a package may hold anywhere in the int range; clamped, a position plus a
// side cannot wrap round, so the rectangle stays where the item is.
TEST(EffectItem, PositionsAndSizesAreClampedWithinReach) {
    // The limits hold in both directions and for sizes as well as positions; small negative values
    // pass unchanged.
    const struct {
        int nValue;
        int nKept;
    } cases[] = {{INT_MAX, ITEM_MAX_COORDINATE},
                 {ITEM_MAX_COORDINATE + 1, ITEM_MAX_COORDINATE},
                 {ITEM_MAX_COORDINATE, ITEM_MAX_COORDINATE},
                 {-7, -7},
                 {-ITEM_MAX_COORDINATE, -ITEM_MAX_COORDINATE},
                 {INT_MIN, -ITEM_MAX_COORDINATE}};
    for (const auto& c : cases) {
        CBoxItem item;
        item.SetPosition(c.nValue, c.nValue);
        item.SetSize(c.nValue, c.nValue);
        int x = 0, y = 0, w = 0, h = 0;
        item.GetPosition(x, y);
        item.GetSize(w, h);
        EXPECT_EQ(x, c.nKept) << c.nValue;
        EXPECT_EQ(y, c.nKept) << c.nValue;
        EXPECT_EQ(w, c.nKept) << c.nValue;
        EXPECT_EQ(h, c.nKept) << c.nValue;
    }
    CBoxItem item;
    // Unclamped, this position plus the width below would exceed INT_MAX. Both are cut to the
    // limit instead, so the right edge is exactly twice the limit.
    item.SetPosition(INT_MAX - 10, 0);
    item.SetSize(603979776, 0);
    SItemRect rect;
    ASSERT_TRUE(item.GetRect(rect));
    EXPECT_EQ(rect.nLeft, ITEM_MAX_COORDINATE);
    EXPECT_EQ(rect.nRight, 2 * ITEM_MAX_COORDINATE);
}

TEST(EffectItem, NamesKeepAtMost255Characters) {
    CEffectItem item;
    const std::string exact(255, 'a');
    item.SetName(exact);
    EXPECT_EQ(item.GetName(), exact);
    // 258 characters; the last three are dropped and the name stays the same.
    item.SetName(exact + "bcd");
    EXPECT_EQ(item.GetName(), exact);
}

TEST(EffectItem, FinishMarksDeadAndPostsACopyOfTheName) {
    CRecordingNotifier notifier;
    CBoxItem item;
    // The item gets only a pointer, so the notifier is declared first and outlives it.
    item.SetServices({&notifier, &CSteadyClock::Instance()});
    item.SetName("/effects/Animations/bubbles.eft");
    item.End();
    EXPECT_FALSE(item.IsAlive());
    ASSERT_EQ(notifier.Finished().size(), 1u);
    EXPECT_EQ(notifier.Finished()[0], "/effects/Animations/bubbles.eft");
}
