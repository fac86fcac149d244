// libFuzzer target: any bytes as an effect package, built by the factory into an effect stack
// the way the user adds an effect, then selected, dragged and drawn for a few frames with a face
// in view, including a frame long after the animation would have ended. The package is read
// here rather than by ReadEffect so that the fuzzer's own limits (FuzzLimits.h) apply to it.

#include "FuzzLimits.h"
#include "PackageFile.h"
#include "effects/EffectFactory.h"
#include "effects/EffectStack.h"
#include "effects/FixedFaceDetector.h"
#include "package/EffectFile.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

// A tenth of the working frame each way: nothing in the stack depends on the frame size, and
// the per-pixel work (each of a forged package's quads may warp the whole frame) is what sets
// the pace of the fuzzer.
constexpr int FRAME_WIDTH = 48;
constexpr int FRAME_HEIGHT = 36;

// The face the detector reports in every frame, so face accessories are placed and drawn.
const cv::Rect FACE(18, 10, 12, 15);

// A frame with skin-coloured pixels where the face is, so tracking has a hue to follow.
const cv::Mat& SourceFrame() {
    static const cv::Mat frame = [] {
        cv::Mat image(FRAME_HEIGHT, FRAME_WIDTH, CV_8UC3, cv::Scalar(40, 90, 30));
        cv::ellipse(image, (FACE.tl() + FACE.br()) / 2, FACE.size() / 2, 0, 0, 360,
                    cv::Scalar(120, 150, 220), cv::FILLED);
        return image;
    }();
    return frame;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::DropDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string path = fuzz::WritePackageFile(pData, nSize);
    CEffectFile package;
    if (path.empty() || !package.Open(path, true))
        return 0;
    const EffectDescriptor* pDescriptor = package.GetDescriptor();
    if (pDescriptor == nullptr)
        return 0;
    // Rejected: kept out of the corpus, so the search does not go on from it.
    if (!fuzz::FramesWithinLimit(*pDescriptor))
        return -1;
    EffectDescriptor descriptor = *pDescriptor;
    descriptor.quadCount = std::min(descriptor.quadCount, fuzz::FUZZ_MAX_QUADS);

    CManualClock clock;
    std::mt19937 random;
    const SEffectServices services{nullptr, &clock, &random};
    CEffectStack stack(
        FRAME_WIDTH, FRAME_HEIGHT,
        std::make_unique<CImmediateDetectionRunner>(std::make_unique<CFixedFaceDetector>(FACE)),
        std::make_unique<CFaceTracker>(FRAME_WIDTH, FRAME_HEIGHT), services);
    stack.SetPaintMode(false);
    // As the engine adds a package: built by the factory, then put on top.
    stack.Insert(BuildEffect(descriptor, FRAME_WIDTH, FRAME_HEIGHT, services), -1);
    if (stack.GetCount() == 0)
        return 0;
    if (stack.Select(0)) {
        stack.SetMouseState(MOUSE_MOVING);
        stack.DragMove(30, 20);
    }
    // The first frame starts the animation and detects the face, the next ones track it; the
    // last comes long after any animation would have played out.
    static cv::Mat frame;
    for (const std::int64_t nStepMs : {0, 50, 60000}) {
        clock.Advance(nStepMs);
        SourceFrame().copyTo(frame);
        stack.RenderFrame(frame);
    }
    return 0;
}
