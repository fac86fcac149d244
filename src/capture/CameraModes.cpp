/*
 * Asks a V4L2 device for its formats, sizes and frame intervals, then ranks the answers to pick
 * the mode to capture. ListCameraModes nests the three enumerations and settles on one interval
 * per size through ChooseInterval, so ChooseCameraMode compares modes whose rate is already fixed.
 * The rankings are tuples compared from the left with the least winning, which is why quantities
 * where more is better are negated. The functions keep no state between calls.
 */
#include "capture/CameraModes.h"

#include "capture/FrameConversion.h"
#include "frame/WorkFrame.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <tuple>

namespace mirava {

namespace {

// Entries read of each list at most: a driver that never says "no more" must not hang us.
constexpr __u32 MAX_ENTRIES = 64;

struct SSize {
    int nWidth;
    int nHeight;
};

// The sizes cameras commonly stream, tried on a range of sizes.
constexpr std::array<SSize, 12> COMMON_SIZES = {{{320, 240},
                                                 {640, 480},
                                                 {800, 600},
                                                 {960, 720},
                                                 {1024, 768},
                                                 {1280, 960},
                                                 {1600, 1200},
                                                 {640, 360},
                                                 {848, 480},
                                                 {960, 540},
                                                 {1280, 720},
                                                 {1920, 1080}}};

// An interval is seconds per frame, so the rate is its inverse: 1/30 gives 30. A zero in either
// part gives 0, which stands for an unknown rate.
double Fps(const v4l2_fract& interval) {
    return interval.numerator && interval.denominator
               ? static_cast<double>(interval.denominator) / interval.numerator
               : 0.0;
}

// The bounds are tested first, so the unsigned subtraction cannot wrap, and a step of 0 counts as
// 1 to avoid a remainder by zero. From a minimum of 160 in steps of 16, 640 is on the range (480 %
// 16 = 0) and 650 is not (490 % 16 = 10).
bool OnRange(__u32 nValue, __u32 nMin, __u32 nMax, __u32 nStep) {
    return nValue >= nMin && nValue <= nMax && (nValue - nMin) % std::max(nStep, 1u) == 0;
}

std::vector<SSize> ListSizes(IV4l2Device& device, std::uint32_t nPixelFormat) {
    std::vector<SSize> sizes;
    v4l2_frmsizeenum entry{};
    entry.pixel_format = nPixelFormat;
    for (entry.index = 0; entry.index < MAX_ENTRIES; ++entry.index) {
        if (!device.Control(VIDIOC_ENUM_FRAMESIZES, &entry))
            break;
        if (entry.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            sizes.push_back(
                {static_cast<int>(entry.discrete.width), static_cast<int>(entry.discrete.height)});
            continue;
        }
        // A range is the only entry.
        const v4l2_frmsize_stepwise& range = entry.stepwise;
        for (const SSize& size : COMMON_SIZES) {
            if (OnRange(static_cast<__u32>(size.nWidth), range.min_width, range.max_width,
                        range.step_width) &&
                OnRange(static_cast<__u32>(size.nHeight), range.min_height, range.max_height,
                        range.step_height))
                sizes.push_back(size);
        }
        // Added even when it equals a common size; the duplicate cannot change the choice, as the
        // first of equal modes wins.
        sizes.push_back({static_cast<int>(range.max_width), static_cast<int>(range.max_height)});
        break;
    }
    // Sizes beyond what any camera sends come from a confused driver.
    std::erase_if(sizes, [](const SSize& size) {
        // A driver's unsigned size above INT_MAX has turned negative by now and goes here too. The
        // product is taken in 64 bits so that it cannot overflow.
        return size.nWidth <= 0 || size.nHeight <= 0 ||
               std::int64_t{size.nWidth} * size.nHeight > FRAME_MAX_PIXELS;
    });
    return sizes;
}

// How well a rate suits: 20 to 30 frames per second, the faster the better; then faster rates,
// the slower the better; then slower ones, the faster the better. Lower is better.
std::tuple<int, double> RateRank(double dFps) {
    // 30 gives {0, -30}, 25 gives {0, -25}, 60 gives {1, 60} and 15 gives {2, -15}, so they are
    // preferred in that order.
    if (dFps >= MODE_LEAST_FPS && dFps <= MODE_PREFERRED_FPS)
        return {0, -dFps};
    if (dFps > MODE_PREFERRED_FPS)
        return {1, dFps};
    return {2, -dFps};
}

// Any fraction of the rate is cut off, so this suits whole rates: 30.0 becomes 1/30.
v4l2_fract Reciprocal(double dFps) {
    return {1, static_cast<__u32>(dFps)};
}

// The interval to ask for at one size; 0/0 when the camera lists none.
v4l2_fract ChooseInterval(IV4l2Device& device, std::uint32_t nPixelFormat, const SSize& size) {
    std::vector<v4l2_fract> intervals;
    v4l2_frmivalenum entry{};
    entry.pixel_format = nPixelFormat;
    entry.width = static_cast<__u32>(size.nWidth);
    entry.height = static_cast<__u32>(size.nHeight);
    for (entry.index = 0; entry.index < MAX_ENTRIES; ++entry.index) {
        if (!device.Control(VIDIOC_ENUM_FRAMEINTERVALS, &entry))
            break;
        if (entry.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
            intervals.push_back(entry.discrete);
            continue;
        }
        // A range is the only entry: its ends, and the rates we like best when they lie on it.
        const v4l2_fract fastest = entry.stepwise.min;
        const v4l2_fract slowest = entry.stepwise.max;
        intervals.push_back(fastest);
        intervals.push_back(slowest);
        for (double dFps : {MODE_PREFERRED_FPS, MODE_LEAST_FPS}) {
            // The shortest interval is the fastest rate. A range from 1/60 to 1/5 yields 60, 5, 30
            // and 20, of which 30 ranks best; from 1/15 to 1/5 just the ends remain and 15 wins.
            if (Fps(fastest) >= dFps && Fps(slowest) <= dFps)
                intervals.push_back(Reciprocal(dFps));
        }
        break;
    }
    // Removing malformed intervals first makes a list of nothing else count as no list, giving
    // 0/0.
    std::erase_if(intervals, [](const v4l2_fract& interval) { return Fps(interval) <= 0; });
    if (intervals.empty())
        return {0, 0};
    return *std::min_element(intervals.begin(), intervals.end(),
                             [](const v4l2_fract& a, const v4l2_fract& b) {
                                 return RateRank(Fps(a)) < RateRank(Fps(b));
                             });
}

// Modes are compared by their 4:3 centre, so the margins of a wide frame do not count. A centre of
// 640x480 gives 307200.
long long CentreArea(const SCameraMode& mode) {
    const cv::Rect centre = FourByThreeCentre({mode.nWidth, mode.nHeight});
    return static_cast<long long>(centre.width) * centre.height;
}

bool RunsFastEnough(const SCameraMode& mode) {
    // A camera that does not list its rates streams at its own, which is rarely below 20.
    const double dFps = mode.GetFps();
    return dFps == 0 || dFps >= MODE_LEAST_FPS;
}

bool Serves(const SCameraMode& mode) {
    const cv::Rect centre = FourByThreeCentre({mode.nWidth, mode.nHeight});
    return centre.width >= MODE_LEAST_WIDTH && centre.height >= MODE_LEAST_HEIGHT &&
           RunsFastEnough(mode);
}

// The position in ConvertiblePixelFormats() is the preference, so reordering that list changes
// which camera mode wins: YUYV ranks 0, MJPEG 6.
int FormatRank(std::uint32_t nPixelFormat) {
    const auto formats = ConvertiblePixelFormats();
    return static_cast<int>(std::find(formats.begin(), formats.end(), nPixelFormat) -
                            formats.begin());
}

// The ties between modes of the same centre: preferred format, 4:3, faster. Lower is better.
std::tuple<int, bool, double> TieRank(const SCameraMode& mode) {
    // Cross-multiplying tests 4:3 without rounding: 640 * 3 equals 480 * 4. False sorts before
    // true, so a 4:3 mode wins the tie.
    return {FormatRank(mode.nPixelFormat), mode.nWidth * 3 != mode.nHeight * 4, -mode.GetFps()};
}

} // namespace

double SCameraMode::GetFps() const {
    return Fps(interval);
}

std::vector<std::uint32_t> ListPixelFormats(IV4l2Device& device) {
    std::vector<std::uint32_t> formats;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The first index the device refuses ends the list; a refusal at index 0 leaves it empty.
    for (desc.index = 0; desc.index < MAX_ENTRIES && device.Control(VIDIOC_ENUM_FMT, &desc);
         ++desc.index)
        formats.push_back(desc.pixelformat);
    return formats;
}

std::vector<SCameraMode> ListCameraModes(IV4l2Device& device) {
    std::vector<SCameraMode> modes;
    for (std::uint32_t nFormat : ListPixelFormats(device)) {
        if (!IsConvertiblePixelFormat(nFormat))
            continue;
        // A size without a usable rate stays in the list with 0/0, and RunsFastEnough still lets
        // it compete.
        for (const SSize& size : ListSizes(device, nFormat))
            modes.push_back(
                {nFormat, size.nWidth, size.nHeight, ChooseInterval(device, nFormat, size)});
    }
    return modes;
}

int ChooseCameraMode(std::span<const SCameraMode> modes) {
    if (modes.empty())
        return -1;
    // The mode whose key is least.
    const auto pickBy = [&modes](auto key) {
        // min_element returns the first of equal keys, so the camera's own order settles a
        // complete tie.
        const auto best = std::min_element(
            modes.begin(), modes.end(),
            [&key](const SCameraMode& a, const SCameraMode& b) { return key(a) < key(b); });
        return static_cast<int>(best - modes.begin());
    };
    if (std::any_of(modes.begin(), modes.end(), Serves)) // the smallest that serves
        return pickBy([](const SCameraMode& mode) {
            // Leading with !Serves keeps a mode that does not serve from winning by its smaller
            // centre: with 320x240 and 640x480 both at 30 fps, 640x480 is taken.
            return std::make_tuple(!Serves(mode), CentreArea(mode), TieRank(mode));
        });
    if (std::any_of(modes.begin(), modes.end(), RunsFastEnough)) // the largest fast enough
        return pickBy([](const SCameraMode& mode) {
            // No mode serves here, so the area is negated to prefer a larger one. 320x240 at 30
            // fps still beats 1280x720 at 10 fps, which fails the first element.
            return std::make_tuple(!RunsFastEnough(mode), -CentreArea(mode), TieRank(mode));
        });
    return pickBy([](const SCameraMode& mode) { // the fastest
        // All rates are known and below 20 here, since an unknown one passes RunsFastEnough. 15
        // fps beats 10 fps at whatever size; the area decides between equal rates.
        return std::make_tuple(-mode.GetFps(), -CentreArea(mode), TieRank(mode));
    });
}

std::string PixelFormatName(std::uint32_t nPixelFormat) {
    if (nPixelFormat == V4L2_PIX_FMT_MJPEG)
        return "MJPEG";
    std::string szName;
    // The code packs four characters, lowest byte first. Padding is dropped, so 'Y', '1', '6', ' '
    // reads "Y16".
    for (int nShift = 0; nShift < 32; nShift += 8) {
        const char c = static_cast<char>((nPixelFormat >> nShift) & 0xff);
        if (c != ' ' && c != '\0')
            szName += c;
    }
    return szName;
}

std::string DescribeMode(const SCameraMode& mode) {
    std::string szText = std::to_string(mode.nWidth) + "x" + std::to_string(mode.nHeight) + " " +
                         PixelFormatName(mode.nPixelFormat);
    if (const double dFps = mode.GetFps(); dFps > 0) {
        char szFps[32];
        // Four significant digits without trailing zeros: 30 prints as "30", 30000/1001 as
        // "29.97".
        std::snprintf(szFps, sizeof szFps, ", %.4g fps", dFps);
        szText += szFps;
    }
    return szText;
}

std::vector<std::string> DescribeCameraModes(IV4l2Device& device, int nAskedWidth,
                                             int nAskedHeight) {
    const std::vector<SCameraMode> modes = ListCameraModes(device);
    if (modes.empty())
        return {"lists no modes: asked for " + std::to_string(nAskedWidth) + "x" +
                std::to_string(nAskedHeight)};
    // The list is not empty here, so the index is valid and exactly one line gets the star.
    const int nChosen = ChooseCameraMode(modes);
    std::vector<std::string> lines;
    lines.reserve(modes.size());
    for (int i = 0; i < static_cast<int>(modes.size()); ++i)
        lines.push_back((i == nChosen ? "* " : "  ") + DescribeMode(modes[std::size_t(i)]));
    return lines;
}

} // namespace mirava
