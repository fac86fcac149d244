#include "capture/VideoDevices.h"

#include <array>

namespace mirava {

namespace {

// Name parts that mark virtual or test devices, compared with case: the virtual-camera
// programs' own names, and the names Linux gives its dummy and loopback devices.
constexpr std::array<const char*, 8> EXCLUDED_NAME_PARTS = {
    "Virtual", "virtual", "WebcamMax", "ManyCam", "VCam", "Test", "Dummy", "Loopback"};

// The driver name v4l2loopback reports.
constexpr const char* LOOPBACK_DRIVER = "v4l2 loopback";

} // namespace

CVideoDeviceEnumeration::CVideoDeviceEnumeration(IVideoDeviceProbe& probe)
    : m_devices(probe.ListCaptureDevices()) {
}

const SVideoDevice* CVideoDeviceEnumeration::GetDevice(int nPosition) const {
    if (nPosition < 0 || nPosition >= CountVideoDevices())
        return nullptr;
    return &m_devices[nPosition];
}

bool CVideoDeviceEnumeration::GetVideoDeviceName(int nPosition, std::string& szName) const {
    const SVideoDevice* pDevice = GetDevice(nPosition);
    if (!pDevice)
        return false;
    szName = pDevice->szName.empty() ? "Unnamed camera (" + pDevice->szPath + ")" : pDevice->szName;
    return true;
}

bool CVideoDeviceEnumeration::IsExcludedDevice(int nPosition) const {
    const SVideoDevice* pDevice = GetDevice(nPosition);
    if (!pDevice)
        return true;
    if (pDevice->szDriver == LOOPBACK_DRIVER)
        return true;
    for (const char* szPart : EXCLUDED_NAME_PARTS) {
        if (pDevice->szName.find(szPart) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace mirava
