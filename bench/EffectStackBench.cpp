// The effect engine's per-frame work on the 480x360 working frame, one core: the render pass of
// an empty stack and of a stack with painted strokes, the stroke composite alone, one face
// detection and one CamShift tracking step on a real photo.

#include "effects/EffectStack.h"
#include "effects/FaceDetector.h"
#include "effects/FaceTracker.h"
#include "effects/PaintLayer.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using namespace mirava;

const char* const FACE_PHOTO = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

cv::Mat FacePhoto() {
    cv::Mat photo = cv::imread(FACE_PHOTO), scaled;
    if (!photo.empty())
        cv::resize(photo, scaled, cv::Size(480, 360));
    return scaled;
}

cv::Mat NoisyFrame() {
    cv::Mat frame(360, 480, CV_8UC3);
    cv::randu(frame, 0, 256);
    return frame;
}

// Strokes over much of the frame, drawn through the preview's mouse as a user would.
void PaintStrokes(CEffectStack& stack, cv::Mat& frame) {
    stack.SetPaintMode(true);
    stack.SetBrushWidth(10);
    for (int y = 30; y < 360; y += 60) {
        stack.ButtonDown(10, y);
        for (int x = 10; x < 480; x += 40) {
            stack.MouseMove(x, y + (x / 40 % 2) * 20);
            stack.RenderFrame(frame);
        }
        stack.ButtonUp(470, y);
        stack.RenderFrame(frame);
    }
    stack.SetPaintMode(false);
}

void BM_RenderEmptyStack(benchmark::State& state) {
    cv::setNumThreads(0);
    CEffectStack stack(480, 360, FindFaceCascade());
    stack.SetPaintMode(false);
    const cv::Mat video = NoisyFrame();
    cv::Mat frame = video.clone();
    for (auto _ : state) {
        const cv::Mat& output = stack.RenderFrame(frame);
        benchmark::DoNotOptimize(output.data);
    }
}
BENCHMARK(BM_RenderEmptyStack)->Unit(benchmark::kMicrosecond);

void BM_RenderPaintedStrokes(benchmark::State& state) {
    cv::setNumThreads(0);
    CEffectStack stack(480, 360, FindFaceCascade());
    const cv::Mat video = NoisyFrame();
    cv::Mat frame = video.clone();
    PaintStrokes(stack, frame);
    for (auto _ : state) {
        state.PauseTiming();
        video.copyTo(frame);
        state.ResumeTiming();
        const cv::Mat& output = stack.RenderFrame(frame);
        benchmark::DoNotOptimize(output.data);
    }
}
BENCHMARK(BM_RenderPaintedStrokes)->Unit(benchmark::kMicrosecond);

// The worst case of the composite: something painted under every pixel.
void BM_CompositeStrokes(benchmark::State& state) {
    cv::setNumThreads(0);
    const cv::Mat video = NoisyFrame();
    cv::Mat canvas = NoisyFrame(), alpha(360, 480, CV_8UC3), frame = video.clone();
    cv::randu(alpha, 1, 256);
    for (auto _ : state) {
        CompositeStrokes(frame, canvas, alpha);
        benchmark::DoNotOptimize(frame.data);
    }
}
BENCHMARK(BM_CompositeStrokes)->Unit(benchmark::kMicrosecond);

void BM_FaceDetection(benchmark::State& state) {
    cv::setNumThreads(0);
    const cv::Mat photo = FacePhoto();
    CHaarFaceDetector detector(FindFaceCascade());
    if (photo.empty() || !detector.HasCascade()) {
        state.SkipWithError("face photo or cascade missing");
        return;
    }
    std::vector<cv::Rect> faces;
    for (auto _ : state) {
        detector.DetectFaces(photo, faces);
        benchmark::DoNotOptimize(faces.data());
    }
    state.counters["faces"] = static_cast<double>(faces.size());
}
BENCHMARK(BM_FaceDetection)->Unit(benchmark::kMillisecond);

void BM_TrackingStep(benchmark::State& state) {
    cv::setNumThreads(0);
    const cv::Mat photo = FacePhoto();
    CHaarFaceDetector detector(FindFaceCascade());
    std::vector<cv::Rect> faces;
    detector.DetectFaces(photo, faces);
    CFaceTracker tracker(480, 360);
    if (!tracker.AcceptDetection(faces, photo)) {
        state.SkipWithError("no face to track");
        return;
    }
    // On a still photo the rectangle settles after a step or two; every step after is the
    // steady-state tracking of a face that keeps still.
    for (auto _ : state)
        benchmark::DoNotOptimize(tracker.Track(photo));
}
BENCHMARK(BM_TrackingStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
