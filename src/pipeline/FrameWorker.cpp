/*
 * Runs the pipeline on a thread of its own, one tick per wake-up of the event, with the stop flag
 * checked between ticks.
 */
#include "pipeline/FrameWorker.h"

namespace mirava {

CFrameWorker::~CFrameWorker() {
    RequestStop();
    Join();
}

void CFrameWorker::Start() {
    if (m_thread.joinable())
        return;
    m_bStopRequested = false;
    m_bWorkerDone = false;
    m_thread = std::thread([this] { Run(); });
}

void CFrameWorker::RequestStop() {
    m_bStopRequested = true;
    // The flag comes first: a worker woken before it was set could wait again for good.
    m_tickEvent.Set();
}

void CFrameWorker::Join() {
    if (m_thread.joinable())
        m_thread.join();
}

void CFrameWorker::Run() {
    m_pipeline.OpenOutputs();
    while (!m_bStopRequested) {
        m_tickEvent.Wait();
        m_pipeline.Tick();
        ++m_nTicks;
    }
    m_bWorkerDone = true;
}

} // namespace mirava
