#pragma once

#include "effects/DetectionRunner.h"
#include "effects/FaceTracker.h"

#include <memory>

namespace mirava {

// Chooses, once per frame, between detecting and tracking the face: the first frame detects;
// after a successful detection the next `GetTrackPeriod() + 1` frames track; a failed detection
// is retried in the next frame; a failed tracking step clears the face and makes the next frame
// detect. A detection may finish passes after it was asked for; until it does, the face counts
// as not found and the detection stays due. Used only by the render pass.
class CFaceCadence {
public:
    CFaceCadence(int nFrameWidth, int nFrameHeight, std::unique_ptr<IDetectionRunner> pRunner,
                 std::unique_ptr<IFaceTracker> pTracker);

    // The face step of one frame; true when the face is known in `frame`.
    bool Step(const cv::Mat& frame);
    // A frame without face items: a detection that finished meanwhile is dropped, since it
    // would be stale by the time face items come back.
    void Idle();

    cv::Rect GetFace() const { return m_pTracker->GetFace(); }
    int GetSinceDetect() const { return m_nSinceDetect; }
    int GetTrackPeriod() const { return m_nTrackPeriod; }

private:
    std::unique_ptr<IDetectionRunner> m_pRunner;
    std::unique_ptr<IFaceTracker> m_pTracker;
    int m_nSinceDetect;
    int m_nTrackPeriod;
    std::vector<cv::Rect> m_faces;
    cv::Mat m_detectedFrame;
};

} // namespace mirava
