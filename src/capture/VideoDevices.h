#pragma once

#include <string>
#include <vector>

namespace mirava {

// Room in the device list; devices past the 20th are not listed.
inline constexpr int MAX_DEVICES = 20;

// One video capture node as the system reports it.
struct SVideoDevice {
    std::string szPath;     // "/dev/video0"
    std::string szName;     // the driver's card name; empty when it cannot be read
    std::string szDriver;   // "uvcvideo", "v4l2 loopback", ...
    std::string szBus = {}; // where it is plugged in: "usb-0000:00:14.0-1"; with the name, it tells
                            // the same camera again after it was unplugged
};

// The system enumeration of video input devices: every node that can capture video, in
// device-number order. A device's position in this list is its device index.
class IVideoDeviceProbe {
public:
    virtual ~IVideoDeviceProbe() = default;
    virtual std::vector<SVideoDevice> ListCaptureDevices() = 0;
};

// One reading of the system enumeration, so that the count, the names and the positions used
// together agree even when devices come and go meanwhile.
class CVideoDeviceEnumeration {
public:
    explicit CVideoDeviceEnumeration(IVideoDeviceProbe& probe);

    // Number of video input devices.
    int CountVideoDevices() const { return static_cast<int>(m_devices.size()); }
    // The card name of the device at a position, or a fallback naming its node when the device
    // has no readable name. False when there is no device at that position.
    bool GetVideoDeviceName(int nPosition, std::string& szName) const;
    // True for devices Mirava must never capture from: virtual and test cameras by name
    // (substring test with case), and every v4l2loopback device whatever its name, since
    // Mirava's own output is one of them. Mirava's PipeWire camera is no V4L2 node, so it is
    // never enumerated here.
    bool IsExcludedDevice(int nPosition) const;
    // The device at a position, or nullptr.
    const SVideoDevice* GetDevice(int nPosition) const;

private:
    std::vector<SVideoDevice> m_devices;
};

} // namespace mirava
