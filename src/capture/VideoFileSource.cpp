#include "capture/VideoFileSource.h"

namespace mirava {

CVideoFileSource::~CVideoFileSource() {
    m_thread.Stop();
}

bool CVideoFileSource::Open(const std::string& path) {
    if (m_thread.IsRunning())
        return false;
    m_path = path;
    // A file that opens but has no frame to show is no source either. The first frame is kept
    // for the first grab.
    if (!Restart() || !ReadFrame(m_next))
        return false;
    m_eNext = ENext::READY;
    m_thread = CWorkerThread("mirava-video", [this](const std::stop_token& stop) { Decode(stop); });
    return true;
}

const cv::Mat* CVideoFileSource::GrabFrame() {
    std::unique_lock lock(m_mutex);
    if (!m_thread.IsRunning())
        return nullptr;
    if (m_eNext == ENext::NONE) {
        m_eNext = ENext::WANTED; // try the file again
        m_changed.notify_all();
    }
    if (!m_changed.wait_for(lock, GRAB_TIMEOUT, [this] { return m_eNext != ENext::WANTED; }) ||
        m_eNext != ENext::READY)
        return nullptr;
    cv::swap(m_frame, m_next);
    m_eNext = ENext::WANTED;
    m_changed.notify_all();
    return &m_frame;
}

void CVideoFileSource::Decode(const std::stop_token& stop) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (!m_changed.wait(lock, stop, [this] { return m_eNext == ENext::WANTED; }))
            return;
        lock.unlock();
        const bool bRead = ReadFrame(m_decoded) || (Restart() && ReadFrame(m_decoded));
        lock.lock();
        if (bRead)
            cv::swap(m_next, m_decoded);
        m_eNext = bRead ? ENext::READY : ENext::NONE;
        m_changed.notify_all();
    }
}

bool CVideoFileSource::Restart() {
    // Opening again rather than seeking works for every container, seekable or not. FFmpeg only:
    // the other back ends would take a path for a pipeline or a numbered picture series.
    try {
        return m_video.open(m_path, cv::CAP_FFMPEG);
    } catch (const cv::Exception&) {
        return false;
    }
}

bool CVideoFileSource::ReadFrame(cv::Mat& frame) {
    try {
        return m_video.isOpened() && m_video.read(frame) && frame.type() == CV_8UC3;
    } catch (const cv::Exception&) {
        return false;
    }
}

} // namespace mirava
