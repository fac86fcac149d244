// Opening cameras and choosing another one: the messages, what is left in use after a failure,
// and the return to the camera used before.

#include "capture/SourceChoice.h"

#include "CaptureFakes.h"

#include <gtest/gtest.h>

using namespace mirava;
using B = ECameraBehaviour;
using Texts = std::vector<std::string>;

namespace {

// Plays the pipeline's part for a CSourceChoice: the choice enumerates through m_probe, reports to
// m_messages, builds cameras through m_bench and installs them in m_pInstalled. A test sets the
// devices and their behaviours, drives the choice, then checks texts, bench events and the
// installed source.
class SourceChoice : public testing::Test {
protected:
    // The source in use, as the pipeline would hold it; its blue value tells the device.
    int InstalledDevice() {
        // Two failure values tell an empty slot (-1) from an installed source that gives no frame
        // (-2); device numbers start at 0, so neither can be mistaken for a camera.
        if (!m_pInstalled)
            return -1;
        const cv::Mat* pFrame = m_pInstalled->GrabFrame();
        return pFrame ? static_cast<int>(pFrame->at<cv::Vec3b>(0, 0)[0]) : -2;
    }

    // Declared first and so destroyed last, because m_pInstalled may still hold a camera this
    // bench made.
    CCameraBench m_bench;
    CListedProbe m_probe;
    CRecordedMessages m_messages;
    std::unique_ptr<IFrameSource> m_pInstalled;
    // Comes after the members its arguments refer to, so they exist before it is built and outlive
    // it.
    CSourceChoice m_choice{m_probe, m_messages, [this] { return m_bench.MakeCapture(); },
                           [this](std::unique_ptr<IFrameSource> pSource) {
                               // After the swap pSource holds the source used before, and
                               // returning it leaves its release to the caller. Installing null
                               // empties the slot the same way.
                               std::swap(m_pInstalled, pSource);
                               return pSource;
                           }};
};

} // namespace

TEST_F(SourceChoice, WithoutCamerasStartsSilentlyAndTheButtonSaysSo) {
    m_choice.OpenFirstDevice();
    EXPECT_TRUE(m_messages.m_texts.empty());
    EXPECT_TRUE(m_bench.TakeEvents().empty());
    EXPECT_EQ(m_pInstalled, nullptr);

    // With an empty list the choice does not begin, and the only text is the one given here, as
    // the start added none.
    EXPECT_FALSE(m_choice.BeginSourceChoice());
    EXPECT_EQ(m_messages.m_texts, Texts{"There is no Webcam connected to your PC!"});
}

TEST_F(SourceChoice, StartsWithTheFirstListedCameraAtItsEnumerationPosition) {
    // Behaviours are keyed by enumeration position, not by list row.
    m_bench.m_behaviours = {{1, B::WORKS}, {2, B::WORKS}};
    // Device 0 is a virtual camera: the first listed one is at position 1.
    m_probe.m_devices = {{"/dev/video0", "Virtual Cam", "x"},
                         {"/dev/video1", "Real", "uvcvideo"},
                         {"/dev/video2", "Other", "uvcvideo"}};
    m_choice.OpenFirstDevice();
    // The current device is a position while GetName takes a row: with the virtual camera left
    // out, row 0 is position 1.
    EXPECT_EQ(m_choice.GetCurrentDevice(), 1);
    EXPECT_EQ(InstalledDevice(), 1);
    EXPECT_EQ(m_choice.GetDeviceList().GetName(0), "Real");
    EXPECT_TRUE(m_messages.m_texts.empty());
}

// Two cameras of one model tell apart only by where they are plugged in.
TEST_F(SourceChoice, StartsWithThePreferredCameraWhenItIsThereElseTheFirst) {
    m_bench.m_behaviours = {{0, B::WORKS}, {1, B::WORKS}};
    struct SCase {
        const char* szWhat;
        SVideoDevice preferred;
        int nOpened;
    };
    // Name and port must both fit. "Cam" at usb-2 is device 1; "Cam" at usb-9 fits neither camera,
    // and "Other" at usb-2 has the right port but the wrong name, so both fall back to device 0.
    // The path stays empty, so it cannot decide the match.
    const SCase cases[] = {
        {"plugged in", {"", "Cam", "", "usb-2"}, 1},
        {"plugged elsewhere", {"", "Cam", "", "usb-9"}, 0},
        {"another model", {"", "Other", "", "usb-2"}, 0},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.szWhat);
        m_probe.m_devices = {{"/dev/video0", "Cam", "uvcvideo", "usb-1"},
                             {"/dev/video1", "Cam", "uvcvideo", "usb-2"}};
        m_choice.OpenFirstDevice(test.preferred);
        EXPECT_EQ(InstalledDevice(), test.nOpened);
        EXPECT_TRUE(m_messages.m_texts.empty());
    }
}

TEST_F(SourceChoice, AFailureAtStartUpLeavesNoCameraInUse) {
    m_probe.m_devices = NumberedCameras(1);
    // This camera builds but gives no frame, which is why the text says occupied and not that
    // opening failed.
    m_bench.m_behaviours = {{0, B::NEVER_DELIVERS}};
    m_choice.OpenFirstDevice();
    EXPECT_EQ(m_messages.m_texts, Texts{"This webcam is occupied, please select another one"});
    EXPECT_EQ(m_pInstalled, nullptr) << "the pipeline shows its placeholder";
    // The position stays 0 although nothing is installed, so it does not tell whether a camera is
    // running.
    EXPECT_EQ(m_choice.GetCurrentDevice(), 0);
    EXPECT_EQ(m_bench.TakeEvents(), (Texts{"build 0", "release 0"}));
}

