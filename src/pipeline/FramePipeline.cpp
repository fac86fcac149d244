#include "pipeline/FramePipeline.h"

#include <cstring>

#include <opencv2/imgproc.hpp>

namespace mirava {

CFramePipeline::CFramePipeline(IFrameRenderer& effects, IFrameBuffer& output,
                               IPreviewSink* pPreview)
    : m_effects(effects), m_output(output), m_pPreview(pPreview),
      m_placeholder(cv::Mat::zeros(WORK_HEIGHT, WORK_WIDTH, CV_8UC3)),
      m_sourceFrame(m_placeholder.size(), CV_8UC3, cv::Scalar::all(0)),
      m_workFrame(m_placeholder.size(), CV_8UC3, cv::Scalar::all(0)),
      m_outputFrame(cv::Mat::zeros(OUTPUT_HEIGHT, OUTPUT_WIDTH, CV_8UC3)) {
}

bool CFramePipeline::OpenOutput() {
    m_bOutputOpen = m_output.Open() && m_output.GetView() != nullptr;
    return m_bOutputOpen;
}

std::unique_ptr<IFrameSource> CFramePipeline::SetSource(std::unique_ptr<IFrameSource> pSource) {
    std::lock_guard lock(m_sourceMutex);
    std::swap(m_pSource, pSource);
    return pSource;
}

void CFramePipeline::Tick() {
    GrabAndScale();
    m_effects.RenderFrame(m_workFrame);
    if (m_pPreview)
        m_pPreview->DrawPreview(m_workFrame);
    cv::resize(m_workFrame, m_outputFrame, m_outputFrame.size(), 0, 0, cv::INTER_LINEAR);
    cv::flip(m_outputFrame, m_outputFrame, 0);
    Deliver();
}

void CFramePipeline::GrabAndScale() {
    std::lock_guard lock(m_sourceMutex);
    // Without a source the black placeholder is shown. A source that has no new frame (a camera
    // slower than the tick, a video that stalls or went away) leaves its last frame, and the
    // effects are drawn over that again rather than over their own previous result.
    const cv::Mat* pFrame = m_pSource ? m_pSource->GrabFrame() : &m_placeholder;
    if (pFrame && !pFrame->empty() && pFrame->type() == CV_8UC3)
        cv::resize(*pFrame, m_sourceFrame, m_sourceFrame.size(), 0, 0, cv::INTER_LINEAR);
    m_sourceFrame.copyTo(m_workFrame);
}

void CFramePipeline::Deliver() {
    if (!m_bOutputOpen || !m_output.Lock())
        return;
    std::memcpy(m_output.GetView(), m_outputFrame.data, OUTPUT_FRAME_BYTES);
    m_output.Unlock();
    ++m_nDelivered;
}

} // namespace mirava
