#include "capture/SourceChoice.h"

namespace mirava {

CSourceChoice::CSourceChoice(IVideoDeviceProbe& probe, IUserMessages& messages,
                             CaptureFactory makeCapture, SourceSlot setSource)
    : m_probe(probe), m_messages(messages), m_makeCapture(std::move(makeCapture)),
      m_setSource(std::move(setSource)) {
}

bool CSourceChoice::OpenDevice(int nDevice) {
    // The camera in use goes first: a device that streams cannot be opened a second time.
    m_setSource(nullptr);
    std::unique_ptr<ICameraCapture> pCapture = m_makeCapture();
    if (!pCapture->BuildGraph(nDevice, CAMERA_WIDTH, CAMERA_HEIGHT)) {
        m_messages.ShowMessage(MSG_OPEN_FAILED);
        return false;
    }
    if (!pCapture->GrabFrame()) {
        pCapture.reset(); // frees the device before the message waits for the user
        m_messages.ShowMessage(MSG_WEBCAM_OCCUPIED);
        return false;
    }
    m_setSource(std::move(pCapture));
    m_currentDevice = nDevice;
    return true;
}

void CSourceChoice::OpenFirstDevice() {
    RefreshDeviceList();
    if (m_devices.GetCount() == 0)
        return;
    m_currentDevice = m_devices.GetIndex(0);
    OpenDevice(m_currentDevice);
}

bool CSourceChoice::BeginSourceChoice() {
    RefreshDeviceList();
    if (m_devices.GetCount() > 0)
        return true;
    m_messages.ShowMessage(MSG_NO_WEBCAM);
    return false;
}

void CSourceChoice::EndSourceChoice(std::optional<int> nSelected) {
    if (!nSelected || *nSelected < 0 || *nSelected >= m_devices.GetCount())
        return;
    if (OpenDevice(m_devices.GetIndex(*nSelected)))
        return;
    // Back to the device that worked before; it shows its own message if that fails too.
    if (m_currentDevice >= 0)
        OpenDevice(m_currentDevice);
}

} // namespace mirava
