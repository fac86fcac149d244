/*
 * Scales and flips each frame in a private image, so that the buffer's lock is held for a single
 * copy only.
 */
#include "pipeline/FrameBufferOutput.h"

#include <cstring>

#include <opencv2/core.hpp>

namespace mirava {

CFrameBufferOutput::CFrameBufferOutput(std::unique_ptr<IFrameBuffer> pBuffer)
    : m_pBuffer(std::move(pBuffer)),
      m_outputFrame(cv::Mat::zeros(OUTPUT_HEIGHT, OUTPUT_WIDTH, CV_8UC3)) {
}

bool CFrameBufferOutput::Open() {
    m_bOpen = m_pBuffer->Open() && m_pBuffer->GetView() != nullptr;
    // Set whether or not opening worked, since the buffer may explain a failure.
    m_status.Set({EOutputState::NOTE, m_pBuffer->GetOpenStatus()});
    return m_bOpen;
}

void CFrameBufferOutput::Write(const cv::Mat& frame) {
    if (!m_bOpen)
        return;
    m_scaler.Scale(frame, m_outputFrame, m_outputFrame.size());
    cv::flip(m_outputFrame, m_outputFrame, 0);
    // A dropped frame does not count as delivered.
    if (!m_pBuffer->Lock())
        return;
    std::memcpy(m_pBuffer->GetView(), m_outputFrame.data, OUTPUT_FRAME_BYTES);
    m_pBuffer->Unlock();
    ++m_nDelivered;
}

} // namespace mirava
