#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirava {

// The card label that scripts/setup-virtual-camera.sh gives the virtual camera.
inline constexpr char MIRAVA_CAMERA_LABEL[] = "Mirava Camera";
// The driver name v4l2loopback reports.
inline constexpr char LOOPBACK_DRIVER_NAME[] = "v4l2 loopback";

// One v4l2loopback device node.
struct SLoopbackNode {
    std::string szPath;  // "/dev/video4"
    std::string szLabel; // its card label
};

// The v4l2loopback nodes the kernel lists, read from sysfs without opening any device (so real
// cameras are never touched): those labelled "Mirava Camera" first, each group in device-number
// order. A node is a loopback one when its sysfs folder has the driver's `max_openers` setting.
std::vector<SLoopbackNode>
ListLoopbackNodes(const std::filesystem::path& sysfsFolder = "/sys/class/video4linux",
                  const std::filesystem::path& devFolder = "/dev");

} // namespace mirava
