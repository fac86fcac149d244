/*
 * Supplies face detections either from a separate thread or directly on the caller's. Both keep
 * one frame and one result, and refuse new work until Collect has taken the last. In the threaded
 * form the state goes from IDLE to RUNNING in Start, to DONE in Run and back to IDLE in Collect.
 */
#include "effects/FaceDetection.h"

#include <sys/resource.h>
#include <unistd.h>

namespace mirava {

// The last search is dated one interval back, so the first Search may start immediately.
CBackgroundFaceDetection::CBackgroundFaceDetection(std::unique_ptr<IFaceDetector> pDetector,
                                                   std::chrono::milliseconds searchInterval)
    : m_pDetector(std::move(pDetector)), m_searchInterval(searchInterval),
      m_lastSearch(std::chrono::steady_clock::now() - searchInterval), m_thread([this] { Run(); }) {
}

CBackgroundFaceDetection::~CBackgroundFaceDetection() {
    {
        // Set under the lock, so the thread cannot miss the change between testing its wait
        // condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CBackgroundFaceDetection::Request(const cv::Mat& frame) {
    Start(frame, false);
}

void CBackgroundFaceDetection::Search(const cv::Mat& frame) {
    const auto now = std::chrono::steady_clock::now();
    // The time advances only when a search really starts; a refused one is tried again on the next
    // call.
    if (now - m_lastSearch >= m_searchInterval && Start(frame, true))
        m_lastSearch = now;
}

bool CBackgroundFaceDetection::Start(const cv::Mat& frame, bool bSearch) {
    {
        std::lock_guard lock(m_mutex);
        if (m_eState != EState::IDLE)
            return false;
        frame.copyTo(m_frame); // reuses the buffer handed back by the last Collect
        m_bSearch = bSearch;
        m_eState = EState::RUNNING;
    }
    m_wake.notify_one();
    return true;
}

bool CBackgroundFaceDetection::Collect(std::vector<cv::Rect>& faces, cv::Mat& frame) {
    std::lock_guard lock(m_mutex);
    if (m_eState != EState::DONE)
        return false;
    faces.swap(m_faces);
    cv::swap(frame, m_frame);
    m_eState = EState::IDLE;
    return true;
}

void CBackgroundFaceDetection::Run() {
    // Detection is background work: where it competes with the frame thread for a core, the
    // frame comes first. Lowering one's own priority needs no privilege; failure changes nothing.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), DETECTION_NICE);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || m_eState == EState::RUNNING; });
        if (m_bStop)
            return;
        // The detector runs unlocked, so Start and Collect return at once meanwhile. Both leave
        // m_frame and m_bSearch alone while the state is RUNNING.
        lock.unlock();
        std::vector<cv::Rect> faces;
        if (m_bSearch)
            m_pDetector->SearchFaces(m_frame, faces);
        else
            m_pDetector->DetectFaces(m_frame, faces);
        lock.lock();
        m_faces = std::move(faces);
        m_eState = EState::DONE;
    }
}

CImmediateFaceDetection::CImmediateFaceDetection(std::unique_ptr<IFaceDetector> pDetector)
    : m_pDetector(std::move(pDetector)) {
}

void CImmediateFaceDetection::Request(const cv::Mat& frame) {
    // An uncollected result is kept, and the new frame ignored.
    if (m_bDone)
        return;
    frame.copyTo(m_frame);
    m_faces.clear();
    m_pDetector->DetectFaces(m_frame, m_faces);
    m_bDone = true;
}

bool CImmediateFaceDetection::Collect(std::vector<cv::Rect>& faces, cv::Mat& frame) {
    if (!m_bDone)
        return false;
    faces.swap(m_faces);
    cv::swap(frame, m_frame);
    m_bDone = false;
    return true;
}

} // namespace mirava
