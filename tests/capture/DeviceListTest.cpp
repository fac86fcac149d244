// The device list: which system devices are offered, under which names and positions, and what
// the V4L2 enumeration reports on this machine.

#include "capture/DeviceList.h"

#include "CaptureFakes.h"
#include "ImageFiles.h"
#include "capture/V4l2DeviceProbe.h"
#include "capture/WebcamCapture.h"

#include <fstream>
#include <ostream>

#include <gtest/gtest.h>

using namespace mirava;

namespace {

// The counter runs on across calls, so each camera gets a node of its own. The node number
// therefore says nothing about the camera's position in a list.
SVideoDevice Camera(const std::string& szName, const std::string& szDriver = "uvcvideo") {
    static int nNode = 0;
    return {"/dev/video" + std::to_string(nNode++), szName, szDriver};
}

// The numbers run on through both kinds: ManyCameras(25, 3) gives "Virtual 0" to "Virtual 2", then
// "Camera 3" to "Camera 24".
std::vector<SVideoDevice> ManyCameras(int n, int nFirstExcluded = 0) {
    std::vector<SVideoDevice> devices;
    for (int i = 0; i < n; ++i)
        devices.push_back(Camera(i < nFirstExcluded ? "Virtual " + std::to_string(i)
                                                    : "Camera " + std::to_string(i)));
    return devices;
}

// The stream operator lets GoogleTest print a failing case by its name instead of its raw bytes.
struct SListCase {
    const char* name;
    std::vector<SVideoDevice> devices;
    std::vector<std::pair<std::string, int>> expected; // name and enumeration position
    friend std::ostream& operator<<(std::ostream& out, const SListCase& c) { return out << c.name; }
};

class DeviceListing : public testing::TestWithParam<SListCase> {};

// Turns the list into plain pairs, so one comparison covers count, order, names and positions, and
// a failure prints them all.
std::vector<std::pair<std::string, int>> Entries(const CDeviceList& list) {
    std::vector<std::pair<std::string, int>> entries;
    for (int k = 0; k < list.GetCount(); ++k)
        entries.emplace_back(list.GetName(k), list.GetIndex(k));
    return entries;
}

// nTo is left out: Numbered(3, 23) gives the 20 entries from "Camera 3" to "Camera 22".
std::vector<std::pair<std::string, int>> Numbered(int nFrom, int nTo) {
    std::vector<std::pair<std::string, int>> entries;
    for (int i = nFrom; i < nTo; ++i)
        entries.emplace_back("Camera " + std::to_string(i), i);
    return entries;
}

} // namespace

TEST_P(DeviceListing, ListsUsableDevicesWithTheirEnumerationPositions) {
    CListedProbe probe(GetParam().devices);
    CDeviceList list;
    list.RefreshDeviceList(probe);
    EXPECT_EQ(Entries(list), GetParam().expected);
}

// A position counts the whole enumeration, excluded devices included, so the webcam behind one
// virtual camera keeps position 1. The limit of twenty counts only the devices kept: of 25 with
// the first 3 excluded, positions 3 to 22 are listed and 23 and 24 fall off the end. Parts match
// anywhere in a name but with their case, so "Testing rig" is left out while "TEST" stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceListing,
    testing::Values(
        SListCase{"none", {}, {}},
        SListCase{"virtual_before_real",
                  {Camera("OBS Virtual Camera"), Camera("Integrated Webcam")},
                  {{"Integrated Webcam", 1}}},
        SListCase{"every_excluded_part_anywhere",
                  {Camera("Virtual"), Camera("my virtual cam"), Camera("WebcamMax Capture"),
                   Camera("ManyCam Video Source"), Camera("Dummy video device"), Camera("Loopback"),
                   Camera("OBS-VCam"), Camera("Test Pattern"), Camera("Logitech C920")},
                  {{"Logitech C920", 8}}},
        SListCase{"parts_compared_with_case",
                  {Camera("VIRTUAL CAMERA"), Camera("webcammax"), Camera("MANYCAM"),
                   Camera("dummy"), Camera("loopback"), Camera("vcam"), Camera("TEST"),
                   Camera("Testing rig")},
                  {{"VIRTUAL CAMERA", 0},
                   {"webcammax", 1},
                   {"MANYCAM", 2},
                   {"dummy", 3},
                   {"loopback", 4},
                   {"vcam", 5},
                   {"TEST", 6}}},
        SListCase{"loopback_driver_with_an_innocent_name",
                  {Camera("Integrated Webcam", "v4l2 loopback"), Camera("USB Camera")},
                  {{"USB Camera", 1}}},
        SListCase{"unreadable_name_gets_a_fallback",
                  {{"/dev/video4", "", "uvcvideo"}},
                  {{"Unnamed camera (/dev/video4)", 0}}},
        SListCase{"twenty_five_devices_keep_the_first_twenty", ManyCameras(25), Numbered(0, 20)},
        SListCase{"excluded_ones_do_not_take_room", ManyCameras(25, 3), Numbered(3, 23)}),
    [](const auto& test) { return std::string(test.param.name); });

