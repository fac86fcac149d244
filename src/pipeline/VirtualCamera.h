#pragma once

#include "pipeline/FrameOutput.h"
#include "pipeline/LoopbackOutput.h"
#include "pipeline/PipeWireOutput.h"
#include "pipeline/VcamLookup.h"

#include <memory>
#include <optional>
#include <vector>

namespace mirava {

// Mirava Camera, as video-call programs see it: the shared buffer, the PipeWire camera node and a
// v4l2loopback device, each a part that may be left out.
struct SVirtualCameraSettings {
    // The shared buffer at exactly these names (for tests and tools that must not disturb a
    // running camera); none: the user's, or private names published in their place when another
    // user took them.
    std::optional<SVcamNames> bufferNames;
    bool bPipeWire = true;
    SPipeWireSettings pipeWire;
    bool bLoopback = true;
    SLoopbackSettings loopback;
};

// The outputs of the virtual camera, in the order they take each frame.
std::vector<std::unique_ptr<IFrameOutput>>
MakeVirtualCamera(const SVirtualCameraSettings& settings);

} // namespace mirava
