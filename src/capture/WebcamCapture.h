#pragma once

#include "capture/CameraCapture.h"
#include "capture/CameraModes.h"
#include "capture/FrameConversion.h"
#include "capture/VideoDevices.h"
#include "frame/NewestValue.h"
#include "frame/WorkerThread.h"
#include "platform/V4l2Device.h"

#include <atomic>
#include <memory>
#include <vector>

namespace mirava {

// A V4L2 camera, found by its position in the system enumeration, streaming into a few
// memory-mapped driver buffers. Devices the device list excludes (virtual cameras, v4l2loopback)
// are never opened, even when the enumeration shifted since the list was made.
//
// It streams in the mode ChooseCameraMode picks from what the camera lists, at the frame rate
// asked with VIDIOC_S_PARM (what the driver answers is what GetMode reports); a camera that lists
// no sizes is asked for the size BuildGraph is given. MJPEG frames are decoded at 1/2, 1/4 or
// 1/8 of their size when their 4:3 centre still holds the picture size (DecodeScaleDown). A frame
// that cannot be converted (a corrupt JPEG) is dropped and counted: no grab returns it, so the
// picture keeps the frame before.
//
// Uncompressed frames are converted on the grab. GrabFrame hands out the newest frame: it takes
// every buffer the driver has filled, gives the older ones straight back and converts only the
// last, so no stale frame is ever shown. When none is ready it waits for one with a bounded poll
// (GRAB_TIMEOUT_MS), then returns none; after such a wait in vain it returns none at once until the
// camera delivers again. A camera that fails mid-stream (unplugged) yields none from then on, at
// once, and is lost (IsLost) until it is built again. A camera held by another program builds, but
// never delivers: its grabs return none.
//
// JPEG frames are decoded as they come on a thread of the capture's own, since a decode can take
// a few milliseconds, too long for the frame thread's tick: while the stream runs that thread
// alone uses the device, BuildGraph waits for its first whole frame, and a grab takes the newest
// decoded frame without waiting (none when no new one came).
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
    // The decoding thread waits for frames this long at a time, so that a release never waits
    // long for it.
    static constexpr int DECODE_WAIT_MS = 100;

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
    std::string DescribeMode() const override;
    bool IsLost() const override { return m_bLost; }

    // The frame size the camera settled on; 0 before BuildGraph.
    int GetWidth() const { return m_mode.nWidth; }
    int GetHeight() const { return m_mode.nHeight; }
    // The mode it streams in, as the driver answered; all zero before BuildGraph.
    const SCameraMode& GetMode() const { return m_mode; }
    // Frames the camera delivered that could not be converted, since BuildGraph.
    long GetCorruptFrames() const { return m_nCorruptFrames; }

private:
    struct SMappedBuffer {
        void* pStart = nullptr;
        std::size_t nLength = 0;
    };
    enum class EStart { STREAMING, BUSY, FAILED };

    // The mode to ask for: the chosen one of those listed, or the most preferred format at the
    // size given when the camera lists none. False when no format can be converted.
    bool ChooseMode(int nWidth, int nHeight, SCameraMode& mode) const;
    EStart SetFormat(const SCameraMode& mode);
    // Asks for the mode's frame interval (when it has one) and keeps what the driver answers.
    void SetInterval(const v4l2_fract& interval);
    EStart StartStream();
    // Takes every filled buffer, requeues all but the newest; -1 when none was ready.
    int DequeueNewest();
    // Converts the buffer DequeueNewest returned into `frame` and gives the buffer back; counts
    // a frame that cannot be converted.
    bool ConvertNewest(int nIndex, cv::Mat& frame);
    // The decoding thread.
    void DecodeFrames(const std::stop_token& stop);
    bool Requeue(unsigned nIndex);
    // Waits until a filled buffer is ready; false on time-out or failure.
    bool WaitReadable(int nTimeoutMs);
    void MarkLost();

    std::unique_ptr<IVideoDeviceProbe> m_pProbe;
    std::unique_ptr<IV4l2Device> m_pDevice;
    std::vector<SMappedBuffer> m_buffers;
    std::string m_szName; // of the device opened, for the log
    SCameraMode m_mode;
    SFrameLayout m_layout;
    std::size_t m_nNewestBytes = 0; // bytes filled in the buffer DequeueNewest returned
    bool m_bStreaming = false;
    bool m_bQuiet = false;             // the last wait for a frame ran out
    std::atomic<bool> m_bLost = false; // written by the grabbing or the decoding thread
    std::atomic<long> m_nCorruptFrames = 0;
    cv::Mat m_frame; // the frame handed out

    CNewestValue<cv::Mat> m_newest;
    cv::Mat m_decoded;       // the decoding thread's
    CWorkerThread m_decoder; // runs while a JPEG stream does; last, as it uses the rest
};

} // namespace mirava
