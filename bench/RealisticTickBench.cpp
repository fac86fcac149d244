// One tick of the frame pipeline with a realistic stack, built by the effect factory: a looping
// overlay animation, a colour filter, a distortion, a warp overlay and a face accessory while the
// face is tracked. The source is a photograph with a face; the face is found once up front and
// handed to the stack as its detection, so the tick measures tracking, not the Haar detector
// (which runs on its own thread in the application).

#include "PipelineFakes.h"
#include "TickTimes.h"
#include "effects/DetectionRunner.h"
#include "effects/EffectFactory.h"
#include "effects/EffectStack.h"
#include "effects/FaceTracker.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/FramePipeline.h"
#include "platform/Clock.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using namespace mirava;

constexpr const char* PHOTO = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

// A camera-sized still of the photograph.
class CPhotoSource final : public IFrameSource {
public:
    CPhotoSource() { cv::resize(cv::imread(PHOTO), m_frame, cv::Size(640, 480)); }
    const cv::Mat* GrabFrame() override { return &m_frame; }

private:
    cv::Mat m_frame;
};

// Reports the faces found once in the working frame.
class CKnownFaces final : public IFaceDetector {
public:
    explicit CKnownFaces(std::vector<cv::Rect> faces) : m_faces(std::move(faces)) {}
    void DetectFaces(const cv::Mat&, std::vector<cv::Rect>& faces) override { faces = m_faces; }

private:
    std::vector<cv::Rect> m_faces;
};

std::vector<cv::Rect> FacesInPhoto() {
    cv::Mat work;
    cv::resize(cv::imread(PHOTO), work, cv::Size(WORK_WIDTH, WORK_HEIGHT));
    std::vector<cv::Rect> faces;
    CHaarFaceDetector(FindFaceCascade()).DetectFaces(work, faces);
    return faces;
}

// A strip of `nFrames` frames of nWidth x nHeight, soft-edged, as a package carries it.
std::vector<std::uint8_t> Strip(int nWidth, int nHeight, int nFrames) {
    cv::Mat strip(nHeight * nFrames, nWidth, CV_8UC4);
    for (int r = 0; r < strip.rows; ++r)
        for (int c = 0; c < strip.cols; ++c)
            strip.at<cv::Vec4b>(r, c) =
                cv::Vec4b(cv::saturate_cast<uchar>(r), 120, cv::saturate_cast<uchar>(c * 2),
                          cv::saturate_cast<uchar>(c * 255 / nWidth));
    std::vector<std::uint8_t> png;
    cv::imencode(".png", strip, png);
    return png;
}

struct SPicturePackage {
    EffectDescriptor descriptor;
    std::vector<std::uint8_t> png;
    std::vector<std::int32_t> durations;
    std::vector<Quad> quads;

    SPicturePackage(int nType, int nWidth, int nHeight, int nFrames) {
        png = Strip(nWidth, nHeight, nFrames);
        durations.assign(std::size_t(nFrames), 100);
        descriptor.type = nType;
        descriptor.width = nWidth;
        descriptor.height = nHeight;
        descriptor.frameCount = nFrames;
        descriptor.frameDurations = durations.data();
        descriptor.imageData = png.data();
        descriptor.imageSize = static_cast<std::int32_t>(png.size());
    }
};

void Add(CEffectStack& stack, const EffectDescriptor& descriptor) {
    if (!stack.Insert(BuildEffect(descriptor, WORK_WIDTH, WORK_HEIGHT, {}), -1))
        std::abort();
}

void BM_TickRealisticStack(benchmark::State& state) {
    cv::setNumThreads(0); // one core
    std::vector<cv::Rect> faces = FacesInPhoto();
    if (faces.empty()) {
        state.SkipWithError("no face found in the photograph");
        return;
    }
    CManualClock clock;
    CEffectStack stack(WORK_WIDTH, WORK_HEIGHT,
                       std::make_unique<CImmediateDetectionRunner>(
                           std::make_unique<CKnownFaces>(std::move(faces))),
                       std::make_unique<CFaceTracker>(WORK_WIDTH, WORK_HEIGHT), {.pClock = &clock});
    stack.SetPaintMode(false);

    SPicturePackage animation(PACKAGE_OVERLAY, 160, 120, 10);
    animation.descriptor.x = 300;
    animation.descriptor.y = 220;
    Add(stack, animation.descriptor);
    EffectDescriptor sepia;
    sepia.type = PACKAGE_ADJUSTMENT;
    sepia.adjustSubtype = 11;
    Add(stack, sepia);
    EffectDescriptor swirl;
    swirl.type = PACKAGE_DISTORTION;
    swirl.filterSubtype = 4;
    Add(stack, swirl);
    SPicturePackage warp(PACKAGE_WARP_OVERLAY, 200, 150, 1);
    warp.quads = {{20, 20, 180, 20, 20, 130, 180, 130}};
    warp.descriptor.quadCount = 1;
    warp.descriptor.quads = warp.quads.data();
    warp.descriptor.x = 20;
    warp.descriptor.y = 200;
    Add(stack, warp.descriptor);
    SPicturePackage hat(PACKAGE_FACE, 100, 100, 1);
    hat.descriptor.anchorMode = 7;
    Add(stack, hat.descriptor);

    CFramePipeline pipeline(stack);
    pipeline.AddOutput(
        std::make_unique<CFrameBufferOutput>(std::make_unique<CMemoryFrameBuffer>()));
    pipeline.SetSource(std::make_unique<CPhotoSource>());
    pipeline.OpenOutputs();
    // Warm-up: first-use allocations, the first detection, and the first tracking of the face,
    // which starts on the tick after its detection.
    for (int i = 0; i < 2; ++i) {
        pipeline.Tick();
        clock.Advance(50);
    }
    TimeTicks(
        state, [&] { pipeline.Tick(); }, [&] { clock.Advance(50); });
}
BENCHMARK(BM_TickRealisticStack)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
