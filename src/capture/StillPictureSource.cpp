/*
 * Loads the picture once in Open; a decoding exception counts as an unreadable file and leaves no
 * picture.
 */
#include "capture/StillPictureSource.h"

#include <opencv2/imgcodecs.hpp>

namespace mirava {

bool CStillPictureSource::Open(const std::string& szPath) {
    try {
        m_picture = cv::imread(szPath, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        m_picture.release();
    }
    return !m_picture.empty();
}

} // namespace mirava
