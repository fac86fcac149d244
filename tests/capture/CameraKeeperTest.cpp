// A camera unplugged while the worker grabs from it, and plugged in again: the placeholder and
// the status at once, the camera opened again by itself wherever its node now is; a start
// without cameras takes the first one plugged in.

#include "capture/CameraKeeper.h"

#include "CaptureFakes.h"
#include "FakeV4l2Device.h"
#include "PipelineFakes.h"
#include "TickDriver.h"
#include "capture/WebcamCapture.h"
#include "pipeline/FrameWorker.h"

#include <atomic>
#include <ostream>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

constexpr std::uint8_t GREY = 100; // every byte of every camera frame
// The keeper's periods, shortened in the same proportions as the product's, so that the tests
// wait for a few of its rounds rather than seconds.
constexpr SCameraKeeperPeriods PERIODS{10ms, 40ms, 200ms};
const char* const CARD = "Fake Camera";
const char* const BUS = "usb-0000:00:14.0-2";

// The system seen through a probe: cameras that can be plugged in under any node and pulled out
// while they stream. Each capture opens a scripted device of its own that delivers a frame
// whenever one is waited for.
class CPluggableCameras {
public:
    void PlugIn(const std::string& szPath, const std::string& szBus = BUS) {
        m_probe.SetDevices({{szPath, CARD, "uvcvideo", szBus}});
        m_watch.m_bChanged = true;
    }
    void Unplug() {
        m_probe.SetDevices({});
        std::lock_guard lock(m_mutex);
        if (m_pLive)
            m_pLive->m_bUnplugged = true;
        m_watch.m_bChanged = true;
    }
    std::size_t CapturesMade() {
        std::lock_guard lock(m_mutex);
        return m_devices.size();
    }
    std::string LastOpenedPath() {
        std::lock_guard lock(m_mutex);
        return m_pLive ? m_pLive->OpenedPath() : "";
    }

    std::unique_ptr<ICameraCapture> MakeCapture() {
        std::lock_guard lock(m_mutex);
        // Kept here for good, so that the test can still read one the keeper has let go.
        auto& pDevice = m_devices.emplace_back(std::make_unique<CFakeV4l2Device>());
        pDevice->m_szCard = CARD;
        pDevice->m_makeFrame = [](int) { return std::vector<std::uint8_t>(320 * 240, GREY); };
        pDevice->m_onWait = [pFake = pDevice.get()] { pFake->Deliver(); };
        m_pLive = pDevice.get();
        return std::make_unique<CWebcamCapture>(std::make_unique<CProbeView>(m_probe),
                                                std::make_unique<CDeviceView>(*pDevice));
    }

    // Changes reported as inotify would.
    class CScriptedWatch final : public IVideoNodeWatch {
    public:
        bool TakeChanges() override { return m_bChanged.exchange(false); }
        bool IsWatching() const override { return true; }
        std::atomic<bool> m_bChanged = false;
    };
    std::unique_ptr<IVideoNodeWatch> Watch() { return std::make_unique<CWatchView>(m_watch); }

    CListedProbe m_probe;

private:
    class CProbeView final : public IVideoDeviceProbe {
    public:
        explicit CProbeView(IVideoDeviceProbe& probe) : m_probe(probe) {}
        std::vector<SVideoDevice> ListCaptureDevices() override {
            return m_probe.ListCaptureDevices();
        }
        IVideoDeviceProbe& m_probe;
    };
    class CWatchView final : public IVideoNodeWatch {
    public:
        explicit CWatchView(IVideoNodeWatch& watch) : m_watch(watch) {}
        bool TakeChanges() override { return m_watch.TakeChanges(); }
        bool IsWatching() const override { return m_watch.IsWatching(); }
        IVideoNodeWatch& m_watch;
    };

    // A device the capture owns, kept by the test.
    class CDeviceView final : public IV4l2Device {
    public:
        explicit CDeviceView(IV4l2Device& device) : m_device(device) {}
        bool Open(const std::string& szPath) override { return m_device.Open(szPath); }
        void Close() override { m_device.Close(); }
        bool IsOpen() const override { return m_device.IsOpen(); }
        bool Control(unsigned long nRequest, void* pArg) override {
            return m_device.Control(nRequest, pArg);
        }
        void* Map(std::size_t nLength, off_t nOffset) override {
            return m_device.Map(nLength, nOffset);
        }
        void Unmap(void* pStart, std::size_t nLength) override { m_device.Unmap(pStart, nLength); }
        EWait WaitReadable(int nTimeoutMs) override { return m_device.WaitReadable(nTimeoutMs); }
        bool Write(const void* pData, std::size_t nBytes) override {
            return m_device.Write(pData, nBytes);
        }
        IV4l2Device& m_device;
    };

