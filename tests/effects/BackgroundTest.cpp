// Background effects without the network: the resampling and box means against OpenCV and a
// brute-force mean, the edge-aware upsampling, the smoothing over time, which frames go to the
// segmentation, the stack's one background at the bottom, the factory with and without a model,
// and damaged model files.

#include "BackgroundFakes.h"
#include "FakeItems.h"
#include "RecordingNotifier.h"
#include "effects/EffectFactory.h"
#include "effects/EffectStack.h"
#include "effects/PersonSegmenter.h"
#include "effects/kinds/BackgroundItem.h"
#include "effects/kinds/GuidedUpsample.h"
#include "effects/kinds/MaskSmoother.h"
#include "frame/Resampling.h"
#include "platform/DataFolders.h"
#include "platform/Sha256.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirava;
using namespace mirava::test;

namespace {

constexpr int W = 480;
constexpr int H = 360;

// Noise that depends on the seed, size and type alone: floats from 0 to 1 for CV_32F, otherwise
// whole values from 0 to 255, as randu leaves out its upper bound.
cv::Mat RandomPicture(cv::Size size, int nType, unsigned nSeed) {
    cv::Mat picture(size, nType);
    // theRNG keeps its state between calls, so without this the picture would depend on what drew
    // from it before.
    cv::theRNG().state = nSeed;
    if (CV_MAT_DEPTH(nType) == CV_32F)
        cv::randu(picture, 0.0, 1.0);
    else
        cv::randu(picture, 0, 256);
    return picture;
}

// Pages the calling thread has mapped so far without reading a disk.
long MinorPageFaults() {
    rusage usage{};
    // RUSAGE_THREAD leaves out the faults of other threads.
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Largest absolute difference in any channel. Both sides become doubles first, so rounded bytes
// can be compared with floats; sizes and channel counts must agree.
double LargestDifference(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat da, db;
    a.convertTo(da, CV_64F);
    b.convertTo(db, CV_64F);
    return cv::norm(da, db, cv::NORM_INF);
}

} // namespace

TEST(BackgroundResampling, BilinearMapSamplesAsOpenCvDoes) {
    // The sizes cover growing, shrinking, an exact halving and pairs that shrink one side while
    // the other grows, as 256x144 to 240x180 does.
    const struct {
        cv::Size from, to;
    } cases[] = {{{5, 3}, {13, 7}},        {{480, 360}, {240, 180}}, {{240, 180}, {256, 144}},
                 {{256, 144}, {240, 180}}, {{17, 9}, {4, 5}},        {{120, 90}, {480, 360}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        CBilinearMap map(c.from, c.to);
        // Floats of three channels (a blurred background) come out as rounded bytes.
        for (const int nType : {CV_32FC1, CV_8UC3, CV_32FC3}) {
            // randu gives floats below 1, which would round to 0 or 1 as bytes, and the tolerance
            // of 1 would then accept almost anything; times 255 they span the range of a byte.
            const cv::Mat source =
                RandomPicture(c.from, nType, 7) * (nType == CV_32FC3 ? 255.0 : 1.0);
            cv::Mat ours, theirs;
            map.Apply(source, ours);
            cv::resize(source, theirs, c.to, 0, 0, cv::INTER_LINEAR);
            // One-channel floats have to match closely. The byte results may be one step off,
            // since rounding a float to a byte already moves it by up to 0.5.
            EXPECT_LE(LargestDifference(ours, theirs), nType == CV_32FC1 ? 1e-4 : 1.0);
        }
    }
}

// Works out each mean directly from its window and compares. Radius 0 must give the pixel itself;
// radius 20 makes a window of 41x41, larger than any of the three pictures.
TEST(BackgroundResampling, BoxMeanIsTheMeanOverTheWindowInsideThePicture) {
    for (const cv::Size size : {cv::Size(1, 1), cv::Size(7, 5), cv::Size(31, 17)}) {
        for (const int nRadius : {0, 1, 3, 20}) {
            SCOPED_TRACE(testing::Message() << size << " radius " << nRadius);
            const cv::Mat source = RandomPicture(size, CV_32FC1, 3);
            cv::Mat ours;
            std::vector<float> scratch;
            BoxMean(source, ours, nRadius, scratch);
            cv::Mat expected(size, CV_32FC1);
            for (int y = 0; y < size.height; ++y)
                for (int x = 0; x < size.width; ++x) {
                    // The window is cut to the picture and the mean taken over what is left. At
                    // (0, 0) with radius 1 the 3x3 window from (-1, -1) shrinks to 2x2, so the
                    // divisor is 4 and not 9.
                    const cv::Rect window =
                        cv::Rect(x - nRadius, y - nRadius, 2 * nRadius + 1, 2 * nRadius + 1) &
                        cv::Rect(0, 0, size.width, size.height);
                    expected.at<float>(y, x) = static_cast<float>(cv::mean(source(window))[0]);
                }
            EXPECT_LE(LargestDifference(ours, expected), 1e-5);
        }
    }
}

// A coarse, soft mask around a sharp edge of the picture: the cut lands on the picture's edge
// and is a few pixels wide, where plain bilinear scaling would leave a ramp of thirteen.
TEST(BackgroundMatte, FollowsTheEdgeOfThePicture) {
    cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(40));
    frame(cv::Rect(243, 0, W - 243, H)).setTo(cv::Scalar::all(200)); // the person, on the right
    cv::Mat half;
    // The edge at column 243 falls inside a half-size column: column 121 mixes frame columns 242
    // and 243 into (40 + 200) / 2 = 120, so the small guide picture is itself a little soft there.
    CBilinearMap(frame.size(), {W / 2, H / 2}).Apply(frame, half);
    cv::Mat mask(H / 2, W / 2, CV_32FC1);
    // The mask holds the person's share: 0 up to column 112, 0.5 at 120, 1 from 128. Its middle
    // lies near frame column 240, left of the real edge, so the upsampling has to move the cut as
    // well as sharpen it.
    for (int x = 0; x < mask.cols; ++x) // a ramp 16 low-resolution pixels wide around x = 120
        mask.col(x).setTo(std::clamp((x - 112) / 16.0, 0.0, 1.0));
    CGuidedUpsample upsample;
    upsample.Prepare(half.size(), frame.size(), CBackgroundItem::MATTE_RADIUS,
                     CBackgroundItem::MATTE_EPSILON);
    cv::Mat background;
    // The result runs the other way from the mask: bytes where 255 is all background and 0 all
    // person.
    upsample.Apply(mask, half, frame, background);
    for (const int y : {10, 180, 350}) {
        const cv::Mat row = background.row(y);
        int nSoft = 0;
        for (int x = 0; x < W; ++x)
            nSoft += row.at<std::uint8_t>(x) > 20 && row.at<std::uint8_t>(x) < 235;
        EXPECT_LE(nSoft, 6) << "row " << y;
        // Column 235 is 8 columns before the edge. Bilinear scaling would read the ramp at mask
        // column 117.25, a person's share of 5.25 / 16 = 0.33, and give a background of about 171.
        EXPECT_GE(row.at<std::uint8_t>(235), 235) << "the dark side is background";
        EXPECT_LE(row.at<std::uint8_t>(247), 20) << "the bright side is the person";
    }
}

TEST(BackgroundMatte, SmoothingCalmsFlickerButFollowsAMove) {
    const cv::Size size(64, 36);
    CMaskSmoother smoother;
    smoother.Prepare(size);
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0F, 0.06F);
    cv::Mat still(size, CV_32FC1, cv::Scalar(0.0F));
    still(cv::Rect(20, 0, 24, 36)).setTo(0.9F);
    // Sums of the change from one mask to the next, before and after smoothing; their ratio tells
    // how much flicker is left.
    double rawFlicker = 0, keptFlicker = 0;
    cv::Mat previousRaw, previousKept;
    for (int i = 0; i < 30; ++i) {
        cv::Mat raw = still.clone();
        for (auto it = raw.begin<float>(); it != raw.end<float>(); ++it)
            *it = std::clamp(*it + noise(random), 0.0F, 1.0F);
        smoother.Add(raw);
        if (i > 5) { // once the first masks have settled
            rawFlicker += cv::norm(raw, previousRaw, cv::NORM_L1);
            keptFlicker += cv::norm(smoother.GetMask(), previousKept, cv::NORM_L1);
        }
        previousRaw = raw;
        // Cloned because copying a cv::Mat shares its pixels, and a later Add could then change
        // the mask kept for comparison. raw is a new matrix in each turn and needs no clone.
        previousKept = smoother.GetMask().clone();
    }
    EXPECT_LT(keptFlicker, 0.6 * rawFlicker);
    // The person steps aside: the next mask is taken whole where it changed.
    cv::Mat moved(size, CV_32FC1, cv::Scalar(0.0F));
    moved(cv::Rect(36, 0, 24, 36)).setTo(0.9F);
    smoother.Add(moved);
    // Columns 0 to 33 take in the place the person has left, 20 to 33, and stop short of the new
    // edge at 36. There 0.9 has to fall to 0.1 or less after a single mask.
    EXPECT_LE(LargestDifference(smoother.GetMask()(cv::Rect(0, 0, 34, 36)),
                                moved(cv::Rect(0, 0, 34, 36))),
              0.1);
    // Columns 46 to 59 lie beyond the person's old edge at 43, so they were empty before and have
    // to reach nearly the full 0.9 at once.
    EXPECT_GE(cv::mean(smoother.GetMask()(cv::Rect(46, 0, 14, 36)))[0], 0.85);
}