// The same list object is refreshed twice, which shows that a refresh replaces the entries and
// does not add to them.
TEST(DeviceList, ARefreshForgetsDevicesThatWentAway) {
    CListedProbe two({Camera("A"), Camera("B")});
    CListedProbe none;
    CDeviceList list;
    list.RefreshDeviceList(two);
    ASSERT_EQ(list.GetCount(), 2);
    list.RefreshDeviceList(none);
    EXPECT_EQ(list.GetCount(), 0);
}

// The enumeration counts what the probe reports, a device without a name included, and gives that
// one the same fallback name as the device list.
TEST(VideoDeviceEnumeration, CountsAndNamesByPosition) {
    CListedProbe probe({Camera("A"), {"/dev/video9", "", "uvcvideo"}});
    const CVideoDeviceEnumeration devices(probe);
    EXPECT_EQ(devices.CountVideoDevices(), 2);
    std::string szName = "untouched";
    EXPECT_TRUE(devices.GetVideoDeviceName(0, szName));
    EXPECT_EQ(szName, "A");
    EXPECT_TRUE(devices.GetVideoDeviceName(1, szName));
    EXPECT_EQ(szName, "Unnamed camera (/dev/video9)");
    szName = "untouched";
    // Just past the end and below zero: both must fail and leave the caller's string as it was.
    EXPECT_FALSE(devices.GetVideoDeviceName(2, szName));
    EXPECT_FALSE(devices.GetVideoDeviceName(-1, szName));
    EXPECT_EQ(szName, "untouched");
}

// Nodes that are not V4L2 capture devices never count, whatever their name.
TEST(V4l2DeviceProbe, SkipsNodesThatAreNoCaptureDevices) {
    // The folder takes the place of /dev. Two entries have a proper node name but are a plain file
    // and a directory; the other two have no number, or something after it.
    CTempDir dev;
    std::ofstream(dev.Path() / "video0") << "not a device";
    std::filesystem::create_directory(dev.Path() / "video1");
    std::ofstream(dev.Path() / "videox") << "";
    std::ofstream(dev.Path() / "video2x") << "";
    CV4l2DeviceProbe probe(dev.Path());
    EXPECT_TRUE(probe.ListCaptureDevices().empty());
    // A folder that does not exist gives an empty list too, not an exception.
    CV4l2DeviceProbe missing(dev.Path() / "absent");
    EXPECT_TRUE(missing.ListCaptureDevices().empty());
}

// On a machine without video nodes the system enumeration is empty, and opening fails.
TEST(V4l2DeviceProbe, AMachineWithoutCamerasHasNoDevices) {
    // The result depends on the machine, so one entry whose name starts with "video" is enough to
    // skip. GTEST_SKIP returns from the test, so nothing below it runs then.
    for (const auto& entry : std::filesystem::directory_iterator("/dev")) {
        if (entry.path().filename().string().rfind("video", 0) == 0)
            GTEST_SKIP() << "this machine has video nodes such as " << entry.path();
    }
    EXPECT_TRUE(CV4l2DeviceProbe().ListCaptureDevices().empty());
    CWebcamCapture capture;
    EXPECT_FALSE(capture.BuildGraph(0, 320, 240));
    // After a failed build there is no frame to hand out, and asking for one must still be
    // allowed.
    EXPECT_EQ(capture.GrabFrame(), nullptr);
}
