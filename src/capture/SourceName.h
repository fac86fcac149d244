#pragma once

#include <optional>
#include <string>

namespace mirava {

// How a command line names a frame source.
inline constexpr char PATTERN_SOURCE[] = "pattern";
inline constexpr char CAMERA_SOURCE_PREFIX[] = "cam:";

// A frame source named on a command line: the moving test pattern, entry N of the camera list,
// or a video or picture file.
struct SSourceName {
    enum class EKind { PATTERN, CAMERA, FILE };
    EKind eKind = EKind::PATTERN;
    int nCamera = 0;  // CAMERA: the entry of the camera list
    std::string file; // FILE: its path
};

// "pattern", "cam:N" or a file path. None for "cam:" without a whole number and for an empty
// value.
std::optional<SSourceName> ParseSourceName(const std::string& value);

} // namespace mirava