// There is one background at a time, always at the bottom, whatever position it was given.
TEST(BackgroundStack, OneBackgroundAtTheBottom) {
    CRecordingNotifier notifier;
    CEffectStack stack(W, H, std::filesystem::path(), SEffectServices{&notifier});
    ASSERT_TRUE(stack.Insert(std::make_unique<CBoxItem>(0, 0, 10, 10, "hat"), -1));
    // -1 asks for the end of the stack, yet a background goes to index 0 and moves the hat up to
    // 1.
    ASSERT_TRUE(stack.Insert(std::make_unique<CBoxItem>(0, 0, W, H, "beach", KIND_BACKGROUND), -1));
    EXPECT_EQ(stack.IndexOfName("beach"), 0);
    EXPECT_EQ(stack.IndexOfName("hat"), 1);
    ASSERT_TRUE(stack.Insert(std::make_unique<CBoxItem>(0, 0, 10, 10, "snow"), 0));
    EXPECT_EQ(stack.IndexOfName("snow"), 1) << "nothing goes below the background";

    // Index 2 is asked for, but the new background takes index 0 in place of the old one, so the
    // stack keeps three items: blur, snow and hat.
    ASSERT_TRUE(stack.Insert(std::make_unique<CBoxItem>(0, 0, W, H, "blur", KIND_BACKGROUND), 2));
    EXPECT_EQ(stack.IndexOfName("blur"), 0);
    EXPECT_EQ(stack.IndexOfName("beach"), -1) << "replaced";
    EXPECT_EQ(notifier.Finished(), std::vector<std::string>{"beach"});
    cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(0));
    stack.RenderFrame(frame);
    EXPECT_EQ(stack.GetCount(), 3);
    EXPECT_EQ(stack.IndexOfName("blur"), 0);
}

