#pragma once

#include "pipeline/FrameOutput.h"
#include "pipeline/LoopbackDevices.h"
#include "pipeline/StatusText.h"
#include "platform/Clock.h"
#include "platform/V4l2Device.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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
// Threads: Open(), NextNeed() and Write() on the worker thread; GetStatus() from any thread.
class CLoopbackOutput final : public IFrameOutput {
public:
    using DeviceMaker = std::function<std::unique_ptr<IV4l2Device>()>;

    explicit CLoopbackOutput(SLoopbackSettings settings = {}, DeviceMaker makeDevice = {},
                             const IClock& clock = CSteadyClock::Instance());

    // Chooses and opens the device; false when there is none.
    bool Open() override;
    // YUYV of the size and layout the driver answered; none while no device is open, except
    // when a lost device is due to be tried again and opens.
    std::optional<SFrameNeed> NextNeed() override;
    // Never waits: a device with no room drops the frame.
    void Write(const SOutputFrame& frame) override;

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
    SFrameNeed m_need; // of the open device
    bool m_bRetrying = false;
    std::int64_t m_nRetryAtMs = 0;
    long m_nWritten = 0;
    long m_nDropped = 0;

    CStatusText m_status;
};

} // namespace mirava
