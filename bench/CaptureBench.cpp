// Turning one camera frame into the blue-green-red frame image, per pixel format and size: the
// work a grab adds on top of waiting for the camera.

#include "capture/FrameConversion.h"

#include <linux/videodev2.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

// A frame with some texture, so that JPEG decoding does real work.
cv::Mat Texture(int nWidth, int nHeight) {
    cv::Mat picture(nHeight, nWidth, CV_8UC3);
    cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
    return picture;
}

void Convert(benchmark::State& state, std::uint32_t nFormat) {
    cv::setNumThreads(0);
    const int nWidth = static_cast<int>(state.range(0));
    const int nHeight = nWidth * 3 / 4;
    std::vector<std::uint8_t> bytes;
    mirava::SFrameLayout layout{nFormat, nWidth, nHeight, 0};
    if (nFormat == V4L2_PIX_FMT_MJPEG) {
        cv::imencode(".jpg", Texture(nWidth, nHeight), bytes);
    } else {
        layout.nStride = static_cast<std::size_t>(nWidth) * 2;
        const cv::Mat texture = Texture(nWidth * 2, nHeight).reshape(1).colRange(0, nWidth * 2);
        bytes.assign(texture.begin<std::uint8_t>(), texture.end<std::uint8_t>());
    }
    cv::Mat frame;
    for (auto _ : state) {
        const bool bOk = mirava::ConvertToBgr(layout, bytes.data(), bytes.size(), frame);
        benchmark::DoNotOptimize(bOk);
    }
}

void BM_ConvertYuyv(benchmark::State& state) {
    Convert(state, V4L2_PIX_FMT_YUYV);
}
void BM_ConvertMjpeg(benchmark::State& state) {
    Convert(state, V4L2_PIX_FMT_MJPEG);
}

} // namespace

BENCHMARK(BM_ConvertYuyv)->Arg(320)->Arg(640)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertMjpeg)->Arg(320)->Arg(640)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
