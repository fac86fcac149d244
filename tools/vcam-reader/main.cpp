// mirava-vcam-reader: a reader of the virtual camera's shared buffer that follows its protocol
// (take the semaphore, copy one 320x240 frame, post it), for checking what Mirava delivers.

#include "pipeline/FrameBuffer.h"
#include "pipeline/SharedFrameBuffer.h"
#include "pipeline/VcamLookup.h"
#include "platform/NamedSemaphore.h"
#include "platform/SharedMemory.h"
#include "platform/StopSignalWait.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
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
    std::string bufferName; // empty: where the lookup finds the buffer
    std::string eventName;
    bool bHelp = false;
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
    "  --buffer NAME   shared-memory name instead of /VCAMBUFFER-<uid>\n"
    "  --event NAME    semaphore name instead of /VCAMBUFFEREVENT-<uid>\n"
    "Without --buffer and --event it reads the names Mirava published in\n"
    "$XDG_RUNTIME_DIR/mirava-vcam-buffer when that file is there and this user's alone, else\n"
    "the names above. Objects that another user made, or that group or others can open, are\n"
    "not used.\n";

volatile std::sig_atomic_t g_bStop = 0;

// A number of 0 or more, the whole text.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= 0;
}

// Parses argv; on error returns nothing and sets `error` to a message for the user.
std::optional<SReaderOptions> ParseReaderOptions(int argc, const char* const* argv,
                                                 std::string& error) {
    SReaderOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.bHelp = true;
            continue;
        }
        const bool bText = arg == "--save" || arg == "--buffer" || arg == "--event";
        const bool bCount = arg == "--frames" || arg == "--hold" || arg == "--poll";
        if (!bText && !bCount && arg != "--seconds") {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        if (i + 1 >= argc) {
            error = "option " + arg + " needs a value";
            return std::nullopt;
        }
        const std::string value = argv[++i];
        long nCount = 0;
        if (bCount && !ParseNumber(value, nCount)) {
            error = arg + " needs a whole number of 0 or more, not '" + value + "'";
            return std::nullopt;
        }
        if (arg == "--seconds" && !ParseNumber(value, options.dSeconds)) {
            error = "--seconds needs a number of 0 or more, not '" + value + "'";
            return std::nullopt;
        }
        if (arg == "--save")
            options.saveDir = value;
        else if (arg == "--buffer")
            options.bufferName = value;
        else if (arg == "--event")
            options.eventName = value;
        else if (arg == "--frames")
            options.nFrames = nCount;
        else if (arg == "--hold")
            options.nHoldMs = nCount;
        else if (arg == "--poll")
            options.nPollMs = nCount;
    }
    for (const auto& [szOption, name] :
         {std::pair{"--buffer", options.bufferName}, std::pair{"--event", options.eventName}}) {
        error = CheckGivenVcamName(szOption, name);
        if (!error.empty())
            return std::nullopt;
    }
    return options;
}

// Why `name` could not be opened: whose it is when it is not this user's alone.
void ReportOpenFailure(const std::string& name, const std::optional<SObjectAccess>& refused) {
    const std::string reason =
        refused ? "it belongs to " + DescribeAccess(*refused) : std::string(std::strerror(errno));
    std::fprintf(stderr, "mirava-vcam-reader: cannot open %s: %s\n", name.c_str(), reason.c_str());
}

// The names given, else those the lookup finds; says which record it follows, or why not.
SVcamFound FindNames(const SReaderOptions& options) {
    if (const auto given = GivenVcamNames(options.bufferName, options.eventName))
        return {*given, false, {}};
    SVcamFound found = CVcamLookup::ForThisUser().Find();
    if (!found.note.empty())
        std::fprintf(stderr, "mirava-vcam-reader: %s\n", found.note.c_str());
    return found;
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
    std::string error;
    const std::optional<SReaderOptions> parsed = ParseReaderOptions(argc, argv, error);
    if (!parsed) {
        std::fprintf(stderr, "mirava-vcam-reader: %s\nTry 'mirava-vcam-reader --help'.\n",
                     error.c_str());
        return 2;
    }
    const SReaderOptions& options = *parsed;
    if (options.bHelp) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    for (const int nSignal : STOP_SIGNAL_NUMBERS)
        std::signal(nSignal, [](int) { g_bStop = 1; });

    if (!options.saveDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.saveDir, ec);
        if (!std::filesystem::is_directory(options.saveDir)) {
            std::fprintf(stderr, "mirava-vcam-reader: cannot create folder '%s'\n",
                         options.saveDir.c_str());
            return 1;
        }
    }

    const SVcamFound found = FindNames(options);
    const SVcamNames& names = found.names;
    // At the usual names whichever side comes first creates the section and the semaphore. Names
    // a writer published are only ever its own: gone since the record was read, the writer has
    // ended, and made here they would be a buffer nobody writes, left behind for good.
    CSharedMemory section;
    const bool bSection = found.bPublished ? section.OpenExisting(names.section, OUTPUT_FRAME_BYTES)
                                           : section.OpenOrCreate(names.section, VCAM_SECTION_BYTES,
                                                                  OUTPUT_FRAME_BYTES);
    if (!bSection) {
        ReportOpenFailure(names.section, section.GetRefusedAccess());
        return 1;
    }
    CNamedSemaphore event;
    if (!(found.bPublished ? event.OpenExisting(names.event)
                           : event.OpenOrCreate(names.event, 1))) {
        ReportOpenFailure(names.event, event.GetRefusedAccess());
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
