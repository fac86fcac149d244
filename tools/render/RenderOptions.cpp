/*
 * Turns the renderer's command line into an SRenderOptions, or into one message for the user.
 * ParseRenderOptions walks the arguments once, checks the form of numbers, faces and file names
 * where they are read, and then checks the finished set for options that need or exclude one
 * another; the first problem ends the parsing and drops what was gathered. LowerExtension supplies
 * the file name endings by which --out and --thumbnail values are judged. IsRealTime works on
 * finished options and parses the source name again, so it needs no further state.
 */
#include "RenderOptions.h"

#include "pipeline/FramePipeline.h"
#include "pipeline/VcamLookup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace mirava {

namespace {

// Reads a whole number from 0 up to the largest long. from_chars takes neither leading spaces nor
// a plus sign and stops at the first character it cannot use, so "12x" fails because ptr is not at
// the end, and an empty text or an overflow sets ec. A minus sign does parse: "-5" stores -5 in
// nValue and then returns false, so callers must not use nValue after a failure.
bool ParseCount(const char* text, long& nValue) {
    const char* pEnd = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, pEnd, nValue);
    return ec == std::errc() && ptr == pEnd && nValue >= 0;
}

// "X,Y,W,H": a face of at least 1x1 pixels lying wholly inside the working frame.
bool ParseFace(const std::string& text, cv::Rect& face) {
    long nValues[4] = {};
    const char* pText = text.c_str();
    const char* pEnd = pText + text.size();
    // Expects a comma after the first three numbers and the end of the text after the fourth.
    // "10,20,30" fails at the third, where the end stands in place of a comma, and "10,20,30,40,"
    // fails at the fourth.
    for (int i = 0; i < 4; ++i) {
        const auto [ptr, ec] = std::from_chars(pText, pEnd, nValues[i]);
        const char cExpected = i < 3 ? ',' : '\0';
        if (ec != std::errc() || (ptr == pEnd ? '\0' : *ptr) != cExpected)
            return false;
        pText = ptr + 1;
    }
    const auto [x, y, w, h] = nValues;
    // The position is bounded before it is subtracted, and the size is compared with the room left
    // instead of adding x and w, so huge numbers cannot overflow. In the 480 wide frame
    // "470,0,10,5" passes, since 10 is the room left, while a width of 11 fails.
    if (x < 0 || y < 0 || w < 1 || h < 1 || x > WORK_WIDTH || y > WORK_HEIGHT ||
        w > WORK_WIDTH - x || h > WORK_HEIGHT - y)
        return false;
    face = cv::Rect(int(x), int(y), int(w), int(h));
    return true;
}

// "FILE.avi" and "FILE.mp4" name a video; anything else a folder.
bool IsVideoName(const std::string& name) {
    const std::string extension = LowerExtension(name);
    return extension == ".avi" || extension == ".mp4";
}

// Names of videos in formats that are not written: never taken for a folder of pictures.
bool IsOtherVideoName(const std::string& name) {
    static const std::array<const char*, 13> OTHER_VIDEO_EXTENSIONS = {
        ".mkv", ".webm", ".mov",  ".m4v", ".ogv", ".ogg", ".flv",
        ".wmv", ".mpg",  ".mpeg", ".ts",  ".3gp", ".gif"};
    const std::string extension = LowerExtension(name);
    return std::find(OTHER_VIDEO_EXTENSIONS.begin(), OTHER_VIDEO_EXTENSIONS.end(), extension) !=
           OTHER_VIDEO_EXTENSIONS.end();
}

} // namespace

