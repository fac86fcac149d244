#pragma once

#include <optional>
#include <string>

namespace mirava {

inline constexpr const char* PATTERN_SOURCE = "pattern";
inline constexpr const char* CAMERA_SOURCE_PREFIX = "cam:";

// Command line of mirava-render.
struct SRenderOptions {
    std::string source =
        PATTERN_SOURCE; // "pattern", "cam:N" (N: entry of the camera list) or a file
    bool bVcam = false;
    std::string outDir;     // empty: frames are not saved
    long nFrames = -1;      // -1: until interrupted
    std::string bufferName; // empty: the virtual camera's own names
    std::string eventName;
    bool bHelp = false;
    bool bListDevices = false;
};

// Parses argv; on error returns nothing and sets `error` to a message for the user.
std::optional<SRenderOptions> ParseRenderOptions(int argc, const char* const* argv,
                                                 std::string& error);

const char* RenderUsage();

} // namespace mirava
