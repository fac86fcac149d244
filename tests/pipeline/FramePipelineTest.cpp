/*
 * Drives the frame pipeline with scripted sources, renderers and outputs, one Tick at a time, and
 * checks the pixels that come out. In a tick the source's picture, or a black placeholder when
 * there is none, is cropped and scaled into a 480x360 working frame, the renderer draws on it, and
 * the picture the renderer returns goes to the outputs while the preview sees the working frame.
 * The fakes end up owned by the pipeline or an output, so the tests keep plain references to them
 * for setting failures and reading results. The last test leaves the pipeline out and writes
 * straight to a shared-buffer output whose buffer cannot be opened or locked.
 */
#include "pipeline/FramePipeline.h"

#include "PipelineFakes.h"
#include "pipeline/FrameBufferOutput.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

// A source frame of four quadrants of different colours, so that vertical and horizontal flips
// and blue-red swaps all show in the output.
const cv::Vec3b TOP_LEFT(10, 20, 30), TOP_RIGHT(40, 50, 60), BOTTOM_LEFT(70, 80, 90),
    BOTTOM_RIGHT(200, 150, 100);

// The script captures the sizes by value because it runs long after this function has returned.
// Halves are rounded down and the right and bottom quadrants take the remainder, so no pixel is
// left unpainted: 177x95 splits into columns of 88 and 89 and rows of 47 and 48.
CScriptedSource::Script Quadrants(int nWidth, int nHeight) {
    return [=](cv::Mat& frame, int) -> const cv::Mat* {
        frame.create(nHeight, nWidth, CV_8UC3);
        const int cx = nWidth / 2, cy = nHeight / 2;
        frame(cv::Rect(0, 0, cx, cy)).setTo(cv::Scalar(TOP_LEFT[0], TOP_LEFT[1], TOP_LEFT[2]));
        frame(cv::Rect(cx, 0, nWidth - cx, cy))
            .setTo(cv::Scalar(TOP_RIGHT[0], TOP_RIGHT[1], TOP_RIGHT[2]));
        frame(cv::Rect(0, cy, cx, nHeight - cy))
            .setTo(cv::Scalar(BOTTOM_LEFT[0], BOTTOM_LEFT[1], BOTTOM_LEFT[2]));
        frame(cv::Rect(cx, cy, nWidth - cx, nHeight - cy))
            .setTo(cv::Scalar(BOTTOM_RIGHT[0], BOTTOM_RIGHT[1], BOTTOM_RIGHT[2]));
        return &frame;
    };
}

// Pixel (x, y) of the output picture, y from the top, read from the bottom-up buffer.
cv::Vec3b OutputPixel(const std::vector<std::uint8_t>& bytes, int x, int y) {
    // A row is 320 pixels of 3 bytes, 960 in all, and the picture's top row is stored last. Pixel
    // (40, 30) is therefore at 209 * 960 + 120 = 200760.
    const std::size_t at = static_cast<std::size_t>(239 - y) * 960 + 3 * x;
    return {bytes[at], bytes[at + 1], bytes[at + 2]};
}

// Compares the pixels nFromX up to but not including nToX of one row. nStart is the byte offset
// where the row begins, while the x values count pixels.
bool RowIs(const std::vector<std::uint8_t>& bytes, std::size_t nStart, int nFromX, int nToX,
           const cv::Vec3b& colour) {
    for (int x = nFromX; x < nToX; ++x)
        for (int c = 0; c < 3; ++c)
            if (bytes[nStart + 3 * x + c] != colour[c])
                return false;
    return true;
}

class FrameLayout : public testing::TestWithParam<cv::Size> {};

} // namespace

