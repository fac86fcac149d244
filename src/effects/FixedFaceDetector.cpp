/*
 * Reports the face given at construction, or none for an empty frame.
 */
#include "effects/FixedFaceDetector.h"

namespace mirava {

void CFixedFaceDetector::DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) {
    faces.clear();
    if (!frame.empty())
        faces.push_back(m_face);
}

} // namespace mirava
