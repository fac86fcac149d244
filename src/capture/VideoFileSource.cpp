#include "capture/VideoFileSource.h"

namespace mirava {

bool CVideoFileSource::Open(const std::string& path) {
    m_path = path;
    // A file that opens but has no frame to show is no source either.
    return Restart() && ReadFrame() && Restart();
}

const cv::Mat* CVideoFileSource::GrabFrame() {
    if (ReadFrame() || (Restart() && ReadFrame()))
        return &m_frame;
    return nullptr;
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

bool CVideoFileSource::ReadFrame() {
    try {
        return m_video.isOpened() && m_video.read(m_frame) && m_frame.type() == CV_8UC3;
    } catch (const cv::Exception&) {
        return false;
    }
}

} // namespace mirava
