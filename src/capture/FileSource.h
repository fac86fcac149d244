#pragma once

#include "capture/FrameSource.h"

#include <memory>
#include <string>

namespace mirava {

// A source for a regular file: a still picture when the file is one OpenCV reads as a picture,
// otherwise a looping video. nullptr when it is neither.
std::unique_ptr<IFrameSource> OpenFileSource(const std::string& szPath);

} // namespace mirava
