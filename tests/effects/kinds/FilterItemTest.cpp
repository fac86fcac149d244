// The filter item: its set-up rules, its drawing, and each operation's stated results; the
// pixel loops against straightforward references on random and coordinate-coded frames.

#include "effects/kinds/FilterItem.h"

#include "CodedFrame.h"
#include "HeapCounter.h"
#include "effects/kinds/PictureConversions.h"
#include "effects/kinds/QuadWarp.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace mirava {
namespace {

// Many expected values below are written for this size; 240x180, for example, is exactly its
// top-left quarter.
constexpr int W = 480;
constexpr int H = 360;

cv::Mat RandomFrame(int nWidth, int nHeight, unsigned nSeed) {
    cv::Mat frame(nHeight, nWidth, CV_8UC3);
    // The upper bound is exclusive, so values run from 0 to 255. The generator is local and
    // seeded: equal size and seed give equal pixels, which the tests drawing one frame through two
    // items rely on.
    cv::RNG(nSeed).fill(frame, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

struct SNamedFrame {
    std::string name;
    cv::Mat frame;
};

std::vector<SNamedFrame> TestFrames() {
    std::vector<SNamedFrame> frames;
    // The small sizes reach the edge cases of the pixel loops: a single pixel, frames no larger
    // than a 5x5 kernel, and widths and heights that leave a remainder after blocks of 4. The full
    // size comes last.
    const cv::Size sizes[] = {{1, 1}, {5, 3}, {4, 9}, {6, 6}, {33, 17}, {W, H}};
    unsigned nSeed = 7;
    for (const cv::Size size : sizes) {
        const std::string sizeText = std::to_string(size.width) + "x" + std::to_string(size.height);
        // The seed rises with each size, so the random frames are unrelated but the same on each
        // run.
        frames.push_back({"random " + sizeText, RandomFrame(size.width, size.height, nSeed++)});
        frames.push_back({"coded " + sizeText, CodedFrame(size.width, size.height)});
    }
    return frames;
}

int CountDifferences(const cv::Mat& a, const cv::Mat& b) {
    // The comparison yields 255 for each channel value that differs, and countNonZero takes one
    // channel only, hence the reshape. The result counts channel values, not pixels: a pixel wrong
    // in all three channels adds 3. Both images must have the same size and type.
    const cv::Mat differs = a != b;
    return cv::countNonZero(differs.reshape(1));
}

double MaxDifference(const cv::Mat& a, const cv::Mat& b) {
    return cv::norm(a, b, cv::NORM_INF);
}

// When an item is passed, nCode is ignored and the item's own operation runs; such callers pass 0.
// Without one, a fresh item is used, so nothing kept from an earlier call can influence the
// result. The operation runs on a copy of the frame and needs neither a size nor a position on the
// item.
cv::Mat Apply(int nCode, const cv::Mat& frame, CFilterItem* pItem = nullptr) {
    CFilterItem item;
    CFilterItem& used = pItem != nullptr ? *pItem : item;
    if (pItem == nullptr)
        used.SetOperation(nCode);
    cv::Mat image = frame.clone();
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
    // void.
    EXPECT_TRUE(used.ApplyOperation(image));
    return image;
}

cv::Mat Uniform(cv::Vec3b bgr, int nWidth = 8, int nHeight = 6) {
    return cv::Mat(nHeight, nWidth, CV_8UC3, cv::Scalar(bgr[0], bgr[1], bgr[2]));
}

void ExpectAll(const cv::Mat& image, cv::Vec3b bgr, const std::string& szWhat) {
    // The reference takes its size from the image, so this checks colour alone and would not
    // notice a wrong size.
    EXPECT_EQ(CountDifferences(image, Uniform(bgr, image.cols, image.rows)), 0) << szWhat;
}

// The heap allocations of two draws in a row on copies of the frame.
std::pair<std::int64_t, std::int64_t> AllocationsOfTwoDraws(CFilterItem& item,
                                                            const cv::Mat& frame) {
    std::int64_t nAllocations[2] = {};
    for (std::int64_t& nCount : nAllocations) {
        // The copy is made before the counter is read, so that its own allocation is left out of
        // the draw's count.
        cv::Mat drawn = frame.clone();
        const std::int64_t nBefore = HeapAllocations();
        EXPECT_TRUE(item.Draw(drawn, false));
        nCount = HeapAllocations() - nBefore;
    }
    return {nAllocations[0], nAllocations[1]};
}

// ---- item ----

TEST(FilterItemTest, SetUpRules) {
    CFilterItem item;
    EXPECT_EQ(item.GetKind(), KIND_FILTER);
    EXPECT_EQ(item.GetOperation(), OP_GREY);
    // Index 4 is the centre of the 3x3 kernel. In the 5x5 kernel the first and last weights, 0 and
    // 24, are both seen to be 1 in this test.
    EXPECT_EQ(item.GetParams().kernel3[4], 1);
    EXPECT_EQ(item.GetParams().kernel5[24], 1);

    std::vector<int> values(25);
    for (int i = 0; i < 25; ++i)
        values[i] = 100 + i;
    item.SetOperation(OP_KERNEL3);
    // SetKernel fills the kernel of the operation chosen at that moment, so SetOperation has to
    // come first. With values 100 to 124, the 3x3 kernel takes nine and ends at 108, and the 5x5
    // one takes all and ends at 124.
    item.SetKernel(values.data(), 7, -3);
    EXPECT_EQ(item.GetParams().kernel3[8], 108);
    EXPECT_EQ(item.GetParams().kernel5[0], 1); // the 5x5 kernel is left alone
    EXPECT_EQ(item.GetParams().nKernelDivisor, 7);
    EXPECT_EQ(item.GetParams().nKernelOffset, -3);
    item.SetOperation(OP_KERNEL5);
    item.SetKernel(values.data(), 2, 1);
    EXPECT_EQ(item.GetParams().kernel5[24], 124);
    EXPECT_EQ(item.GetParams().kernel3[8], 108);
    // A null pointer makes the call change nothing: the divisor stays 2 and does not become 9.
    item.SetKernel(nullptr, 9, 9);
    EXPECT_EQ(item.GetParams().nKernelDivisor, 2);

    const Quad quads[] = {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15, 16}};
    item.SetQuads(quads, 2);
    ASSERT_EQ(item.GetParams().quads.size(), 2u);
    EXPECT_EQ(item.GetParams().quads[1].x0, 9);
    item.SetQuads(quads, 0);
    item.SetQuads(nullptr, 3);
    EXPECT_EQ(item.GetParams().quads.size(), 2u); // an empty list keeps the quads
    // A non-empty list replaces the old one as a whole and is not appended: of two quads one
    // remains, the former second, whose y3 is 16.
    item.SetQuads(quads + 1, 1);
    ASSERT_EQ(item.GetParams().quads.size(), 1u);
    EXPECT_EQ(item.GetParams().quads[0].y3, 16);
}

TEST(FilterItemTest, UnassignedCodesLeaveTheFrameButStillDraw) {
    const cv::Mat frame = RandomFrame(W, H, 3);
    // The codes lie between, above and below the assigned operations. Draw must still report
    // success for them, since an unknown operation counts as one that changes nothing.
    for (int nCode : {1, 2, OP_OLD_PHOTO + 1, -1}) {
        CFilterItem item;
        item.SetOperation(nCode);
        item.SetSize(W, H);
        cv::Mat drawn = frame.clone();
        ASSERT_TRUE(item.Draw(drawn, false));
        EXPECT_EQ(CountDifferences(drawn, frame), 0) << nCode;
    }
}

TEST(FilterItemTest, ResizedItemShowsTheWholeTransformedFrameInItsRectangle) {
    const cv::Mat frame = RandomFrame(W, H, 4);
    CFilterItem item;
    item.SetOperation(OP_NEGATIVE);
    item.SetSize(240, 180);
    item.SetPosition(120, 90);
    cv::Mat drawn = frame.clone();
    ASSERT_TRUE(item.Draw(drawn, false));
    cv::Mat negative;
    // The whole frame is inverted before it is shrunk, the order the item is expected to follow.
    // Inverting after the interpolation could round some values the other way and break the exact
    // comparison.
    cv::bitwise_not(frame, negative);
    cv::Mat expected = frame.clone();
    // expected(...) is a view into the frame's own memory. As its size and type already match,
    // resize writes through it without allocating, and the pixels around the rectangle keep the
    // frame's values.
    cv::resize(negative, expected(cv::Rect(120, 90, 240, 180)), cv::Size(240, 180), 0, 0,
               cv::INTER_LINEAR);
    EXPECT_EQ(CountDifferences(drawn, expected), 0);
}

TEST(FilterItemTest, DrawWithoutSizeOrFrameFails) {
    CFilterItem item;
    cv::Mat frame = RandomFrame(8, 8, 5);
    EXPECT_FALSE(item.Draw(frame, false)); // no size: no picture was ever made
    cv::Mat none;
    // With a size set, the missing frame is the only reason left for this draw to fail.
    item.SetSize(8, 8);
    EXPECT_FALSE(item.Draw(none, false));
    cv::Mat empty;
    EXPECT_FALSE(item.ApplyOperation(empty));
}

TEST(FilterItemTest, APreparedItemDrawsTheSameFramesAsOneThatIsNot) {
    // Prepared for the working frame, drawn at full size and as a picture-in-picture, and on
    // frames of another size, which the preparation did not foresee.
    // Enough values for the 5x5 kernel; the 3x3 one takes the first nine.
    const int KERNEL[25] = {1, 2, 1, 2, 4, 2, 1, 2, 1, 1, 2, 1, 2,
                            4, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1};
    const Quad QUAD = {40, 30, 60, 300, 420, 320, 450, 20};
    // The loop walks the integer codes, so an operation added outside these two bounds is left out
    // until they are moved.
    for (int nCode = OP_GREY; nCode <= OP_OLD_PHOTO; ++nCode) {
        for (const cv::Size itemSize : {cv::Size(W, H), cv::Size(200, 150)}) {
            SCOPED_TRACE(std::to_string(nCode) + " at " + std::to_string(itemSize.width));
            CFilterItem items[2];
            for (CFilterItem& item : items) {
                // The operation comes before the kernel because it decides which of the two
                // kernels SetKernel fills.
                item.SetOperation(nCode);
                item.SetKernel(KERNEL, 16, 0);
                item.SetAngle(30);
                item.SetQuads(&QUAD, 1);
                item.SetSize(itemSize.width, itemSize.height);
            }
            // Only the first item is prepared. The second has the same settings and builds what it
            // needs while drawing, which makes it the reference.
            items[0].Prepare(cv::Size(W, H));
            // The working size comes twice so that the second draw runs on whatever the first one
            // left in the item; 64x48 then forces both items onto a size they hold nothing for.
            for (const cv::Size frameSize : {cv::Size(W, H), cv::Size(W, H), cv::Size(64, 48)}) {
                cv::Mat drawn[2];
                for (int i = 0; i < 2; ++i) {
                    // Reseeding before each draw gives both items the same std::rand sequence;
                    // otherwise the second would continue where the first stopped and the noise
                    // would differ. RandomFrame has its own generator and is not affected.
                    std::srand(11); // the noise's draws
                    drawn[i] = RandomFrame(frameSize.width, frameSize.height, 8);
                    ASSERT_TRUE(items[i].Draw(drawn[i], false));
                }
                EXPECT_EQ(CountDifferences(drawn[0], drawn[1]), 0);
            }
        }
    }
}

TEST(FilterItemTest, AResizedItemsNextDrawAllocatesNoMoreThanTheOneAfter) {
    // The mouse resizes on the window's thread: the new pictures are made there, not in the
    // render pass. One thread for OpenCV, so that every allocation is counted on this one.
    const int nThreads = cv::getNumThreads();
    // The setting is global to the process, so the former count is kept and put back at the end
    // for the tests that follow.
    cv::setNumThreads(0);
    const Quad QUAD = {40, 30, 60, 300, 420, 320, 450, 20};
    const cv::Mat frame = RandomFrame(W, H, 3);
    for (const int nCode : {OP_GREY, OP_PINCH, OP_QUAD_WARP}) {
        CFilterItem item;
        item.SetOperation(nCode);
        item.SetQuads(&QUAD, 1);
        item.SetSize(W, H);
        item.Prepare(cv::Size(W, H));
        cv::Mat drawn = frame.clone();
        ASSERT_TRUE(item.Draw(drawn, false));
        // The sizes go below the frame, above it and back to it, so pictures have to both shrink
        // and grow.
        for (const cv::Size size : {cv::Size(300, 200), cv::Size(W + 40, H + 30), cv::Size(W, H)}) {
            SCOPED_TRACE(std::to_string(nCode) + " at " + std::to_string(size.width));
            // The resize happens outside the counted section: what it allocates is not charged to
            // the first draw, while anything it leaves to be made later is.
            item.SetSize(size.width, size.height);
            const auto [nFirst, nNext] = AllocationsOfTwoDraws(item, frame);
            // The bound is the following draw and not zero, because a draw may allocate something
            // each time. What must not happen is an extra allocation in the first one.
            EXPECT_LE(nFirst, nNext);
        }
    }
    cv::setNumThreads(nThreads);
}

TEST(FilterItemTest, APreparedItemsFirstDrawAllocatesNoMoreThanTheNext) {
    // Preparing makes every working image, so that an effect's first frame maps no fresh memory
    // on the frame thread.
    const int nThreads = cv::getNumThreads();
    cv::setNumThreads(0);
    const cv::Mat frame = RandomFrame(W, H, 4);
    for (int nCode = OP_GREY; nCode <= OP_OLD_PHOTO; ++nCode) {
        SCOPED_TRACE(nCode);
        CFilterItem item;
        item.SetOperation(nCode);
        item.SetSize(W, H);
        item.Prepare(cv::Size(W, H));
        // The kernels, quads and other settings are left as the item starts with them; the count
        // covers Draw alone, after Prepare has done its work.
        const auto [nFirst, nNext] = AllocationsOfTwoDraws(item, frame);
        EXPECT_LE(nFirst, nNext);
    }
    cv::setNumThreads(nThreads);
}

TEST(FilterItemTest, TwoNegativesAndTwoMirrorsRestoreTheFrame) {
    for (int nCode : {OP_NEGATIVE, OP_MIRROR}) {
        const cv::Mat frame = RandomFrame(W, H, 6);
        // Two separate items are used, so the frame can come back only because the operation
        // undoes itself, as 255 - (255 - v) = v does, and not through something one item
        // remembers.
        CFilterItem first;
        CFilterItem second;
        for (CFilterItem* pItem : {&first, &second}) {
            pItem->SetOperation(nCode);
            pItem->SetSize(W, H);
        }
        cv::Mat drawn = frame.clone();
        ASSERT_TRUE(first.Draw(drawn, false));
        // Without this check an operation that did nothing would also pass the comparison with the
        // frame.
        EXPECT_GT(CountDifferences(drawn, frame), 0);
        ASSERT_TRUE(second.Draw(drawn, false));
        EXPECT_EQ(CountDifferences(drawn, frame), 0) << nCode;
    }
    ExpectAll(Apply(OP_NEGATIVE, Uniform({0, 0, 0})), {255, 255, 255}, "negative of black");
}

// ---- colour and edge operations ----

TEST(FilterOperationsTest, GreyWeighsBlueAsRed) {
    struct SCase {
        cv::Vec3b bgr;
        int nGrey;
    };
    // The usual weights for red and blue are exchanged: blue 255 * 0.299 = 76.2 gives 76, red 255
    // * 0.114 = 29.07 gives 29 and green 255 * 0.587 = 149.7 gives 150. Red 250 comes to 28.5 and
    // is expected as 29.
    const SCase cases[] = {{{255, 0, 0}, 76}, {{0, 0, 255}, 29},      {{0, 255, 0}, 150},
                           {{0, 0, 250}, 29}, {{255, 255, 255}, 255}, {{0, 0, 0}, 0}};
    for (const SCase& c : cases) {
        const int g = c.nGrey;
        ExpectAll(Apply(OP_GREY, Uniform(c.bgr)), cv::Vec3b(g, g, g), "grey");
    }
}

TEST(FilterOperationsTest, EdgeSketch) {
    ExpectAll(Apply(OP_EDGE_SKETCH, Uniform({90, 20, 200}, W, H)), {255, 255, 255}, "uniform");
    // A bright square on black: its rim is drawn black, the rest stays white.
    cv::Mat frame = Uniform({0, 0, 0}, 40, 30);
    frame(cv::Rect(10, 10, 10, 10)).setTo(cv::Scalar::all(255));
    // The square fills rows and columns 10 to 19. Row 9 lies just outside: its 3x3 Laplacian takes
    // 2 * 255 twice from the row below, 1020 in all, well over the limit of 100, so it turns
    // black. Inside the square and far away the Laplacian is 0 and the sketch stays white.
    const cv::Mat sketch = Apply(OP_EDGE_SKETCH, frame);
    EXPECT_EQ(sketch.at<cv::Vec3b>(9, 15), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(sketch.at<cv::Vec3b>(15, 15), cv::Vec3b(255, 255, 255));
    EXPECT_EQ(sketch.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
}

TEST(FilterOperationsTest, SepiaAndBlackWhiteSepia) {
    // Sepia adds 60 to red and 20 to green and leaves blue alone. Grey 100 becomes red 160, green
    // 120, blue 100, written here blue first.
    ExpectAll(Apply(OP_SEPIA, Uniform({100, 100, 100})), {100, 120, 160}, "sepia of grey 100");
    ExpectAll(Apply(OP_SEPIA, Uniform({0, 0, 0})), {0, 20, 60}, "sepia of black");
    ExpectAll(Apply(OP_BW_SEPIA, Uniform({128, 128, 128})), {0, 20, 60}, "grey 128");
    // The threshold itself counts as dark: 128 becomes black and then takes the sepia shift, while
    // 129 becomes white, where the shift is cut off at 255.
    ExpectAll(Apply(OP_BW_SEPIA, Uniform({129, 129, 129})), {255, 255, 255}, "grey 129");
}

TEST(FilterOperationsTest, KernelsAndEmboss) {
    CFilterItem item;
    item.SetOperation(OP_KERNEL3);
    // Only the centre weight is set, so each pixel must come back as it was, also at the edges and
    // on frames smaller than the kernel.
    const int identity[] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    item.SetKernel(identity, 1, 0);
    for (const SNamedFrame& test : TestFrames())
        EXPECT_EQ(CountDifferences(Apply(0, test.frame, &item), test.frame), 0) << test.name;
    // The 5x5 kernel: doubling the centre and dividing by 2 is the identity too.
    CFilterItem item5;
    item5.SetOperation(OP_KERNEL5);
    int identity5[25] = {};
    // Index 12 is row 2, column 2, the centre of the 5x5 kernel.
    identity5[12] = 2;
    item5.SetKernel(identity5, 2, 0);
    for (const SNamedFrame& test : TestFrames())
        EXPECT_EQ(CountDifferences(Apply(0, test.frame, &item5), test.frame), 0) << test.name;

    // On screen: upper-left minus lower-right plus 127, and a frame of 127.
    const cv::Mat frame = RandomFrame(9, 7, 8);
    const cv::Mat emboss = Apply(OP_EMBOSS, frame);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            for (int k = 0; k < 3; ++k) {
                const bool bBorder = x == 0 || y == 0 || x == 8 || y == 6;
                // The difference is held to the byte range: upper-left 200 and lower-right 50 give
                // 277, shown as 255. Equal neighbours give 127, the same grey as the border.
                const int nExpected =
                    bBorder ? 127
                            : std::clamp(frame.at<cv::Vec3b>(y - 1, x - 1)[k] -
                                             frame.at<cv::Vec3b>(y + 1, x + 1)[k] + 127,
                                         0, 255);
                EXPECT_EQ(emboss.at<cv::Vec3b>(y, x)[k], nExpected) << x << "," << y;
            }
}

TEST(FilterOperationsTest, LightShiftAndNoiseRunThroughThePicture) {
    CFilterItem item;
    item.SetOperation(OP_LIGHT);
    item.SetLight(20, 50, 0);
    // Light(20, 50) maps 100 to 106; Saturate(0) keeps greys.
    ExpectAll(Apply(0, Uniform({100, 100, 100}), &item), {106, 106, 106}, "light");
    item.SetOperation(OP_SHIFT_RGB);
    // The arguments are red, green, blue and the result is listed blue first: blue 100 + 300 is
    // cut to 255, green is 80 and red 110.
    item.SetShift(10, -20, 300);
    ExpectAll(Apply(0, Uniform({100, 100, 100}), &item), {255, 80, 110}, "shift");
    // Mid grey leaves room on both sides: a deviation of 25 stays within 103 to 153, so no value
    // is cut off.
    const cv::Mat frame = Uniform({128, 128, 128}, W, H);
    const cv::Mat noisy = Apply(OP_NOISE, frame);
    EXPECT_LE(MaxDifference(noisy, frame), 25);
    // The count is of channel values, of which the frame has 3 * W * H, so more than a third of
    // them must have changed.
    EXPECT_GT(CountDifferences(noisy, frame), W * H);
}

// N passes reach N pixels away; no strength is one pass, and a strength past the limit is
// held there.
TEST(FilterOperationsTest, ErodeIsTheMinimumOfEachNeighbourhoodItsPassesReach) {
    // The second number is how far the minimum looks in each direction: 3 passes cover a 7x7
    // square and the limit of 8 covers 17x17.
    const struct {
        int nStrength;
        int nReach;
    } strengths[] = {{0, 1}, {1, 1}, {3, 3}, {100, 8}};
    for (const auto& strength : strengths)
        for (const SNamedFrame& test : TestFrames()) {
            // Only the 480-wide frames exceed 40 columns. The plain reference reads up to 289
            // neighbours for each value, which would be slow on them, so they run with strength 0
            // alone.
            if (strength.nStrength != 0 && test.frame.cols > 40)
                continue; // the full-size frames are checked once
            CFilterItem item;
            item.SetOperation(OP_ERODE);
            item.SetStrength(strength.nStrength);
            const cv::Mat eroded = Apply(0, test.frame, &item);
            const int r = strength.nReach;
            cv::Mat expected = test.frame.clone();
            for (int y = 0; y < test.frame.rows; ++y)
                for (int x = 0; x < test.frame.cols; ++x)
                    for (int k = 0; k < 3; ++k) {
                        int nMin = 255;
                        for (int dy = -r; dy <= r; ++dy)
                            for (int dx = -r; dx <= r; ++dx) {
                                // Positions outside repeat the nearest edge pixel. That pixel is
                                // already in the neighbourhood, so for a minimum this equals
                                // leaving the outside out.
                                const int sx = std::clamp(x + dx, 0, test.frame.cols - 1);
                                const int sy = std::clamp(y + dy, 0, test.frame.rows - 1);
                                nMin = std::min<int>(nMin, test.frame.at<cv::Vec3b>(sy, sx)[k]);
                            }
                        expected.at<cv::Vec3b>(y, x)[k] = static_cast<std::uint8_t>(nMin);
                    }
            EXPECT_EQ(CountDifferences(eroded, expected), 0)
                << test.name << ", strength " << strength.nStrength;
        }
}

// The operations that run on the image directly, against the way they ran before: through a
// picture (rows reversed, the picture library's filters, rows reversed back), and the sketch
// through OpenCV's Laplacian. Random and coordinate-coded frames of odd and even sizes.
struct SSlowPath {
    std::string name;
    // Configures the item whose direct operation is under test.
    std::function<void(CFilterItem&)> setUp;
    // Computes the expected image in place by the longer route; it gets a copy of the frame that
    // the item will see.
    std::function<void(cv::Mat&)> slow;
};

void ThroughPicture(cv::Mat& image, const std::function<void(CPicture&)>& filters) {
    CPicture picture;
    // A fatal assertion leaves this helper only, not the test that called it: the image then stays
    // unfiltered and the caller goes on to compare it.
    ASSERT_TRUE(FrameToPicture(image, picture));
    filters(picture);
    PictureIntoImage(picture, image);
}

std::function<void(CFilterItem&)> Operation(int nCode) {
    // The code is captured by value because the returned function is stored in the case table and
    // runs after this call has ended.
    return [nCode](CFilterItem& item) { item.SetOperation(nCode); };
}

std::function<void(CFilterItem&)> Kernel(int nCode, std::vector<int> values, int nDivisor,
                                         int nOffset) {
    // The weights are copied into the function for the same reason: it outlives the vector passed
    // in. SetOperation again precedes SetKernel, which fills the kernel of the current operation.
    return [=](CFilterItem& item) {
        item.SetOperation(nCode);
        item.SetKernel(values.data(), nDivisor, nOffset);
    };
}

std::function<void(cv::Mat&)> PictureKernel(std::vector<int> values, int nSize, int nDivisor,
                                            int nOffset) {
    return [=](cv::Mat& image) {
        // Capturing by reference is enough here, as ThroughPicture calls the inner function before
        // it returns; the outer one holds its own copies.
        ThroughPicture(image,
                       [&](CPicture& p) { p.Filter(values.data(), nSize, nDivisor, nOffset); });
    };
}

std::function<void(cv::Mat&)> PictureCircle(int nType, float fFactor) {
    return [=](cv::Mat& image) {
        ThroughPicture(image, [&](CPicture& p) { p.CircleTransform(nType, 0, fFactor); });
    };
}

void SlowSepia(CPicture& picture) {
    picture.Saturate(-100, 1);
    // The shift has to follow the desaturation: it is what sets the channels apart, and taking
    // colour out afterwards would draw them together again.
    picture.ShiftRGB(60, 20, 0);
}

TEST(FilterOperationsTest, DirectOperationsMatchTheirSlowPaths) {
    std::vector<int> ramp5(25);
    // Gives weights from -5 to 5 without symmetry, for example -5 at index 0 and 5 at index 3, so
    // a kernel applied mirrored or transposed would show up as a difference.
    for (int i = 0; i < 25; ++i)
        ramp5[i] = (i * 7) % 11 - 5;
    // The weights add up to 16, the divisor used with them, so a flat area keeps its brightness.
    const std::vector<int> soften = {1, 1, 1, 1, 8, 1, 1, 1, 1};
    // Weights this large leave the 32-bit range at once: 2000000000 times a pixel of 2 is already
    // past 2147483647. The direct loop has to arrive at the same values as the picture's filter
    // even then.
    const std::vector<int> huge = {1000000, -3, 7, 2000000000, 1, 1, -2000000000, 0, 9};
    const std::vector<int> emboss = {0, 0, -1, 0, 0, 0, 1, 0, 0};
    const std::vector<SSlowPath> cases = {
        {"light",
         [](CFilterItem& item) {
             item.SetOperation(OP_LIGHT);
             item.SetLight(20, 50, 30);
         },
         [](cv::Mat& image) {
             ThroughPicture(image, [](CPicture& p) {
                 p.Light(20, 50);
                 p.Saturate(30, 1);
             });
         }},
        {"light, extreme",
         [](CFilterItem& item) {
             item.SetOperation(OP_LIGHT);
             item.SetLight(-124, -93, -255);
         },
         [](cv::Mat& image) {
             ThroughPicture(image, [](CPicture& p) {
                 p.Light(-124, -93);
                 p.Saturate(-255, 1);
             });
         }},
        {"shift",
         [](CFilterItem& item) {
             item.SetOperation(OP_SHIFT_RGB);
             // The amounts reach both ends of the range: red values below 40 are cut to 0, and
             // green reaches 255 from any start.
             item.SetShift(-40, 300, 17);
         },
         [](cv::Mat& image) {
             ThroughPicture(image, [](CPicture& p) { p.ShiftRGB(-40, 300, 17); });
         }},
        {"sepia", Operation(OP_SEPIA), [](cv::Mat& image) { ThroughPicture(image, SlowSepia); }},
        {"black and white sepia", Operation(OP_BW_SEPIA),
         [](cv::Mat& image) {
             cv::Mat grey;
             SwappedGrey(image, grey);
             // Values above 128 become 255 and the others 0, which puts the boundary where the
             // sepia test above expects it.
             cv::threshold(grey, grey, 128, 255, cv::THRESH_BINARY);
             cv::cvtColor(grey, image, cv::COLOR_GRAY2BGR);
             ThroughPicture(image, SlowSepia);
         }},
        {"noise", Operation(OP_NOISE),
         [](cv::Mat& image) { ThroughPicture(image, [](CPicture& p) { p.Noise(50); }); }},
        {"emboss", Operation(OP_EMBOSS), PictureKernel(emboss, 3, -1, 127)},
        {"soften", Kernel(OP_KERNEL3, soften, 16, 0), PictureKernel(soften, 3, 16, 0)},
        {"huge weights", Kernel(OP_KERNEL3, huge, 12345, 7), PictureKernel(huge, 3, 12345, 7)},
        {"5x5", Kernel(OP_KERNEL5, ramp5, 3, -20), PictureKernel(ramp5, 5, 3, -20)},
        {"5x5 undivided", Kernel(OP_KERNEL5, ramp5, 0, 128), PictureKernel(ramp5, 5, 0, 128)},
        {"glass", Operation(OP_GLASS), PictureCircle(4, 1.0f)},
        {"polar", Operation(OP_POLAR), PictureCircle(3, 100.0f)},
        {"pinch", Operation(OP_PINCH), PictureCircle(1, 100.0f)},
        {"bulge", Operation(OP_BULGE), PictureCircle(0, 100.0f)},
        {"swirl", Operation(OP_SWIRL), PictureCircle(2, 100.0f)},
        {"edge sketch", Operation(OP_EDGE_SKETCH),
         [](cv::Mat& image) {
             cv::Mat grey;
             cv::Mat laplace;
             SwappedGrey(image, grey);
             // The result needs signed 16-bit values: it can be negative and reaches 8 * 255 =
             // 2040, which a byte would cut off. Edge pixels are repeated outwards, so the frame's
             // border alone draws no line.
             cv::Laplacian(grey, laplace, CV_16S, 3, 1, 0, cv::BORDER_REPLICATE);
             // The comparison writes 255 where the Laplacian is at most 100 and 0 elsewhere, so
             // the paper is white and the lines black. Negative values, on the bright side of an
             // edge, stay white.
             cv::compare(laplace, 100, grey, cv::CMP_LE);
             cv::cvtColor(grey, image, cv::COLOR_GRAY2BGR);
         }},
    };
    for (const SSlowPath& c : cases) {
        // One item serves all frame sizes of a case, so anything it keeps for one size must be
        // renewed when the next frame differs.
        CFilterItem item;
        c.setUp(item);
        for (const SNamedFrame& test : TestFrames()) {
            cv::Mat expected = test.frame.clone();
            std::srand(5); // the noise's seed
            c.slow(expected);
            // Both routes start from the same seed, but equality also needs the direct loop to
            // take its random numbers in the order in which the picture visits its pixels.
            std::srand(5);
            EXPECT_EQ(CountDifferences(Apply(0, test.frame, &item), expected), 0)
                << c.name << ", " << test.name;
        }
    }
}

// ---- geometric operations ----

cv::Mat ReferencePixelate(const cv::Mat& frame, int nBlock = 4) {
    // The copy only supplies size and type; all pixels are rewritten. Reading from `frame` keeps
    // already written blocks out of the result. With blocks of 4, row 6 reads row 6 - 2 = 4, and
    // blocks at the right and bottom edges are simply cut short.
    cv::Mat out = frame.clone();
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x)
            out.at<cv::Vec3b>(y, x) = frame.at<cv::Vec3b>(y - y % nBlock, x - x % nBlock);
    return out;
}

TEST(FilterOperationsTest, PixelateShowsEachBlocksTopLeftPixel) {
    // Six is not a multiple of the default side of 4, so the last block in each direction is only
    // 2 pixels wide.
    const cv::Mat frame = CodedFrame(6, 6);
    const cv::Mat blocks = Apply(OP_PIXELATE, frame);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(blocks.at<cv::Vec3b>(y, x), frame.at<cv::Vec3b>(y < 4 ? 0 : 4, x < 4 ? 0 : 4))
                << x << "," << y;
    for (const SNamedFrame& test : TestFrames())
        EXPECT_EQ(CountDifferences(Apply(OP_PIXELATE, test.frame), ReferencePixelate(test.frame)),
                  0)
            << test.name;
    // A strength gives the blocks' side, up to 48.
    for (const auto& [nStrength, nBlock] : {std::pair{12, 12}, {5, 5}, {1000, 48}}) {
        CFilterItem item;
        item.SetOperation(OP_PIXELATE);
        item.SetStrength(nStrength);
        // At a side of 48 the 360 rows hold seven and a half blocks, so the largest strength also
        // covers a cut block; a side of 12 or 5 divides the frame evenly.
        const cv::Mat random = RandomFrame(W, H, 3);
        EXPECT_EQ(CountDifferences(Apply(0, random, &item), ReferencePixelate(random, nBlock)), 0)
            << "strength " << nStrength;
    }
}

// Flat tones are white paper; where the tone changes a dark line is drawn, on the darker side.
TEST(FilterOperationsTest, PencilDrawsLinesWhereTheToneChanges) {
    ExpectAll(Apply(OP_PENCIL, Uniform({90, 20, 200}, W, H)), {255, 255, 255}, "flat");
    cv::Mat step = Uniform({200, 200, 200}, W, H);
    // Columns from 240 on are dark, so the change lies between columns 239 and 240 and the dark
    // side is on the right.
    step.colRange(W / 2, W).setTo(cv::Scalar::all(60));
    const cv::Mat drawn = Apply(OP_PENCIL, step);
    cv::Mat grey;
    cv::cvtColor(drawn, grey, cv::COLOR_BGR2GRAY);
    // Converting to grey and back returns the same image only if the three channels of each pixel
    // are equal.
    EXPECT_EQ(CountDifferences(drawn,
                               [&] {
                                   cv::Mat same;
                                   cv::cvtColor(grey, same, cv::COLOR_GRAY2BGR);
                                   return same;
                               }()),
              0)
        << "grey, as graphite is";
    const int nFar = grey.at<std::uint8_t>(H / 2, 10);
    // Column 241 is the second one on the dark side, where the line is expected.
    const int nLine = grey.at<std::uint8_t>(H / 2, W / 2 + 1);
    EXPECT_GE(nFar, 250) << "paper far from the change";
    EXPECT_LT(nLine, 120) << "a dark line along it";
}

// Sepia tones squeezed into a faded range, corners darker than the middle, and grain.
TEST(FilterOperationsTest, OldPhotoIsFadedSepiaWithDarkCornersAndGrain) {
    const auto meanOf = [](const cv::Mat& image, const cv::Rect& area) {
        return cv::mean(image(area));
    };
    // A fixed seed keeps the std::rand draws, and with them the measured means, the same on each
    // run.
    std::srand(3);
    // Averaging 40 * 40 = 1600 pixels evens out the grain, and at the centre the darkening towards
    // the corners hardly counts.
    const cv::Rect middle(W / 2 - 20, H / 2 - 20, 40, 40);
    const cv::Rect corner(0, 0, 24, 24);
    const cv::Scalar black = meanOf(Apply(OP_OLD_PHOTO, Uniform({0, 0, 0}, W, H)), middle);
    const cv::Mat grey100 = Apply(OP_OLD_PHOTO, Uniform({100, 100, 100}, W, H));
    const cv::Scalar white = meanOf(Apply(OP_OLD_PHOTO, Uniform({255, 255, 255}, W, H)), middle);
    const cv::Scalar mid = meanOf(grey100, middle);
    // Blue below green below red: a brown tone.
    for (const cv::Scalar& tone : {black, mid, white}) {
        // The margin of 10 between neighbouring channels asks for a visible tint, not merely a
        // rounding difference. It must hold for black and white too, which a plain scaling of the
        // channels could not give for black.
        EXPECT_LT(tone[0] + 10, tone[1]);
        EXPECT_LT(tone[1] + 10, tone[2]);
    }
    EXPECT_GT(black[2], 40) << "black is lifted";
    EXPECT_LT(white[0], 200) << "white is dimmed";
    // The same picture is used for corner and middle, so the ratio measures the darkening alone.
    EXPECT_LT(meanOf(grey100, corner)[2], 0.7 * mid[2]) << "corners darker";
    cv::Scalar mean, spread;
    // The input is one flat grey, so a spread within this small area has to come from the grain.
    cv::meanStdDev(grey100(middle), mean, spread);
    EXPECT_GT(spread[2], 3.0) << "grain";
}

TEST(FilterOperationsTest, RotationByZeroIsTheMeanOfEach2x2Block) {
    for (const SNamedFrame& test : TestFrames()) {
        const cv::Mat& frame = test.frame;
        cv::Mat expected(frame.size(), CV_8UC3);
        for (int y = 0; y < frame.rows; ++y)
            for (int x = 0; x < frame.cols; ++x)
                for (int k = 0; k < 3; ++k) {
                    // Zero degrees is not a plain copy: each pixel is averaged with its right,
                    // lower and lower-right neighbours. In the last column and row the missing
                    // neighbour is replaced by the pixel's own column or row. Values 10, 20, 30
                    // and 41, for example, give 25.25, stored as 25.
                    const int x1 = std::min(x + 1, frame.cols - 1);
                    const int y1 = std::min(y + 1, frame.rows - 1);
                    const double fMean =
                        (frame.at<cv::Vec3b>(y, x)[k] + frame.at<cv::Vec3b>(y, x1)[k] +
                         frame.at<cv::Vec3b>(y1, x)[k] + frame.at<cv::Vec3b>(y1, x1)[k]) /
                        4.0;
                    expected.at<cv::Vec3b>(y, x)[k] =
                        static_cast<std::uint8_t>(std::nearbyint(fMean));
                }
        CFilterItem item;
        item.SetOperation(OP_ROTATE);
        // A full turn must land on the same sampling positions as no turn.
        for (int nAngle : {0, 360}) {
            item.SetAngle(nAngle);
            // Ties may round either way.
            EXPECT_LE(MaxDifference(Apply(0, frame, &item), expected), 1) << test.name;
        }
    }
}

TEST(FilterOperationsTest, RotationTurnsCounterClockwiseAndStretchesTheBorder) {
    // A bright spot right of the centre moves above it after a quarter turn.
    cv::Mat frame = Uniform({0, 0, 0}, 101, 101);
    // The spot's centre is (82, 50), 32 pixels right of the frame's centre (50, 50). Rows count
    // downwards, so a counter-clockwise quarter turn takes it to about (50, 18), and row 20 is
    // still within its 5 rows. The old place must be black again.
    frame(cv::Rect(80, 48, 5, 5)).setTo(cv::Scalar::all(255));
    CFilterItem item;
    item.SetOperation(OP_ROTATE);
    item.SetAngle(90);
    const cv::Mat turned = Apply(0, frame, &item);
    EXPECT_GT(turned.at<cv::Vec3b>(20, 50)[0], 200);
    EXPECT_EQ(turned.at<cv::Vec3b>(50, 82)[0], 0);
}

// ---- quad warp ----

// The warp written the plain way: every target pixel, its source position from the inverse
// homography, kept within one pixel of the frame, sampled with clamped neighbours.
void ReferenceWarp(const cv::Mat& source, cv::Mat& target, const std::vector<Quad>& quads) {
    // Quads are painted in list order, each from the unchanged source, so where two overlap the
    // later one wins.
    for (const Quad& quad : quads) {
        cv::Matx33d homography;
        // A quad with no homography paints nothing and does not stop the ones after it.
        if (!QuadHomography(quad, source.cols, source.rows, homography))
            continue;
        cv::Matx33d inverse;
        // With the SVD method invert returns the ratio of the smallest to the largest singular
        // value, and 0 means a singular matrix that cannot be turned back into source positions.
        if (cv::invert(homography, inverse, cv::DECOMP_SVD) == 0.0)
            continue;
        // The inverse is found in double and then narrowed. The tests ask for identical pixels, so
        // the rest has to run in float as well.
        const cv::Matx33f m = inverse;
        for (int y = 0; y < target.rows; ++y)
            for (int x = 0; x < target.cols; ++x) {
                const float fx = static_cast<float>(x);
                const float fy = static_cast<float>(y);
                // The grouping is deliberate arithmetic, not style: float sums depend on their
                // order, and another one could shift a position just enough to change a rounded
                // pixel.
                const float w = m(2, 0) * fx + (m(2, 1) * fy + m(2, 2));
                // A zero here puts the pixel on the mapping's horizon, where it has no source
                // position; dividing would give infinity.
                if (w == 0.0f)
                    continue;
                const float s = 1.0f / w;
                const float X = (m(0, 0) * fx + (m(0, 1) * fy + m(0, 2))) * s;
                const float Y = (m(1, 0) * fx + (m(1, 1) * fy + m(1, 2))) * s;
                // Phrased as the negation of the accepted range so that a NaN, for which all
                // comparisons are false, is skipped too. The cast of such a value to an integer
                // further down would be undefined.
                if (!(X >= -1.0f && X < source.cols && Y >= -1.0f && Y < source.rows))
                    continue;
                const int ix = cvFloor(X);
                const int iy = cvFloor(Y);
                // The fractions lie between 0 and 1 and weigh the right and lower neighbours. For
                // X = -0.5 the column is -1 and the fraction 0.5; both neighbours clamp to column
                // 0, so the edge pixel is repeated.
                const float a = X - static_cast<float>(ix);
                const float b = Y - static_cast<float>(iy);
                const auto at = [&](int sx, int sy, int k) -> float {
                    return source.at<cv::Vec3b>(std::clamp(sy, 0, source.rows - 1),
                                                std::clamp(sx, 0, source.cols - 1))[k];
                };
                for (int k = 0; k < 3; ++k) {
                    const float p0 = at(ix, iy, k) + a * (at(ix + 1, iy, k) - at(ix, iy, k));
                    const float p1 =
                        at(ix, iy + 1, k) + a * (at(ix + 1, iy + 1, k) - at(ix, iy + 1, k));
                    target.at<cv::Vec3b>(y, x)[k] =
                        cv::saturate_cast<std::uint8_t>(cvRound(p0 + b * (p1 - p0)));
                }
            }
    }
}

cv::Mat WarpItem(const cv::Mat& frame, const std::vector<Quad>& quads) {
    CFilterItem item;
    item.SetOperation(OP_QUAD_WARP);
    item.SetQuads(quads.data(), static_cast<int>(quads.size()));
    return Apply(0, frame, &item);
}

TEST(QuadWarpTest, IdentityQuarterAndNoQuads) {
    const cv::Mat frame = RandomFrame(W, H, 9);
    // Corners go top-left, bottom-left, bottom-right, top-right, and name the frame's outer edges,
    // W and H, not the last pixel. In this order and at full size the mapping is the identity.
    EXPECT_LE(MaxDifference(WarpItem(frame, {{0, 0, 0, H, W, H, W, 0}}), frame), 1);
    EXPECT_EQ(CountDifferences(WarpItem(frame, {}), frame), 0);

    const cv::Mat quarter = WarpItem(frame, {{0, 0, 0, 180, 240, 180, 240, 0}});
    cv::Mat half;
    cv::resize(frame, half, cv::Size(240, 180), 0, 0, cv::INTER_AREA);
    // The top-left quarter shows the whole frame shrunk (bilinear: compare smoothed).
    cv::Mat shownSmooth, halfSmooth;
    cv::blur(quarter(cv::Rect(0, 0, 240, 180)), shownSmooth, cv::Size(5, 5));
    cv::blur(half, halfSmooth, cv::Size(5, 5));
    // The sum is divided by the number of channel values, so the limit is a mean difference of 20.
    // The warp samples single positions while INTER_AREA averages, which on random pixels differs
    // too much for an exact comparison.
    EXPECT_LT(cv::norm(shownSmooth, halfSmooth, cv::NORM_L1) / (240.0 * 180 * 3), 20.0);
    // The rest is untouched, right up to the quarter's edge.
    EXPECT_EQ(CountDifferences(quarter(cv::Rect(241, 0, 239, H)), frame(cv::Rect(241, 0, 239, H))),
              0);
    // The check starts one row past the quad. Row 180 would read source row 360, exactly on the
    // limit, where rounding decides whether it is drawn; the columns start at 241 for the same
    // reason.
    EXPECT_EQ(CountDifferences(quarter(cv::Rect(0, 181, W, 179)), frame(cv::Rect(0, 181, W, 179))),
              0);
}

TEST(QuadWarpTest, FullFrameWarpRewritesTheLastRowAndColumn) {
    // Whatever the target held before, the whole frame warped onto itself replaces it.
    const cv::Mat frame = CodedFrame(W, H);
    // The fill differs from the source, so a pixel the warp left out keeps it and shows up as a
    // difference.
    cv::Mat target(H, W, CV_8UC3, cv::Scalar(1, 2, 3));
    WarpIntoQuads(frame, target, {{0, 0, 0, H, W, H, W, 0}});
    EXPECT_LE(MaxDifference(target, frame), 1);
    EXPECT_LE(MaxDifference(target.row(H - 1), frame.row(H - 1)), 1);
    EXPECT_LE(MaxDifference(target.col(W - 1), frame.col(W - 1)), 1);
}

TEST(QuadWarpTest, DoubledPointShowsTheUpperHalfInTheWidenedQuad) {
    // A frame whose upper half is white and lower half black.
    cv::Mat frame = Uniform({0, 0, 0}, W, H);
    frame(cv::Rect(0, 0, W, H / 2)).setTo(cv::Scalar::all(255));
    cv::Mat target(H, W, CV_8UC3, cv::Scalar(0, 0, 255));
    // The second and third corners coincide at (100, 200), so four distinct points are missing and
    // the mapping has to come from the widened quad described below.
    WarpIntoQuads(frame, target, {{0, 0, 100, 200, 100, 200, 200, 0}});
    // The quad (0,0), (50,100), (150,100), (200,0) shows the white upper half; the black lower
    // half lies beyond it, towards the doubled point; outside the triangle the target stays red.
    for (const cv::Point p : {cv::Point(100, 50), cv::Point(100, 95), cv::Point(10, 5),
                              cv::Point(190, 5), cv::Point(55, 97)})
        EXPECT_EQ(target.at<cv::Vec3b>(p), cv::Vec3b(255, 255, 255)) << p;
    // The picture shrinks towards the doubled point: the frame's middle lies at row 100 and its
    // lower edge at about row 133. Rows 105 and 130 therefore still show the black half.
    for (const cv::Point p : {cv::Point(100, 105), cv::Point(100, 130)})
        EXPECT_EQ(target.at<cv::Vec3b>(p), cv::Vec3b(0, 0, 0)) << p;
    // At row 50 the triangle spans columns 25 to 175, so columns 10 and 190 are outside it. (100,
    // 150) is inside, but below row 133, where the frame has ended.
    for (const cv::Point p : {cv::Point(10, 50), cv::Point(190, 50), cv::Point(100, 150)})
        EXPECT_EQ(target.at<cv::Vec3b>(p), cv::Vec3b(0, 0, 255)) << p;
}

// Pixels worked out by hand, independent of the homography code: on an 8x6 frame whose pixel
// (x, y) is (10x, 20y, 7), an affine quad shows each target pixel a source position that is easy
// to write down.
TEST(QuadWarpTest, KnownValues) {
    cv::Mat frame(6, 8, CV_8UC3);
    for (int y = 0; y < frame.rows; ++y)
        for (int x = 0; x < frame.cols; ++x)
            frame.at<cv::Vec3b>(y, x) = cv::Vec3b(10 * x, 20 * y, 7);
    const cv::Vec3b UNTOUCHED(1, 2, 3);
    struct SProbe {
        cv::Point target;
        cv::Vec3b expected;
    };
    struct SCase {
        const char* szName;
        Quad quad;
        std::vector<SProbe> probes;
    };
    // In the doubled case target (4, 2) reads source (1.5, 0.5), halfway between pixels, and gives
    // 10 * 1.5 = 15 and 20 * 0.5 = 10. In the halved case target (6, 1) would read column 12 of an
    // 8-wide frame and is left alone. Green values of 20 * y stay at 100 or less, so nothing is
    // cut off.
    const SCase cases[] = {
        // Half size at the top-left: target (x, y) shows source (2x, 2y); sources beyond the
        // frame leave the target as it was.
        {"half",
         {0, 0, 0, 3, 4, 3, 4, 0},
         {{{1, 1}, {20, 40, 7}}, {{3, 2}, {60, 80, 7}}, {{6, 1}, UNTOUCHED}, {{2, 5}, UNTOUCHED}}},
        // Double size from (1, 1): target (x, y) shows source ((x - 1) / 2, (y - 1) / 2), between
        // pixels where that is a half; the band left of and above the frame (source -0.5)
        // repeats the frame's edge.
        {"double",
         {1, 1, 1, 13, 17, 13, 17, 1},
         {{{4, 2}, {15, 10, 7}},
          {{2, 3}, {5, 20, 7}},
          {{7, 5}, {30, 40, 7}},
          {{0, 0}, {0, 0, 7}},
          {{0, 5}, {0, 40, 7}}}},
    };
    for (const SCase& c : cases) {
        cv::Mat target(frame.size(), CV_8UC3, cv::Scalar(UNTOUCHED[0], UNTOUCHED[1], UNTOUCHED[2]));
        WarpIntoQuads(frame, target, {c.quad});
        for (const SProbe& probe : c.probes)
            EXPECT_EQ(target.at<cv::Vec3b>(probe.target), probe.expected)
                << c.szName << " at " << probe.target;
    }
}

TEST(QuadWarpTest, MatchesReferenceForManyQuads) {
    const std::vector<std::vector<Quad>> cases = {
        {{0, 0, 0, H, W, H, W, 0}},
        {{10, 20, 40, 300, 420, 330, 460, 5}},
        {{0, 0, 0, 180, 240, 180, 240, 0}, {200, 100, 220, 350, 470, 300, 400, 90}},
        {{0, 0, 100, 200, 100, 200, 200, 0}},        // doubled point
        {{-100, -50, -80, 500, 700, 420, 600, -30}}, // beyond the frame
        {{50, 50, 400, 300, 50, 300, 400, 50}},      // crossed
        {{5, 5, 5, 5, 5, 5, 5, 5}},                  // a point: no mapping
        {{0, 0, 10, 10, 20, 20, 30, 30}},            // a line
        {{100, 100, 110, 260, 300, 250, 320, 120}, {0, 0, 0, 40, 60, 40, 60, 0}},
    };
    for (const SNamedFrame& test : TestFrames()) {
        // Of the test frames only the single pixel is skipped; the narrowest of the others is 4
        // wide.
        if (test.frame.cols < 4)
            continue;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            // Scale the quads to the frame.
            std::vector<Quad> quads = cases[i];
            // Multiplying before dividing keeps the precision, and the result is truncated: on a
            // 5-wide frame x 420 becomes 4 and x 10 becomes 0. On the small frames some corners
            // thus fall together, which adds further degenerate quads to the listed ones.
            for (Quad& q : quads)
                for (std::int32_t* p : {&q.x0, &q.x1, &q.x2, &q.x3})
                    *p = *p * test.frame.cols / W;
            for (Quad& q : quads)
                for (std::int32_t* p : {&q.y0, &q.y1, &q.y2, &q.y3})
                    *p = *p * test.frame.rows / H;
            // Both targets start with the same fill, so the comparison covers untouched pixels as
            // well: a warp that paints outside its quads fails too.
            cv::Mat expected(test.frame.size(), CV_8UC3, cv::Scalar(9, 99, 199));
            cv::Mat actual = expected.clone();
            ReferenceWarp(test.frame, expected, quads);
            WarpIntoQuads(test.frame, actual, quads);
            EXPECT_EQ(CountDifferences(actual, expected), 0) << test.name << " case " << i;
        }
    }
}

// The mappings are kept between frames: a change of quads or of frame size must not reuse them.
TEST(QuadWarpTest, KeptMappingsFollowChangedQuadsAndSizes) {
    const cv::Mat frame = RandomFrame(W, H, 10);
    const std::vector<Quad> first = {{10, 20, 40, 300, 420, 330, 460, 5}};
    const std::vector<Quad> second = {{0, 0, 0, 180, 240, 180, 240, 0}, {5, 5, 5, 5, 5, 5, 5, 5}};
    // One object is used for the whole sequence, so each call meets the mappings left by the one
    // before. The reference calls WarpIntoQuads on a separate copy.
    CQuadWarp warp;
    const auto expectWarp = [&](const cv::Mat& source, const std::vector<Quad>& quads) {
        cv::Mat expected = source.clone();
        WarpIntoQuads(source, expected, quads);
        cv::Mat actual = source.clone();
        warp.Warp(actual, actual, quads); // in place: every quad still sees the unchanged frame
        EXPECT_EQ(CountDifferences(actual, expected), 0);
    };
    // The first call has to build the mapping; the repeat with the same quads and size may reuse
    // it and must give the same pixels.
    expectWarp(frame, first);
    expectWarp(frame, first);
    expectWarp(CodedFrame(W, H), first); // a new picture, the same mapping
    // The list grows from one quad to two, and the second is a single point with no mapping, so a
    // kept list must stay in step with the quads even when one of them paints nothing.
    expectWarp(frame, second);
    expectWarp(frame, second);
    // The quads stay the same and only the frame shrinks to 200x100. The mapping depends on the
    // frame's size too, so comparing the quads alone would wrongly keep the old one.
    expectWarp(frame(cv::Rect(0, 0, 200, 100)).clone(), second);
    // Quads and size both change back, so the very first mapping has to be built or found again
    // after others took its place.
    expectWarp(frame, first);
}

} // namespace
} // namespace mirava
