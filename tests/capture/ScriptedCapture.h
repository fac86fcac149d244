#pragma once

#include "CaptureFakes.h"
#include "FakeV4l2Device.h"
#include "capture/WebcamCapture.h"

#include <memory>

// "Fake Camera" at /dev/video0, the only camera of the system enumeration.
inline std::unique_ptr<mirava::IVideoDeviceProbe> OneCamera() {
    return std::make_unique<CListedProbe>(
        std::vector<mirava::SVideoDevice>{{"/dev/video0", "Fake Camera", "fake", "usb-1"}});
}

// A capture of OneCamera over a scripted device. The device and the capture stay reachable for
// the script, also once the capture is handed over to a pipeline, for as long as that keeps it.
class CScriptedCapture {
public:
    CScriptedCapture() {
        auto pDevice = std::make_unique<CFakeV4l2Device>();
        m_pDevice = pDevice.get();
        m_pOwned = std::make_unique<mirava::CWebcamCapture>(OneCamera(), std::move(pDevice));
        m_pCapture = m_pOwned.get();
    }
    CFakeV4l2Device& Device() { return *m_pDevice; }
    mirava::CWebcamCapture& Capture() { return *m_pCapture; }
    std::unique_ptr<mirava::CWebcamCapture> HandOver() { return std::move(m_pOwned); }
    // The frame number a grabbed frame shows, -1 for none.
    int GrabbedFrame() {
        const cv::Mat* pFrame = m_pCapture->GrabFrame();
        return pFrame ? pFrame->at<cv::Vec3b>(0, 0)[0] : -1;
    }

private:
    CFakeV4l2Device* m_pDevice;
    mirava::CWebcamCapture* m_pCapture;
    std::unique_ptr<mirava::CWebcamCapture> m_pOwned;
};
