#pragma once

#include "effects/EffectStack.h"
#include "frame/FrameSource.h"
#include "frame/PeriodicTimer.h"
#include "pipeline/FrameOutput.h"
#include "pipeline/FramePipeline.h"
#include "pipeline/FrameWorker.h"
#include "pipeline/PreviewSink.h"
#include "pipeline/TickTimes.h"
#include "pipeline/VirtualCamera.h"
#include "platform/Clock.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace mirava {

inline constexpr std::chrono::milliseconds ENGINE_TICK_PERIOD{50};

// Who says when a frame is due.
enum class EEngineTiming {
    REAL_TIME,       // a worker thread, ticked every 50 ms by the engine's own timer
    FRONT_END_TICKS, // a worker thread, ticked by the front end (e.g. a QTimer) through Tick()
    OFFLINE,         // no thread: the caller makes each frame with RunOfflineTick()
};

struct SEngineSettings {
    EEngineTiming eTiming = EEngineTiming::REAL_TIME;
    // How faces are found and followed. Left out: the Haar cascade (FindFaceCascade), on a
    // thread of its own in real time and within each frame offline, and CamShift tracking.
    std::unique_ptr<IDetectionRunner> pDetectionRunner;
    std::unique_ptr<IFaceTracker> pFaceTracker;
    // How background effects tell the person from the background. Left out: the installed
    // network (CPersonSegmentation::ForInstalledModel), on a thread of its own per effect in
    // real time and within each frame offline.
    std::unique_ptr<IPersonSegmentation> pSegmentation;
    // Mirava Camera: which of its parts the composed frames go to, before any output added.
    // None: no virtual camera.
    std::optional<SVirtualCameraSettings> virtualCamera;
    // The engine makes at most this many frames (below 0: no limit): in real time the worker then
    // ends by itself (IsDone), offline RunOfflineTick refuses more.
    long nFrameLimit = -1;
    // Seed of the generator that places effects at random; the same seed, the same places.
    std::uint32_t nSeed = std::mt19937::default_seed;
    // Optional hooks of the front end, which must outlive the engine: the notices of the effects
    // (only queued), each composed frame for the preview (with the selection outline), and the
    // times of the ticks. All but the notices of UI-side operations come on the frame thread.
    IEffectNotifier* pNotifier = nullptr;
    IPreviewSink* pPreview = nullptr;
    ITickTimes* pTickTimes = nullptr;
};

// The real-time engine of Mirava without a window: the frame source, the effect stack with the
// face tracking, the frame pipeline and its outputs, the worker thread and the tick timer.
//
// Threads: the UI thread (whichever thread owns the engine) calls everything; the worker thread
// runs the ticks. SetSource, the effect operations and Tick may come at any time; AddOutput only
// before Start. The destructor stops the worker.
class CEngine {
public:
    explicit CEngine(SEngineSettings settings = {});
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // The composed frames go to the virtual camera of the settings, then to every output added
    // (a recording, a raw stream), in the order added. False (the output is dropped) once the
    // engine has started.
    bool AddOutput(std::unique_ptr<IFrameOutput> pOutput);
    // Replaces the frame source (nullptr: none, black is shown) and returns the previous one.
    std::unique_ptr<IFrameSource> SetSource(std::unique_ptr<IFrameSource> pSource);

    // The applied effects; the UI-side operations of the stack are called on it directly.
    CEffectStack& GetEffects() { return m_effects; }
    // Reads the package at `path`, builds its effect named after the path and inserts it at
    // `nPosition` (-1: on top). False when the package cannot be read, builds nothing or the
    // position is refused; `pProblem`, when given, then says why (see ReadEffect). Reading is
    // done before the stack is locked, so no tick waits for it.
    bool OpenPackage(const std::string& path, int nPosition = -1, std::string* pProblem = nullptr);
    // OpenPackage in two steps, for a front end that reads packages on a thread of its own.
    // BuildPackageEffect builds the effect of a package file's contents (read with
    // CBinFile::ReadContents) on that thread, one package at a time: it draws from the engine's
    // generator and sets up its segmentation. InsertEffect then puts the effect in place. Each
    // says why when it gives nothing, as OpenPackage does.
    std::unique_ptr<CEffectItem> BuildPackageEffect(std::vector<std::uint8_t> contents,
                                                    const std::string& path,
                                                    std::string* pProblem = nullptr);
    bool InsertEffect(std::unique_ptr<CEffectItem> pItem, int nPosition,
                      std::string* pProblem = nullptr);

    // Opens the outputs and, unless offline, starts the worker thread (and, in REAL_TIME, the
    // 50 ms timer). Once.
    void Start();
    // Asks for one frame (any thread); ticks that arrive during a frame merge into one.
    void Tick();
    // Shutdown handshake: the worker finishes the frame it is in (or makes one last one) and ends;
    // IsDone() tells when. Any thread; returns at once.
    void RequestStop();
    bool IsDone() const;
    // RequestStop and wait for the worker to end.
    void Stop();

    // OFFLINE, once started: makes one frame on this thread, with any face detection finished
    // within it, then advances the effects' clock by one tick period. False otherwise.
    bool RunOfflineTick();

    // Frames made so far.
    long GetTickCount() const;
    // True once the current source has given a frame (not the black shown without one). Any
    // thread.
    bool HasSourceFrame() const { return m_pipeline.HasSourceFrame(); }

    // What the outputs tell the user, one line (DescribeOutputs): "Camera output: Mirava Camera
    // (PipeWire), Mirava Camera (/dev/video4)", "No virtual camera: no PipeWire; see README", ...
    // Empty when no output has anything to say. Any thread; it changes while the engine runs,
    // so a front end shows it again from time to time.
    std::string GetOutputStatus() const;

private:
    const EEngineTiming m_eTiming;
    CManualClock m_offlineClock;
    std::mt19937 m_random;
    std::unique_ptr<IPersonSegmentation> m_pSegmentation;
    SEffectServices m_services;
    CEffectStack m_effects;
    CFramePipeline m_pipeline;
    CFrameWorker m_worker;
    std::unique_ptr<CPeriodicTimer> m_pTimer;
    bool m_bStarted = false;
    const long m_nFrameLimit;
    long m_nOfflineTicks = 0;
};

} // namespace mirava
