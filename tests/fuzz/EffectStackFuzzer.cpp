// libFuzzer target: any bytes as an effect package, built by the factory into an effect stack
// the way the user adds an effect, then selected, dragged and drawn for a few frames with a face
// in view, including a frame long after the animation would have ended.

#include "PackageFile.h"
#include "effects/EffectFactory.h"
#include "effects/EffectStack.h"

#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

// A quarter of the working frame each way: nothing in the stack depends on the frame size, and
// a small frame keeps each run short enough for the fuzzer to explore.
constexpr int FRAME_WIDTH = 120;
constexpr int FRAME_HEIGHT = 90;

// Reports the same face in every frame, so face accessories are placed and drawn.
class CFixedFaceDetector final : public IFaceDetector {
public:
    void DetectFaces(const cv::Mat&, std::vector<cv::Rect>& faces) override {
        faces.assign(1, cv::Rect(45, 25, 30, 38));
    }
};

// A frame with skin-coloured pixels where the face is, so tracking has a hue to follow.
const cv::Mat& SourceFrame() {
    static const cv::Mat frame = [] {
        cv::Mat image(FRAME_HEIGHT, FRAME_WIDTH, CV_8UC3, cv::Scalar(40, 90, 30));
        cv::ellipse(image, cv::Point(60, 44), cv::Size(14, 18), 0, 0, 360,
                    cv::Scalar(120, 150, 220), cv::FILLED);
        return image;
    }();
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string path = fuzz::WritePackageFile(pData, nSize);
    if (path.empty())
        return 0;
    CManualClock clock;
    std::mt19937 random;
    const SEffectServices services{nullptr, &clock, &random};
    CEffectStack stack(
        FRAME_WIDTH, FRAME_HEIGHT,
        std::make_unique<CImmediateDetectionRunner>(std::make_unique<CFixedFaceDetector>()),
        std::make_unique<CFaceTracker>(FRAME_WIDTH, FRAME_HEIGHT), services);
    stack.SetPaintMode(false);
    // As the engine adds a package: read and built by the factory, then put on top.
    stack.Insert(ReadEffect(path, FRAME_WIDTH, FRAME_HEIGHT, services), -1);
    if (stack.GetCount() == 0)
        return 0;
    if (stack.Select(0)) {
        stack.SetMouseState(MOUSE_MOVING);
        stack.DragMove(75, 50);
    }
    static cv::Mat frame;
    for (const std::int64_t nStepMs : {0, 50, 50, 60000}) {
        clock.Advance(nStepMs);
        SourceFrame().copyTo(frame);
        stack.RenderFrame(frame);
    }
    return 0;
}