TEST_F(SourceChoice, TheCameraInUseIsReleasedBeforeTheNextOneIsBuilt) {
    m_probe.m_devices = NumberedCameras(2);
    m_bench.m_behaviours = {{0, B::WORKS}, {1, B::WORKS}};
    m_choice.OpenFirstDevice();
    ASSERT_TRUE(m_choice.BeginSourceChoice());
    // Drops the "build 0" of the start, so the check below sees the switch alone.
    m_bench.TakeEvents();
    const auto chosen = m_choice.EndSourceChoice(1);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->szName, "Camera 1");
    // The lists are compared in order: building camera 1 while camera 0 is still held would fail
    // here.
    EXPECT_EQ(m_bench.TakeEvents(), (Texts{"release 0", "build 1"}));
    EXPECT_EQ(InstalledDevice(), 1);
    EXPECT_EQ(m_choice.GetCurrentDevice(), 1);
    EXPECT_TRUE(m_messages.m_texts.empty());
}

// One failed choice of device 1: how it behaves, how device 0 behaves when it is opened again, the
// texts in order and the device left installed.
struct SFailureCase {
    const char* name;
    B chosen;
    B previous;
    Texts messages;
    int nInstalledAfter; // -1: none
    friend std::ostream& operator<<(std::ostream& out, const SFailureCase& c) {
        return out << c.name;
    }
};

class ChoiceFailure : public SourceChoice, public testing::WithParamInterface<SFailureCase> {};

TEST_P(ChoiceFailure, ShowsTheMessageAndGoesBackToThePreviousCamera) {
    m_probe.m_devices = NumberedCameras(2);
    m_bench.m_behaviours = {{0, B::WORKS}, {1, GetParam().chosen}};
    m_choice.OpenFirstDevice();
    // Set only after the start, so camera 0 opens normally once and the new behaviour applies to
    // the return to it.
    m_bench.m_behaviours[0] = GetParam().previous; // e.g. unplugged meanwhile
    ASSERT_TRUE(m_choice.BeginSourceChoice());
    // Empty even when the return to camera 0 works, because the result speaks of the chosen camera
    // only.
    EXPECT_FALSE(m_choice.EndSourceChoice(1)) << "nothing chosen is in use";
    EXPECT_EQ(m_messages.m_texts, GetParam().messages);
    EXPECT_EQ(InstalledDevice(), GetParam().nInstalledAfter);
    EXPECT_EQ(m_choice.GetCurrentDevice(), 0);
}

// A return that works adds no text; one that fails adds its own after that of the chosen camera,
// so previous_gone_too expects two.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChoiceFailure,
    testing::Values(SFailureCase{"cannot_build", B::FAILS_TO_BUILD, B::WORKS,
                                 Texts{"Fail to open the webcam!"}, 0},
                    SFailureCase{"occupied", B::NEVER_DELIVERS, B::WORKS,
                                 Texts{"This webcam is occupied, please select another one"}, 0},
                    SFailureCase{"previous_gone_too", B::NEVER_DELIVERS, B::FAILS_TO_BUILD,
                                 Texts{"This webcam is occupied, please select another one",
                                       "Fail to open the webcam!"},
                                 -1}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(SourceChoice, CancelOrOkWithoutASelectionChangesNothing) {
    m_probe.m_devices = NumberedCameras(2);
    m_bench.m_behaviours = {{0, B::WORKS}, {1, B::WORKS}};
    m_choice.OpenFirstDevice();
    m_bench.TakeEvents();
    // No selection, a row of -1, and row 2, which is one past the last of two cameras.
    for (const std::optional<int> nSelected :
         {std::optional<int>(), std::optional<int>(-1), std::optional<int>(2)}) {
        ASSERT_TRUE(m_choice.BeginSourceChoice());
        m_choice.EndSourceChoice(nSelected);
    }
    EXPECT_TRUE(m_bench.TakeEvents().empty()) << "no camera was opened or released";
    EXPECT_EQ(InstalledDevice(), 0);
    EXPECT_TRUE(m_messages.m_texts.empty());
}

// A camera plugged in after a start without cameras, that then fails: there is no previous one
// to go back to, so it is not tried a second time.
TEST_F(SourceChoice, AFailureWithoutAPreviousCameraShowsOneMessage) {
    m_choice.OpenFirstDevice();
    m_probe.m_devices = NumberedCameras(1);
    m_bench.m_behaviours = {{0, B::FAILS_TO_BUILD}};
    // The list was empty at the start, so this succeeds only because the cameras are enumerated
    // anew.
    ASSERT_TRUE(m_choice.BeginSourceChoice());
    m_choice.EndSourceChoice(0);
    EXPECT_EQ(m_messages.m_texts, Texts{"Fail to open the webcam!"});
    // A second "build 0" here would mean the failed camera was tried again as its own predecessor.
    EXPECT_EQ(m_bench.TakeEvents(), Texts{"build 0"});
    EXPECT_EQ(m_choice.GetCurrentDevice(), -1);
}
