/*
 * Puts the engine together from its settings and drives its frames. With a worker, a tick from the
 * engine's own timer or from the front end goes through Tick() to the worker thread, which runs
 * the pipeline over the effect stack; offline, RunOfflineTick calls the same pipeline on the
 * caller's thread and moves a manual clock. Effects are built without touching the stack and
 * inserted afterwards. m_bStarted is set once and never cleared, so an engine cannot be started
 * again after Stop.
 */
#include "engine/Engine.h"

#include "effects/EffectFactory.h"
#include "effects/FaceDetector.h"
#include "effects/PersonSegmentation.h"

#include <opencv2/core/utility.hpp>

namespace mirava {

namespace {

// Only OFFLINE detects inside the frame; FRONT_END_TICKS gets the background runner just as
// REAL_TIME does.
std::unique_ptr<IDetectionRunner> DefaultDetectionRunner(EEngineTiming eTiming) {
    auto pDetector = std::make_unique<CHaarFaceDetector>(FindFaceCascade(), FindQuickLookCascade(),
                                                         cv::Size(WORK_WIDTH, WORK_HEIGHT));
    if (eTiming == EEngineTiming::OFFLINE)
        return std::make_unique<CImmediateDetectionRunner>(std::move(pDetector));
    return std::make_unique<CBackgroundDetectionRunner>(std::move(pDetector));
}

std::unique_ptr<IPersonSegmentation> DefaultSegmentation(EEngineTiming eTiming) {
    return CPersonSegmentation::ForInstalledModel(eTiming == EEngineTiming::OFFLINE
                                                      ? CPersonSegmentation::ERunning::IMMEDIATE
                                                      : CPersonSegmentation::ERunning::OWN_THREAD);
}

} // namespace

// Members are initialised in the order Engine.h declares them, which matters here: m_eTiming is
// read by the later ones, and m_services holds raw pointers to the clock, generator and
// segmentation, so it must precede m_effects, which receives it. m_nFrameLimit is declared after
// m_worker, hence the worker takes the limit from `settings`. The clock pointer is null unless
// offline.
CEngine::CEngine(SEngineSettings settings)
    : m_eTiming(settings.eTiming), m_random(settings.nSeed),
      m_pSegmentation(settings.pSegmentation ? std::move(settings.pSegmentation)
                                             : DefaultSegmentation(m_eTiming)),
      m_services{settings.pNotifier,
                 m_eTiming == EEngineTiming::OFFLINE ? &m_offlineClock : nullptr, &m_random,
                 m_pSegmentation.get()},
      m_effects(WORK_WIDTH, WORK_HEIGHT,
                settings.pDetectionRunner ? std::move(settings.pDetectionRunner)
                                          : DefaultDetectionRunner(m_eTiming),
                settings.pFaceTracker ? std::move(settings.pFaceTracker)
                                      : std::make_unique<CFaceTracker>(WORK_WIDTH, WORK_HEIGHT),
                m_services),
      m_pipeline(m_effects, settings.pPreview, settings.pTickTimes,
                 m_eTiming != EEngineTiming::OFFLINE),
      m_worker(m_pipeline, settings.nFrameLimit), m_nFrameLimit(settings.nFrameLimit) {
    // The preview's mouse selects effects until the user switches to painting.
    m_effects.SetPaintMode(false);
    if (settings.virtualCamera)
        for (auto& pOutput : MakeVirtualCamera(*settings.virtualCamera))
            m_pipeline.AddOutput(std::move(pOutput));
    // In real time the frame, face and segmentation threads each keep their OpenCV calls to
    // themselves. With OpenCV's shared worker pool the frame thread's calls wait on a worker busy
    // with the network or the face search, and on a small machine a 1 ms step then spins for
    // 20-40 ms. Set before any of those threads has work (the pool must not be replaced under
    // a running call); offline rendering keeps the pool.
    if (m_eTiming != EEngineTiming::OFFLINE)
        cv::setNumThreads(0);
}

// The worker must have ended before the members go, since its thread uses the pipeline and the
// effects.
CEngine::~CEngine() {
    Stop();
}

bool CEngine::AddOutput(std::unique_ptr<IFrameOutput> pOutput) {
    if (m_bStarted || !pOutput)
        return false;
    m_pipeline.AddOutput(std::move(pOutput));
    return true;
}

std::unique_ptr<IFrameSource> CEngine::SetSource(std::unique_ptr<IFrameSource> pSource) {
    return m_pipeline.SetSource(std::move(pSource));
}

// When reading gives no effect, the insertion is skipped and the problem ReadEffect reported stays
// as it is.
bool CEngine::OpenPackage(const std::string& path, int nPosition, std::string* pProblem) {
    std::unique_ptr<CEffectItem> pItem =
        ReadEffect(path, WORK_WIDTH, WORK_HEIGHT, m_services, pProblem);
    return pItem && InsertEffect(std::move(pItem), nPosition, pProblem);
}

std::unique_ptr<CEffectItem> CEngine::BuildPackageEffect(std::vector<std::uint8_t> contents,
                                                         const std::string& path,
                                                         std::string* pProblem) {
    return ReadEffect(std::move(contents), path, WORK_WIDTH, WORK_HEIGHT, m_services, pProblem);
}

// The caller gives up the item even when the position is refused. `pProblem` is written only on
// refusal: position 7 gives "there is no place 7 among the effects".
bool CEngine::InsertEffect(std::unique_ptr<CEffectItem> pItem, int nPosition,
                           std::string* pProblem) {
    if (m_effects.Insert(std::move(pItem), nPosition))
        return true;
    if (pProblem)
        *pProblem = "there is no place " + std::to_string(nPosition) + " among the effects";
    return false;
}

void CEngine::Start() {
    if (m_bStarted)
        return;
    m_bStarted = true;
    // No worker runs offline, so the outputs are opened here on the calling thread.
    if (m_eTiming == EEngineTiming::OFFLINE) {
        m_pipeline.OpenOutputs();
        return;
    }
    // Started before the timer exists, so that the timer's first tick finds the worker started.
    m_worker.Start();
    if (m_eTiming == EEngineTiming::REAL_TIME)
        m_pTimer = std::make_unique<CPeriodicTimer>(ENGINE_TICK_PERIOD, [this] { Tick(); });
}

void CEngine::Tick() {
    m_worker.Tick();
}

void CEngine::RequestStop() {
    m_worker.RequestStop();
}

bool CEngine::IsDone() const {
    return m_worker.IsDone();
}

// The timer goes first so that it requests no more ticks, and the stop is requested before Join,
// which would otherwise wait for a worker nobody asked to end. Also reached offline, with the
// worker never started, and a second time from the destructor after an explicit Stop.
void CEngine::Stop() {
    m_pTimer.reset();
    m_worker.RequestStop();
    m_worker.Join();
}

// With a limit of 3, the calls at counts 0, 1 and 2 make frames and the fourth returns false; a
// limit of 0 refuses the first.
bool CEngine::RunOfflineTick() {
    if (m_eTiming != EEngineTiming::OFFLINE || !m_bStarted ||
        (m_nFrameLimit >= 0 && m_nOfflineTicks >= m_nFrameLimit))
        return false;
    m_pipeline.Tick();
    ++m_nOfflineTicks;
    // Advanced after the frame, so the first tick sees the clock's starting time and the third
    // sees it 100 ms later.
    m_offlineClock.Advance(ENGINE_TICK_PERIOD.count());
    return true;
}

// The offline count is a plain long without a lock, so offline this belongs on the thread that
// calls RunOfflineTick.
long CEngine::GetTickCount() const {
    return m_eTiming == EEngineTiming::OFFLINE ? m_nOfflineTicks : m_worker.GetTickCount();
}

std::string CEngine::GetOutputStatus() const {
    return DescribeOutputs(m_pipeline.GetOutputStatuses());
}

} // namespace mirava
