// Turning one camera frame into the 480x360 working frame. BM_WorkFrame: all the work, the
// conversion (YUYV to blue-green-red, or a JPEG decode), the 4:3 centre and the scaling. "old":
// a 320x240 YUYV request, cv::imdecode, the whole frame scaled (a 16:9 one squeezed), all on the
// frame thread's tick; "new": the mode chosen now, TurboJPEG decoding scaled down where the 4:3
// centre still holds 480x360, the centre scaled. BM_TickShare: the part of the new path that
// runs on the tick: all of it for YUYV; for MJPEG, which the capture decodes on a thread of its
// own, taking the decoded frame and scaling its centre. With the heap allocations per frame;
// "min" is the least of the repetitions, the figure least disturbed by other work.

#include "HeapCounter.h"
#include "capture/FrameConversion.h"
#include "frame/FrameScaler.h"
#include "frame/NewestValue.h"
#include "frame/WorkFrame.h"

#include <algorithm>
#include <linux/videodev2.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

const char* const PHOTO = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";
// Cameras send MJPEG at about this quality.
constexpr int JPEG_QUALITY = 90;

enum class EPath { OLD, NEW };

// A camera frame of a real photograph (noise when opencv-doc is missing), as the camera sends it.
std::vector<std::uint8_t> CameraFrame(std::uint32_t nFormat, int nWidth, int nHeight) {
    cv::Mat photo = cv::imread(PHOTO);
    if (photo.empty()) {
        photo.create(nHeight, nWidth, CV_8UC3);
        cv::randu(photo, cv::Scalar::all(0), cv::Scalar::all(255));
    }
    cv::resize(photo, photo, {nWidth, nHeight}, 0, 0, cv::INTER_AREA);
    std::vector<std::uint8_t> bytes;
    if (nFormat == V4L2_PIX_FMT_MJPEG) {
        cv::imencode(".jpg", photo, bytes, {cv::IMWRITE_JPEG_QUALITY, JPEG_QUALITY});
        return bytes;
    }
    // YUYV: what the bytes hold does not change the cost.
    bytes.resize(static_cast<std::size_t>(nWidth) * nHeight * 2);
    cv::randu(cv::Mat(1, static_cast<int>(bytes.size()), CV_8UC1, bytes.data()), 0, 256);
    return bytes;
}

// The frame as the code before the mode choice turned it into the working frame.
bool OldPath(const mirava::SFrameLayout& layout, const std::vector<std::uint8_t>& bytes,
             cv::Mat& frame, mirava::CFrameScaler& scaler, cv::Mat& work) {
    if (layout.nPixelFormat == V4L2_PIX_FMT_MJPEG) {
        const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8UC1,
                              const_cast<std::uint8_t*>(bytes.data()));
        cv::imdecode(encoded, cv::IMREAD_COLOR, &frame);
    } else if (!mirava::ConvertToBgr(layout, bytes.data(), bytes.size(), frame)) {
        return false;
    }
    scaler.Scale(frame, work, work.size());
    return true;
}

bool NewPath(const mirava::SFrameLayout& layout, const std::vector<std::uint8_t>& bytes,
             cv::Mat& frame, mirava::CFrameScaler& scaler, cv::Mat& work) {
    if (!mirava::ConvertToBgr(layout, bytes.data(), bytes.size(), frame))
        return false;
    scaler.Scale(frame(mirava::FourByThreeCentre(frame.size())), work, work.size());
    return true;
}

