#pragma once

#include "frame/FrameSource.h"

#include <string>

namespace mirava {

// One picture file shown on every grab.
class CStillPictureSource final : public IFrameSource {
public:
    // False, with `problem` saying why, when the file cannot be read as a picture
    // (ReadPictureFile).
    bool Open(const std::string& szPath, std::string& problem);
    const cv::Mat* GrabFrame() override { return m_picture.empty() ? nullptr : &m_picture; }

private:
    cv::Mat m_picture;
};

} // namespace mirava