namespace {

// A descriptor together with the memory it points to. d.imageData points into png and
// d.frameDurations into durations, so the package has to stay alive while its descriptor is used,
// and a copy would still point into the original.
struct SBackgroundPackage {
    EffectDescriptor d;
    std::vector<std::uint8_t> png;
    std::int32_t durations[2] = {100, 100};

    explicit SBackgroundPackage(int nSubtype) {
        d.type = PACKAGE_BACKGROUND;
        d.filterSubtype = nSubtype;
    }
    // An opaque picture of two 40x30 frames, blue then red.
    void AddPicture() {
        cv::Mat strip(60, 40, CV_8UC4, cv::Scalar(255, 0, 0, 255));
        // The frames lie one above the other: rows 0 to 29 are blue and rows 30 to 59 red, in
        // OpenCV's order of blue, green, red, alpha.
        strip.rowRange(30, 60).setTo(cv::Scalar(0, 0, 255, 255));
        cv::imencode(".png", strip, png);
        // Taken after imencode, which resizes png and may move its bytes.
        d.imageData = png.data();
        d.imageSize = static_cast<std::int32_t>(png.size());
        d.frameCount = 2;
        d.frameDurations = durations;
    }
};

cv::Mat Draw(CEffectItem& item, const cv::Mat& frame) {
    cv::Mat out = frame.clone();
    item.Draw(out, false);
    return out;
}

} // namespace

