#pragma once

#include "frame/FrameSource.h"

#include <memory>
#include <string>

namespace mirava {

// A source for a regular file: a still picture when the file is one OpenCV reads as a picture
// (ReadPictureFile), otherwise a looping video. nullptr when it is neither, and then `pProblem`,
// when given, says why for the user: what OpenRegularFile says ("no such file", "a named pipe,
// not a file", ...), why the picture is refused, or "not a readable video or picture file".
std::unique_ptr<IFrameSource> OpenFileSource(const std::string& szPath,
                                             std::string* pProblem = nullptr);

} // namespace mirava
