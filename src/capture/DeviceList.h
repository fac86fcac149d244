#pragma once

#include "capture/VideoDevices.h"

#include <array>
#include <string>

namespace mirava {

// The cameras a user may choose: the devices of the system enumeration that are not excluded, in
// enumeration order, each with its name and its enumeration position. Entry k is what the source
// dialog shows as item k.
class CDeviceList {
public:
    // Rebuilds the list from the system enumeration. At most MAX_DEVICES entries; later usable
    // devices are left out.
    void RefreshDeviceList(IVideoDeviceProbe& probe);

    int GetCount() const { return m_deviceCount; }
    const std::string& GetName(int nEntry) const { return m_deviceNames.at(nEntry); }
    // The enumeration position of entry nEntry, which BuildGraph takes.
    int GetIndex(int nEntry) const { return m_deviceIndices.at(nEntry); }

private:
    std::array<std::string, MAX_DEVICES> m_deviceNames;
    std::array<int, MAX_DEVICES> m_deviceIndices{};
    int m_deviceCount = 0;
};

} // namespace mirava