TEST(BackgroundFactory, BuildsEachBackgroundAndPutsItBehindThePerson) {
    const cv::Mat person = PersonMask();
    auto pSegmentation = FixedMaskSegmentation(person);
    CRecordingNotifier notifier;
    const SEffectServices services{&notifier, nullptr, nullptr, pSegmentation.get()};
    cv::Mat frame = RandomPicture({W, H}, CV_8UC3, 11);
    cv::Mat inside, outside;
    // Six rounds with the default 3x3 element take 6 pixels off each area, which leaves a band of
    // about 12 pixels along the outline unchecked, where person and background may be blended.
    cv::erode(person, inside, cv::Mat(), {-1, -1}, 6);
    cv::erode(255 - person, outside, cv::Mat(), {-1, -1}, 6);

    SBackgroundPackage grey(BACKGROUND_FILTER);
    grey.d.adjustSubtype = 2;
    SBackgroundPackage beach(BACKGROUND_PICTURE);
    beach.AddPicture();
    SBackgroundPackage blur(BACKGROUND_BLUR);
    blur.d.blurStrength = 12;
    for (SBackgroundPackage* p : {&grey, &beach, &blur}) {
        SCOPED_TRACE(p->d.filterSubtype);
        const std::unique_ptr<CEffectItem> pItem = BuildEffect(p->d, W, H, services);
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(pItem->GetKind(), KIND_BACKGROUND);
        const cv::Mat out = Draw(*pItem, frame);
        EXPECT_EQ(static_cast<const CBackgroundItem&>(*pItem).GetMaskAge(), 0);
        cv::Mat changed;
        cv::Mat difference;
        cv::absdiff(out, frame, difference);
        // The comparison gives 255 per channel and the conversion to grey joins them: even blue
        // alone leaves about 0.114 * 255 = 29, so a change in one channel counts. Differences of 1
        // or 2 are let through.
        cv::cvtColor(cv::Mat(difference > 2), changed, cv::COLOR_BGR2GRAY);
        EXPECT_EQ(cv::countNonZero(changed & inside), 0) << "the person stays as they are";
        EXPECT_GT(cv::countNonZero(changed & outside), 0.9 * cv::countNonZero(outside));
        if (p == &grey) {
            std::vector<cv::Mat> channels;
            // Grey has equal channels, whereas in the noise blue equals red in about one pixel of
            // 256.
            cv::split(out, channels);
            EXPECT_EQ(cv::countNonZero((channels[0] != channels[2]) & outside), 0);
        }
        if (p == &beach) { // the picture's first frame covers the whole background
            cv::Mat blue;
            // Equal bounds accept nothing but pure blue, so a trace of the camera frame or of the
            // red second frame would fail.
            cv::inRange(out, cv::Scalar(255, 0, 0), cv::Scalar(255, 0, 0), blue);
            EXPECT_EQ(cv::countNonZero(~blue & outside), 0) << "blue everywhere behind";
        }
    }
    EXPECT_TRUE(notifier.Problems().empty());
}