// The extension starts at the last dot: "Clip.MP4" gives ".mp4", while ".bmp" gives "", since a
// name whose one dot comes first has no extension. Going through unsigned char matters because
// std::tolower is undefined for negative char values.
std::string LowerExtension(const std::filesystem::path& name) {
    std::string extension = name.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// One of the three conditions is enough. A source name that does not parse counts as no camera
// here, without an error.
bool IsRealTime(const SRenderOptions& options) {
    const auto source = ParseSourceName(options.source);
    return options.bVcam || (source && source->eKind == SSourceName::EKind::CAMERA) ||
           options.yuyvOut == STANDARD_OUTPUT;
}

// The sizes, the frame rate and the 50 ms in this text are written out by hand, so a change to the
// constants they describe does not reach it.
const char* RenderUsage() {
    return "Usage: mirava-render [options]\n"
           "Makes Mirava's composed frames without a window, 20 per second for the virtual\n"
           "camera, or as fast as possible when they only go to files.\n"
           "\n"
           "  --source SOURCE     where the frames come from: 'pattern' (the moving test\n"
           "                      pattern, default), 'cam:N' (camera N of --list-devices), or\n"
           "                      a video file (played in a loop) or a picture file\n"
           "  --list-devices      list the cameras and stop\n"
           "  --modes             with --list-devices: each camera's modes, the one Mirava\n"
           "                      takes marked\n"
           "  --effect PKG.eft    apply an effect package; repeat to stack several, the\n"
           "                      first given lowest\n"
           "  --vcam              feed the virtual camera in real time: the shared buffer, the\n"
           "                      PipeWire camera \"Mirava Camera\" (when PipeWire runs) and a\n"
           "                      v4l2loopback device (the one labelled \"Mirava Camera\",\n"
           "                      else the first free one)\n"
           "  --vcam-device DEV   the v4l2loopback device for --vcam, e.g. /dev/video4;\n"
           "                      'none': no v4l2loopback device\n"
           "  --no-pipewire       --vcam without the PipeWire camera\n"
           "  --yuyv-out PATH     also write the frames as raw 640x480 YUYV to a file, or with\n"
           "                      '-' to the standard output (in real time), e.g. for ffplay\n"
           "  --out DIR           save every composed 480x360 frame as DIR/000000.png, ...\n"
           "  --out FILE.avi|.mp4 save the composed frames as a video, 20 frames per second\n"
           "  --thumbnail FILE.bmp  save the last composed frame as an effect thumbnail: an\n"
           "                      80x60 24-bit BMP, and FILE@2x.png of 160x120 beside it\n"
           "  --frames N          stop after N frames (default: run until Ctrl+C)\n"
           "  --seed N            seed of the random generator (random effect positions)\n"
           "  --face X,Y,W,H      a face fixed at this rectangle of the 480x360 working frame\n"
           "                      in every frame, instead of detecting and tracking one\n"
           "  --person-mask FILE  a mask picture (white: the person, black: the background),\n"
           "                      scaled to the frame, instead of the segmentation network\n"
           "  --stats             print the frame count and the median and 95th-percentile\n"
           "                      times of a tick and of the effects' render pass at the end\n"
           "  --buffer NAME       shared-memory name instead of /VCAMBUFFER-<uid>\n"
           "  --event NAME        semaphore name instead of /VCAMBUFFEREVENT-<uid>\n"
           "  --help              show this text\n"
           "\n"
           "Without --vcam, and with a file or the pattern as the source, the effects' clock\n"
           "advances 50 ms per frame and a face detection ends within the frame that asked\n"
           "for it, so the same inputs give the same frames.\n";
}

// A repeated option with a value keeps the last one given, except --effect, which adds up. On
// failure the half-filled options are thrown away, so a branch may store a value before checking
// it.
std::optional<SRenderOptions> ParseRenderOptions(int argc, const char* const* argv,
                                                 std::string& error) {
    SRenderOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as it stands, so "-" reaches --yuyv-out, and moves the loop's
        // own i past it, so the value is not read again as an option.
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) {
                error = "option " + arg + " needs a value";
                return false;
            }
            target = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            options.bHelp = true;
        } else if (arg == "--list-devices") {
            options.bListDevices = true;
        } else if (arg == "--modes") {
            options.bModes = true;
        } else if (arg == "--vcam") {
            options.bVcam = true;
        } else if (arg == "--source") {
            if (!value(options.source))
                return std::nullopt;
            if (!ParseSourceName(options.source)) {
                error = "unknown source '" + options.source + "' (known: pattern, cam:N, a file)";
                return std::nullopt;
            }
        } else if (arg == "--effect") {
            if (!value(options.effects.emplace_back()))
                return std::nullopt;
        } else if (arg == "--stats") {
            options.bStats = true;
        } else if (arg == "--seed") {
            std::string seed;
            long nSeed = 0;
            if (!value(seed))
                return std::nullopt;
            // Bounds the number so that the cast to unsigned below loses nothing: 4294967295
            // passes, 4294967296 does not.
            if (!ParseCount(seed.c_str(), nSeed) || nSeed > long{UINT32_MAX}) {
                error = "--seed needs a whole number from 0 to 4294967295, not '" + seed + "'";
                return std::nullopt;
            }
            options.seed = static_cast<unsigned>(nSeed);
        } else if (arg == "--face") {
            std::string face;
            if (!value(face))
                return std::nullopt;
            // emplace() makes the optional hold a rectangle even when the text turns out wrong; no
            // caller sees it, because the failure drops the options.
            if (!ParseFace(face, options.face.emplace())) {
                error = "--face needs X,Y,W,H: a rectangle of at least 1x1 pixels inside the "
                        "480x360 working frame, not '" +
                        face + "'";
                return std::nullopt;
            }
        } else if (arg == "--person-mask") {
            if (!value(options.personMask))
                return std::nullopt;
        } else if (arg == "--out") {
            // The last --out wins, whichever kind it names: setting one target clears the other,
            // so outDir and outVideo are not both filled. "--out a.avi --out pics" leaves outDir
            // as "pics" and outVideo empty.
            std::string out;
            if (!value(out))
                return std::nullopt;
            if (IsOtherVideoName(out)) {
                error = "--out cannot write '" + out +
                        "': videos are written as .avi or .mp4; a name without those makes a "
                        "folder of PNG pictures";
                return std::nullopt;
            }
            (IsVideoName(out) ? options.outVideo : options.outDir) = out;
            (IsVideoName(out) ? options.outDir : options.outVideo).clear();
        } else if (arg == "--thumbnail") {
            if (!value(options.thumbnail))
                return std::nullopt;
            if (LowerExtension(options.thumbnail) != ".bmp") {
                error = "--thumbnail needs a .bmp file, not '" + options.thumbnail + "'";
                return std::nullopt;
            }
        } else if (arg == "--frames") {
            std::string count;
            if (!value(count))
                return std::nullopt;
            // A negative count is refused, so the default of -1 stays the mark of a run without an
            // end; 0 is accepted.
            if (!ParseCount(count.c_str(), options.nFrames)) {
                error = "--frames needs a whole number of 0 or more, not '" + count + "'";
                return std::nullopt;
            }
        } else if (arg == "--vcam-device") {
            if (!value(options.vcamDevice))
                return std::nullopt;
        } else if (arg == "--no-pipewire") {
            options.bPipeWire = false;
        } else if (arg == "--yuyv-out") {
            if (!value(options.yuyvOut))
                return std::nullopt;
        } else if (arg == "--buffer") {
            if (!value(options.bufferName))
                return std::nullopt;
        } else if (arg == "--event") {
            if (!value(options.eventName))
                return std::nullopt;
        } else {
            error = "unknown option '" + arg + "'";
            return std::nullopt;
        }
    }
    // Runs once the loop is done, so it checks the last value given, and also a name left empty
    // because its option was not used. An empty message means that the name is accepted.
    for (const auto& [szOption, name] :
         {std::pair{"--buffer", options.bufferName}, std::pair{"--event", options.eventName}}) {
        error = CheckGivenVcamName(szOption, name);
        if (!error.empty())
            return std::nullopt;
    }
    // These checks wait until the whole line is read, so "--modes --list-devices" is as good as
    // the other order.
    if (options.bModes && !options.bListDevices) {
        error = "--modes needs --list-devices";
        return std::nullopt;
    }
    if (!options.vcamDevice.empty() && !options.bVcam) {
        error = "--vcam-device needs --vcam";
        return std::nullopt;
    }
    // bPipeWire starts as true, so false here means that --no-pipewire was given.
    if (!options.bPipeWire && !options.bVcam) {
        error = "--no-pipewire needs --vcam";
        return std::nullopt;
    }
    if (!options.thumbnail.empty() && !(options.outDir.empty() && options.outVideo.empty())) {
        error = "--thumbnail and --out cannot be combined";
        return std::nullopt;
    }
    return options;
}

} // namespace mirava
