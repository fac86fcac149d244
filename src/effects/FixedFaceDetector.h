#pragma once

#include "effects/FaceDetector.h"

namespace mirava {

// Reports the same face in every frame, whatever the picture shows: for repeatable renders of
// pictures the cascade cannot read (drawings, such as the portrait the thumbnails are made on).
class CFixedFaceDetector final : public IFaceDetector {
public:
    explicit CFixedFaceDetector(const cv::Rect& face) : m_face(face) {}
    void DetectFaces(const cv::Mat& frame, std::vector<cv::Rect>& faces) override;

private:
    cv::Rect m_face;
};

} // namespace mirava