// Every other frame goes to the segmentation, and a frame uses the mask of the last one that
// went (here made at once): never older than the frame before.
TEST(BackgroundItem, SegmentsEveryOtherFrameAndUsesTheLatestMask) {
    class CRecordingRunner final : public IPersonMaskRunner {
    public:
        // Keeps a reference, because the item takes over the runner and the test still reads the
        // list afterwards. The list is declared before the item and so outlives it.
        explicit CRecordingRunner(std::vector<std::int64_t>& submitted) : m_submitted(submitted) {}
        cv::Size GetInputSize() const override { return {256, 144}; }
        void Submit(const cv::Mat&, std::int64_t nFrame) override { m_submitted.push_back(nFrame); }
        bool Collect(cv::Mat& mask, std::int64_t& nFrame) override {
            // Hands out the newest submission once. Frame numbers start at 1, so the initial 0 of
            // m_nCollected matches none of them.
            if (m_submitted.empty() || m_submitted.back() == m_nCollected)
                return false;
            mask.create(GetInputSize(), CV_32FC1);
            mask.setTo(0.0F);
            nFrame = m_nCollected = m_submitted.back();
            return true;
        }

    private:
        std::vector<std::int64_t>& m_submitted;
        std::int64_t m_nCollected = 0;
    };
    std::vector<std::int64_t> submitted;
    CBackgroundItem item(std::make_unique<CRecordingRunner>(submitted));
    item.Prepare({W, H});
    std::vector<std::int64_t> ages;
    cv::Mat frame(H, W, CV_8UC3, cv::Scalar::all(90));
    // Frame 1 goes in and its mask is used at once, age 0; frame 2 is not submitted and uses the
    // mask of frame 1, age 1; frame 3 goes in again, age 0.
    for (int i = 0; i < 5; ++i) {
        item.Draw(frame, false);
        ages.push_back(item.GetMaskAge());
    }
    EXPECT_EQ(submitted, (std::vector<std::int64_t>{1, 3, 5}));
    EXPECT_EQ(ages, (std::vector<std::int64_t>{0, 1, 0, 1, 0}));
}

// The first frame with a mask writes no buffer for the first time, which would map its pages
// on the frame thread: each kind of background was made ready when it was built.
TEST(BackgroundItem, TheFirstFrameWithAMaskMapsNoNewMemory) {
    auto pSegmentation = FixedMaskSegmentation(PersonMask());
    const SEffectServices services{nullptr, nullptr, nullptr, pSegmentation.get()};
    SBackgroundPackage grey(BACKGROUND_FILTER);
    grey.d.adjustSubtype = 2;
    SBackgroundPackage beach(BACKGROUND_PICTURE);
    beach.AddPicture();
    SBackgroundPackage blur(BACKGROUND_BLUR);
    const cv::Mat frame = RandomPicture({W, H}, CV_8UC3, 5);
    for (SBackgroundPackage* p : {&grey, &beach, &blur}) {
        SCOPED_TRACE(p->d.filterSubtype);
        const std::unique_ptr<CEffectItem> pItem = BuildEffect(p->d, W, H, services);
        ASSERT_NE(pItem, nullptr);
        long nFaults[2] = {};
        for (long& nCount : nFaults) {
            // The clone writes its pages before the counting starts, so they are not charged to
            // Draw.
            cv::Mat drawn = frame.clone();
            const long nBefore = MinorPageFaults();
            pItem->Draw(drawn, false);
            nCount = MinorPageFaults() - nBefore;
        }
        // The second draw shows what a draw costs anyway. With pages of 4 KiB, a buffer of 480 *
        // 360 * 3 = 518400 bytes takes 127 pages and even one byte per pixel takes 43, both well
        // above the allowance of 16.
        EXPECT_LE(nFaults[0], nFaults[1] + 16) << "first " << nFaults[0] << ", next " << nFaults[1];
    }
}

