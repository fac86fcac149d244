#pragma once

#include "pipeline/FrameOutput.h"
#include "pipeline/LoopbackDevices.h"
#include "pipeline/StatusText.h"
#include "pipeline/YuyvConverter.h"
#include "platform/Clock.h"
#include "platform/V4l2Device.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace mirava {

struct SLoopbackSettings {
    std::string szDevice; // a node the user named; empty: chosen among the loopback nodes
    int nWidth = CAMERA_OUTPUT_WIDTH;
    int nHeight = CAMERA_OUTPUT_HEIGHT;
    int nFramesPerSecond = 20;
    std::int64_t nRetryMs = 3000; // pause before reopening a device that failed
    std::filesystem::path sysfsFolder = "/sys/class/video4linux";
    std::filesystem::path devFolder = "/dev";
};

// The virtual camera that Linux programs see: each composed frame written as YUYV to a
// v4l2loopback device. The device is the one the user named, else the first loopback labelled
// "Mirava Camera", else the first loopback that no other program writes. The format is asked
// for with VIDIOC_S_FMT and taken as the driver answers it (VIDIOC_G_FMT), so a reader that
// already fixed the size gets frames of its size; the frame rate is announced with VIDIOC_S_PARM.
//
// A device that fails while streaming (unloaded, write error) is closed; the output tries to
// reopen it every few seconds, one quick non-blocking attempt per due tick, and reports all this
// in its status. With no device at start the output stays closed.
//
// Threads: Open() and Write() on the worker thread; GetStatus() from any thread.
class CLoopbackOutput final : public IFrameOutput {
public:
    using DeviceMaker = std::function<std::unique_ptr<IV4l2Device>()>;

    explicit CLoopbackOutput(SLoopbackSettings settings = {}, DeviceMaker makeDevice = {},
                             const IClock& clock = CSteadyClock::Instance());

    // Chooses and opens the device; false when there is none.
    bool Open() override;
    // Writes one composed frame (blue-green-red, rows from the top, any size).
    void Write(const cv::Mat& frame) override;

    // Live as "Mirava Camera (/dev/video4)"; missing with "see README", ...
    SOutputStatus GetStatus() const override { return m_status.Get(); }
    bool IsOpen() const { return m_pDevice != nullptr; }
    // Worker thread: frames written, and frames the device had no room for.
    long GetWrittenFrames() const { return m_nWritten; }
    long GetDroppedFrames() const { return m_nDropped; }

private:
    bool OpenDevice();
    bool OpenNode(const std::string& szPath, std::string& szReason);
    void Lose(int nError);

    SLoopbackSettings m_settings;
    DeviceMaker m_makeDevice;
    const IClock& m_clock;

    std::unique_ptr<IV4l2Device> m_pDevice;
    std::string m_label; // of the open or lost device
    std::string m_path;
    CYuyvFrame m_frame;
    bool m_bRetrying = false;
    std::int64_t m_nRetryAtMs = 0;
    long m_nWritten = 0;
    long m_nDropped = 0;

    CStatusText m_status;
};

} // namespace mirava
