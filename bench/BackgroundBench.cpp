// The background effects: one inference of each segmentation network on one core, the render
// pass's own share of the effect (mask smoothing and upsampling, the background, the blend) with
// its heap allocations per tick, and, in real time, how many ticks old the mask a tick uses is.

#include "TickTimes.h"
#include "effects/MaskRunner.h"
#include "effects/PersonSegmentation.h"
#include "effects/kinds/BackgroundItem.h"
#include "effects/kinds/FilterOps.h"

#include <filesystem>
#include <thread>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using namespace mirava;

constexpr const char* PHOTO = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
constexpr int W = 480;
constexpr int H = 360;

cv::Mat WorkFrame() {
    cv::Mat frame;
    cv::resize(cv::imread(PHOTO), frame, cv::Size(W, H));
    return frame;
}

std::unique_ptr<CModelSegmenter> Load(const std::string& name) {
    std::string error;
    auto pModel = CModelSegmenter::Load(std::filesystem::path(MIRAVA_MODELS_DIR) / (name + ".onnx"),
                                        *SegmentationInputSize(name), error);
    return pModel;
}

void BM_Inference(benchmark::State& state, const std::string& name) {
    cv::setNumThreads(0); // one core
    std::unique_ptr<CModelSegmenter> pModel = Load(name);
    if (!pModel) {
        state.SkipWithError("no model: run scripts/fetch-model.sh and build");
        return;
    }
    cv::Mat input, mask;
    cv::resize(WorkFrame(), input, pModel->GetInputSize());
    for (auto _ : state)
        pModel->Segment(input, mask);
}
BENCHMARK_CAPTURE(BM_Inference, square, std::string("selfie_segmentation"))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Inference, landscape, std::string("selfie_segmentation_landscape"))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Hands the render pass a new mask at every tick, as fast segmentation would: the tick then does
// all its own work (smoothing included) every time.
class CEveryTickMask final : public IPersonMaskRunner {
public:
    explicit CEveryTickMask(cv::Mat mask) : m_mask(std::move(mask)) {}
    cv::Size GetInputSize() const override { return m_mask.size(); }
    void Submit(const cv::Mat&, std::int64_t nFrame) override { m_nFrame = nFrame; }
    bool Collect(cv::Mat& mask, std::int64_t& nFrame) override {
        m_mask.copyTo(mask);
        nFrame = m_nFrame;
        return true;
    }

private:
    cv::Mat m_mask;
    std::int64_t m_nFrame = 0;
};

// The tick's share of the effect: everything but the network, which runs on its own thread.
void BM_BackgroundTick(benchmark::State& state) {
    cv::setNumThreads(0);
    const cv::Mat frame = WorkFrame();
    cv::Mat mask(144, 256, CV_32FC1, cv::Scalar(0.0F));
    cv::ellipse(mask, {128, 60}, {30, 40}, 0, 0, 360, cv::Scalar(1.0F), cv::FILLED);
    cv::rectangle(mask, cv::Rect(70, 100, 116, 44), cv::Scalar(1.0F), cv::FILLED);
    cv::GaussianBlur(mask, mask, cv::Size(), 3);
    CBackgroundItem item(std::make_unique<CEveryTickMask>(mask));
    const auto eBackground = static_cast<EBackground>(state.range(0));
    if (eBackground == EBackground::FILTER) {
        auto pFilter = std::make_unique<CFilterItem>();
        pFilter->SetSize(W, H);
        pFilter->SetOperation(OP_GREY);
        item.SetFilter(std::move(pFilter));
    } else {
        item.SetBlur(20);
    }
    item.Prepare(frame.size());
    cv::Mat work = frame.clone();
    item.Draw(work, false);
    TimeTicks(
        state, [&] { item.Draw(work, false); }, [&] { frame.copyTo(work); });
    state.SetLabel(eBackground == EBackground::FILTER ? "grey world" : "strong blur");
}
BENCHMARK(BM_BackgroundTick)
    ->Arg(static_cast<int>(EBackground::BLUR))
    ->Arg(static_cast<int>(EBackground::FILTER))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// In real time, ticks every 50 ms with the network on its own thread: the age of the mask each
// tick uses, in ticks (mask_age_max; mask_age_mean).
void BM_MaskAgeInRealTime(benchmark::State& state) {
    std::unique_ptr<CModelSegmenter> pModel = Load(SEGMENTATION_MODEL_NAME);
    if (!pModel) {
        state.SkipWithError("no model: run scripts/fetch-model.sh and build");
        return;
    }
    const cv::Mat frame = WorkFrame();
    CBackgroundItem item(std::make_unique<CBackgroundMaskRunner>(std::move(pModel)));
    item.SetBlur(20);
    item.Prepare(frame.size());
    cv::Mat work;
    std::int64_t nLargest = 0, nSum = 0, nTicks = 0;
    for (auto _ : state) {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) {
            frame.copyTo(work);
            item.Draw(work, false);
            if (item.GetMaskAge() >= 0) {
                nLargest = std::max(nLargest, item.GetMaskAge());
                nSum += item.GetMaskAge();
                ++nTicks;
            }
            next += std::chrono::milliseconds(50);
            std::this_thread::sleep_until(next);
        }
    }
    state.counters["mask_age_max"] = static_cast<double>(nLargest);
    state.counters["mask_age_mean"] = nTicks ? static_cast<double>(nSum) / nTicks : -1.0;
}
BENCHMARK(BM_MaskAgeInRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