    CScriptedWatch m_watch;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CFakeV4l2Device>> m_devices; // guarded by m_mutex
    CFakeV4l2Device* m_pLive = nullptr; // guarded by m_mutex: the device of the capture made last
};

// The centre pixel of the newest preview, taken on the worker thread.
class CCentreWatch final : public IPreviewSink {
public:
    void DrawPreview(const cv::Mat& frame) override {
        std::lock_guard lock(m_mutex);
        m_centre = frame.at<cv::Vec3b>(frame.rows / 2, frame.cols / 2);
    }
    cv::Vec3b Centre() {
        std::lock_guard lock(m_mutex);
        return m_centre;
    }

private:
    std::mutex m_mutex;
    cv::Vec3b m_centre;
};

// Cameras, a pipeline with its worker ticking fast, the choice and its keeper.
class CameraKeeper : public testing::Test {
protected:
    CameraKeeper() { m_worker.Start(); }
    void TearDown() override {
        m_keeper.Stop();
        m_ticker.Stop();
        m_worker.RequestStop();
        m_worker.Join();
        m_pipeline.SetSource(nullptr);
    }

    // Waits up to 10 s for the status and the picture: the camera's grey or, with bBlack, the
    // black placeholder.
    bool WaitFor(const std::string& szStatus, bool bBlack) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            const long nTick = m_worker.GetTickCount();
            if (!WaitForTicks(m_worker, nTick + 2))
                return false;
            if (m_choice.GetCameraStatus() == szStatus &&
                m_preview.Centre() == cv::Vec3b::all(bBlack ? 0 : GREY))
                return true;
            std::this_thread::sleep_for(5ms);
        }
        ADD_FAILURE() << "still \"" << m_choice.GetCameraStatus() << "\"";
        return false;
    }

    CPluggableCameras m_cameras;
    CRecordedMessages m_messages;
    CScriptedRenderer m_effects;
    CCentreWatch m_preview;
    CFramePipeline m_pipeline{m_effects, &m_preview};
    CFrameWorker m_worker{m_pipeline};
    CSourceChoice m_choice{m_cameras.m_probe, m_messages,
                           [this] { return m_cameras.MakeCapture(); },
                           [this](std::unique_ptr<IFrameSource> pSource) {
                               return m_pipeline.SetSource(std::move(pSource));
                           }};
    CCameraKeeper m_keeper{m_choice, m_cameras.Watch(), PERIODS};
    CTickDriver m_ticker{m_worker};
};

} // namespace

TEST_F(CameraKeeper, AnUnpluggedCameraGivesThePlaceholderAndOpensAgainUnderAnyNumber) {
    m_cameras.PlugIn("/dev/video0");
    m_choice.OpenFirstDevice();
    m_keeper.Start();
    ASSERT_TRUE(WaitFor("Camera: Fake Camera, 320x240 GREY, 30 fps", false));

    for (const char* szPath : {"/dev/video0", "/dev/video2"}) {
        m_cameras.Unplug();
        ASSERT_TRUE(WaitFor("Camera lost: Fake Camera", true)) << "not a frozen picture";
        m_cameras.PlugIn(szPath);
        ASSERT_TRUE(WaitFor("Camera reopened: Fake Camera, 320x240 GREY, 30 fps", false));
        EXPECT_EQ(m_cameras.LastOpenedPath(), szPath);
    }
    EXPECT_TRUE(m_messages.m_texts.empty()) << "the status tells, no message box";
}

TEST_F(CameraKeeper, AnotherCameraIsNotTakenForTheOneLost) {
    m_cameras.PlugIn("/dev/video0");
    m_choice.OpenFirstDevice();
    m_keeper.Start();
    ASSERT_TRUE(WaitFor("Camera: Fake Camera, 320x240 GREY, 30 fps", false));
    m_cameras.Unplug();
    ASSERT_TRUE(WaitFor("Camera lost: Fake Camera", true));

    // The same model in another port: looked at, and left alone.
    m_cameras.PlugIn("/dev/video0", "usb-0000:00:14.0-7");
    std::this_thread::sleep_for(4 * PERIODS.round);
    EXPECT_TRUE(WaitFor("Camera lost: Fake Camera", true));
    EXPECT_EQ(m_cameras.CapturesMade(), 1u) << "none opened after the first";
}

TEST_F(CameraKeeper, AStartWithoutCamerasTakesTheFirstPluggedIn) {
    m_choice.OpenFirstDevice();
    m_keeper.Start();
    ASSERT_TRUE(WaitFor("", true));
    m_cameras.PlugIn("/dev/video1");
    ASSERT_TRUE(WaitFor("Camera plugged in: Fake Camera, 320x240 GREY, 30 fps", false));
    EXPECT_TRUE(m_messages.m_texts.empty());
}
