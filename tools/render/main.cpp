// mirava-render: Mirava's engine without a window.

#include "RenderOptions.h"
#include "RenderSinks.h"
#include "RenderSource.h"
#include "RenderStats.h"
#include "capture/PictureFile.h"
#include "effects/FixedFaceDetector.h"
#include "effects/PersonSegmentation.h"
#include "effects/StillFaceTracker.h"
#include "engine/Engine.h"
#include "pipeline/VcamLookup.h"
#include "pipeline/YuyvStreamOutput.h"
#include "platform/StopSignalWait.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include <opencv2/imgproc.hpp>

using namespace mirava;

namespace {

// The frame count is reached, or the frames can no longer be saved.
bool Done(const SRenderOptions& options, long nFrames, const CFrameFileWriter* pWriter) {
    return (options.nFrames >= 0 && nFrames >= options.nFrames) || (pWriter && pWriter->Failed());
}

// Prints the outputs' status line when it has changed since the last call.
void ReportStatus(const CEngine& engine, std::string& lastStatus) {
    const std::string status = engine.GetOutputStatus();
    if (!status.empty() && status != lastStatus)
        std::fprintf(stderr, "mirava-render: %s\n", status.c_str());
    lastStatus = status;
}

bool StreamEnded(const CYuyvStreamOutput* pStream) {
    return pStream && pStream->HasEnded();
}

// Real time: the worker thread makes one frame per 50 ms tick until a stop signal, the count,
// a frame that cannot be saved, or the end of the raw stream's reader.
long RunRealTime(CEngine& engine, const CYuyvStreamOutput* pStream, const SRenderOptions& options,
                 const sigset_t& stop, const CFrameFileWriter* pWriter) {
    std::string status;
    engine.Start();
    while (!engine.IsDone() && !Done(options, engine.GetTickCount(), pWriter) &&
           !StreamEnded(pStream) && !WaitForSignal(stop, std::chrono::milliseconds(20)))
        ReportStatus(engine, status);
    engine.Stop();
    ReportStatus(engine, status);
    return engine.GetTickCount();
}

// Offline: frames are made back to back on this thread on the engine's virtual clock.
long RunOffline(CEngine& engine, const CYuyvStreamOutput* pStream, const SRenderOptions& options,
                const sigset_t& stop, const CFrameFileWriter* pWriter) {
    std::string status;
    engine.Start();
    ReportStatus(engine, status);
    while (!Done(options, engine.GetTickCount(), pWriter) && !StreamEnded(pStream) &&
           !WaitForSignal(stop, std::chrono::milliseconds(0)))
        engine.RunOfflineTick();
    ReportStatus(engine, status);
    return engine.GetTickCount();
}

// The raw stream of --yuyv-out, opened so that a file that cannot be made is reported before
// anything is rendered; null without --yuyv-out, or with `error` set. On the standard output it
// takes the descriptor, and the standard output then points at the standard error, so that no
// message can get into the frames.
std::unique_ptr<CYuyvStreamOutput> MakeStreamOutput(const std::string& target, std::string& error) {
    if (target.empty())
        return nullptr;
    std::unique_ptr<CYuyvStreamOutput> pStream;
    if (target == STANDARD_OUTPUT) {
        std::fflush(stdout);
        const int fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        dup2(STDERR_FILENO, STDOUT_FILENO);
        pStream = std::make_unique<CYuyvStreamOutput>(fd, "the standard output");
    } else {
        pStream = std::make_unique<CYuyvStreamOutput>(target);
    }
    if (!pStream->Open()) {
        error = pStream->GetStatus().text;
        return nullptr;
    }
    return pStream;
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
        std::string problem;
        if (!engine.OpenPackage(package, -1, &problem)) {
            error = "cannot apply the effect package '" + package + "': " + problem;
            return false;
        }
    }
    return true;
}

// The shared buffer at the names given, else where the lookup puts it.
// Mirava Camera's parts that --vcam feeds, as the options say.
SVirtualCameraSettings VirtualCamera(const SRenderOptions& options) {
    SVirtualCameraSettings camera;
    camera.bufferNames = GivenVcamNames(options.bufferName, options.eventName);
    camera.bPipeWire = options.bPipeWire;
    camera.bLoopback = options.vcamDevice != NO_LOOPBACK_DEVICE;
    camera.loopback.szDevice = options.vcamDevice;
    return camera;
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
        PrintDeviceList(stdout, options->bModes);
        return 0;
    }

    std::unique_ptr<CFrameFileWriter> pFileOutput = MakeFileOutput(*options, error);
    CFrameFileWriter* pWriter = pFileOutput.get(); // owned by the engine from here on
    std::unique_ptr<CThumbnailWriter> pThumbnailOutput;
    if (!options->thumbnail.empty())
        pThumbnailOutput = std::make_unique<CThumbnailWriter>(options->thumbnail);
    CThumbnailWriter* pThumbnail = pThumbnailOutput.get(); // likewise
    std::unique_ptr<CYuyvStreamOutput> pStreamOutput;
    if (error.empty())
        pStreamOutput = MakeStreamOutput(options->yuyvOut, error);
    const CYuyvStreamOutput* pStream = pStreamOutput.get();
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
    // Exactly the frames asked for reach the outputs, whatever the moment the run stops.
    settings.nFrameLimit = options->nFrames;
    if (options->face) {
        // A fixed face takes the place of both detection and tracking.
        settings.pDetectionRunner = std::make_unique<CImmediateDetectionRunner>(
            std::make_unique<CFixedFaceDetector>(*options->face));
        settings.pFaceTracker = std::make_unique<CStillFaceTracker>();
    }
    if (!options->personMask.empty()) {
        // A fixed mask takes the place of the network, for every background effect.
        cv::Mat mask;
        if (!ReadPictureFile(options->personMask, mask, error)) {
            std::fprintf(stderr,
                         "mirava-render: --person-mask: cannot read the mask picture %s: %s\n",
                         options->personMask.c_str(), error.c_str());
            return 1;
        }
        cv::cvtColor(mask, mask, cv::COLOR_BGR2GRAY);
        const cv::Size input = *SegmentationInputSize(SEGMENTATION_MODEL_NAME);
        settings.pSegmentation = std::make_unique<CPersonSegmentation>(
            [mask, input](std::string&) -> std::unique_ptr<IPersonSegmenter> {
                return std::make_unique<CFixedMaskSegmenter>(mask, input);
            },
            bRealTime ? CPersonSegmentation::ERunning::OWN_THREAD
                      : CPersonSegmentation::ERunning::IMMEDIATE);
    }
    if (options->bVcam)
        settings.virtualCamera = VirtualCamera(*options);
    CEngine engine(std::move(settings));
    engine.AddOutput(std::move(pFileOutput));
    engine.AddOutput(std::move(pThumbnailOutput));
    engine.AddOutput(std::move(pStreamOutput));
    if (!ApplyEffects(engine, options->effects, error) ||
        !InstallRenderSource(engine, options->source, error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }

    const long nFrames = bRealTime ? RunRealTime(engine, pStream, *options, stop, pWriter)
                                   : RunOffline(engine, pStream, *options, stop, pWriter);
    if (options->bStats)
        PrintRenderStats(stdout, nFrames, times);

    if (pThumbnail && !pThumbnail->Save(error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }
    if (pWriter && !pWriter->Finish(error)) {
        std::fprintf(stderr, "mirava-render: %s\n", error.c_str());
        return 1;
    }
    // A stream its reader left is over; one the file could not take more of failed.
    if (pStream && pStream->Failed())
        return 1;
    return 0;
}
