/*
 * Takes each composed frame through the outputs in turn: ask for the need, fetch that conversion,
 * write it. An output with no need costs no conversion.
 */
#include "pipeline/OutputStage.h"

#include "pipeline/ThreadedOutput.h"

#include <chrono>

namespace mirava {

void COutputStage::Add(std::unique_ptr<IFrameOutput> pOutput) {
    if (!pOutput)
        return;
    if (m_bOwnThreads && pOutput->MayWait()) {
        auto pThreaded = std::make_unique<CThreadedOutput>(std::move(pOutput));
        // A plain pointer for Close(); m_outputs owns the object.
        m_threaded.push_back(pThreaded.get());
        pOutput = std::move(pThreaded);
    }
    m_outputs.push_back(std::move(pOutput));
}

bool COutputStage::Open() {
    bool bAll = true;
    // Open() stands left of the && so that a failed output does not keep the later ones from being
    // opened.
    for (const auto& pOutput : m_outputs)
        bAll = pOutput->Open() && bAll;
    return bAll;
}

void COutputStage::Deliver(const cv::Mat& composed) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // All outputs share this one time stamp and number; the first frame is number 1.
    m_conversions.SetFrame(
        composed, std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(), ++m_nFrames);
    for (const auto& pOutput : m_outputs) {
        const std::optional<SFrameNeed> need = pOutput->NextNeed();
        if (!need)
            continue;
        if (const SOutputFrame* pFrame = m_conversions.Get(*need))
            pOutput->Write(*pFrame);
    }
}

void COutputStage::Close() {
    for (CThreadedOutput* pThreaded : m_threaded)
        pThreaded->Stop();
}

std::vector<SOutputStatus> COutputStage::GetStatuses() const {
    std::vector<SOutputStatus> statuses;
    statuses.reserve(m_outputs.size());
    for (const auto& pOutput : m_outputs)
        statuses.push_back(pOutput->GetStatus());
    return statuses;
}

} // namespace mirava
