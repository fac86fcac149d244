#pragma once

#include "capture/CameraCapture.h"
#include "capture/DeviceList.h"
#include "capture/UserMessages.h"

#include <functional>
#include <memory>
#include <optional>

namespace mirava {

// The size every camera is asked for.
inline constexpr int CAMERA_WIDTH = 320;
inline constexpr int CAMERA_HEIGHT = 240;

// Which camera feeds the pipeline: the list of usable devices, the device in use, opening one
// with its messages, and the source choice around the dialog, which the main window shows.
//
// The camera in use lives in the pipeline: `setSource` installs a source there and returns the
// one it replaces. A camera that fails to open is never installed, so the pipeline shows its
// placeholder instead of grabbing from a broken camera. All calls on the UI thread.
class CSourceChoice {
public:
    using CaptureFactory = std::function<std::unique_ptr<ICameraCapture>()>;
    using SourceSlot = std::function<std::unique_ptr<IFrameSource>(std::unique_ptr<IFrameSource>)>;

    CSourceChoice(IVideoDeviceProbe& probe, IUserMessages& messages, CaptureFactory makeCapture,
                  SourceSlot setSource);

    void RefreshDeviceList() { m_devices.RefreshDeviceList(m_probe); }

    // Stops the camera in use, then opens the device at an enumeration position and installs it.
    // False after showing MSG_OPEN_FAILED or MSG_WEBCAM_OCCUPIED; no camera is then in use.
    bool OpenDevice(int nDevice);

    // At start-up: the list, then the first listed device, if any. Without one nothing is opened
    // and nothing is shown.
    void OpenFirstDevice();

    // The source button, before the dialog: refreshes the list. False, after MSG_NO_WEBCAM, when
    // nothing is listed; the dialog is then not shown.
    bool BeginSourceChoice();

    // After the dialog: `nSelected` is the list index chosen with "ok"; nothing when it was
    // cancelled or "ok" came without a selection, and then nothing changes. When the chosen
    // device cannot be opened, the device used before is opened again.
    void EndSourceChoice(std::optional<int> nSelected);

    // The list as last refreshed; the source dialog shows its names.
    const CDeviceList& GetDeviceList() const { return m_devices; }
    // Enumeration position of the device last opened successfully (at start-up the first listed
    // one), -1 before there was one.
    int GetCurrentDevice() const { return m_currentDevice; }

private:
    IVideoDeviceProbe& m_probe;
    IUserMessages& m_messages;
    CaptureFactory m_makeCapture;
    SourceSlot m_setSource;

    CDeviceList m_devices;
    int m_currentDevice = -1;
};

} // namespace mirava
