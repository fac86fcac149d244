/*
 * Decides per frame whether to ask for a detection or to track, using m_nSinceDetect as the state:
 * above the period means a detection is due. Step requests and collects in one call, so a detector
 * that finishes at once serves the same frame.
 */
#include "effects/FaceCadence.h"

namespace mirava {

CFaceCadence::CFaceCadence(int nFrameWidth, int nFrameHeight,
                           std::unique_ptr<IFaceDetection> pDetection,
                           std::unique_ptr<IFaceTracker> pTracker)
    : m_pDetection(std::move(pDetection)), m_pTracker(std::move(pTracker)) {
    const bool bNoFrame = nFrameWidth == 0 || nFrameHeight == 0;
    m_nTrackPeriod = bNoFrame ? 100 : 1000;
    m_nSinceDetect = m_nTrackPeriod + 1;
}

bool CFaceCadence::Step(const cv::Mat& frame) {
    if (m_nSinceDetect > m_nTrackPeriod) {
        // With a face tracked this is the periodic check; without one, a search.
        if (m_pTracker->GetFace().empty())
            m_pDetection->Search(frame);
        else
            m_pDetection->Request(frame);
        if (!m_pDetection->Collect(m_faces, m_detectedFrame))
            return false;
        // A rejected result leaves the counter above the period, so the next Step asks again.
        if (!m_pTracker->AcceptDetection(m_faces, m_detectedFrame))
            return false;
        m_nSinceDetect = 0;
        return true;
    }
    // Values 0 to 1000 track, which makes 1001 frames.
    ++m_nSinceDetect;
    if (m_pTracker->Track(frame))
        return true;
    m_pTracker->ClearFace();
    m_nSinceDetect = m_nTrackPeriod + 1;
    return false;
}

void CFaceCadence::Idle() {
    m_pDetection->Collect(m_faces, m_detectedFrame);
}

} // namespace mirava
