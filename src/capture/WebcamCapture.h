#pragma once

#include "capture/CameraCapture.h"
#include "capture/FrameConversion.h"
#include "capture/V4l2Device.h"
#include "capture/VideoDevices.h"

#include <memory>
#include <vector>

namespace mirava {

// A V4L2 camera, found by its position in the system enumeration, streaming into a few
// memory-mapped driver buffers. Devices the device list excludes (virtual cameras, v4l2loopback)
// are never opened, even when the enumeration shifted since the list was made.
//
// GrabFrame hands out the newest frame: it takes every buffer the driver has filled, gives the
// older ones straight back and converts only the last, so no stale frame is ever shown. When none
// is ready it waits for one with a bounded poll (GRAB_TIMEOUT_MS), then returns none; after such
// a wait in vain it returns none at once until the camera delivers again. A camera that fails
// mid-stream (unplugged) yields none from then on, at once, until it is built again.
// A camera held by another program builds, but never delivers: its grabs return none.
//
// Threads: BuildGraph and ReleaseGraph on the thread that owns the object, GrabFrame on the one
// that grabs; the caller serialises them (the pipeline's source lock).
class CWebcamCapture final : public ICameraCapture {
public:
    static constexpr int GRAB_TIMEOUT_MS = 200;
    // Cameras take a while to deliver the first frame after they start; BuildGraph waits up to
    // this long, so that the first grab finds it.
    static constexpr int START_TIMEOUT_MS = 2000;
    static constexpr unsigned BUFFER_COUNT = 4;

    // The system's cameras.
    CWebcamCapture();
    // Devices found by `pProbe`, opened through `pDevice`.
    CWebcamCapture(std::unique_ptr<IVideoDeviceProbe> pProbe, std::unique_ptr<IV4l2Device> pDevice);
    ~CWebcamCapture() override;
    CWebcamCapture(const CWebcamCapture&) = delete;
    CWebcamCapture& operator=(const CWebcamCapture&) = delete;

    bool BuildGraph(int nDevice, int nWidth, int nHeight) override;
    const cv::Mat* GrabFrame() override;
    void ReleaseGraph() override;

    // The frame size the camera settled on; 0 before BuildGraph.
    int GetWidth() const { return m_layout.nWidth; }
    int GetHeight() const { return m_layout.nHeight; }

private:
    struct SMappedBuffer {
        void* pStart = nullptr;
        std::size_t nLength = 0;
    };
    enum class EStart { STREAMING, BUSY, FAILED };

    bool ChoosePixelFormat(std::uint32_t& nPixelFormat) const;
    EStart SetFormat(std::uint32_t nPixelFormat, int nWidth, int nHeight);
    EStart StartStream();
    // Takes every filled buffer, requeues all but the newest; -1 when none was ready.
    int DequeueNewest();
    bool Requeue(unsigned nIndex);
    // Waits until a filled buffer is ready; false on time-out or failure.
    bool WaitReadable(int nTimeoutMs);

    std::unique_ptr<IVideoDeviceProbe> m_pProbe;
    std::unique_ptr<IV4l2Device> m_pDevice;
    std::vector<SMappedBuffer> m_buffers;
    SFrameLayout m_layout;
    std::size_t m_nNewestBytes = 0; // bytes filled in the buffer DequeueNewest returned
    bool m_bStreaming = false;
    bool m_bQuiet = false; // the last wait for a frame ran out
    cv::Mat m_frame;
};

} // namespace mirava