void BM_WorkFrame(benchmark::State& state, std::uint32_t nFormat, int nWidth, int nHeight,
                  EPath ePath) {
    cv::setNumThreads(0);
    const std::vector<std::uint8_t> bytes = CameraFrame(nFormat, nWidth, nHeight);
    mirava::SFrameLayout layout{nFormat, nWidth, nHeight, 0};
    if (nFormat == V4L2_PIX_FMT_MJPEG && ePath == EPath::NEW)
        layout.nScaleDown = mirava::DecodeScaleDown({nWidth, nHeight});
    const auto path = ePath == EPath::OLD ? OldPath : NewPath;
    cv::Mat frame;
    cv::Mat work(mirava::WORK_HEIGHT, mirava::WORK_WIDTH, CV_8UC3);
    mirava::CFrameScaler scaler;
    if (!path(layout, bytes, frame, scaler, work)) { // warm-up: first-use allocations
        state.SkipWithError("the frame does not convert");
        return;
    }
    const std::int64_t nBefore = HeapAllocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(path(layout, bytes, frame, scaler, work));
    state.counters["allocs_per_frame"] =
        static_cast<double>(HeapAllocations() - nBefore) / static_cast<double>(state.iterations());
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_TickShare(benchmark::State& state, std::uint32_t nFormat, int nWidth, int nHeight) {
    cv::setNumThreads(0);
    const std::vector<std::uint8_t> bytes = CameraFrame(nFormat, nWidth, nHeight);
    mirava::SFrameLayout layout{nFormat, nWidth, nHeight, 0};
    const bool bDecodedElsewhere = nFormat == V4L2_PIX_FMT_MJPEG;
    if (bDecodedElsewhere)
        layout.nScaleDown = mirava::DecodeScaleDown({nWidth, nHeight});
    cv::Mat decoded;
    cv::Mat frame;
    cv::Mat work(mirava::WORK_HEIGHT, mirava::WORK_WIDTH, CV_8UC3);
    mirava::CFrameScaler scaler;
    mirava::CNewestValue<cv::Mat> newest;
    if (!NewPath(layout, bytes, decoded, scaler, work)) {
        state.SkipWithError("the frame does not convert");
        return;
    }
    const auto tick = [&] {
        if (!bDecodedElsewhere)
            return NewPath(layout, bytes, frame, scaler, work);
        newest.Publish(decoded); // the decoding thread's part: handing the frame over
        if (!newest.Take(frame))
            return false;
        scaler.Scale(frame(mirava::FourByThreeCentre(frame.size())), work, work.size());
        cv::swap(frame, decoded); // the next frame, as decoded
        return true;
    };
    tick(); // warm-up
    const std::int64_t nBefore = HeapAllocations();
    for (auto _ : state)
        benchmark::DoNotOptimize(tick());
    state.counters["allocs_per_frame"] =
        static_cast<double>(HeapAllocations() - nBefore) / static_cast<double>(state.iterations());
}

double Least(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

// In microseconds, with the least of the repetitions beside the usual figures.
void MicrosecondsWithLeast(benchmark::internal::Benchmark* pBench) {
    pBench->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Least);
}

} // namespace

BENCHMARK_CAPTURE(BM_WorkFrame, yuyv_320x240_old, V4L2_PIX_FMT_YUYV, 320, 240, EPath::OLD)
    ->Apply(MicrosecondsWithLeast);
BENCHMARK_CAPTURE(BM_WorkFrame, yuyv_640x480_old, V4L2_PIX_FMT_YUYV, 640, 480, EPath::OLD)
    ->Apply(MicrosecondsWithLeast);
BENCHMARK_CAPTURE(BM_WorkFrame, yuyv_640x480_new, V4L2_PIX_FMT_YUYV, 640, 480, EPath::NEW)
    ->Apply(MicrosecondsWithLeast);
BENCHMARK_CAPTURE(BM_WorkFrame, mjpeg_640x480_old, V4L2_PIX_FMT_MJPEG, 640, 480, EPath::OLD)
    ->Apply(MicrosecondsWithLeast);
BENCHMARK_CAPTURE(BM_WorkFrame, mjpeg_640x480_new, V4L2_PIX_FMT_MJPEG, 640, 480, EPath::NEW)
    ->Apply(MicrosecondsWithLeast);
BENCHMARK_CAPTURE(BM_WorkFrame, mjpeg_1280x720_old, V4L2_PIX_FMT_MJPEG, 1280, 720, EPath::OLD)
    ->Apply(MicrosecondsWithLeast);
BENCHMARK_CAPTURE(BM_WorkFrame, mjpeg_1280x720_new, V4L2_PIX_FMT_MJPEG, 1280, 720, EPath::NEW)
    ->Apply(MicrosecondsWithLeast);

BENCHMARK_CAPTURE(BM_TickShare, yuyv_640x480, V4L2_PIX_FMT_YUYV, 640, 480)
    ->Apply(MicrosecondsWithLeast);
BENCHMARK_CAPTURE(BM_TickShare, mjpeg_640x480, V4L2_PIX_FMT_MJPEG, 640, 480)
    ->Apply(MicrosecondsWithLeast);
BENCHMARK_CAPTURE(BM_TickShare, mjpeg_1280x720, V4L2_PIX_FMT_MJPEG, 1280, 720)
    ->Apply(MicrosecondsWithLeast);

BENCHMARK_MAIN();
