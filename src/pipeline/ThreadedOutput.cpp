#include "pipeline/ThreadedOutput.h"

#include <cstring>

namespace mirava {

CThreadedOutput::CThreadedOutput(std::unique_ptr<IFrameOutput> pOutput)
    : m_pOutput(std::move(pOutput)) {
}

CThreadedOutput::~CThreadedOutput() {
    Stop();
}

bool CThreadedOutput::Open() {
    const bool bOpen = m_pOutput->Open();
    m_need = bOpen ? m_pOutput->NextNeed() : std::nullopt;
    if (m_need) {
        // Every buffer made now: the hand-off swaps them, and no frame allocates.
        const std::size_t nBytes = m_need->FrameBytes();
        m_handed.bytes.resize(nBytes);
        m_writing.bytes.resize(nBytes);
        m_frames.emplace(SCopy{std::vector<std::uint8_t>(nBytes), {}});
        m_thread =
            CWorkerThread("mirava-output", [this](const std::stop_token& stop) { Run(stop); });
    }
    return bOpen;
}

std::optional<SFrameNeed> CThreadedOutput::NextNeed() {
    if (m_pOutput->HasEnded())
        return std::nullopt;
    return m_need;
}

void CThreadedOutput::Write(const SOutputFrame& frame) {
    m_handed.bytes.resize(frame.nBytes);
    std::memcpy(m_handed.bytes.data(), frame.pBytes, frame.nBytes);
    m_handed.frame = frame;
    m_handed.frame.pBytes = m_handed.bytes.data();
    m_frames->Publish(m_handed);
}

void CThreadedOutput::Run(const std::stop_token& stop) {
    while (m_frames->Wait(stop))
        if (m_frames->Take(m_writing))
            WriteCopy(m_writing);
    // Asked to stop: the frame still waiting is written too.
    if (m_frames->Take(m_writing))
        WriteCopy(m_writing);
}

void CThreadedOutput::WriteCopy(SCopy& copy) {
    copy.frame.pBytes = copy.bytes.data();
    // Every frame is handed over, one number after the other: a gap was replaced unwritten.
    if (m_nLastWritten != 0 && copy.frame.nSequence > m_nLastWritten + 1)
        m_nMissed += static_cast<long>(copy.frame.nSequence - m_nLastWritten - 1);
    m_nLastWritten = copy.frame.nSequence;
    m_pOutput->Write(copy.frame);
}

void CThreadedOutput::Stop() {
    m_thread.Stop();
}

} // namespace mirava
