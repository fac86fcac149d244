// mirava-render: Mirava's frame pipeline without a window.

#include "RenderOptions.h"
#include "RenderSinks.h"
#include "RenderSource.h"
#include "effects/EffectStack.h"
#include "pipeline/FrameWorker.h"
#include "pipeline/SharedFrameBuffer.h"
#include "platform/PeriodicTimer.h"

#include <csignal>
#include <cstdio>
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

bool Done(const SRenderOptions& options, long nFrames) {
    return options.nFrames >= 0 && nFrames >= options.nFrames;
}

// Real time: the worker thread makes one frame per 50 ms tick until a stop signal or the count.
void RunRealTime(CFramePipeline& pipeline, const SRenderOptions& options, const sigset_t& stop) {
    CFrameWorker worker(pipeline);
    worker.Start();
    {
        CPeriodicTimer timer(TICK_PERIOD, [&worker] { worker.Tick(); });
        while (!Done(options, worker.GetTickCount()) && !StopSignalArrived(stop, 20)) {
        }
    }
    worker.RequestStop();
    worker.Join();
}

// Files only: frames are made back to back on this thread.
void RunAsFastAsPossible(CFramePipeline& pipeline, const SRenderOptions& options,
                         const sigset_t& stop) {
    for (long n = 0; !Done(options, n) && !StopSignalArrived(stop, 0); ++n)
        pipeline.Tick();
}

} // namespace

int main(int argc, char** argv) {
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

    const sigset_t stop = StopSignals();
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    std::unique_ptr<CPngFrameWriter> pWriter;
    if (!options->outDir.empty()) {
        pWriter = std::make_unique<CPngFrameWriter>(options->outDir, options->nFrames);
        if (!pWriter->Prepare(error)) {
            std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
            return 1;
        }
    }

    std::unique_ptr<IFrameBuffer> pOutput;
    if (options->bVcam) {
        pOutput = std::make_unique<CSharedFrameBuffer>(
            options->bufferName.empty() ? VCAM_BUFFER_NAME : options->bufferName,
            options->eventName.empty() ? VCAM_EVENT_NAME : options->eventName);
    } else {
        pOutput = std::make_unique<CNoFrameBuffer>();
    }

    CEffectStack effects(WORK_WIDTH, WORK_HEIGHT, FindFaceCascade());
    effects.SetPaintMode(false);
    CFramePipeline pipeline(effects, *pOutput, pWriter.get());
    if (!InstallRenderSource(pipeline, options->source, error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }

    if (options->bVcam) {
        RunRealTime(pipeline, *options, stop);
    } else {
        pipeline.OpenOutput();
        RunAsFastAsPossible(pipeline, *options, stop);
    }

    if (pWriter && pWriter->GetFailed() > 0) {
        std::fprintf(stderr, "mirava-render: %ld frames could not be saved in '%s'\n",
                     pWriter->GetFailed(), options->outDir.c_str());
        return 1;
    }
    return 0;
}
