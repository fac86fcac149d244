/*
 * Passes frames between two threads by swapping one shared image under m_mutex, with m_bFresh
 * telling whether it is still untaken.
 */
#include "capture/NewestFrame.h"

namespace mirava {

void CNewestFrame::Publish(cv::Mat& frame) {
    {
        std::lock_guard lock(m_mutex);
        cv::swap(m_newest, frame);
        m_bFresh = true;
    }
    m_changed.notify_all();
}

bool CNewestFrame::Take(cv::Mat& frame) {
    std::lock_guard lock(m_mutex);
    if (!m_bFresh)
        return false;
    cv::swap(m_newest, frame);
    m_bFresh = false;
    return true;
}

bool CNewestFrame::WaitForFrame(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // The predicate covers spurious wake-ups and a frame published before the wait began.
    m_changed.wait_for(lock, timeout, [this] { return m_bFresh || m_bEnded; });
    // A frame left untaken when the maker ended still counts.
    return m_bFresh;
}

void CNewestFrame::End() {
    {
        std::lock_guard lock(m_mutex);
        m_bEnded = true;
    }
    m_changed.notify_all();
}

void CNewestFrame::Reset() {
    std::lock_guard lock(m_mutex);
    m_newest.release();
    m_bFresh = false;
    m_bEnded = false;
}

} // namespace mirava