TEST_P(FrameLayout, BufferHoldsTheScaledPictureBottomUpInBlueGreenRed) {
    const cv::Size size = GetParam();
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    auto pBuffer = std::make_unique<CMemoryFrameBuffer>();
    // Taken before the pointer is moved away; the move hands over ownership but leaves the buffer
    // object where it is, so the reference holds as long as the pipeline does.
    const CMemoryFrameBuffer& buffer = *pBuffer;
    AddOutput(pipeline, std::make_unique<CFrameBufferOutput>(std::move(pBuffer)));
    pipeline.SetSource(std::make_unique<CScriptedSource>(Quadrants(size.width, size.height)));
    ASSERT_TRUE(pipeline.OpenOutputs());
    pipeline.Tick();

    EXPECT_EQ(pipeline.GetWorkFrame().size(), cv::Size(480, 360));
    EXPECT_EQ(buffer.m_nLocks, 1);
    EXPECT_EQ(buffer.m_nUnlocks, 1);
    // Bytes 0..959: the bottom row (bottom-left quadrant, then bottom-right); the last 960 bytes:
    // the top row. Columns near the middle are blended by the scaling and not checked.
    EXPECT_TRUE(RowIs(buffer.m_bytes, 0, 0, 150, BOTTOM_LEFT));
    // The seam between the quadrants falls at column 160, and ten columns on either side are left
    // out. The margin matters most for the 177x95 source, whose pixels are enlarged and so blend
    // over several output columns.
    EXPECT_TRUE(RowIs(buffer.m_bytes, 0, 170, 320, BOTTOM_RIGHT));
    EXPECT_TRUE(RowIs(buffer.m_bytes, 229440, 0, 150, TOP_LEFT));
    EXPECT_TRUE(RowIs(buffer.m_bytes, 229440, 170, 320, TOP_RIGHT));
    EXPECT_EQ(OutputPixel(buffer.m_bytes, 40, 30), TOP_LEFT);
    EXPECT_EQ(OutputPixel(buffer.m_bytes, 280, 30), TOP_RIGHT);
    EXPECT_EQ(OutputPixel(buffer.m_bytes, 40, 210), BOTTOM_LEFT);
    EXPECT_EQ(OutputPixel(buffer.m_bytes, 280, 210), BOTTOM_RIGHT);
}

INSTANTIATE_TEST_SUITE_P(SourceSizes, FrameLayout,
                         testing::Values(cv::Size(320, 240), cv::Size(640, 480), cv::Size(177, 95)),
                         [](const auto& test) {
                             // The size becomes part of the test's name, such as 177x95;
                             // GoogleTest accepts only letters, digits and underscores there.
                             return std::to_string(test.param.width) + "x" +
                                    std::to_string(test.param.height);
                         });

// Pictures and videos of any shape, as users give them (a square portrait, a 16:10 photo, an
// upright phone video): the 4:3 centre fills the working frame, so a circle stays a circle.
TEST(FramePipeline, ASourceOfAnyShapeIsCroppedNotSqueezed) {
    for (const cv::Size size : {cv::Size(640, 480), cv::Size(1280, 720), cv::Size(600, 600),
                                cv::Size(1280, 800), cv::Size(720, 1280)}) {
        CScriptedRenderer effects;
        CFramePipeline pipeline(effects);
        // A third of the shorter side keeps the whole circle inside the 4:3 crop. For 720x1280 the
        // crop is 720x540 and the circle 480 across, which becomes 320 in the working frame.
        const int nRadius = std::min(size.width, size.height) / 3;
        pipeline.SetSource(std::make_unique<CScriptedSource>([=](cv::Mat& frame, int) {
            frame = cv::Mat::zeros(size, CV_8UC3);
            cv::circle(frame, {size.width / 2, size.height / 2}, nRadius, cv::Scalar::all(255),
                       cv::FILLED);
            return &frame;
        }));
        pipeline.Tick();
        cv::Mat grey;
        cv::cvtColor(pipeline.GetWorkFrame(), grey, cv::COLOR_BGR2GRAY);
        // Scaling blurs the circle's edge, so the box is taken around pixels brighter than half of
        // white.
        const cv::Rect box = cv::boundingRect(grey > 128);
        EXPECT_NEAR(box.width, box.height, 2) << size;
        EXPECT_NEAR(box.x + box.width / 2.0, 240, 1.5) << size;
        EXPECT_NEAR(box.y + box.height / 2.0, 180, 1.5) << size;
    }
}

