// The face search in real time, as the application runs it: the effect stack with one face
// accessory, faces detected on their own thread, a render pass every 50 ms.
// - BM_SearchWithNoFace: the test pattern (nobody in view) for 10 s; reports the processor use
//   of the whole program while searching, in percent of one core (cpu_pct). The detection thread
//   runs at a lower priority, so on a busy machine it gets less than it asks for; hence also the
//   processor time of one search on this thread (search_ms) and what a search every
//   SEARCH_INTERVAL costs (search_pct).
// - BM_FaceComesIntoView: 1 s of the test pattern, then a webcam-like close-up of a face (a
//   crop of OpenCV's messi5.jpg); reports the time from the first frame with the face to the
//   first frame with the accessory drawn (latency_ms, median and worst of the repetitions);
//   far:1 shows the whole photograph, whose face is about 35 pixels high.
//   On a busy machine the low-priority detection thread waits for the processor, so also the
//   processor time of the search that finds the face (found_ms) and the latency it allows on a
//   free core: a search interval, that search and one tick (bound_ms).

#include "capture/TestPatternSource.h"
#include "effects/DetectionRunner.h"
#include "effects/EffectStack.h"
#include "effects/FaceDetector.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using namespace mirava;
using Clock = std::chrono::steady_clock;

constexpr int W = 480;
constexpr int H = 360;
constexpr auto TICK = std::chrono::milliseconds(50);

// Stands in for a face accessory: notes the frames it is drawn in.
class CFaceMarker final : public CEffectItem {
public:
    CFaceMarker() { SetKind(KIND_FACE); }
    bool Draw(cv::Mat&, bool) override {
        m_bDrawn = true;
        return true;
    }
    bool TakeDrawn() { return std::exchange(m_bDrawn, false); }

private:
    bool m_bDrawn = false;
};

cv::Mat Pattern() {
    cv::Mat frame;
    CTestPatternSource(W, H).GrabFrame()->copyTo(frame);
    return frame;
}

// A face about 100 pixels high, as a webcam shows it close up, or (bFar) about 35 pixels high,
// as it shows someone sitting a few metres away.
cv::Mat FaceInView(bool bFar) {
    const cv::Mat photo = cv::imread("/usr/share/doc/opencv-doc/examples/data/messi5.jpg");
    cv::Mat frame;
    if (!photo.empty())
        cv::resize(bFar ? photo : photo(cv::Rect(166, 55, 160, 120)), frame, cv::Size(W, H));
    return frame;
}

double CpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ProcessSeconds() {
    return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

double ThreadSeconds() {
    return CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// The median processor time of one search of `frame` on this thread.
double SearchMilliseconds(const cv::Mat& frame) {
    CHaarFaceDetector detector(FindFaceCascade(), FindQuickLookCascade());
    std::vector<cv::Rect> faces;
    std::vector<double> searchesMs;
    for (int n = 0; n < 9; ++n) {
        const double fStart = ThreadSeconds();
        detector.SearchFaces(frame, faces);
        searchesMs.push_back(1e3 * (ThreadSeconds() - fStart));
    }
    std::sort(searchesMs.begin(), searchesMs.end());
    return searchesMs[searchesMs.size() / 2];
}

struct SStack {
    CEffectStack stack{W, H, FindFaceCascade()};
    CFaceMarker* pMarker = nullptr;

    SStack() {
        stack.SetPaintMode(false);
        auto pMarkerItem = std::make_unique<CFaceMarker>();
        pMarker = pMarkerItem.get();
        stack.Insert(std::move(pMarkerItem), -1);
    }
    // One render pass of a copy of `frame` at the next tick; true when the accessory was drawn.
    bool Tick(const cv::Mat& frame, Clock::time_point& next, cv::Mat& work) {
        std::this_thread::sleep_until(next);
        next += TICK;
        frame.copyTo(work);
        stack.RenderFrame(work);
        return pMarker->TakeDrawn();
    }
};

void BM_SearchWithNoFace(benchmark::State& state) {
    const cv::Mat pattern = Pattern();
    for (auto _ : state) {
        SStack faces;
        cv::Mat work;
        auto next = Clock::now();
        for (int n = 0; n < 20; ++n) // settle
            faces.Tick(pattern, next, work);
        const double fCpuStart = ProcessSeconds();
        const auto wallStart = Clock::now();
        for (int n = 0; n < 200; ++n)
            faces.Tick(pattern, next, work);
        const double fWall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        state.counters["cpu_pct"] = 100.0 * (ProcessSeconds() - fCpuStart) / fWall;
    }
    const double fSearchMs = SearchMilliseconds(pattern);
    state.counters["search_ms"] = fSearchMs;
    state.counters["search_pct"] =
        100.0 * fSearchMs /
        static_cast<double>(CBackgroundDetectionRunner::SEARCH_INTERVAL.count());
}
BENCHMARK(BM_SearchWithNoFace)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FaceComesIntoView(benchmark::State& state) {
    const cv::Mat pattern = Pattern();
    const cv::Mat face = FaceInView(state.range(0) != 0);
    if (face.empty()) {
        state.SkipWithError("no face picture (opencv-doc)");
        return;
    }
    std::vector<double> latenciesMs;
    for (auto _ : state) {
        SStack faces;
        cv::Mat work;
        auto next = Clock::now();
        for (int n = 0; n < 20; ++n)
            faces.Tick(pattern, next, work);
        const auto shown = next;
        bool bDrawn = false;
        for (int n = 0; n < 100 && !bDrawn; ++n)
            bDrawn = faces.Tick(face, next, work);
        if (!bDrawn) {
            state.SkipWithError("the face was not found within 5 s");
            return;
        }
        latenciesMs.push_back(
            std::chrono::duration<double, std::milli>(next - TICK - shown).count());
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    state.counters["latency_ms"] = latenciesMs[latenciesMs.size() / 2];
    state.counters["worst_ms"] = latenciesMs.back();
    const double fFoundMs = SearchMilliseconds(face);
    state.counters["found_ms"] = fFoundMs;
    state.counters["bound_ms"] =
        static_cast<double>((CBackgroundDetectionRunner::SEARCH_INTERVAL + TICK).count()) +
        fFoundMs;
}
BENCHMARK(BM_FaceComesIntoView)
    ->ArgName("far")
    ->DenseRange(0, 1)
    ->Iterations(9)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
