// mirava-render: Mirava's frame pipeline without a window.

#include "RenderOptions.h"
#include "RenderSinks.h"
#include "RenderSource.h"
#include "RenderStats.h"
#include "effects/EffectStack.h"
#include "effects/FaceTracker.h"
#include "pipeline/FrameWorker.h"
#include "pipeline/SharedFrameBuffer.h"
#include "platform/PeriodicTimer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

using namespace mirava;

namespace {

constexpr std::chrono::milliseconds TICK_PERIOD{50};

// SIGINT and SIGTERM are blocked in every thread and taken synchronously by the main thread.
sigset_t StopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

bool StopSignalArrived(const sigset_t& signals, long nWaitMs) {
    const timespec wait{nWaitMs / 1000, (nWaitMs % 1000) * 1000000L};
    return sigtimedwait(&signals, nullptr, &wait) > 0;
}

// The frame count is reached, or the frames can no longer be saved.
bool Done(const SRenderOptions& options, long nFrames, const CFrameFileWriter* pWriter) {
    return (options.nFrames >= 0 && nFrames >= options.nFrames) || (pWriter && pWriter->Failed());
}

// Real time: the worker thread makes one frame per 50 ms tick until a stop signal or the count.
long RunRealTime(CFramePipeline& pipeline, const SRenderOptions& options, const sigset_t& stop,
                 const CFrameFileWriter* pWriter) {
    CFrameWorker worker(pipeline);
    worker.Start();
    {
        CPeriodicTimer timer(TICK_PERIOD, [&worker] { worker.Tick(); });
        while (!Done(options, worker.GetTickCount(), pWriter) && !StopSignalArrived(stop, 20)) {
        }
    }
    worker.RequestStop();
    worker.Join();
    return worker.GetTickCount();
}

// Files only: frames are made back to back on this thread; the effects' clock advances one
// tick period per frame.
long RunAsFastAsPossible(CFramePipeline& pipeline, const SRenderOptions& options,
                         const sigset_t& stop, const CFrameFileWriter* pWriter, CManualClock& clock,
                         CDurationLog& ticks) {
    long n = 0;
    for (; !Done(options, n, pWriter) && !StopSignalArrived(stop, 0); ++n) {
        const auto start = std::chrono::steady_clock::now();
        pipeline.Tick();
        ticks.Add(std::chrono::steady_clock::now() - start);
        clock.Advance(TICK_PERIOD.count());
    }
    return n;
}

// The effect stack: in real time with faces detected in the background; otherwise on the
// virtual clock, with each detection done within the frame that asks for it.
std::unique_ptr<CEffectStack> MakeEffects(bool bRealTime, const IClock& virtualClock) {
    if (bRealTime)
        return std::make_unique<CEffectStack>(WORK_WIDTH, WORK_HEIGHT, FindFaceCascade());
    return std::make_unique<CEffectStack>(
        WORK_WIDTH, WORK_HEIGHT,
        std::make_unique<CImmediateFaceDetection>(
            std::make_unique<CHaarFaceDetector>(FindFaceCascade())),
        std::make_unique<CFaceTracker>(WORK_WIDTH, WORK_HEIGHT), nullptr, &virtualClock);
}

// Applies the packages in order, the first lowest; false with a message when one adds nothing.
bool ApplyEffects(CEffectStack& effects, const std::vector<std::string>& packages,
                  std::string& error) {
    for (const std::string& package : packages) {
        const int nBefore = effects.GetCount();
        effects.OpenPackage(package, -1);
        if (effects.GetCount() == nBefore) {
            error = "cannot apply the effect package '" + package +
                    "': not a readable package, or one that makes no effect";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // First of all, so that a stop signal at any later moment ends the run cleanly.
    const sigset_t stop = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::string error;
    const auto options = ParseRenderOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "mirava-render: %s\nTry 'mirava-render --help'.\n", error.c_str());
        return 2;
    }
    if (options->bHelp) {
        std::fputs(RenderUsage(), stdout);
        return 0;
    }
    if (options->bListDevices) {
        PrintDeviceList(stdout);
        return 0;
    }

    std::unique_ptr<CFrameFileWriter> pWriter;
    if (!options->outDir.empty())
        pWriter = std::make_unique<CPngFrameWriter>(options->outDir, options->nFrames);
    else if (!options->outVideo.empty())
        pWriter = std::make_unique<CVideoFrameWriter>(options->outVideo);
    if (pWriter && !pWriter->Prepare(error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }

    std::unique_ptr<IFrameBuffer> pOutput;
    if (options->bVcam) {
        pOutput = std::make_unique<CSharedFrameBuffer>(
            options->bufferName.empty() ? VCAM_BUFFER_NAME : options->bufferName,
            options->eventName.empty() ? VCAM_EVENT_NAME : options->eventName);
    } else {
        pOutput = std::make_unique<CNoFrameBuffer>();
    }

    if (options->seed)
        std::srand(*options->seed);
    const bool bRealTime = IsRealTime(*options);
    CManualClock clock;
    const std::unique_ptr<CEffectStack> pEffects = MakeEffects(bRealTime, clock);
    pEffects->SetPaintMode(false);
    if (!ApplyEffects(*pEffects, options->effects, error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }
    CDurationLog ticks;
    CDurationLog renders;
    CTimedRenderer timedEffects(*pEffects, renders);
    CFramePipeline pipeline(timedEffects, *pOutput, pWriter.get());
    if (!InstallRenderSource(pipeline, options->source, error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }

    long nFrames = 0;
    if (bRealTime) {
        nFrames = RunRealTime(pipeline, *options, stop, pWriter.get());
    } else {
        pipeline.OpenOutput();
        nFrames = RunAsFastAsPossible(pipeline, *options, stop, pWriter.get(), clock, ticks);
    }
    if (options->bStats)
        PrintRenderStats(stdout, nFrames, ticks, renders);

    if (pWriter && !pWriter->Finish(error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