TEST(FramePipeline, WithoutSourceTheEffectsAreDrawnOverBlack) {
    CScriptedRenderer effects([](cv::Mat& frame) { frame.at<cv::Vec3b>(0, 0) = {9, 9, 9}; });
    CFramePipeline pipeline(effects);
    pipeline.OpenOutputs();
    pipeline.Tick();
    pipeline.Tick();
    // The placeholder is scaled in again each tick, so the dot does not accumulate.
    EXPECT_EQ(pipeline.GetWorkFrame().at<cv::Vec3b>(0, 0), cv::Vec3b(9, 9, 9));
    // countNonZero takes one channel only, so reshape(1) lays the three colours side by side; a
    // single coloured dot then counts as 3.
    EXPECT_EQ(cv::countNonZero(pipeline.GetWorkFrame().reshape(1)), 3);
}

TEST(FramePipeline, ASourceThatSkipsFramesHasTheEffectsDrawnOverItsLastFrameNotOverThemselves) {
    // The effects brighten the frame by 10 per pass; the source delivers every third grab, a
    // new shade each time, and nothing in between.
    CScriptedRenderer effects([](cv::Mat& frame) { frame += cv::Scalar::all(10); });
    CFramePipeline pipeline(effects);
    pipeline.SetSource(
        std::make_unique<CScriptedSource>([](cv::Mat& frame, int nGrab) -> const cv::Mat* {
            frame.create(240, 320, CV_8UC3);
            frame.setTo(cv::Scalar::all(50 + nGrab));
            // The shade is painted on skipped grabs too, but null withholds it: grab 1 paints 51,
            // which must never show.
            return nGrab % 3 == 0 ? &frame : nullptr;
        }));
    pipeline.OpenOutputs();
    for (int nTick = 0; nTick < 7; ++nTick) {
        pipeline.Tick();
        // Integer division holds the shade of the last delivered grab: ticks 0 to 2 expect 60,
        // ticks 3 to 5 expect 63 and tick 6 expects 66. Effects drawn over their own result would
        // already give 70 at tick 1.
        const int nShade = 50 + nTick / 3 * 3 + 10;
        EXPECT_EQ(pipeline.GetWorkFrame().at<cv::Vec3b>(100, 100), cv::Vec3b::all(nShade))
            << "tick " << nTick;
    }
    // The effects run on every tick, also on those where the source had nothing new.
    EXPECT_EQ(effects.m_nRenders, 7);
}

TEST(FramePipeline, ReplacingTheSourceByNoneShowsThePlaceholderAgain) {
    CScriptedRenderer effects;
    CFramePipeline pipeline(effects);
    pipeline.SetSource(std::make_unique<CScriptedSource>(UniformFrames()));
    pipeline.Tick();
    // Shows that the source's picture is not black, so the zero count further down can only come
    // from the placeholder.
    EXPECT_NE(cv::countNonZero(pipeline.GetWorkFrame().reshape(1)), 0);
    EXPECT_NE(pipeline.SetSource(nullptr), nullptr);
    pipeline.Tick();
    EXPECT_EQ(cv::countNonZero(pipeline.GetWorkFrame().reshape(1)), 0);
}

// The renderer's copy is what leaves (the picture without the selection outline); the preview
// gets the working frame, outline included.
class CPreviewCopy final : public IPreviewSink {
public:
    // A deep copy, since assigning a cv::Mat would share pixels that the next tick overwrites.
    void DrawPreview(const cv::Mat& frame) override { frame.copyTo(m_frame); }
    cv::Mat m_frame;
};

class COutlinedRenderer final : public IFrameRenderer {
public:
    const cv::Mat& RenderFrame(cv::Mat& frame) override {
        frame.setTo(cv::Scalar::all(20));
        // Copied before the mark at (5, 5) is drawn, so the returned picture has 20 there and the
        // working frame 100. The copy is a member because the caller gets a reference to it.
        frame.copyTo(m_composed);
        frame.at<cv::Vec3b>(5, 5) = {100, 100, 100};
        return m_composed;
    }
    cv::Mat m_composed;
};

