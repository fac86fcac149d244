#pragma once

#include "effects/FaceDetector.h"
#include "frame/NewestValue.h"
#include "frame/WorkerThread.h"

#include <chrono>
#include <memory>

namespace mirava {

// Where and when the face detector (IFaceDetector) runs for the render pass: the pass asks for a
// detection on a frame and collects the result in a later pass (or the same one), so it never
// waits for the detector. At most one detection is outstanding: from `Request` until its result
// has been collected.
class IDetectionRunner {
public:
    virtual ~IDetectionRunner() = default;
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
class CBackgroundDetectionRunner final : public IDetectionRunner {
public:
    static constexpr std::chrono::milliseconds SEARCH_INTERVAL{250};

    explicit CBackgroundDetectionRunner(std::unique_ptr<IFaceDetector> pDetector,
                                        std::chrono::milliseconds searchInterval = SEARCH_INTERVAL);
    // Waits for a detection in progress to end.
    ~CBackgroundDetectionRunner() override;
    CBackgroundDetectionRunner(const CBackgroundDetectionRunner&) = delete;
    CBackgroundDetectionRunner& operator=(const CBackgroundDetectionRunner&) = delete;

    void Request(const cv::Mat& frame) override;
    void Search(const cv::Mat& frame) override;
    bool Collect(std::vector<cv::Rect>& faces, cv::Mat& frame) override;

private:
    static constexpr int DETECTION_NICE = 10;
    // A frame to look at, and the faces found in it.
    struct SDetection {
        cv::Mat frame;
        bool bSearch = false;
        std::vector<cv::Rect> faces;
    };
    // False when a detection is outstanding.
    bool Start(const cv::Mat& frame, bool bSearch);
    void Run(const std::stop_token& stop);

    std::unique_ptr<IFaceDetector> m_pDetector;
    const std::chrono::milliseconds m_searchInterval;
    // The caller's: when it last searched, whether a detection is outstanding, the detection it
    // asks for and the one it collected.
    std::chrono::steady_clock::time_point m_lastSearch;
    bool m_bOutstanding = false;
    SDetection m_asked;
    SDetection m_collected;
    CNewestValue<SDetection> m_requests;
    CNewestValue<SDetection> m_results;
    SDetection m_working;   // the detection thread's
    CWorkerThread m_thread; // last: starts after everything it uses exists
};

// Runs the detector inside Request, on the caller's thread: a frame's detection is ready in the
// same pass. For offline rendering, where the same input must give the same output whatever the
// machine's speed.
class CImmediateDetectionRunner final : public IDetectionRunner {
public:
    explicit CImmediateDetectionRunner(std::unique_ptr<IFaceDetector> pDetector);

    void Request(const cv::Mat& frame) override;
    bool Collect(std::vector<cv::Rect>& faces, cv::Mat& frame) override;

private:
    std::unique_ptr<IFaceDetector> m_pDetector;
    bool m_bDone = false;
    cv::Mat m_frame;
    std::vector<cv::Rect> m_faces;
};

} // namespace mirava
