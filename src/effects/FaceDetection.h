#pragma once

#include "effects/FaceDetector.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace mirava {

// How the render pass obtains face detections: it asks for one on a frame and collects the
// result in a later pass (or the same one), so the pass never waits for the detector. At most
// one detection is outstanding: from `Request` until its result has been collected.
class IFaceDetection {
public:
    virtual ~IFaceDetection() = default;
    // Starts a detection of a copy of `frame` unless one is outstanding (then does nothing).
    virtual void Request(const cv::Mat& frame) = 0;
    // The same while no face is known: an implementation may look less often, or take a quick
    // look first, to spare the processor while nobody is in view. This one is Request.
    virtual void Search(const cv::Mat& frame) { Request(frame); }
    // When the outstanding detection has finished: hands over the faces found and the frame they
    // were found in (swapped into `frame`), ends it and returns true. Otherwise returns false.
    virtual bool Collect(std::vector<cv::Rect>& faces, cv::Mat& frame) = 0;
};

// Runs a detector on its own thread, at a lower priority (nice DETECTION_NICE) than the frame
// thread. All calls come from one thread (the render pass). A search starts at most once per
// search interval and runs the detector's search: with nobody in view the detection thread
// then sleeps most of the time, and a face that comes into view is found within one interval
// and one search.
class CBackgroundFaceDetection final : public IFaceDetection {
public:
    static constexpr std::chrono::milliseconds SEARCH_INTERVAL{250};

    explicit CBackgroundFaceDetection(std::unique_ptr<IFaceDetector> pDetector,
                                      std::chrono::milliseconds searchInterval = SEARCH_INTERVAL);
    // Waits for a detection in progress to end.
    ~CBackgroundFaceDetection() override;
    CBackgroundFaceDetection(const CBackgroundFaceDetection&) = delete;
    CBackgroundFaceDetection& operator=(const CBackgroundFaceDetection&) = delete;

    void Request(const cv::Mat& frame) override;
    void Search(const cv::Mat& frame) override;
    bool Collect(std::vector<cv::Rect>& faces, cv::Mat& frame) override;

private:
    static constexpr int DETECTION_NICE = 10;
    enum class EState { IDLE, RUNNING, DONE };
    // False when a detection is outstanding.
    bool Start(const cv::Mat& frame, bool bSearch);
    void Run();

    std::unique_ptr<IFaceDetector> m_pDetector;
    const std::chrono::milliseconds m_searchInterval;
    std::chrono::steady_clock::time_point m_lastSearch; // caller's thread only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    EState m_eState = EState::IDLE;
    bool m_bStop = false;
    // Owned by the detection thread while RUNNING, by the caller otherwise.
    cv::Mat m_frame;
    bool m_bSearch = false;
    std::vector<cv::Rect> m_faces;
    std::thread m_thread; // last: starts after everything it uses exists
};

// Runs the detector inside Request, on the caller's thread: a frame's detection is ready in the
// same pass. For offline rendering, where the same input must give the same output whatever the
// machine's speed.
class CImmediateFaceDetection final : public IFaceDetection {
public:
    explicit CImmediateFaceDetection(std::unique_ptr<IFaceDetector> pDetector);

    void Request(const cv::Mat& frame) override;
    bool Collect(std::vector<cv::Rect>& faces, cv::Mat& frame) override;

private:
    std::unique_ptr<IFaceDetector> m_pDetector;
    bool m_bDone = false;
    cv::Mat m_frame;
    std::vector<cv::Rect> m_faces;
};

} // namespace mirava
