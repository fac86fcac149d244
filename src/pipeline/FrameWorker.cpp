/*
 * Runs the pipeline's ticks on one thread, with the outputs opened before the first tick and
 * closed after the last.
 */
#include "pipeline/FrameWorker.h"

namespace mirava {

CFrameWorker::~CFrameWorker() {
    RequestStop();
    Join();
}

void CFrameWorker::Start() {
    if (m_thread.IsRunning())
        return;
    m_bWorkerDone = false;
    m_thread = CWorkerThread("mirava-frames", [this](const std::stop_token& stop) { Run(stop); });
}

void CFrameWorker::RequestStop() {
    m_thread.RequestStop();
    // The loop blocks on this event, not on the stop token, so without it an idle worker would
    // never see the request.
    m_tickEvent.Set();
}

void CFrameWorker::Join() {
    m_thread.Stop();
}

void CFrameWorker::Run(const std::stop_token& stop) {
    m_pipeline.OpenOutputs();
    while (!stop.stop_requested() && (m_nFrameLimit < 0 || m_nTicks < m_nFrameLimit)) {
        m_tickEvent.Wait();
        m_pipeline.Tick();
        ++m_nTicks;
    }
    m_pipeline.CloseOutputs();
    m_bWorkerDone = true;
}

} // namespace mirava
