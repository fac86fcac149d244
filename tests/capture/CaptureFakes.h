/*
 * Replaces cameras, user messages and the device enumeration with scripted ones for tests. A bench
 * maps device positions to behaviours and makes cameras that look their behaviour up when built
 * and report builds and releases to the bench's log. The cameras hold a reference to the bench and
 * may log from their destructor, so the bench must outlive them. The log is locked, but the
 * behaviours are read without a lock and must be set before another thread builds.
 */
#pragma once

#include "capture/CameraCapture.h"
#include "capture/UserMessages.h"
#include "capture/VideoDevices.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A scripted camera back end: what each device position does when opened, and a log of what
// happened to the cameras, in order ("build 1", "release 1").
enum class ECameraBehaviour { WORKS, FAILS_TO_BUILD, NEVER_DELIVERS };

class CCameraBench {
public:
    // Devices not named here do not exist: building them fails.
    std::map<int, ECameraBehaviour> m_behaviours;

    std::unique_ptr<mirava::ICameraCapture> MakeCapture();
    void Log(const std::string& szEvent) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(szEvent);
    }
    std::vector<std::string> TakeEvents() {
        std::lock_guard lock(m_mutex);
        // Emptying the log here means a call returns only what happened since the one before.
        return std::exchange(m_events, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class CScriptedCamera final : public mirava::ICameraCapture {
public:
    explicit CScriptedCamera(CCameraBench& bench) : m_bench(bench) {}
    ~CScriptedCamera() override { ReleaseGraph(); }

    // The attempt is logged before the behaviour is looked up, so a failed build leaves "build 1"
    // with no "release 1" after it.
    bool BuildGraph(int nDevice, int nWidth, int nHeight) override {
        m_nDevice = nDevice;
        m_bench.Log("build " + std::to_string(nDevice));
        const auto found = m_bench.m_behaviours.find(nDevice);
        if (found == m_bench.m_behaviours.end() ||
            found->second == ECameraBehaviour::FAILS_TO_BUILD)
            return false;
        m_bBuilt = true;
        // NEVER_DELIVERS builds too but leaves the frame empty, so GrabFrame gives null. A working
        // camera's first colour channel holds its position, which tells whose frame it is.
        if (found->second == ECameraBehaviour::WORKS)
            m_frame = cv::Mat(nHeight, nWidth, CV_8UC3, cv::Scalar(nDevice, 0, 0));
        return true;
    }
    const cv::Mat* GrabFrame() override { return m_frame.empty() ? nullptr : &m_frame; }
    std::string DescribeMode() const override {
        return m_bBuilt ? std::to_string(m_frame.cols) + "x" + std::to_string(m_frame.rows) : "";
    }
    bool IsLost() const override { return false; }
    void ReleaseGraph() override {
        // Only a built camera logs its release, so the destructor adds no second entry after an
        // explicit release.
        if (m_bBuilt)
            m_bench.Log("release " + std::to_string(m_nDevice));
        m_bBuilt = false;
        m_frame.release();
    }

private:
    CCameraBench& m_bench;
    int m_nDevice = -1;
    bool m_bBuilt = false;
    cv::Mat m_frame;
};

// Defined down here because make_unique needs the complete CScriptedCamera.
inline std::unique_ptr<mirava::ICameraCapture> CCameraBench::MakeCapture() {
    return std::make_unique<CScriptedCamera>(*this);
}

class CRecordedMessages final : public mirava::IUserMessages {
public:
    void ShowMessage(const std::string& szText) override { m_texts.push_back(szText); }
    std::vector<std::string> m_texts;
};

// A system enumeration of the given devices. Set m_devices before other threads list them, or
// change the list with SetDevices while they do.
class CListedProbe final : public mirava::IVideoDeviceProbe {
public:
    explicit CListedProbe(std::vector<mirava::SVideoDevice> devices = {})
        : m_devices(std::move(devices)) {}
    std::vector<mirava::SVideoDevice> ListCaptureDevices() override {
        std::lock_guard lock(m_mutex);
        return m_devices;
    }
    void SetDevices(std::vector<mirava::SVideoDevice> devices) {
        std::lock_guard lock(m_mutex);
        m_devices = std::move(devices);
    }

    std::vector<mirava::SVideoDevice> m_devices;

private:
    std::mutex m_mutex;
};

// Cameras "Camera 0", "Camera 1", ... at /dev/video0, /dev/video1, ...
inline std::vector<mirava::SVideoDevice> NumberedCameras(int nCount) {
    std::vector<mirava::SVideoDevice> devices;
    for (int i = 0; i < nCount; ++i)
        devices.push_back(
            {"/dev/video" + std::to_string(i), "Camera " + std::to_string(i), "uvcvideo"});
    return devices;
}
