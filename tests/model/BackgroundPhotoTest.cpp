// The background effects with the real network on real photographs, checked against the masks
// that the independent NumPy interpreter of the TFLite graph made of the same photographs
// (model_converter writes them): the person stays as the camera shows them, what is behind
// changes. Then the smoothing over time on a short video made from a photograph: a still
// person, with camera noise, flickers less than the network's own masks, and a step aside is
// followed at once.

#include "effects/MaskRunner.h"
#include "effects/PersonSegmentation.h"
#include "effects/kinds/BackgroundItem.h"
#include "effects/kinds/MaskSmoother.h"
#include "frame/Resampling.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

constexpr int W = 480;
constexpr int H = 360;
const cv::Size INPUT = *SegmentationInputSize(SEGMENTATION_MODEL_NAME);

struct SPhoto {
    const char* szName;
    const char* szPath;
};
constexpr SPhoto PHOTOS[] = {
    {"messi5", "/usr/share/doc/opencv-doc/examples/data/messi5.jpg"},
    {"astronaut", "/usr/lib/python3/dist-packages/skimage/data/astronaut.png"},
    {"camera", "/usr/lib/python3/dist-packages/skimage/data/camera.png"},
};

std::unique_ptr<CModelSegmenter> LoadModel() {
    std::string error;
    return CModelSegmenter::Load(std::filesystem::path(MIRAVA_MODELS_DIR) /
                                     (std::string(SEGMENTATION_MODEL_NAME) + ".onnx"),
                                 INPUT, error);
}

cv::Mat WorkFrame(const char* szPath) {
    cv::Mat frame;
    cv::resize(cv::imread(szPath, cv::IMREAD_COLOR), frame, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
    return frame;
}

class BackgroundPhotoTest : public testing::TestWithParam<SPhoto> {
protected:
    void SetUp() override {
        if (!LoadModel())
            GTEST_SKIP() << "no person-segmentation model (scripts/fetch-model.sh never ran)";
    }
};

} // namespace

TEST_P(BackgroundPhotoTest, KeepsThePersonAndChangesWhatIsBehind) {
    const SPhoto& photo = GetParam();
    const cv::Mat reference = cv::imread(
        std::string(MIRAVA_REFERENCE_MASKS) + "/" + photo.szName + ".png", cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(reference.empty()) << "the reference masks of model_converter";
    cv::Mat referenceFull, person, behind;
    cv::resize(reference, referenceFull, cv::Size(W, H), 0, 0, cv::INTER_LINEAR);
    // Away from the outline, where the reference is sure.
    cv::erode(referenceFull > 230, person, cv::Mat(), {-1, -1}, 6);
    cv::erode(referenceFull < 25, behind, cv::Mat(), {-1, -1}, 6);
    ASSERT_GT(cv::countNonZero(person), 2000);
    ASSERT_GT(cv::countNonZero(behind), 2000);

    const cv::Mat frame = WorkFrame(photo.szPath);
    for (const int nStrength : {6, 20}) {
        SCOPED_TRACE(nStrength);
        CBackgroundItem item(std::make_unique<CImmediateMaskRunner>(LoadModel()));
        item.SetBlur(nStrength);
        item.Prepare(frame.size());
        cv::Mat out = frame.clone();
        item.Draw(out, false);
        cv::Mat difference;
        cv::cvtColor(cv::abs(out - frame), difference, cv::COLOR_BGR2GRAY);
        const int nKept = cv::countNonZero((difference <= 2) & person);
        EXPECT_GE(nKept, 0.97 * cv::countNonZero(person)) << "the person stays as they are";
        const double changed = cv::mean(difference, behind)[0];
        EXPECT_GE(changed, nStrength > 10 ? 6.0 : 3.0) << "what is behind is blurred";
    }
}

INSTANTIATE_TEST_SUITE_P(Photos, BackgroundPhotoTest, testing::ValuesIn(PHOTOS),
                         [](const auto& test) { return std::string(test.param.szName); });

// A short video from a photograph: twelve frames of a still person with the noise of a camera,
// then the person a step to the right.
TEST(BackgroundVideoTest, SmoothingCalmsAStillPersonAndFollowsAStep) {
    std::unique_ptr<CModelSegmenter> pModel = LoadModel();
    if (!pModel)
        GTEST_SKIP() << "no person-segmentation model (scripts/fetch-model.sh never ran)";
    const cv::Mat still = WorkFrame(PHOTOS[1].szPath);
    cv::Mat stepped;
    cv::warpAffine(still, stepped, cv::Matx23d(1, 0, 60, 0, 1, 0), still.size(), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    CBilinearMap toHalf(still.size(), {W / 2, H / 2});
    CBilinearMap toInput({W / 2, H / 2}, INPUT);
    CMaskSmoother smoother;
    smoother.Prepare(INPUT);
    cv::theRNG().state = 3;
    double rawFlicker = 0, keptFlicker = 0;
    cv::Mat previousRaw, previousKept, half, input, raw;
    for (int i = 0; i < 13; ++i) {
        cv::Mat frame = (i < 12 ? still : stepped).clone();
        cv::Mat noise(frame.size(), CV_16SC3);
        cv::randn(noise, 0, 6);
        frame.convertTo(frame, CV_16SC3);
        cv::add(frame, noise, frame);
        frame.convertTo(frame, CV_8UC3);
        toHalf.Apply(frame, half);
        toInput.Apply(half, input);
        ASSERT_TRUE(pModel->Segment(input, raw));
        smoother.Add(raw);
        if (i >= 2 && i < 12) {
            rawFlicker += cv::norm(raw, previousRaw, cv::NORM_L1);
            keptFlicker += cv::norm(smoother.GetMask(), previousKept, cv::NORM_L1);
        }
        previousRaw = raw.clone();
        previousKept = smoother.GetMask().clone();
    }
    RecordProperty("raw_flicker", std::to_string(rawFlicker));
    RecordProperty("kept_flicker", std::to_string(keptFlicker));
    EXPECT_LT(keptFlicker, 0.7 * rawFlicker) << "a still person shimmers less";
    // After the step, the kept mask cut at 0.5 is the network's own.
    const cv::Mat keptCut = smoother.GetMask() > 0.5F, rawCut = raw > 0.5F;
    const double iou = cv::countNonZero(keptCut & rawCut) /
                       std::max(1.0, double(cv::countNonZero(keptCut | rawCut)));
    EXPECT_GE(iou, 0.97) << "the step is followed at once";
}
