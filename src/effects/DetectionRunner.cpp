/*
 * Two ways to run a face detector for a caller that asks with Request or Search and picks up the
 * answer with Collect. The background runner hands a copy of the frame to its thread through one
 * slot and gets the faces back through another; the immediate runner detects inside Request. In
 * both, a flag set by the request and cleared by Collect turns further requests away until the
 * result is taken.
 */
#include "effects/DetectionRunner.h"

namespace mirava {

// The last search is dated one interval back, so the first Search may start at once.
CBackgroundDetectionRunner::CBackgroundDetectionRunner(std::unique_ptr<IFaceDetector> pDetector,
                                                       std::chrono::milliseconds searchInterval)
    : m_pDetector(std::move(pDetector)), m_searchInterval(searchInterval),
      m_lastSearch(std::chrono::steady_clock::now() - searchInterval),
      // Detection is background work: where it competes with the frame thread for a core, the
      // frame comes first.
      m_thread(
          "mirava-faces", [this](const std::stop_token& stop) { Run(stop); }, DETECTION_NICE) {
}

CBackgroundDetectionRunner::~CBackgroundDetectionRunner() {
    m_thread.Stop();
}

void CBackgroundDetectionRunner::Request(const cv::Mat& frame) {
    Start(frame, false);
}

void CBackgroundDetectionRunner::Search(const cv::Mat& frame) {
    const auto now = std::chrono::steady_clock::now();
    // The time moves on only when a search really started; one refused by an outstanding detection
    // is tried again at the next call.
    if (now - m_lastSearch >= m_searchInterval && Start(frame, true))
        m_lastSearch = now;
}

bool CBackgroundDetectionRunner::Start(const cv::Mat& frame, bool bSearch) {
    if (m_bOutstanding)
        return false;
    frame.copyTo(m_asked.frame); // reuses a buffer handed back by an earlier Collect
    m_asked.bSearch = bSearch;
    m_requests.Publish(m_asked);
    m_bOutstanding = true;
    return true;
}

bool CBackgroundDetectionRunner::Collect(std::vector<cv::Rect>& faces, cv::Mat& frame) {
    if (!m_results.Take(m_collected))
        return false;
    faces.swap(m_collected.faces);
    cv::swap(frame, m_collected.frame);
    m_bOutstanding = false;
    return true;
}

void CBackgroundDetectionRunner::Run(const std::stop_token& stop) {
    while (m_requests.Wait(stop)) {
        m_requests.Take(m_working);
        m_working.faces.clear();
        if (m_working.bSearch)
            m_pDetector->SearchFaces(m_working.frame, m_working.faces);
        else
            m_pDetector->DetectFaces(m_working.frame, m_working.faces);
        m_results.Publish(m_working);
    }
}

CImmediateDetectionRunner::CImmediateDetectionRunner(std::unique_ptr<IFaceDetector> pDetector)
    : m_pDetector(std::move(pDetector)) {
}

void CImmediateDetectionRunner::Request(const cv::Mat& frame) {
    if (m_bDone)
        return;
    frame.copyTo(m_frame);
    // Collect swaps the caller's old list in here, so it is emptied before the detector fills it.
    m_faces.clear();
    m_pDetector->DetectFaces(m_frame, m_faces);
    m_bDone = true;
}

bool CImmediateDetectionRunner::Collect(std::vector<cv::Rect>& faces, cv::Mat& frame) {
    if (!m_bDone)
        return false;
    faces.swap(m_faces);
    cv::swap(frame, m_frame);
    m_bDone = false;
    return true;
}

} // namespace mirava
