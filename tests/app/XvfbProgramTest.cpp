// The real program on a real X server (Xvfb): it shows its 950x650 window, draws the test
// pattern into the preview, and "close" ends it within a second. Checked on screenshots of the
// server's screen, with no stored picture.

#include "ChildProcess.h"
#include "ImageFiles.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

using namespace std::chrono_literals;

namespace {

// The window closes within a second; a sanitizer build runs several times slower, on a machine
// busy with other suites, and only has to close cleanly.
#ifdef MIRAVA_SANITIZED
constexpr auto CLOSE_BOUND = std::chrono::seconds(10);
#else
constexpr auto CLOSE_BOUND = std::chrono::seconds(1);
#endif

// A private X server on a free display number.
class CXServer {
public:
    bool Start(const std::string& szScreen = "1280x1024x24") {
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        m_pServer = std::make_unique<CChildProcess>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]),
                                     "-screen", "0", szScreen, "-cc", "4", "-nolisten", "tcp"});
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        std::string number;
        char c = 0;
        while (poll(&ready, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        m_szDisplay = ":" + number;
        return !number.empty();
    }
    const std::string& Display() const { return m_szDisplay; }

private:
    std::unique_ptr<CChildProcess> m_pServer;
    std::string m_szDisplay;
};

struct SRgb {
    int r, g, b;
};

// A screenshot in X's window dump format (xwd): true colour, three or four bytes a pixel.
class CScreenshot {
public:
    bool Take(const std::filesystem::path& file) {
        CChildProcess xwd({"/usr/bin/xwd", "-root", "-silent", "-out", file.string()});
        if (xwd.Wait(20s) != 0)
            return false;
        std::ifstream in(file, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (m_bytes.size() < 100)
            return false;
        m_nHeight = Header(5);
        m_bLsbFirst = Header(7) == 0;
        m_nBytesPerPixel = Header(11) / 8;
        m_nBytesPerLine = Header(12);
        m_masks = {Header(14), Header(15), Header(16)};
        m_nPixels = Header(0) + Header(19) * 12;
        return (m_nBytesPerPixel == 3 || m_nBytesPerPixel == 4) &&
               m_bytes.size() >= m_nPixels + std::size_t(m_nBytesPerLine) * m_nHeight;
    }
    SRgb At(int x, int y) const {
        const std::uint8_t* p =
            &m_bytes[m_nPixels + std::size_t(y) * m_nBytesPerLine + x * m_nBytesPerPixel];
        std::uint32_t v = 0;
        for (std::uint32_t i = 0; i < m_nBytesPerPixel; ++i)
            v |= std::uint32_t(p[i]) << (8 * (m_bLsbFirst ? i : m_nBytesPerPixel - 1 - i));
        return {Channel(v, m_masks[0]), Channel(v, m_masks[1]), Channel(v, m_masks[2])};
    }

private:
    std::uint32_t Header(int nField) const {
        const std::uint8_t* p = &m_bytes[std::size_t(nField) * 4];
        return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
    }
    static int Channel(std::uint32_t v, std::uint32_t mask) {
        int nShift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++nShift;
        }
        return int((v >> nShift) & mask);
    }

    std::vector<std::uint8_t> m_bytes;
    std::uint32_t m_nHeight = 0, m_nBytesPerPixel = 0, m_nBytesPerLine = 0;
    std::array<std::uint32_t, 3> m_masks{};
    std::size_t m_nPixels = 0;
    bool m_bLsbFirst = true;
};

// The orange marker of the test pattern's top-left corner.
bool IsOrange(const SRgb& pixel) {
    return pixel.r > 225 && std::abs(pixel.g - 128) < 30 && pixel.b < 30;
}

std::map<std::string, int> WindowGeometry(const std::string& szWindow) {
    CChildProcess geometry({"/usr/bin/xdotool", "getwindowgeometry", "--shell", szWindow});
    geometry.Wait(20s);
    std::map<std::string, int> values;
    std::istringstream lines(geometry.Output());
    std::string line;
    while (std::getline(lines, line))
        if (const auto equals = line.find('='); equals != std::string::npos)
            values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    return values;
}

// The first visible window whose name matches `szPattern`, waited for.
std::string FindWindow(const std::string& szPattern) {
    CChildProcess search(
        {"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", szPattern});
    if (search.Wait(60s) != 0)
        return {};
    return search.Output().substr(0, search.Output().find('\n'));
}

} // namespace

