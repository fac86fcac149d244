/*
 * Chooses, opens and watches over the camera that feeds the pipeline. Every opening goes through
 * Open, which empties the source slot, builds and tries a new capture, and installs it only once
 * it has delivered a frame. The user's choices reach it through OpenShowingMessages, which reports
 * a failure and gives up wanting a camera, while KeepCamera calls it directly and silently, so
 * that a failed attempt is repeated later. m_cameraMutex is held throughout an opening; the status
 * has its own mutex, taken inside it.
 */
#include "capture/SourceChoice.h"

namespace mirava {

namespace {

constexpr const char* STATUS_OPEN = "Camera: ";
constexpr const char* STATUS_LOST = "Camera lost: ";
constexpr const char* STATUS_REOPENED = "Camera reopened: ";
constexpr const char* STATUS_PLUGGED_IN = "Camera plugged in: ";

// Stops at the first frame that arrives, so a camera that works at once costs a single grab.
bool DeliversFrames(ICameraCapture& capture) {
    for (int i = 0; i < TEST_GRABS; ++i) {
        if (capture.GrabFrame())
            return true;
    }
    return false;
}

} // namespace

CSourceChoice::CSourceChoice(IVideoDeviceProbe& probe, IUserMessages& messages,
                             CaptureFactory makeCapture, SourceSlot setSource)
    : m_probe(probe), m_messages(messages), m_makeCapture(std::move(makeCapture)),
      m_setSource(std::move(setSource)) {
}

// On failure the slot stays empty, while m_wanted, m_eWanted and m_currentDevice keep their
// values; the callers rely on this to retry or to go back.
CSourceChoice::EOpened CSourceChoice::Open(int nDevice, const char* szStatusPrefix) {
    // The camera in use goes first: a device that streams cannot be opened a second time.
    m_setSource(nullptr);
    // The pipeline owned the capture, so this pointer must not outlive its place in the slot.
    m_pInstalled = nullptr;
    const CVideoDeviceEnumeration devices(m_probe); // what the position names, for the status
    std::unique_ptr<ICameraCapture> pCapture = m_makeCapture();
    if (!pCapture->BuildGraph(nDevice, CAMERA_WIDTH, CAMERA_HEIGHT))
        return EOpened::FAILED;
    if (!DeliversFrames(*pCapture))
        return EOpened::OCCUPIED; // the capture goes now, freeing the device
    if (const SVideoDevice* pDevice = devices.GetDevice(nDevice))
        m_wanted = *pDevice;
    devices.GetVideoDeviceName(nDevice, m_szWantedName);
    m_eWanted = EWanted::SAME_CAMERA;
    m_currentDevice = nDevice;
    SetStatus(szStatusPrefix + m_szWantedName + ", " + pCapture->DescribeMode());
    // Taken before the move, which leaves pCapture empty.
    m_pInstalled = pCapture.get();
    m_setSource(std::move(pCapture));
    return EOpened::OK;
}

bool CSourceChoice::OpenShowingMessages(int nDevice) {
    const EOpened eOpened = Open(nDevice, STATUS_OPEN);
    if (eOpened == EOpened::OK)
        return true;
    // KeepCamera then stops looking, until a later opening succeeds.
    m_eWanted = EWanted::NOTHING;
    SetStatus({});
    m_messages.ShowMessage(eOpened == EOpened::FAILED ? MSG_OPEN_FAILED : MSG_WEBCAM_OCCUPIED);
    return false;
}

bool CSourceChoice::OpenDevice(int nDevice) {
    std::lock_guard lock(m_cameraMutex);
    return OpenShowingMessages(nDevice);
}

void CSourceChoice::OpenFirstDevice(const std::optional<SVideoDevice>& preferred) {
    RefreshDeviceList();
    std::lock_guard lock(m_cameraMutex);
    if (m_devices.GetCount() == 0) {
        // KeepCamera will take the first usable camera that appears.
        m_eWanted = EWanted::FIRST_LISTED;
        return;
    }
    // Set before the opening, so that even if it fails, EndSourceChoice has a device to go back
    // to.
    m_currentDevice = m_devices.GetIndex(0);
    if (preferred) {
        const CVideoDeviceEnumeration devices(m_probe);
        for (int k = 0; k < m_devices.GetCount(); ++k) {
            // k counts entries of the filtered list, while GetIndex gives the position in the full
            // enumeration, which is what GetDevice and Open expect.
            const SVideoDevice* pDevice = devices.GetDevice(m_devices.GetIndex(k));
            if (pDevice && pDevice->szName == preferred->szName &&
                pDevice->szBus == preferred->szBus) {
                m_currentDevice = m_devices.GetIndex(k);
                break;
            }
        }
    }
    OpenShowingMessages(m_currentDevice);
}

bool CSourceChoice::BeginSourceChoice() {
    RefreshDeviceList();
    if (m_devices.GetCount() > 0)
        return true;
    m_messages.ShowMessage(MSG_NO_WEBCAM);
    return false;
}

// Holds the lock across both attempts, so KeepCamera cannot step in between the failed choice and
// the return to the previous device.
std::optional<SVideoDevice> CSourceChoice::EndSourceChoice(std::optional<int> nSelected) {
    if (!nSelected || *nSelected < 0 || *nSelected >= m_devices.GetCount())
        return std::nullopt;
    std::lock_guard lock(m_cameraMutex);
    const int nPrevious = m_currentDevice;
    if (OpenShowingMessages(m_devices.GetIndex(*nSelected)))
        return m_wanted;
    // Back to the device that worked before; it shows its own message if that fails too.
    if (nPrevious >= 0)
        OpenShowingMessages(nPrevious);
    return std::nullopt;
}

// First drops a lost camera, then, if one is wanted and a look is asked for, tries the first
// enumerated device that matches. Without bLook it skips the enumeration and only reports that a
// camera is missing.
bool CSourceChoice::KeepCamera(bool bLook) {
    std::lock_guard lock(m_cameraMutex);
    if (m_pInstalled && m_pInstalled->IsLost()) {
        // Closed now, so that the node can go and the camera come back under its old number.
        m_setSource(nullptr);
        m_pInstalled = nullptr;
        SetStatus(STATUS_LOST + m_szWantedName);
    }
    if (m_pInstalled || m_eWanted == EWanted::NOTHING)
        return false;
    if (!bLook)
        return true;
    const CVideoDeviceEnumeration devices(m_probe);
    for (int i = 0; i < devices.CountVideoDevices(); ++i) {
        const SVideoDevice* pDevice = devices.GetDevice(i);
        const bool bWanted =
            m_eWanted == EWanted::FIRST_LISTED ||
            (pDevice->szName == m_wanted.szName && pDevice->szBus == m_wanted.szBus);
        // Excluded devices are passed over even when name and bus match.
        if (!bWanted || devices.IsExcludedDevice(i))
            continue;
        const bool bFirst = m_eWanted == EWanted::FIRST_LISTED;
        // A failure leaves the camera wanted: it is tried again on the next look.
        return Open(i, bFirst ? STATUS_PLUGGED_IN : STATUS_REOPENED) != EOpened::OK;
    }
    // No match in this enumeration; the camera stays wanted.
    return true;
}

// Needs only the status mutex, so a caller need not wait for a slow opening to finish.
std::string CSourceChoice::GetCameraStatus() const {
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

void CSourceChoice::SetStatus(std::string szStatus) {
    std::lock_guard lock(m_statusMutex);
    m_status = std::move(szStatus);
}

// Waits while an opening or a round of KeepCamera holds the lock.
int CSourceChoice::GetCurrentDevice() const {
    std::lock_guard lock(m_cameraMutex);
    return m_currentDevice;
}

} // namespace mirava
