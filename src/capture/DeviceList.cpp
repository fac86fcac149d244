/*
 * Fills parallel name and index arrays from a fresh enumeration, skipping excluded or unnamed
 * devices, so entries and positions can differ: with position 0 excluded, position 1 may become
 * entry 0.
 */
#include "capture/DeviceList.h"

namespace mirava {

void CDeviceList::RefreshDeviceList(IVideoDeviceProbe& probe) {
    m_deviceCount = 0;
    const CVideoDeviceEnumeration devices(probe);
    const int n = devices.CountVideoDevices();
    for (int i = 0; i < n && m_deviceCount < MAX_DEVICES; ++i) {
        std::string szName;
        if (devices.IsExcludedDevice(i) || !devices.GetVideoDeviceName(i, szName))
            continue;
        m_deviceNames[m_deviceCount] = szName;
        m_deviceIndices[m_deviceCount] = i;
        ++m_deviceCount;
    }
}

} // namespace mirava
