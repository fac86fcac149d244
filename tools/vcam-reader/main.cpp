// mirava-vcam-reader: a reader of the virtual camera's shared buffer that follows its protocol
// (take the semaphore, copy one 320x240 frame, post it), for checking what Mirava delivers.

#include "pipeline/FrameBuffer.h"
#include "pipeline/SharedFrameBuffer.h"
#include "platform/NamedSemaphore.h"
#include "platform/SharedMemory.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

using namespace mirava;
using Clock = std::chrono::steady_clock;

namespace {

struct SReaderOptions {
    long nFrames = -1;    // stop after this many new frames; -1: no limit
    double dSeconds = -1; // stop after this long; -1: no limit
    std::string saveDir;  // save new frames as PNG, top-down
    long nHoldMs = 0;     // keep the lock this long after each copy (a slow reader)
    long nPollMs = 5;
    std::string bufferName = VCAM_BUFFER_NAME;
    std::string eventName = VCAM_EVENT_NAME;
};

const char* USAGE =
    "Usage: mirava-vcam-reader [options]\n"
    "Reads frames from Mirava's virtual camera buffer the way a virtual camera does and reports\n"
    "how many new frames arrived per second.\n"
    "\n"
    "  --frames N      stop after N new frames\n"
    "  --seconds S     stop after S seconds (default: until Ctrl+C)\n"
    "  --save DIR      save each new frame as DIR/000000.png, ... (top-down)\n"
    "  --hold MS       keep the buffer locked MS milliseconds after each read, and fail\n"
    "                  (exit code 3) if it changes meanwhile\n"
    "  --poll MS       pause between reads (default 5)\n"
    "  --buffer NAME   shared-memory name instead of /VCAMBUFFER\n"
    "  --event NAME    semaphore name instead of /VCAMBUFFEREVENT\n";

volatile std::sig_atomic_t g_bStop = 0;

bool ParseNumber(const std::string& text, double& dValue) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), dValue);
    return ec == std::errc() && ptr == text.data() + text.size() && dValue >= 0;
}

bool Parse(int argc, char** argv, SReaderOptions& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "mirava-vcam-reader: unknown option or missing value: %s\n",
                         arg.c_str());
            return false;
        }
        const std::string value = argv[++i];
        double dNumber = 0;
        const bool bNumber = ParseNumber(value, dNumber);
        if (arg == "--save")
            options.saveDir = value;
        else if (arg == "--buffer")
            options.bufferName = value;
        else if (arg == "--event")
            options.eventName = value;
        else if (bNumber && arg == "--frames")
            options.nFrames = static_cast<long>(dNumber);
        else if (bNumber && arg == "--seconds")
            options.dSeconds = dNumber;
        else if (bNumber && arg == "--hold")
            options.nHoldMs = static_cast<long>(dNumber);
        else if (bNumber && arg == "--poll")
            options.nPollMs = static_cast<long>(dNumber);
        else {
            std::fprintf(stderr, "mirava-vcam-reader: bad option: %s %s\n", arg.c_str(),
                         value.c_str());
            return false;
        }
    }
    return true;
}

bool SaveTopDown(const std::filesystem::path& dir, long nIndex, const std::vector<uint8_t>& bytes) {
    // The buffer holds the rows bottom-up.
    const cv::Mat bottomUp(OUTPUT_HEIGHT, OUTPUT_WIDTH, CV_8UC3,
                           const_cast<uint8_t*>(bytes.data()));
    cv::Mat topDown;
    cv::flip(bottomUp, topDown, 0);
    char name[32];
    std::snprintf(name, sizeof name, "%06ld.png", nIndex);
    return cv::imwrite((dir / name).string(), topDown);
}

} // namespace

int main(int argc, char** argv) {
    SReaderOptions options;
    if (!Parse(argc, argv, options))
        return 2;
    std::signal(SIGINT, [](int) { g_bStop = 1; });
    std::signal(SIGTERM, [](int) { g_bStop = 1; });

    if (!options.saveDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.saveDir, ec);
        if (!std::filesystem::is_directory(options.saveDir)) {
            std::fprintf(stderr, "mirava-vcam-reader: cannot create folder '%s'\n",
                         options.saveDir.c_str());
            return 1;
        }
    }

    // Whichever side comes first creates the section and the semaphore.
    CSharedMemory section;
    if (!section.OpenOrCreate(options.bufferName, VCAM_SECTION_BYTES, OUTPUT_FRAME_BYTES)) {
        std::fprintf(stderr, "mirava-vcam-reader: cannot open %s: %s\n", options.bufferName.c_str(),
                     std::strerror(errno));
        return 1;
    }
    CNamedSemaphore event;
    if (!event.OpenOrCreate(options.eventName, 1)) {
        std::fprintf(stderr, "mirava-vcam-reader: cannot open %s: %s\n", options.eventName.c_str(),
                     std::strerror(errno));
        return 1;
    }

    std::vector<uint8_t> frame(OUTPUT_FRAME_BYTES), previous(OUTPUT_FRAME_BYTES);
    long nNewFrames = 0;
    long nChangedWhileHeld = 0; // a writer that ignored the lock
    bool bHavePrevious = false;
    const auto start = Clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };

    while (!g_bStop && (options.nFrames < 0 || nNewFrames < options.nFrames) &&
           (options.dSeconds < 0 || elapsed() < options.dSeconds)) {
        if (!event.TimedWait(std::chrono::milliseconds(200)))
            continue;
        std::memcpy(frame.data(), section.GetView(), OUTPUT_FRAME_BYTES);
        if (options.nHoldMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(options.nHoldMs));
            if (std::memcmp(frame.data(), section.GetView(), OUTPUT_FRAME_BYTES) != 0)
                ++nChangedWhileHeld;
        }
        event.Post();

        // The first read is only the baseline: it may be what was there before the writer came.
        if (!bHavePrevious) {
            previous.swap(frame);
            bHavePrevious = true;
        } else if (frame != previous) {
            if (!options.saveDir.empty() && !SaveTopDown(options.saveDir, nNewFrames, frame))
                std::fprintf(stderr, "mirava-vcam-reader: cannot save frame %ld\n", nNewFrames);
            ++nNewFrames;
            previous.swap(frame);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(options.nPollMs));
    }

    const double dSeconds = elapsed();
    std::printf("received %ld frames in %.2f s (%.1f frames per second)\n", nNewFrames, dSeconds,
                dSeconds > 0 ? nNewFrames / dSeconds : 0.0);
    if (nChangedWhileHeld > 0) {
        std::printf("the buffer changed while it was held, %ld times\n", nChangedWhileHeld);
        return 3;
    }
    return 0;
}
