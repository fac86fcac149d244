#pragma once

#include <string>
#include <vector>

namespace mirava {

// What an output tells the user, and whether it is a virtual camera that readers can open now.
enum class EOutputState {
    NOTE,    // not a virtual camera: the text (if any) is said as it stands
    LIVE,    // a virtual camera readers can open: the text is the name they find it under
    MISSING, // a virtual camera that is not there: the text says what is missing
    LOST,    // a virtual camera that failed while live and is tried again: the text says so
};

struct SOutputStatus {
    EOutputState eState = EOutputState::NOTE;
    std::string text;

    bool operator==(const SOutputStatus&) const = default;
};

// One line for the user about every output, e.g. "Camera output: Mirava Camera (PipeWire), Mirava
// Camera (/dev/video4)": every live virtual camera, or "No virtual camera: <what is missing>" when
// none is; then the lost cameras and the other outputs' notes, all joined with "; ". Empty when
// there is nothing to say.
std::string DescribeOutputs(const std::vector<SOutputStatus>& statuses);

} // namespace mirava
