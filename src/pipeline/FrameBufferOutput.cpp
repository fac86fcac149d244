#include "pipeline/FrameBufferOutput.h"

#include <cstring>

namespace mirava {

namespace {

const SFrameNeed BUFFER_FRAME{{OUTPUT_WIDTH, OUTPUT_HEIGHT}, EFrameFormat::BGR, true};

} // namespace

CFrameBufferOutput::CFrameBufferOutput(std::unique_ptr<IFrameBuffer> pBuffer)
    : m_pBuffer(std::move(pBuffer)) {
}

bool CFrameBufferOutput::Open() {
    m_bOpen = m_pBuffer->Open() && m_pBuffer->GetView() != nullptr;
    m_openStatus = m_pBuffer->GetOpenStatus();
    m_status.Set({EOutputState::NOTE, m_openStatus});
    return m_bOpen;
}

std::optional<SFrameNeed> CFrameBufferOutput::NextNeed() {
    if (!m_bOpen)
        return std::nullopt;
    return BUFFER_FRAME;
}

void CFrameBufferOutput::Write(const SOutputFrame& frame) {
    if (!m_bOpen || frame.nBytes != OUTPUT_FRAME_BYTES)
        return;
    if (!m_pBuffer->Lock()) {
        ++m_nDropped;
        m_nDeliveredInARow = 0;
        SetHeld(true);
        return;
    }
    std::memcpy(m_pBuffer->GetView(), frame.pBytes, OUTPUT_FRAME_BYTES);
    m_pBuffer->Unlock();
    ++m_nDelivered;
    // A reader that lets go now and then still holds the camera back: said until the frames
    // flow again.
    if (++m_nDeliveredInARow >= FLOWING_AGAIN)
        SetHeld(false);
}

void CFrameBufferOutput::SetHeld(bool bHeld) {
    if (bHeld == m_bHeld)
        return;
    m_bHeld = bHeld;
    // Only this output misses the frames: the other cameras and the preview go on.
    const std::string held = "a reader holds the shared buffer's lock, so it gets no frames";
    m_status.Set(
        {EOutputState::NOTE,
         bHeld ? (m_openStatus.empty() ? held : m_openStatus + "; " + held) : m_openStatus});
}

} // namespace mirava
