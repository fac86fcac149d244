#pragma once

#include "frame/FrameSource.h"

#include <string>

namespace mirava {

// One picture file shown on every grab.
class CStillPictureSource final : public IFrameSource {
public:
    // False when the file cannot be read as a picture.
    bool Open(const std::string& szPath);
    const cv::Mat* GrabFrame() override { return m_picture.empty() ? nullptr : &m_picture; }

private:
    cv::Mat m_picture;
};

} // namespace mirava
