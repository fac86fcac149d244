#pragma once

#include "capture/SourceName.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core/types.hpp>

namespace mirava {

inline constexpr const char* NO_LOOPBACK_DEVICE = "none";
inline constexpr const char* STANDARD_OUTPUT = "-";

// Command line of mirava-render.
struct SRenderOptions {
    std::string source =
        PATTERN_SOURCE;               // "pattern", "cam:N" (N: entry of the camera list) or a file
    std::vector<std::string> effects; // effect packages, stacked in this order
    bool bVcam = false;
    std::string outDir;           // empty: frames are not saved as pictures
    std::string outVideo;         // empty: frames are not saved as a video
    std::string thumbnail;        // empty: no thumbnail of the last frame
    std::optional<unsigned> seed; // for the random generator (random effect positions)
    std::optional<cv::Rect> face; // a fixed face in the working frame instead of detection
    std::string personMask;       // a mask picture instead of the segmentation network; empty: none
    bool bStats = false;
    long nFrames = -1;      // -1: until interrupted
    std::string vcamDevice; // loopback device for --vcam; empty: chosen; "none": no device
    bool bPipeWire = true;  // with --vcam: the PipeWire camera node too
    std::string yuyvOut;    // raw YUYV stream to this file, "-": the standard output
    std::string bufferName; // empty: the virtual camera's own names
    std::string eventName;
    bool bHelp = false;
    bool bListDevices = false;
    bool bModes = false; // with the devices, each camera's modes
};

// The file name's extension in lower case, with its dot ("" when none).
std::string LowerExtension(const std::filesystem::path& name);

// Real time: for the virtual camera, for cameras, which deliver in real time anyway, and for a
// raw stream to the standard output, which a player shows as it comes.
// Otherwise the engine's clock is virtual and frames are made as fast as possible.
bool IsRealTime(const SRenderOptions& options);

// Parses argv; on error returns nothing and sets `error` to a message for the user.
std::optional<SRenderOptions> ParseRenderOptions(int argc, const char* const* argv,
                                                 std::string& error);

const char* RenderUsage();

} // namespace mirava
