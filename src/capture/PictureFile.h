#pragma once

#include <cstddef>
#include <string>

#include <opencv2/core.hpp>

namespace mirava {

// Largest picture file read: a picture of the most pixels a picture may have takes less.
inline constexpr std::size_t PICTURE_FILE_MAX_SIZE = std::size_t{128} << 20;

// Reads the PNG, JPEG or BMP picture file at `path` (platform/RegularFile.h) as a top-down
// blue-green-red image. Its size is read from its header first, and a picture of more than
// PICTURE_MAX_PIXELS is refused before anything is decoded, as a package's picture is; a JPEG cut
// short or damaged anywhere is refused, as camera frames are (FrameConversion.h), where a decoder
// would fill in grey. False with `problem` saying why for the user: what RegularFile says, "not a
// PNG, JPEG or BMP picture", "a 30000x30000 picture, more than the 33554432 pixels a picture may
// have", "a picture cut short or damaged".
bool ReadPictureFile(const std::string& path, cv::Mat& picture, std::string& problem);

} // namespace mirava