TEST(FramePipeline, EveryOutputGetsTheComposedPictureAndThePreviewTheWorkingFrame) {
    COutlinedRenderer effects;
    CPreviewCopy preview;
    CFramePipeline pipeline(effects, &preview);
    CRecordingOutput& first = AddOutput(pipeline, std::make_unique<CRecordingOutput>());
    CRecordingOutput& closed = AddOutput(pipeline, std::make_unique<CRecordingOutput>());
    closed.m_bOpenable = false;
    // A null output must do no harm: the ticks below still reach both real ones.
    pipeline.AddOutput(nullptr);
    EXPECT_FALSE(pipeline.OpenOutputs()) << "one output could not be opened";
    pipeline.Tick();
    pipeline.Tick();

    EXPECT_EQ(first.m_nOpens, 1);
    EXPECT_EQ(first.m_nWrites, 2);
    EXPECT_EQ(closed.m_nWrites, 2) << "an output that failed to open decides itself what to drop";
    ASSERT_EQ(first.m_lastFrame.size(), cv::Size(480, 360));
    EXPECT_EQ(first.m_lastFrame.at<cv::Vec3b>(5, 5), cv::Vec3b(20, 20, 20));
    EXPECT_EQ(preview.m_frame.at<cv::Vec3b>(5, 5), cv::Vec3b(100, 100, 100));
}

TEST(FrameBufferOutput, NothingReachesABufferThatCannotBeOpenedOrLocked) {
    const cv::Mat frame(360, 480, CV_8UC3, cv::Scalar(1, 2, 3));
    auto pClosed = std::make_unique<CMemoryFrameBuffer>();
    CMemoryFrameBuffer& closed = *pClosed;
    closed.m_bOpenable = false;
    CFrameBufferOutput withoutBuffer(std::move(pClosed));
    EXPECT_FALSE(withoutBuffer.Open());
    EXPECT_FALSE(WriteComposed(withoutBuffer, frame)) << "it takes no frame";
    EXPECT_EQ(closed.m_nLocks, 0);

    auto pBusy = std::make_unique<CMemoryFrameBuffer>();
    CMemoryFrameBuffer& busy = *pBusy;
    busy.m_bLockable = false;
    CFrameBufferOutput withBusyBuffer(std::move(pBusy));
    ASSERT_TRUE(withBusyBuffer.Open());
    WriteComposed(withBusyBuffer, frame);
    WriteComposed(withBusyBuffer, frame);
    EXPECT_EQ(busy.m_nLocks, 2);
    EXPECT_EQ(busy.m_nUnlocks, 0) << "a lock not taken is never given back";
    EXPECT_EQ(withBusyBuffer.GetDeliveredFrames(), 0);
    EXPECT_EQ(withBusyBuffer.GetDroppedFrames(), 2);
    // No channel of the frame is zero, so a single byte written without the lock would show here.
    EXPECT_TRUE(std::all_of(busy.m_bytes.begin(), busy.m_bytes.end(), [](auto b) { return !b; }));
    // Said while the reader holds on, and no more once the frames flow again for a second.
    const std::string held = "a reader holds the shared buffer's lock";
    EXPECT_NE(withBusyBuffer.GetStatus().text.find(held), std::string::npos);
    busy.m_bLockable = true;
    // The message has to outlast 19 good frames and go with the 20th, which also brings the
    // delivered count to 20.
    for (int i = 0; i < 19; ++i)
        WriteComposed(withBusyBuffer, frame);
    EXPECT_NE(withBusyBuffer.GetStatus().text.find(held), std::string::npos) << "not yet";
    WriteComposed(withBusyBuffer, frame);
    EXPECT_EQ(withBusyBuffer.GetDeliveredFrames(), 20);
    EXPECT_EQ(withBusyBuffer.GetStatus().text, "");
}