// The person's colours do not bleed into the blur around them.
TEST(BackgroundFactory, BlurKeepsThePersonOutOfTheBackground) {
    const cv::Mat person = PersonMask();
    auto pSegmentation = FixedMaskSegmentation(person);
    const SEffectServices services{nullptr, nullptr, nullptr, pSegmentation.get()};
    SBackgroundPackage blur(BACKGROUND_BLUR);
    blur.d.blurStrength = 20;
    const std::unique_ptr<CEffectItem> pItem = BuildEffect(blur.d, W, H, services);
    ASSERT_NE(pItem, nullptr);
    // The background holds no red and the person nothing else, so red found outside the person has
    // come from them.
    cv::Mat frame(H, W, CV_8UC3, cv::Scalar(0, 160, 0));
    frame.setTo(cv::Scalar(0, 0, 255), person);
    const cv::Mat out = Draw(*pItem, frame);
    cv::Mat near, outside;
    // Together the two masks make a ring from about 4 to 16 pixels outside the outline: clear of
    // the soft edge, yet close enough for a blur to reach.
    cv::dilate(person, near, cv::Mat(), {-1, -1}, 16);
    cv::erode(255 - person, outside, cv::Mat(), {-1, -1}, 4);
    std::vector<cv::Mat> channels;
    cv::split(out, channels);
    double nLargestRed = 0;
    cv::minMaxLoc(channels[2], nullptr, &nLargestRed, nullptr, nullptr, near & outside);
    EXPECT_LE(nLargestRed, 25) << "red from the person around their outline";
}

TEST(BackgroundFactory, WithoutAModelBuildsNothingAndSaysSoOnce) {
    int nTries = 0;
    auto pSegmentation = MissingSegmentation(nTries);
    CRecordingNotifier notifier;
    const SEffectServices services{&notifier, nullptr, nullptr, pSegmentation.get()};
    SBackgroundPackage blur(BACKGROUND_BLUR);
    EXPECT_EQ(BuildEffect(blur.d, W, H, services), nullptr);
    EXPECT_EQ(BuildEffect(blur.d, W, H, services), nullptr);
    EXPECT_EQ(nTries, 2);
    EXPECT_EQ(notifier.Problems(), std::vector<std::string>{"no model here: see README"});

    // Packages that cannot be built do not even look for the model; no segmentation at all
    // builds nothing either.
    SBackgroundPackage unknown(9), noFilter(BACKGROUND_FILTER), noPicture(BACKGROUND_PICTURE);
    // The other two packages fail for an unknown subtype and a missing picture. The count of tries
    // must stay at 2, so the package has to be checked before the model is looked for.
    noFilter.d.adjustSubtype = ADJUST_NONE;
    for (SBackgroundPackage* p : {&unknown, &noFilter, &noPicture})
        EXPECT_EQ(BuildEffect(p->d, W, H, services), nullptr);
    EXPECT_EQ(nTries, 2);
    EXPECT_EQ(BuildEffect(blur.d, W, H, SEffectServices{&notifier}), nullptr);

    // Everything else still builds.
    EffectDescriptor grey;
    grey.type = PACKAGE_ADJUSTMENT;
    grey.adjustSubtype = 2;
    EXPECT_NE(BuildEffect(grey, W, H, services), nullptr);
}

TEST(BackgroundFactory, TheInstalledModelMissingNamesThePlacesAndTheReadme) {
    // Folders that do not exist, so the search fails on a machine that has the model too.
    const CDataFolders nowhere(
        SDataPlaces{"/nonexistent/bin", "", "/nonexistent/share", "/nonexistent"});
    std::string error;
    EXPECT_FALSE(FindSegmentationModel(nowhere, error));
    EXPECT_NE(error.find(std::string(SEGMENTATION_MODEL_NAME) + ".onnx"), std::string::npos);
    EXPECT_NE(error.find("/nonexistent/bin/models"), std::string::npos) << error;
    EXPECT_NE(error.find("README"), std::string::npos) << error;
}

