#pragma once

#include "effects/FaceTracker.h"

namespace mirava {

// Keeps the face where the last detection put it, without following the picture: the partner
// of a fixed face, on pictures where CamShift would wander off (drawings).
class CStillFaceTracker final : public IFaceTracker {
public:
    // Takes the first face; false, clearing the face, when there is none.
    bool AcceptDetection(const std::vector<cv::Rect>& faces, const cv::Mat& frame) override;
    // True while a face is kept.
    bool Track(const cv::Mat& frame) override;
    cv::Rect GetFace() const override { return m_rcFace; }
    void ClearFace() override { m_rcFace = {}; }

private:
    cv::Rect m_rcFace;
};

} // namespace mirava
