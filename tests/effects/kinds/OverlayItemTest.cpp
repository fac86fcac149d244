/*
 * Checks how an overlay picks, scales and draws the frames of a vertical strip, using pictures
 * whose colour and alpha both encode the frame number. Each test builds a strip, loads it into an
 * item and asks what that item shows or draws. Where time matters, a manual clock shared by the
 * fixture's items stands in for real time. The first draw fixes the start of the animation, so
 * tests that measure elapsed time draw once at clock 1000 before they move the clock.
 */
#include "effects/kinds/OverlayItem.h"

#include "RecordingNotifier.h"

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace mirava {
namespace {

// A decoded package picture: `nFrames` bands of `nBandRows` rows, band i blue 10 + 50 i with
// alpha 100 + i, then `nSpareRows` more rows.
CPicture Strip(int nWidth, int nBandRows, int nFrames, int nSpareRows = 0) {
    // The ground is fully transparent black, so spare rows left below the last band differ from
    // every band in both blue and alpha.
    cv::Mat bgra(nBandRows * nFrames + nSpareRows, nWidth, CV_8UC4, cv::Scalar(0, 0, 0, 0));
    for (int i = 0; i < nFrames; ++i)
        bgra.rowRange(i * nBandRows, (i + 1) * nBandRows)
            .setTo(cv::Scalar(10 + 50 * i, 0, 0, 100 + i));
    std::vector<std::uint8_t> png;
    // PNG is lossless, so the blue and alpha values written above come back exactly and tests can
    // compare for equality.
    EXPECT_TRUE(cv::imencode(".png", bgra, png));
    CPicture picture;
    EXPECT_TRUE(picture.Decode(png.data(), png.size()));
    return picture;
}

class OverlayItemTest : public ::testing::Test {
protected:
    void Prepare(COverlayItem& item) {
        // The item is given the fixture's own notifier and clock by address. They are fixture
        // members, so they outlive an item local to a test body.
        item.SetServices({&m_notifier, &m_clock});
        item.SetName("/effects/Animations/wave.eft");
    }
    // The frame shown at elapsed time nMs after the first draw, found by its colour.
    int FrameAt(COverlayItem& item, std::int64_t nMs) {
        // Elapsed time is relative to the 1000 set by Started, so a negative nMs gives a clock
        // reading before the start.
        m_clock.Set(1000 + nMs);
        const cv::Mat image = item.GetCurrentImage(cv::Mat());
        const cv::Mat mask = item.GetCurrentMask();
        // Inverts the colour rule of Strip: blue 110 gives (110 - 10) / 50 = 2, and the mask must
        // then hold 102. Checking both catches a picture and mask taken from different frames.
        const int nFrame = (image.at<cv::Vec3b>(0, 0)[0] - 10) / 50;
        EXPECT_EQ(mask.at<std::uint8_t>(0, 0), 100 + nFrame) << "mask of another frame";
        return nFrame;
    }
    // Makes the first draw at clock 1000, which becomes time zero for FrameAt. Without it, the
    // first FrameAt call would itself start the animation, whatever time it asked for.
    COverlayItem& Started(COverlayItem& item) {
        m_clock.Set(1000);
        item.GetCurrentImage(cv::Mat());
        return item;
    }

    CRecordingNotifier m_notifier;
    CManualClock m_clock{1000};
};

TEST_F(OverlayItemTest, StripTimingLoopingAndOnce) {
    // The frames start at 0, 100 and 300 and one pass lasts 400 ms. The table probes both sides of
    // these boundaries: 299 is still frame 1 and 300 is already frame 2. When looping, 1000 leaves
    // 200 after two passes, hence frame 1, and 40399 leaves 399, hence frame 2.
    const std::int32_t durations[] = {100, 200, 100};
    const struct {
        std::int64_t nMs;
        int nLooping;
        int nOnce;
    } table[] = {{0, 0, 0},   {99, 0, 0},  {100, 1, 1}, {299, 1, 1},  {300, 2, 2},
                 {399, 2, 2}, {400, 0, 2}, {799, 2, 2}, {1000, 1, 2}, {40399, 2, 2}};
    // The looping pass must run first, because both passes share one notifier and the looping one
    // expects it to be empty.
    for (const bool bLooping : {true, false}) {
        SCOPED_TRACE(bLooping ? "looping" : "once");
        COverlayItem item;
        Prepare(item);
        ASSERT_TRUE(item.Load(Strip(8, 6, 3), 2, 3, 8, 6));
        ASSERT_TRUE(item.SetFrameDurations(durations, 3));
        item.SetLooping(bLooping);
        Started(item);
        for (const auto& row : table)
            EXPECT_EQ(FrameAt(item, row.nMs), bLooping ? row.nLooping : row.nOnce) << row.nMs;
        EXPECT_EQ(item.IsAlive(), bLooping);
        // Several rows lie past the end at 400 ms, yet a single notification is expected, so the
        // end is announced once and not at each later draw.
        EXPECT_EQ(m_notifier.Finished().size(), bLooping ? 0u : 1u);
        EXPECT_EQ(item.GetKind(), KIND_OVERLAY);
    }
    ASSERT_EQ(m_notifier.Finished().size(), 1u);
    EXPECT_EQ(m_notifier.Finished()[0], "/effects/Animations/wave.eft");
}

TEST_F(OverlayItemTest, ZeroDurationsAndBackwardClocks) {
    COverlayItem item;
    Prepare(item);
    ASSERT_TRUE(item.Load(Strip(4, 2, 3), 2, 3, 4, 2));
    // One pass lasts 100 ms. Frame 1 starts and ends at 50, so time 50 belongs to frame 2, and
    // time 120 is 20 ms into the second pass.
    const std::int32_t durations[] = {50, 0, 50};
    ASSERT_TRUE(item.SetFrameDurations(durations, 3));
    Started(item);
    EXPECT_EQ(FrameAt(item, 49), 0);
    EXPECT_EQ(FrameAt(item, 50), 2);  // frame 1 is never shown
    EXPECT_EQ(FrameAt(item, 120), 0); // second pass
    // The clock went back before the start: the animation starts again from there.
    EXPECT_EQ(FrameAt(item, -500), 0);
    // The draw before this one moved the start to clock 500. Now the clock reads 550, which is 50
    // ms into the new run, so these two checks depend on their order.
    EXPECT_EQ(FrameAt(item, -450), 2);

    COverlayItem still;
    Prepare(still);
    ASSERT_TRUE(still.Load(Strip(4, 2, 2), 2, 2, 4, 2));
    // A pass of length zero leaves nothing to divide the elapsed time by. The item must stay on
    // frame 0 and stay alive.
    const std::int32_t zeros[] = {0, 0};
    ASSERT_TRUE(still.SetFrameDurations(zeros, 2));
    Started(still);
    for (const std::int64_t nMs : {0, 1, 1000000})
        EXPECT_EQ(FrameAt(still, nMs), 0);
    EXPECT_TRUE(still.IsAlive());
}

TEST_F(OverlayItemTest, RefusedDurationsShowFrameZeroForEver) {
    COverlayItem item;
    Prepare(item);
    ASSERT_TRUE(item.Load(Strip(4, 2, 3), 2, 3, 4, 2));
    // Two durations for three frames are refused as a whole. Had they been taken, frame 1 would
    // show at 15 ms.
    const std::int32_t two[] = {10, 10};
    EXPECT_FALSE(item.SetFrameDurations(two, 2));
    EXPECT_FALSE(item.SetFrameDurations(nullptr, 3));
    Started(item);
    for (const std::int64_t nMs : {0, 15, 25, 5000})
        EXPECT_EQ(FrameAt(item, nMs), 0);
}

TEST_F(OverlayItemTest, CutsTheStripIntoEqualBands) {
    // 250 rows into 3 frames: 83 rows each, row 249 in no frame.
    CPicture picture = Strip(100, 83, 3, 1);
    // Guards the premise of the test: 3 bands of 83 rows plus 1 spare row make 250.
    ASSERT_EQ(picture.GetHeight(), 250);
    COverlayItem item;
    Prepare(item);
    // The requested size equals the band size, so no scaling can blend neighbouring rows and hide
    // a wrong cut.
    ASSERT_TRUE(item.Load(picture, 2, 3, 100, 83));
    const std::int32_t durations[] = {10, 10, 10};
    ASSERT_TRUE(item.SetFrameDurations(durations, 3));
    Started(item);
    for (int i = 0; i < 3; ++i) {
        // The times 0, 10 and 20 are the exact starts of the frames, so each pass of the loop sees
        // the next band.
        m_clock.Set(1000 + 10 * i);
        const cv::Mat frame = item.GetCurrentImage(cv::Mat());
        ASSERT_EQ(frame.size(), cv::Size(100, 83));
        // Whole band i, and nothing of its neighbours.
        EXPECT_EQ(cv::countNonZero(frame.reshape(1).colRange(0, 1).reshape(1) != 10 + 50 * i), 0);
        EXPECT_EQ(frame.at<cv::Vec3b>(0, 0)[0], 10 + 50 * i);
        // This is the last pixel of the frame. A cut that began one row too low would show the
        // next band here, or the transparent spare row in the case of frame 2.
        EXPECT_EQ(frame.at<cv::Vec3b>(82, 99)[0], 10 + 50 * i);
    }
}

TEST_F(OverlayItemTest, LoadRefusesWhatCannotBeCut) {
    COverlayItem item;
    EXPECT_FALSE(item.Load(CPicture(), 2, 1, 10, 10));
    EXPECT_FALSE(item.Load(Strip(4, 2, 2), 2, 0, 10, 10));
    EXPECT_FALSE(item.Load(Strip(4, 2, 2), 2, -1, 10, 10));
    // The strip has 4 rows, so 5 frames would leave bands of 4 / 5 = 0 rows.
    EXPECT_FALSE(item.Load(Strip(4, 2, 2), 2, 5, 10, 10)); // more frames than rows
    // The product is 10,000,000,000 pixels, more than a 32-bit integer can hold, so the size check
    // has to multiply in a wider type.
    EXPECT_FALSE(item.Load(Strip(4, 2, 2), 2, 1, 100000, 100000));
    // Few pixels, but a side that would keep the scaling busy for seconds.
    EXPECT_FALSE(item.Load(Strip(4, 2, 2), 2, 2, 3801096, 4));
    // One step over the side limit with a narrow width, which tests the limit on the height as
    // well as on the width.
    EXPECT_FALSE(item.Load(Strip(4, 2, 2), 2, 2, 4, OVERLAY_MAX_SIDE + 1));
}

TEST_F(OverlayItemTest, RefusesSizesItsFramesCannotTake) {
    // Three frames: one frame of the largest size fits, three of them do not.
    const int nSide = 4096;
    // Keeps the test meaningful if the limit changes: 4096 x 4096 is 16,777,216 pixels and three
    // such frames are 50,331,648, so the limit must lie between the two.
    static_assert(std::int64_t{nSide} * nSide <= PICTURE_MAX_PIXELS &&
                  std::int64_t{nSide} * nSide * 3 > PICTURE_MAX_PIXELS);
    COverlayItem item;
    Prepare(item);
    ASSERT_TRUE(item.Load(Strip(4, 2, 3), 2, 3, 40, 30));
    // The first size fails on the pixels of all frames together, the others on a single side.
    // INT_MAX would also overflow a product taken in int.
    const cv::Size refused[] = {{nSide, nSide}, {OVERLAY_MAX_SIDE + 1, 20}, {20, INT_MAX}};
    cv::Mat frame(360, 480, CV_8UC3);
    for (const cv::Size size : refused) {
        item.SetSize(size.width, size.height);
        // A refused size is no drawing error: the draw succeeds and both the rectangle and the
        // frames keep the loaded 40 x 30.
        ASSERT_TRUE(item.Draw(frame, false));
        SItemRect rect;
        item.GetRect(rect);
        EXPECT_EQ(rect.nRight - rect.nLeft, 40) << size;
        EXPECT_EQ(item.GetCurrentImage(frame).size(), cv::Size(40, 30)) << size;
    }
    // An accepted size after the refusals shows that they left the item able to resize: 2048 x 200
    // x 3 is 1,228,800 pixels.
    item.SetSize(nSide / 2, 200);
    EXPECT_TRUE(item.CanTakeSize(nSide / 2, 200));
    ASSERT_TRUE(item.Draw(frame, false));
    EXPECT_EQ(item.GetCurrentImage(frame).size(), cv::Size(nSide / 2, 200));
}

TEST_F(OverlayItemTest, SizeBelowOneKeepsTenByTenFrames) {
    COverlayItem item;
    Prepare(item);
    ASSERT_TRUE(item.Load(Strip(4, 2, 1), 2, 1, 0, 30));
    cv::Mat frame(360, 480, CV_8UC3, cv::Scalar::all(0));
    ASSERT_TRUE(item.Draw(frame, false));
    EXPECT_EQ(item.GetCurrentImage(frame).size(), cv::Size(10, 10));
    // The band is blue 10 with alpha 100, which over black gives about 3.9, so one channel of each
    // covered pixel is non-zero. The count is therefore the number of pixels drawn.
    EXPECT_EQ(cv::countNonZero(frame.reshape(1)), 10 * 10); // blue only
}

TEST_F(OverlayItemTest, ResizingRescalesFromTheSourceFrames) {
    cv::Mat bgra(40, 60, CV_8UC4);
    // Random colour and alpha lose detail in any scaling, so a rescale from an already scaled
    // frame could not restore them.
    cv::randu(bgra, 0, 256);
    std::vector<std::uint8_t> png;
    ASSERT_TRUE(cv::imencode(".png", bgra, png));
    CPicture picture;
    ASSERT_TRUE(picture.Decode(png.data(), png.size()));
    COverlayItem item;
    Prepare(item);
    ASSERT_TRUE(item.Load(picture, 2, 1, 60, 40));
    // The clone keeps the reference apart from the item's own buffers, which the following draws
    // may change.
    const cv::Mat loaded = item.GetCurrentImage(cv::Mat()).clone();
    cv::Mat frame(360, 480, CV_8UC3);
    // Shrinks, enlarges and returns to the loaded size. The 13 x 7 step would leave lasting damage
    // if the next size were made from it.
    for (const cv::Size size : {cv::Size(13, 7), cv::Size(200, 150), cv::Size(60, 40)}) {
        item.SetSize(size.width, size.height);
        ASSERT_TRUE(item.Draw(frame, false));
    }
    EXPECT_EQ(cv::norm(item.GetCurrentImage(cv::Mat()), loaded, cv::NORM_INF), 0);
    // An unchanged size reuses the frames as they are.
    const std::uint8_t* pData = item.GetCurrentImage(cv::Mat()).data;
    ASSERT_TRUE(item.Draw(frame, false));
    EXPECT_EQ(item.GetCurrentImage(cv::Mat()).data, pData);
}

TEST_F(OverlayItemTest, AResizedAnimationShowsEveryFrameAsOneLoadedAtThatSize) {
    // Frames are scaled one at a time as they come up, the mask with its picture: a resize in
    // the middle of the animation and back shows what an item kept at either size shows.
    const std::int32_t durations[] = {50, 50, 50, 50};
    const CPicture strip = Strip(16, 12, 4);
    const cv::Size sizes[] = {{40, 30}, {100, 70}};
    COverlayItem resized;
    COverlayItem loaded[2];
    // All three items start from the same strip, size and durations and share one clock. Their
    // first draw falls on clock 1000, so they stay on the same frame throughout.
    for (COverlayItem* pItem : {&resized, &loaded[0], &loaded[1]}) {
        Prepare(*pItem);
        ASSERT_TRUE(pItem->Load(strip, 2, 4, sizes[0].width, sizes[0].height));
        ASSERT_TRUE(pItem->SetFrameDurations(durations, 4));
    }
    loaded[1].SetSize(sizes[1].width, sizes[1].height);
    for (int nStep = 0; nStep < 12; ++nStep) {
        // Steps 2 to 8 use the larger size. At one frame per step they show frames 2, 3, 0, 1, 2,
        // 3, 0, so each frame is seen at that size before steps 9 to 11 return to the smaller one.
        const int nSize = nStep >= 2 && nStep < 9 ? 1 : 0;
        resized.SetSize(sizes[nSize].width, sizes[nSize].height);
        m_clock.Set(1000 + 50 * nStep);
        cv::Mat drawn[3];
        for (int i = 0; i < 3; ++i) {
            // The green ground makes the result depend on the mask as well as the picture, so a
            // mask left at the old size would show.
            drawn[i] = cv::Mat(120, 160, CV_8UC3, cv::Scalar(0, 90, 0));
            ASSERT_TRUE((i == 0 ? resized : loaded[i - 1]).Draw(drawn[i], false));
        }
        // Index 1 is the item kept at 40 x 30 and index 2 the one set to 100 x 70, so the resized
        // item is compared with the one that has its current size.
        EXPECT_EQ(cv::norm(drawn[0], drawn[1 + nSize], cv::NORM_INF), 0) << "step " << nStep;
    }
}

} // namespace
} // namespace mirava
