#pragma once

#include "capture/FrameSource.h"

#include <string>

#include <opencv2/videoio.hpp>

namespace mirava {

// A video file played in a loop, one file frame per grab (so files render the same
// however fast frames are asked for).
class CVideoFileSource final : public IFrameSource {
public:
    // False when the file cannot be opened or holds no frame.
    bool Open(const std::string& path);
    const cv::Mat* GrabFrame() override;

private:
    bool Restart();
    bool ReadFrame();

    std::string m_path;

    cv::VideoCapture m_video;
    cv::Mat m_frame;
};

} // namespace mirava