TEST(MiravaOnAnXServer, ShowsThePatternInThePreviewAndClosesWithinASecond) {
    CXServer server;
    ASSERT_TRUE(server.Start());
    CTempDir runtime;
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    CChildProcess mirava({MIRAVA_EXE, "--source", "pattern"}, CChildProcess::EErrors::IN_OUTPUT);
    CChildProcess search(
        {"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^Mirava$"});
    ASSERT_EQ(search.Wait(60s), 0) << mirava.Output();
    const std::string window = search.Output().substr(0, search.Output().find('\n'));
    auto geometry = WindowGeometry(window);
    EXPECT_EQ(geometry["WIDTH"], 950);
    EXPECT_EQ(geometry["HEIGHT"], 650);
    const int nPreviewX = geometry["X"] + 16;
    const int nPreviewY = geometry["Y"] + 101;

    // Frames keep coming: the marker shows at once, the moving square changes the picture.
    CScreenshot first, second;
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(first.Take(runtime.Path() / "first.xwd"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(second.Take(runtime.Path() / "second.xwd"));
    EXPECT_TRUE(IsOrange(first.At(nPreviewX + 5, nPreviewY + 5)));
    EXPECT_FALSE(IsOrange(first.At(nPreviewX - 5, nPreviewY + 5))) << "left of the preview";
    int nChanged = 0;
    for (int y = 0; y < 360; y += 4)
        for (int x = 0; x < 480; x += 4) {
            const SRgb a = first.At(nPreviewX + x, nPreviewY + y);
            const SRgb b = second.At(nPreviewX + x, nPreviewY + y);
            nChanged += a.r != b.r || a.g != b.g || a.b != b.b;
        }
    EXPECT_GT(nChanged, 0);

    // "close", at (899, 4) and 20 x 20.
    CChildProcess click({"/usr/bin/xdotool", "mousemove", "--sync",
                         std::to_string(geometry["X"] + 909), std::to_string(geometry["Y"] + 14),
                         "click", "1"});
    ASSERT_EQ(click.Wait(20s), 0);
    EXPECT_EQ(mirava.Wait(CLOSE_BOUND), 0) << mirava.Output();
}

TEST(MiravaOnAnXServer, ASecondCopyBringsTheRunningWindowToTheFront) {
    CXServer server;
    ASSERT_TRUE(server.Start());
    CTempDir runtime;
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);

    CChildProcess mirava({MIRAVA_EXE, "--source", "pattern"}, CChildProcess::EErrors::IN_OUTPUT);
    const std::string window = FindWindow("^Mirava$");
    ASSERT_FALSE(window.empty()) << mirava.Output();
    auto geometry = WindowGeometry(window);
    const int nMarkerX = geometry["X"] + 16 + 5;
    const int nMarkerY = geometry["Y"] + 101 + 5;
    // Whether the preview's corner marker shows on the screen, within `timeout`.
    const auto markerShows = [&](std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        do {
            CScreenshot shot;
            if (shot.Take(runtime.Path() / "shot.xwd") && IsOrange(shot.At(nMarkerX, nMarkerY)))
                return true;
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return false;
    };
    ASSERT_TRUE(markerShows(10s));

    // Another program's window covers Mirava's whole screen.
    CChildProcess cover({"/usr/bin/xlogo", "-geometry", "1280x1024+0+0"});
    ASSERT_FALSE(FindWindow("^xlogo$").empty());
    ASSERT_FALSE(markerShows(1s)) << "covered";

    CChildProcess second({MIRAVA_EXE, "--source", "pattern"}, CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(second.Wait(20s), 0);
    EXPECT_EQ(second.Output(), "Mirava is already running.\n");
    EXPECT_TRUE(markerShows(10s)) << "the running copy's window came to the front";
    EXPECT_FALSE(mirava.Wait(0ms)) << "and runs on";
}

// At twice the density the window covers twice as many pixels each way, and the skin is drawn
// from its pictures made at twice the size, pixel for pixel: not a blurred enlargement.
TEST(MiravaOnAnXServer, OnADenseScreenKeepsItsSizeAndDrawsTheSkinSharp) {
    CXServer server;
    ASSERT_TRUE(server.Start("2560x1600x24"));
    CTempDir runtime;
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    CChildProcess mirava({MIRAVA_EXE, "--source", "pattern"}, CChildProcess::EErrors::IN_OUTPUT);
    unsetenv("QT_SCALE_FACTOR");
    const std::string window = FindWindow("^Mirava$");
    ASSERT_FALSE(window.empty()) << mirava.Output();
    auto geometry = WindowGeometry(window);
    EXPECT_EQ(geometry["WIDTH"], 1900);
    EXPECT_EQ(geometry["HEIGHT"], 1300);

    std::this_thread::sleep_for(1s);
    CScreenshot shot;
    ASSERT_TRUE(shot.Take(runtime.Path() / "dense.xwd"));
    // "close" at (899, 4), 20 x 20, against its 40 x 40 picture.
    const std::filesystem::path skin = std::filesystem::path(MIRAVA_EXE).parent_path() / "skin";
    const cv::Mat sharp = cv::imread((skin / "close_normal@2x.png").string());
    ASSERT_EQ(sharp.size(), cv::Size(40, 40));
    double total = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const SRgb pixel = shot.At(geometry["X"] + 2 * 899 + x, geometry["Y"] + 2 * 4 + y);
            const cv::Vec3b expected = sharp.at<cv::Vec3b>(y, x);
            total += std::abs(pixel.b - expected[0]) + std::abs(pixel.g - expected[1]) +
                     std::abs(pixel.r - expected[2]);
        }
    EXPECT_LT(total / (40 * 40 * 3), 2.0) << "the button's picture, pixel for pixel";
    mirava.Signal(SIGINT);
    EXPECT_EQ(mirava.Wait(10s), 0) << mirava.Output();
}

// A thumbnail whose package is a FIFO (as a file on a hung mount would, its open would wait for
// a writer for ever): clicked, the window says why in its status line at once, and SIGTERM still
// ends it. A copy of the program alone, with that one effect beside it.
TEST(MiravaOnAnXServer, AnEffectThatIsAFifoNeitherFreezesTheWindowNorHoldsItsEnd) {
    CXServer server;
    ASSERT_TRUE(server.Start());
    CTempDir runtime;
    CTempDir folder;
    setenv("DISPLAY", server.Display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    const std::filesystem::path bin = folder.Path() / "bin";
    std::filesystem::create_directories(bin / "Effects" / "Distortions");
    std::filesystem::create_directories(bin / "EffectsBmps" / "Distortions");
    std::filesystem::copy_file(MIRAVA_EXE, bin / "mirava");
    ASSERT_EQ(mkfifo((bin / "Effects" / "Distortions" / "pipe.eft").c_str(), 0600), 0);
    ASSERT_TRUE(cv::imwrite((bin / "EffectsBmps" / "Distortions" / "pipe.bmp").string(),
                            cv::Mat(60, 80, CV_8UC3, cv::Scalar(0, 0, 200))));

    const std::string data = (folder.Path() / "data").string();
    CChildProcess mirava({"/usr/bin/env", "XDG_DATA_HOME=" + data, "XDG_DATA_DIRS=" + data,
                          (bin / "mirava").string(), "--source", "pattern"},
                         CChildProcess::EErrors::IN_OUTPUT);
    const std::string window = FindWindow("^Mirava$");
    ASSERT_FALSE(window.empty()) << mirava.Output();
    auto geometry = WindowGeometry(window);
    // The status line: (420, 8), 425 x 16.
    const auto statusLine = [&](const char* szName) {
        CScreenshot shot;
        EXPECT_TRUE(shot.Take(runtime.Path() / szName));
        std::vector<int> pixels;
        for (int y = 8; y < 24; ++y)
            for (int x = 420; x < 845; ++x) {
                const SRgb pixel = shot.At(geometry["X"] + x, geometry["Y"] + y);
                pixels.push_back(pixel.r << 16 | pixel.g << 8 | pixel.b);
            }
        return pixels;
    };
    std::this_thread::sleep_for(1s);
    const std::vector<int> before = statusLine("before.xwd");

    // The first thumbnail, at (647, 100) in the browser.
    CChildProcess click({"/usr/bin/xdotool", "mousemove", "--sync",
                         std::to_string(geometry["X"] + 647 + 40),
                         std::to_string(geometry["Y"] + 100 + 30), "click", "1"});
    ASSERT_EQ(click.Wait(20s), 0);
    std::vector<int> after;
    for (int nTry = 0; nTry < 50 && (after.empty() || after == before); ++nTry) {
        std::this_thread::sleep_for(100ms);
        after = statusLine("after.xwd");
    }
    EXPECT_TRUE(after != before) << "the status line says why";
    mirava.Signal(SIGTERM);
    EXPECT_EQ(mirava.Wait(10s), 0) << mirava.Output();
}
