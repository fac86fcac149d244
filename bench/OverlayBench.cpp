// Drawing an overlay onto the 480x360 working frame: a 200x200 still picture with a soft mask,
// and a 20-frame animation covering the whole frame, one frame further on every draw.

#include "effects/kinds/OverlayItem.h"

#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

namespace {

// A decoded package picture of random colours and opacity.
mirava::CPicture RandomPicture(int nWidth, int nHeight) {
    cv::Mat bgra(nHeight, nWidth, CV_8UC4);
    cv::randu(bgra, 0, 256);
    std::vector<std::uint8_t> png;
    cv::imencode(".png", bgra, png);
    mirava::CPicture picture;
    picture.Decode(png.data(), png.size());
    return picture;
}

void DrawLoop(benchmark::State& state, mirava::COverlayItem& item, mirava::CManualClock& clock,
              int nStepMs) {
    cv::Mat frame(360, 480, CV_8UC3, cv::Scalar(40, 90, 160));
    for (auto _ : state) {
        clock.Advance(nStepMs);
        benchmark::DoNotOptimize(item.Draw(frame, false));
    }
}

void BM_OverlayDraw200x200Masked(benchmark::State& state) {
    cv::setNumThreads(0); // one core
    mirava::CManualClock clock;
    mirava::COverlayItem item;
    item.SetServices({&mirava::CNullNotifier::Instance(), &clock});
    item.Load(RandomPicture(200, 200), 2, 1, 200, 200);
    const std::int32_t duration = 100;
    item.SetFrameDurations(&duration, 1);
    item.SetPosition(140, 80);
    DrawLoop(state, item, clock, 50);
}
BENCHMARK(BM_OverlayDraw200x200Masked);

void BM_OverlayDrawAnimation20Frames480x360(benchmark::State& state) {
    cv::setNumThreads(0);
    constexpr int FRAMES = 20;
    mirava::CManualClock clock;
    mirava::COverlayItem item;
    item.SetServices({&mirava::CNullNotifier::Instance(), &clock});
    item.Load(RandomPicture(480, 360 * FRAMES), 2, FRAMES, 480, 360);
    const std::vector<std::int32_t> durations(FRAMES, 50);
    item.SetFrameDurations(durations.data(), FRAMES);
    DrawLoop(state, item, clock, 50);
}
BENCHMARK(BM_OverlayDrawAnimation20Frames480x360);

} // namespace

BENCHMARK_MAIN();
