/*
 * Turns the text of --source into a frame source that the engine takes over, and prints the
 * cameras that can be named there. The pattern and camera names are tried first, and other text is
 * opened as a file. Both the opening and the printing number cameras by their place in a freshly
 * read device list, which GetIndex maps to the device itself.
 */
#include "RenderSource.h"

#include "RenderOptions.h"
#include "capture/DeviceList.h"
#include "capture/FileSource.h"
#include "capture/SourceChoice.h"
#include "capture/TestPatternSource.h"
#include "capture/V4l2DeviceProbe.h"
#include "capture/WebcamCapture.h"

#include <cerrno>
#include <cstring>

namespace mirava {

namespace {

// Keeps the last message for the command line's error text.
class CLastMessage final : public IUserMessages {
public:
    void ShowMessage(const std::string& text) override { m_text = text; }
    std::string m_text;
};

bool InstallCamera(CEngine& engine, long nEntry, std::string& error) {
    // probe and message are declared before choice, so they are destroyed after it.
    CV4l2DeviceProbe probe;
    CLastMessage message;
    CSourceChoice choice(
        probe, message, [] { return std::make_unique<CWebcamCapture>(); },
        [&engine](std::unique_ptr<IFrameSource> pSource) {
            return engine.SetSource(std::move(pSource));
        });
    choice.RefreshDeviceList();
    const CDeviceList& devices = choice.GetDeviceList();
    // Entries count from 0: with two cameras, cam:1 is the last and cam:2 is refused. The check
    // comes before the cast, so a number too large for int never reaches it.
    if (nEntry >= devices.GetCount()) {
        error = "there is no camera " + std::to_string(nEntry) + " (see --list-devices)";
        return false;
    }
    if (choice.OpenDevice(devices.GetIndex(static_cast<int>(nEntry)))) {
        std::fprintf(stderr, "mirava-render: %s\n", choice.GetCameraStatus().c_str());
        return true;
    }
    // OpenDevice only tells that it failed; the reason is the message caught last.
    error = "camera " + std::to_string(nEntry) + ": " + message.m_text;
    return false;
}

} // namespace

bool InstallRenderSource(CEngine& engine, const std::string& source, std::string& error) {
    const auto named = ParseSourceName(source);
    if (named && named->eKind == SSourceName::EKind::PATTERN) {
        engine.SetSource(std::make_unique<CTestPatternSource>());
        return true;
    }
    if (named && named->eKind == SSourceName::EKind::CAMERA)
        return InstallCamera(engine, named->nCamera, error);
    std::string problem;
    auto pFile = OpenFileSource(source, &problem);
    if (!pFile) {
        error = "cannot play '" + source + "': " + problem;
        return false;
    }
    engine.SetSource(std::move(pFile));
    return true;
}

void PrintDeviceList(std::FILE* out, bool bModes) {
    CV4l2DeviceProbe probe;
    CDeviceList devices;
    devices.RefreshDeviceList(probe);
    if (devices.GetCount() == 0)
        std::fputs("No camera found.\n", out);
    else if (bModes)
        std::fputs("(* marks the mode Mirava takes)\n", out);
    const CVideoDeviceEnumeration enumeration(probe);
    for (int k = 0; k < devices.GetCount(); ++k) {
        std::fprintf(out, "%d: %s\n", k, devices.GetName(k).c_str());
        // Looked up by device index, not by k, the place in the list.
        const SVideoDevice* pDevice = enumeration.GetDevice(devices.GetIndex(k));
        if (!bModes || !pDevice)
            continue;
        CV4l2Device device;
        if (!device.Open(pDevice->szPath)) {
            // One camera that cannot be opened does not end the list.
            std::fprintf(out, "     cannot be opened: %s\n", std::strerror(errno));
            continue;
        }
        for (const std::string& line : DescribeCameraModes(device, CAMERA_WIDTH, CAMERA_HEIGHT))
            std::fprintf(out, "   %s\n", line.c_str());
    }
}

} // namespace mirava
