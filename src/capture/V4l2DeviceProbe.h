#pragma once

#include "capture/VideoDevices.h"

#include <filesystem>

namespace mirava {

// The N of a "videoN" node name, or -1.
int VideoNodeNumber(const std::string& szName);

// The system's V4L2 capture devices: the /dev/videoN nodes that can stream video capture, in
// order of N. Nodes that cannot be opened are left out, since nothing tells what they are.
class CV4l2DeviceProbe final : public IVideoDeviceProbe {
public:
    explicit CV4l2DeviceProbe(std::filesystem::path devFolder = "/dev");
    std::vector<SVideoDevice> ListCaptureDevices() override;

private:
    std::filesystem::path m_devFolder;
};

} // namespace mirava
