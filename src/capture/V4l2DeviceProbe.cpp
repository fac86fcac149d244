/*
 * Finds the video nodes in a folder by file name, then opens each one briefly to ask what it is;
 * nodes that cannot stream video capture are dropped.
 */
#include "capture/V4l2DeviceProbe.h"

#include "platform/V4l2Device.h"

#include <charconv>
#include <cstring>
#include <map>
#include <string_view>

namespace mirava {

// The digits must reach the end of the name: "video10" gives 10, while "video", "video1a" and a
// number too large for int give -1.
int VideoNodeNumber(const std::string& szName) {
    constexpr std::string_view PREFIX = "video";
    if (szName.size() <= PREFIX.size() || szName.compare(0, PREFIX.size(), PREFIX) != 0)
        return -1;
    const char* pBegin = szName.data() + PREFIX.size();
    const char* pEnd = szName.data() + szName.size();
    int nNumber = -1;
    const auto [ptr, ec] = std::from_chars(pBegin, pEnd, nNumber);
    return ec == std::errc() && ptr == pEnd ? nNumber : -1;
}

CV4l2DeviceProbe::CV4l2DeviceProbe(std::filesystem::path devFolder)
    : m_devFolder(std::move(devFolder)) {
}

std::vector<SVideoDevice> CV4l2DeviceProbe::ListCaptureDevices() {
    // Keyed by number, so that video2 comes before video10, which sorting by name would reverse.
    std::map<int, std::filesystem::path> nodes;
    std::error_code ec;
    // With `ec`, a folder that cannot be opened yields an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(m_devFolder, ec)) {
        const int nNumber = VideoNodeNumber(entry.path().filename().string());
        if (nNumber >= 0)
            nodes.emplace(nNumber, entry.path());
    }
    std::vector<SVideoDevice> devices;
    for (const auto& [nNumber, path] : nodes) {
        CV4l2Device device;
        v4l2_capability cap;
        if (!device.Open(path.string()) || !QueryVideoCapture(device, cap))
            continue;
        devices.push_back({path.string(), CapabilityText(cap.card, sizeof cap.card),
                           CapabilityText(cap.driver, sizeof cap.driver),
                           CapabilityText(cap.bus_info, sizeof cap.bus_info)});
    }
    return devices;
}

} // namespace mirava
