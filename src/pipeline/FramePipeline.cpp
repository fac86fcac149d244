#include "pipeline/FramePipeline.h"

namespace mirava {

CFramePipeline::CFramePipeline(IFrameRenderer& effects, IPreviewSink* pPreview, ITickTimes* pTimes,
                               bool bOutputThreads)
    : m_effects(effects), m_pPreview(pPreview), m_pTimes(pTimes), m_outputs(bOutputThreads),
      m_placeholder(cv::Mat::zeros(WORK_HEIGHT, WORK_WIDTH, CV_8UC3)),
      m_sourceFrame(m_placeholder.size(), CV_8UC3, cv::Scalar::all(0)),
      m_workFrame(m_placeholder.size(), CV_8UC3, cv::Scalar::all(0)) {
}

std::unique_ptr<IFrameSource> CFramePipeline::SetSource(std::unique_ptr<IFrameSource> pSource) {
    std::lock_guard lock(m_sourceMutex);
    std::swap(m_pSource, pSource);
    m_bSourceFrame = false;
    return pSource;
}

void CFramePipeline::Tick() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    GrabAndScale();
    const auto renderStart = Clock::now();
    const cv::Mat& composed = m_effects.RenderFrame(m_workFrame);
    const auto renderEnd = Clock::now();
    if (m_pPreview)
        m_pPreview->DrawPreview(m_workFrame);
    m_outputs.Deliver(composed);
    if (m_pTimes)
        m_pTimes->AddTick(Clock::now() - start, renderEnd - renderStart);
}

void CFramePipeline::GrabAndScale() {
    std::lock_guard lock(m_sourceMutex);
    // Without a source the black placeholder is shown. A source that has no new frame (a camera
    // slower than the tick, a video that stalls or went away) leaves its last frame, and the
    // effects are drawn over that again rather than over their own previous result.
    const cv::Mat* pFrame = m_pSource ? m_pSource->GrabFrame() : &m_placeholder;
    if (pFrame && !pFrame->empty() && pFrame->type() == CV_8UC3) {
        m_scaler.Scale((*pFrame)(FourByThreeCentre(pFrame->size())), m_sourceFrame,
                       m_sourceFrame.size());
        if (m_pSource)
            m_bSourceFrame = true;
    }
    m_sourceFrame.copyTo(m_workFrame);
}

} // namespace mirava
