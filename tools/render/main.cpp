// mirava-render: Mirava's engine without a window.

#include "RenderOptions.h"
#include "RenderSinks.h"
#include "RenderSource.h"
#include "RenderStats.h"
#include "engine/Engine.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/SharedFrameBuffer.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>

using namespace mirava;

namespace {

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
long RunRealTime(CEngine& engine, const SRenderOptions& options, const sigset_t& stop,
                 const CFrameFileWriter* pWriter) {
    engine.Start();
    while (!Done(options, engine.GetTickCount(), pWriter) && !StopSignalArrived(stop, 20)) {
    }
    engine.Stop();
    return engine.GetTickCount();
}

// Offline: frames are made back to back on this thread on the engine's virtual clock.
long RunOffline(CEngine& engine, const SRenderOptions& options, const sigset_t& stop,
                const CFrameFileWriter* pWriter) {
    engine.Start();
    while (!Done(options, engine.GetTickCount(), pWriter) && !StopSignalArrived(stop, 0))
        engine.RunOfflineTick();
    return engine.GetTickCount();
}

// The file output of --out, prepared so that a folder or file that cannot be written is
// reported before anything is rendered; null without --out, or with `error` set.
std::unique_ptr<CFrameFileWriter> MakeFileOutput(const SRenderOptions& options,
                                                 std::string& error) {
    std::unique_ptr<CFrameFileWriter> pWriter;
    if (!options.outDir.empty())
        pWriter = std::make_unique<CPngFrameWriter>(options.outDir, options.nFrames);
    else if (!options.outVideo.empty())
        pWriter = std::make_unique<CVideoFrameWriter>(options.outVideo);
    if (pWriter && !pWriter->Prepare(error))
        return nullptr;
    return pWriter;
}

// Applies the packages in order, the first lowest; false with a message when one adds nothing.
bool ApplyEffects(CEngine& engine, const std::vector<std::string>& packages, std::string& error) {
    for (const std::string& package : packages) {
        if (!engine.OpenPackage(package)) {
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

    std::unique_ptr<CFrameFileWriter> pFileOutput = MakeFileOutput(*options, error);
    CFrameFileWriter* pWriter = pFileOutput.get(); // owned by the engine from here on
    if (!error.empty()) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }

    const bool bRealTime = IsRealTime(*options);
    CRenderTimes times;
    SEngineSettings settings;
    settings.eTiming = bRealTime ? EEngineTiming::REAL_TIME : EEngineTiming::OFFLINE;
    if (options->seed)
        settings.nSeed = *options->seed;
    settings.pTickTimes = &times;
    CEngine engine(std::move(settings));
    if (options->bVcam) {
        engine.AddOutput(std::make_unique<CFrameBufferOutput>(std::make_unique<CSharedFrameBuffer>(
            options->bufferName.empty() ? VCAM_BUFFER_NAME : options->bufferName,
            options->eventName.empty() ? VCAM_EVENT_NAME : options->eventName)));
    }
    engine.AddOutput(std::move(pFileOutput));
    if (!ApplyEffects(engine, options->effects, error) ||
        !InstallRenderSource(engine, options->source, error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }

    const long nFrames = bRealTime ? RunRealTime(engine, *options, stop, pWriter)
                                   : RunOffline(engine, *options, stop, pWriter);
    if (options->bStats)
        PrintRenderStats(stdout, nFrames, times);

    if (pWriter && !pWriter->Finish(error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
