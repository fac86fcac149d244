// Every filter operation on the 480x360 working frame, one core, and full filter item draws
// (copy of the frame + operation + scale into the item's picture + copy onto the frame). Each
// operation's iteration includes restoring the input frame (one 518 KB copy).

#include "capture/TestPatternSource.h"
#include "effects/kinds/FilterItem.h"

#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

namespace {

constexpr int W = 480;
constexpr int H = 360;

cv::Mat CameraLikeFrame() {
    cv::Mat frame;
    mirava::CTestPatternSource(W, H).GrabFrame()->copyTo(frame);
    cv::Mat noise(frame.size(), CV_8UC3);
    cv::randu(noise, 0, 12);
    frame += noise;
    return frame;
}

void Configure(mirava::CFilterItem& item, int nCode) {
    item.SetOperation(nCode);
    item.SetLight(20, 50, 30);
    item.SetShift(60, 20, 0);
    item.SetAngle(30);
    static const int SOFTEN3[9] = {1, 1, 1, 1, 8, 1, 1, 1, 1};
    static const int SHARPEN5[25] = {0,  0,  -1, 0,  0,  0,  -1, -2, -1, 0,  -1, -2, 21,
                                     -2, -1, 0,  -1, -2, -1, 0,  0,  0,  -1, 0,  0};
    item.SetKernel(nCode == mirava::OP_KERNEL5 ? SHARPEN5 : SOFTEN3,
                   nCode == mirava::OP_KERNEL5 ? 5 : 16, 0);
    // A scene-like quad and, for the grid, four cells.
    const mirava::Quad quads[] = {{60, 40, 30, 330, 450, 300, 400, 20},
                                  {0, 0, 0, 180, 240, 180, 240, 0},
                                  {240, 0, 240, 180, 480, 180, 480, 0},
                                  {0, 180, 0, 360, 240, 360, 240, 180}};
    item.SetQuads(quads, 1);
}

void BM_Operation(benchmark::State& state) {
    cv::setNumThreads(0); // one core
    const int nCode = static_cast<int>(state.range(0));
    mirava::CFilterItem item;
    Configure(item, nCode);
    const cv::Mat frame = CameraLikeFrame();
    cv::Mat image = frame.clone();
    item.ApplyOperation(image); // warm-up: tables, scratch images
    for (auto _ : state) {
        frame.copyTo(image);
        item.ApplyOperation(image);
        benchmark::DoNotOptimize(image.data);
    }
}
BENCHMARK(BM_Operation)
    ->ArgName("op")
    ->DenseRange(0, 0)
    ->DenseRange(3, mirava::OP_OLD_PHOTO)
    ->Unit(benchmark::kMillisecond);

// Quad warps as a package may ask for them: a grid of c x r cells (args: c, r, 0), or n quads
// each covering the whole frame (args: 0, 0, n); what the factory's limits on quads
// (PACKAGE_MAX_GRID_CELLS, PACKAGE_MAX_WARP_FRAMES) keep a tick at.
void BM_QuadWarpGrid(benchmark::State& state) {
    cv::setNumThreads(0);
    mirava::CFilterItem item;
    item.SetOperation(mirava::OP_QUAD_WARP);
    const int nColumns = static_cast<int>(state.range(0));
    const int nRows = static_cast<int>(state.range(1));
    std::vector<mirava::Quad> quads(static_cast<std::size_t>(state.range(2)),
                                    mirava::Quad{0, 0, 0, H, W, H, W, 0});
    for (int c = 0; c < nColumns; ++c)
        for (int r = 0; r < nRows; ++r) {
            const int x0 = c * (W / nColumns);
            const int x1 = x0 + W / nColumns;
            const int y0 = r * (H / nRows);
            const int y1 = y0 + H / nRows;
            quads.push_back({x0, y0, x0, y1, x1, y1, x1, y0});
        }
    item.SetQuads(quads.data(), static_cast<int>(quads.size()));
    const cv::Mat frame = CameraLikeFrame();
    cv::Mat image = frame.clone();
    for (auto _ : state) {
        frame.copyTo(image);
        item.ApplyOperation(image);
        benchmark::DoNotOptimize(image.data);
    }
}
BENCHMARK(BM_QuadWarpGrid)
    ->ArgNames({"columns", "rows", "whole"})
    ->Args({2, 2, 0})
    ->Args({8, 6, 0})
    ->Args({20, 15, 0})
    ->Args({60, 45, 0})
    ->Args({0, 0, 1})
    ->Args({0, 0, 4})
    ->Args({0, 0, 59})
    ->Unit(benchmark::kMillisecond);

// A whole filter item draw at full size (arg 1) or as a half-size picture-in-picture (arg 2).
void BM_FilterItemDraw(benchmark::State& state) {
    cv::setNumThreads(0);
    const int nCode = static_cast<int>(state.range(0));
    const int nDivisor = static_cast<int>(state.range(1));
    mirava::CFilterItem item;
    Configure(item, nCode);
    item.SetSize(W / nDivisor, H / nDivisor);
    const cv::Mat frame = CameraLikeFrame();
    cv::Mat working = frame.clone();
    item.Draw(working, false);
    for (auto _ : state) {
        frame.copyTo(working);
        benchmark::DoNotOptimize(item.Draw(working, false));
    }
}
BENCHMARK(BM_FilterItemDraw)
    ->ArgNames({"op", "div"})
    ->Args({mirava::OP_NEGATIVE, 1})
    ->Args({mirava::OP_LIGHT, 1})
    ->Args({mirava::OP_SWIRL, 1})
    ->Args({mirava::OP_KERNEL5, 1})
    ->Args({mirava::OP_QUAD_WARP, 1})
    ->Args({mirava::OP_SEPIA, 2})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
