/*
 * Checks the masked pixel blend against a scalar reference, then the drawing, hit testing and
 * rescaling that a concrete kind inherits from CImageItem. The blend tests call BlendMasked
 * directly on small matrices. The item tests go through CFixedItem, whose overrides return a
 * constant picture and mask, so the outcome depends on position and size alone. Each test builds
 * its own items and frames, so the tests can run in any order.
 */
#include "effects/kinds/ImageItem.h"

#include "effects/kinds/MaskBlend.h"

#include <gtest/gtest.h>

namespace mirava {
namespace {

// A kind with a fixed picture and mask, to drive the shared drawing.
class CFixedItem : public CImageItem {
public:
    CFixedItem(cv::Mat picture, cv::Mat mask) : m_picture(picture), m_mask(mask) {
        // Both matrices are set in the initialiser list, so the overrides already have a picture
        // if the base asks for one while the size is set.
        SetSize(picture.cols, picture.rows);
    }
    cv::Mat GetCurrentImage(const cv::Mat&) override { return m_picture; }
    cv::Mat GetCurrentMask() override { return m_mask; }
    void Refresh(const cv::Mat&) override {}
    const cv::Mat& Current() const { return m_current; }

private:
    cv::Mat m_picture;
    cv::Mat m_mask;
};

// The blend as stated, one byte at a time.
std::uint8_t ReferenceBlend(int nFrame, int nPicture, int nMask) {
    const float k = 1.0f / 255.0f;
    // The weights add up to 255, so the sum is at most 255 * 255 = 65025, which a float holds
    // exactly.
    const int nSum = (255 - nMask) * nFrame + nMask * nPicture;
    // volatile forces rounding to single precision before the cast truncates; extra precision
    // could turn a product near a whole number into a different byte.
    volatile float product = static_cast<float>(nSum) * k;
    return static_cast<std::uint8_t>(static_cast<int>(product));
}

TEST(MaskBlendTest, StatedValues) {
    struct SCase {
        int nMask, nFrame, nPicture, nResult;
    };
    // Mask 0 keeps the frame and 255 takes the picture. Mask 1 over frame 10 and picture 0 gives
    // 2540 / 255 = 9.96, so the expected 9 pins truncation, not rounding.
    const SCase cases[] = {{0, 77, 200, 77}, {255, 77, 200, 200}, {128, 0, 255, 128},
                           {1, 10, 0, 9},    {255, 0, 255, 255},  {0, 255, 0, 255}};
    for (const SCase& test : cases) {
        // 21 pixels: the vector lanes and the scalar tail.
        cv::Mat frame(1, 21, CV_8UC3, cv::Scalar::all(test.nFrame));
        const cv::Mat picture(1, 21, CV_8UC3, cv::Scalar::all(test.nPicture));
        const cv::Mat mask(1, 21, CV_8UC1, cv::Scalar(test.nMask));
        BlendMasked(picture, mask, frame);
        // countNonZero accepts one channel only, hence the reshape to 63 single bytes.
        EXPECT_EQ(cv::countNonZero(frame.reshape(1) != test.nResult), 0)
            << "mask " << test.nMask << " frame " << test.nFrame;
    }
}

TEST(MaskBlendTest, MatchesTheStatedSinglePrecisionProductForEveryInput) {
    // Rows: mask value; columns: frame byte; one pass per picture byte.
    cv::Mat frame(256, 256, CV_8UC3);
    cv::Mat mask(256, 256, CV_8UC1);
    for (int m = 0; m < 256; ++m)
        for (int f = 0; f < 256; ++f) {
            frame.at<cv::Vec3b>(m, f) = cv::Vec3b(f, f, f);
            mask.at<std::uint8_t>(m, f) = std::uint8_t(m);
        }
    cv::Mat blended(256, 256, CV_8UC3);
    // Counted and asserted once, as there are 256 * 256 * 256 = 16,777,216 combinations.
    int nMismatches = 0;
    for (int s = 0; s < 256; ++s) {
        const cv::Mat picture(256, 256, CV_8UC3, cv::Scalar(s, s, s));
        // BlendMasked writes its result into the frame, so each pass needs a fresh copy.
        frame.copyTo(blended);
        BlendMasked(picture, mask, blended);
        for (int m = 0; m < 256; ++m) {
            const cv::Vec3b* pRow = blended.ptr<cv::Vec3b>(m);
            for (int f = 0; f < 256; ++f)
                nMismatches += pRow[f][0] != ReferenceBlend(f, s, m) || pRow[f][2] != pRow[f][0];
        }
    }
    EXPECT_EQ(nMismatches, 0);
}

TEST(ImageItemTest, DrawClipsAtNegativePositions) {
    cv::Mat picture(80, 100, CV_8UC3);
    // Each pixel stores its own column and row, so a shift on either axis shows up in the
    // comparison.
    for (int r = 0; r < 80; ++r)
        for (int c = 0; c < 100; ++c)
            picture.at<cv::Vec3b>(r, c) = cv::Vec3b(c, r, 7);
    for (const bool bMasked : {false, true}) {
        SCOPED_TRACE(bMasked ? "masked" : "opaque");
        // A full mask must give the same pixels as no mask, so both drawing paths share the checks
        // below.
        CFixedItem item(picture, bMasked ? cv::Mat(80, 100, CV_8UC1, cv::Scalar(255)) : cv::Mat());
        item.SetPosition(-50, -20);
        cv::Mat frame(360, 480, CV_8UC3, cv::Scalar(1, 1, 1));
        ASSERT_TRUE(item.Draw(frame, false));
        // Frame columns 0-49 and rows 0-59 from picture columns 50-99 and rows 20-79.
        const cv::Rect visible(0, 0, 50, 60);
        EXPECT_EQ(cv::norm(frame(visible), picture(cv::Rect(50, 20, 50, 60)), cv::NORM_INF), 0);
        // With the visible part painted back to the background value, any other pixel that differs
        // was written outside it.
        frame(visible).setTo(cv::Scalar::all(1));
        EXPECT_EQ(cv::countNonZero(frame.reshape(1) != 1), 0);
    }
}

TEST(ImageItemTest, DrawOutsideTheFrameChangesNothing) {
    CFixedItem item(cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(200)), cv::Mat());
    cv::Mat frame(360, 480, CV_8UC3, cv::Scalar::all(3));
    // Each position only just misses the frame: 480 and 360 are one past its last column and row,
    // and a 10-wide item at -10 ends before column 0.
    for (const cv::Point position : {cv::Point(480, 0), cv::Point(-10, 5), cv::Point(0, 360)}) {
        item.SetPosition(position.x, position.y);
        EXPECT_TRUE(item.Draw(frame, false));
    }
    EXPECT_EQ(cv::countNonZero(frame.reshape(1) != 3), 0);
    cv::Mat none;
    EXPECT_FALSE(item.Draw(none, false));
    // Braces are needed here; with parentheses this would declare a function.
    CFixedItem empty{cv::Mat(), cv::Mat()};
    EXPECT_FALSE(empty.Draw(frame, false));
}

TEST(ImageItemTest, HitTestAndRect) {
    CFixedItem item(cv::Mat(50, 100, CV_8UC3), cv::Mat());
    item.SetPosition(10, 10);
    // The item covers columns 10-109 and rows 10-59. Column 13 is still on the left border while
    // 14 is body, and (107, 57) lies near two edges, which makes it a corner.
    const struct {
        int x, y, nHit;
    } cases[] = {{13, 30, HIT_LEFT},
                 {14, 30, HIT_BODY},
                 {107, 57, HIT_BOTTOMRIGHT},
                 {110, 30, HIT_NONE},
                 {60, 12, HIT_TOP}};
    for (const auto& test : cases)
        EXPECT_EQ(item.HitTest(test.x, test.y), test.nHit) << test.x << "," << test.y;
    SItemRect rect;
    ASSERT_TRUE(item.GetRect(rect));
    // Right and bottom are exclusive: 10 + 100 and 10 + 50.
    EXPECT_EQ(rect.nRight, 110);
    EXPECT_EQ(rect.nBottom, 60);
}

TEST(ImageItemTest, FitToSizeRescalesOnlyOnChange) {
    CFixedItem item(cv::Mat(4, 4, CV_8UC3), cv::Mat());
    // Setting the size (the fixture's) fits the picture at once.
    ASSERT_EQ(item.Current().size(), cv::Size(4, 4));
    item.FitToSize(0, 5);
    EXPECT_EQ(item.Current().size(), cv::Size(4, 4));
    item.FitToSize(8, 6);
    ASSERT_EQ(item.Current().size(), cv::Size(8, 6));
    // An unchanged data pointer shows that repeating the size kept the same pixel buffer.
    const std::uint8_t* pBefore = item.Current().data;
    item.FitToSize(8, 6);
    EXPECT_EQ(item.Current().data, pBefore);
    // One non-positive dimension rejects the whole request, so the valid width 3 is not applied
    // either.
    item.FitToSize(3, -1);
    EXPECT_EQ(item.Current().size(), cv::Size(8, 6));
}

} // namespace
} // namespace mirava
