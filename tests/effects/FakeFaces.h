#pragma once

#include "effects/FaceDetection.h"
#include "effects/FaceTracker.h"

#include <memory>

namespace mirava::test {

// A detection the test answers: a request is answered with `result` as soon as `bReady` is set.
// Searches count as requests too, and apart in nSearches.
class CScriptedDetection final : public IFaceDetection {
public:
    void Request(const cv::Mat&) override {
        if (!bOutstanding)
            ++nRequests;
        bOutstanding = true;
    }
    void Search(const cv::Mat& frame) override {
        if (!bOutstanding)
            ++nSearches;
        Request(frame);
    }
    bool Collect(std::vector<cv::Rect>& faces, cv::Mat&) override {
        if (!bOutstanding || !bReady)
            return false;
        bOutstanding = false;
        faces = result;
        return true;
    }

    bool bReady = true;
    std::vector<cv::Rect> result;
    bool bOutstanding = false;
    int nRequests = 0;
    int nSearches = 0;
};

// A tracker that takes the first detected face and tracks as told.
class CScriptedTracker final : public IFaceTracker {
public:
    bool AcceptDetection(const std::vector<cv::Rect>& faces, const cv::Mat&) override {
        face = faces.empty() ? cv::Rect() : faces.front();
        return !faces.empty();
    }
    bool Track(const cv::Mat&) override {
        ++nTracks;
        return bTrackResult;
    }
    cv::Rect GetFace() const override { return face; }
    void ClearFace() override { face = {}; }

    bool bTrackResult = true;
    int nTracks = 0;
    cv::Rect face;
};

// A scripted detection and tracker for a stack or cadence to own, with pointers for the test.
struct SScriptedFaces {
    std::unique_ptr<CScriptedDetection> pDetection = std::make_unique<CScriptedDetection>();
    std::unique_ptr<CScriptedTracker> pTracker = std::make_unique<CScriptedTracker>();
    CScriptedDetection* detection = pDetection.get();
    CScriptedTracker* tracker = pTracker.get();
};

} // namespace mirava::test
