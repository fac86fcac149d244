#pragma once

#include "capture/CameraCapture.h"
#include "capture/DeviceList.h"
#include "capture/UserMessages.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace mirava {

// The size a camera that cannot list its modes is asked for.
inline constexpr int CAMERA_WIDTH = 320;
inline constexpr int CAMERA_HEIGHT = 240;

// Grabs a freshly opened camera is given to deliver its first whole frame: cheap cameras send
// broken frames at start.
inline constexpr int TEST_GRABS = 5;

// Which camera feeds the pipeline: the list of usable devices, the device in use, opening one
// with its messages, the source choice around the dialog, which the main window shows, and
// keeping the camera in use running when it is unplugged and plugged in again (KeepCamera).
//
// The camera in use lives in the pipeline: `setSource` installs a source there and returns the
// one it replaces. A camera that fails to open is never installed, so the pipeline shows its
// placeholder instead of grabbing from a broken camera. Once a camera has been installed, sources
// are replaced only through this object.
//
// Threads: the list (RefreshDeviceList, BeginSourceChoice, GetDeviceList) on the UI thread;
// opening cameras (OpenDevice, OpenFirstDevice, EndSourceChoice) on one thread at a time, which
// may be another than the UI thread; KeepCamera and GetCameraStatus on any thread, serialised
// with the openings by the object itself.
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

    // At start-up: the list, then the listed device with the card name and bus of `preferred`
    // when there is one, else the first listed device, if any. Without one nothing is opened and
    // nothing is shown, and the first camera plugged in later is opened by KeepCamera.
    void OpenFirstDevice(const std::optional<SVideoDevice>& preferred = std::nullopt);

    // The source button, before the dialog: refreshes the list. False, after MSG_NO_WEBCAM, when
    // nothing is listed; the dialog is then not shown.
    bool BeginSourceChoice();

    // After the dialog: `nSelected` is the list index chosen with "ok"; nothing when it was
    // cancelled or "ok" came without a selection, and then nothing changes. When the chosen
    // device cannot be opened, the device used before is opened again. Returns the chosen
    // device (its name, driver and bus) once it is in use; none otherwise.
    std::optional<SVideoDevice> EndSourceChoice(std::optional<int> nSelected);

    // One round of keeping the camera: a camera in use that was lost (unplugged) is taken out of
    // the pipeline, which then shows its placeholder; with `bLook`, a lost camera is looked for
    // in the system enumeration by its card name and bus, wherever its node now is, and opened
    // again. After a start without cameras the first camera listed is looked for. Shows no
    // message: the status tells. True while a camera is wanted but none runs.
    bool KeepCamera(bool bLook);

    // What the status line says of the camera: "Camera: Integrated Camera, 640x480 YUYV, 30 fps",
    // "Camera lost: Integrated Camera", "Camera reopened: ...", "Camera plugged in: ...". Empty
    // while none was opened.
    std::string GetCameraStatus() const;

    // The list as last refreshed; the source dialog shows its names.
    const CDeviceList& GetDeviceList() const { return m_devices; }
    // Enumeration position of the device last opened successfully (at start-up the first listed
    // one), -1 before there was one.
    int GetCurrentDevice() const;

private:
    // What KeepCamera looks for.
    enum class EWanted { NOTHING, FIRST_LISTED, SAME_CAMERA };
    enum class EOpened { OK, FAILED, OCCUPIED };

    // With m_cameraMutex held. Stops the camera in use, opens the one at nDevice and installs it;
    // on success it becomes the wanted camera and `szStatusPrefix` starts the status.
    EOpened Open(int nDevice, const char* szStatusPrefix);
    bool OpenShowingMessages(int nDevice);
    void SetStatus(std::string szStatus);

    IVideoDeviceProbe& m_probe;
    IUserMessages& m_messages;
    CaptureFactory m_makeCapture;
    SourceSlot m_setSource;

    CDeviceList m_devices; // the UI thread's

    mutable std::mutex m_cameraMutex;
    int m_currentDevice = -1;               // guarded by m_cameraMutex
    ICameraCapture* m_pInstalled = nullptr; // guarded by m_cameraMutex; owned by the pipeline
    EWanted m_eWanted = EWanted::NOTHING;   // guarded by m_cameraMutex
    SVideoDevice m_wanted;                  // guarded by m_cameraMutex: its name and bus count
    std::string m_szWantedName;             // guarded by m_cameraMutex: as people see it

    mutable std::mutex m_statusMutex;
    std::string m_status; // guarded by m_statusMutex
};

} // namespace mirava