// A damaged model file gives a clear error, never a crash, even with a checksum that matches.
TEST(BackgroundModel, DamagedFilesAreRefusedWithAReason) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mirava-model-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::vector<std::pair<std::string, std::string>> files = {
        {"empty.onnx", ""},
        {"garbage.onnx", std::string(4096, '\x8f')},
        {"text.onnx", "ir_version: 6\nthis is not a network\n"},
    };
    const std::filesystem::path real =
        std::filesystem::path(MIRAVA_MODELS_DIR) / (std::string(SEGMENTATION_MODEL_NAME) + ".onnx");
    // With the built model at hand, files cut short at a share of its length are added; at 0.5 the
    // first half is kept. Without it the three files above still run.
    if (std::filesystem::exists(real)) {
        std::ifstream in(real, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        for (const double share : {0.01, 0.2, 0.5, 0.9, 0.999})
            files.emplace_back("cut-" + std::to_string(share) + ".onnx",
                               bytes.substr(0, std::size_t(bytes.size() * share)));
    }
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        std::ofstream(folder / name, std::ios::binary) << bytes;
        // The checksum is made from the damaged bytes themselves, so it matches and the refusal
        // has to come from reading the model. Both streams are temporaries that close at the end
        // of their statement, so the files are complete before Load.
        std::ofstream(folder / (name + MODEL_CHECKSUM_SUFFIX))
            << Sha256Hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        std::string error;
        EXPECT_EQ(CModelSegmenter::Load(folder / name, {256, 144}, error), nullptr);
        EXPECT_NE(error.find((folder / name).string()), std::string::npos) << error;
    }
    std::string error;
    EXPECT_EQ(CModelSegmenter::Load(folder / "none.onnx", {256, 144}, error), nullptr);
    EXPECT_NE(error.find("no such file"), std::string::npos) << error;
    std::filesystem::remove_all(folder);
}

// A model changed since the build recorded its SHA-256 is refused as damaged, however little
// changed: 20 random bytes in each of 12 copies. Without the built model a stand-in takes its
// place, with a checksum of its own.
TEST(BackgroundModel, AModelChangedSinceTheBuildIsRefusedAsDamaged) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mirava-checked-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path real =
        std::filesystem::path(MIRAVA_MODELS_DIR) / (std::string(SEGMENTATION_MODEL_NAME) + ".onnx");
    const bool bBuilt = std::filesystem::exists(real);
    std::string bytes(4096, 'x');
    if (bBuilt) {
        std::ifstream in(real, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto save = [&folder](const std::string& name, const std::string& contents) {
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << contents;
    };
    // One line of 64 hexadecimal digits, two spaces and a file name; the first 66 characters are
    // thus the part that does not depend on the name.
    const std::string checksum =
        Sha256Hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) +
        "  model.onnx\n";
    if (bBuilt) {
        std::ifstream in(real.string() + MODEL_CHECKSUM_SUFFIX);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
                  checksum.substr(0, 66) + real.filename().string() + "\n")
            << "the build's record";
    }
    save("model.onnx.sha256", checksum);
    std::string error;
    // The unchanged model has to load, which shows that the refusals below come from the changed
    // bytes and not from the folder or the checksum file. 4096 equal letters are no model, so
    // without the built one this is skipped.
    if (bBuilt) {
        save("model.onnx", bytes);
        EXPECT_NE(CModelSegmenter::Load(folder / "model.onnx", {256, 144}, error), nullptr)
            << error;
    }

    std::mt19937 random(7);
    for (int nCopy = 0; nCopy < 12; ++nCopy) {
        SCOPED_TRACE(nCopy);
        std::string damaged = bytes;
        std::uniform_int_distribution<std::size_t> where(0, damaged.size() - 1);
        // 0 is left out, as XOR with it would change nothing. Several of the 20 hits may fall on
        // the same byte.
        std::uniform_int_distribution<int> change(1, 255);
        for (int i = 0; i < 20; ++i)
            damaged[where(random)] ^= static_cast<char>(change(random));
        save("model.onnx", damaged);
        EXPECT_EQ(CModelSegmenter::Load(folder / "model.onnx", {256, 144}, error), nullptr);
        EXPECT_NE(error.find((folder / "model.onnx").string() + ": it is damaged: its SHA-256 is"),
                  std::string::npos)
            << error;
    }

    // The last damaged copy is still in place, but the error has to be about the missing checksum
    // file: a model without a record to compare with is refused.
    std::filesystem::remove(folder / "model.onnx.sha256");
    EXPECT_EQ(CModelSegmenter::Load(folder / "model.onnx", {256, 144}, error), nullptr);
    EXPECT_NE(error.find("model.onnx.sha256, which the build writes beside it, cannot be read: no "
                         "such file"),
              std::string::npos)
        << error;
    std::filesystem::remove_all(folder);
}
