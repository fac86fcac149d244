/*
 * Keeps the latest detection's first rectangle as the face; a rectangle without area counts as no
 * face.
 */
#include "effects/StillFaceTracker.h"

namespace mirava {

bool CStillFaceTracker::AcceptDetection(const std::vector<cv::Rect>& faces, const cv::Mat&) {
    m_rcFace = faces.empty() ? cv::Rect() : faces.front();
    return !m_rcFace.empty();
}

bool CStillFaceTracker::Track(const cv::Mat&) {
    return !m_rcFace.empty();
}

} // namespace mirava
