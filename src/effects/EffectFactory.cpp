/*
 * Turns the descriptor of an effect package into a prepared CEffectItem, or into words that say
 * why it cannot. ReadEffect opens a package from a path or from memory and passes its descriptor
 * to BuildEffect, which runs CheckPackage, builds by package type and then prepares the item for
 * the frame size. The checks limit sizes, frames, grids and quads before a builder decodes a
 * picture, and the builders rely on that, for instance when they narrow 64-bit sizes to int.
 * Checks and builders share the helpers for sizes, quads and subtypes, so a change in one of these
 * affects both.
 */
#include "effects/EffectFactory.h"

#include "effects/kinds/BackgroundItem.h"
#include "effects/kinds/FaceItem.h"
#include "effects/kinds/FilterItem.h"
#include "effects/kinds/OverlayItem.h"
#include "effects/kinds/QuadWarp.h"
#include "effects/kinds/WarpOverlay.h"
#include "package/EffectFile.h"
#include "picture/Picture.h"

#include <optional>
#include <vector>

namespace mirava {

namespace {

// A random position is drawn inside 0..RANDOM_POSITION_RANGE-1 in both coordinates.
constexpr int RANDOM_POSITION_RANGE = 200;

// Sizes and quads are in working-frame pixels.
constexpr int COORD_ABSOLUTE = 0;
// Sizes are in percent of the frame, quad corners in fractions of quadScale.
constexpr int COORD_RELATIVE = 1;

struct SFrameSize {
    int nWidth;
    int nHeight;
};

// The distortions and colour filters by subtype; a subtype past the lists is the grey filter, the
// operation a filter starts with; none: subtype 6 of the colour filters, which builds nothing.
constexpr int DISTORTION_QUADS = 0;
constexpr int DISTORTION_GRID = 1;
// Indexed by filterSubtype. The first two entries share one operation and differ only in where
// their quads come from: the package's records or an even grid.
constexpr int DISTORTIONS[] = {OP_QUAD_WARP, OP_QUAD_WARP, OP_PINCH,  OP_BULGE, OP_SWIRL,
                               OP_GLASS,     OP_POLAR,     OP_ROTATE, OP_MIRROR};
constexpr std::optional<int> NO_OPERATION;
constexpr std::optional<int> ADJUSTMENTS[] = {
    OP_SHIFT_RGB, OP_LIGHT,       OP_GREY,    OP_EMBOSS,   OP_PIXELATE, OP_NOISE,
    NO_OPERATION, OP_EDGE_SKETCH, OP_KERNEL3, OP_KERNEL5,  OP_NEGATIVE, OP_SEPIA,
    OP_BW_SEPIA,  OP_ERODE,       OP_PENCIL,  OP_OLD_PHOTO};
// Ties the gap in the list to ADJUST_NONE: an operation inserted before it would otherwise make
// IsKnownAdjustment reject the wrong subtype.
static_assert(!ADJUSTMENTS[ADJUST_NONE]);

bool IsKnownDistortion(int nSubtype) {
    return nSubtype >= 0 && nSubtype < int(std::size(DISTORTIONS));
}

bool IsKnownAdjustment(int nSubtype) {
    return nSubtype >= 0 && nSubtype < int(std::size(ADJUSTMENTS)) && nSubtype != ADJUST_NONE;
}

// Lenient where IsKnownDistortion is strict: subtype 7 gives OP_ROTATE, while 9 or -1 gives the
// grey filter instead of an error.
int DistortionOperation(int nSubtype) {
    return IsKnownDistortion(nSubtype) ? DISTORTIONS[nSubtype] : OP_GREY;
}

// Empty and OP_GREY are different answers: subtype 6 gives empty, so that nothing is built, while
// -1 or 16 gives the grey filter.
std::optional<int> AdjustmentOperation(int nSubtype) {
    if (nSubtype < 0 || nSubtype >= int(std::size(ADJUSTMENTS)))
        return OP_GREY;
    return ADJUSTMENTS[nSubtype];
}

// Whether the package's size is in working-frame pixels or in percent of the frame.
bool IsRelative(const EffectDescriptor& d, SFrameSize frame) {
    // With both frame sides 0 there is nothing to take a percentage of, so the absolute fields
    // count instead.
    return d.coordMode == COORD_RELATIVE && (frame.nWidth != 0 || frame.nHeight != 0);
}

// The loading size of a picture-carrying package of a known coordinate mode, in 64 bits: a
// percentage of the frame may come to more than any int.
cv::Size2l PictureSize(const EffectDescriptor& d, SFrameSize frame) {
    if (!IsRelative(d, frame))
        return {d.width, d.height};
    // The division comes last, so only the final fraction is cut: 33 percent of 640 is 21120 / 100
    // = 211.
    return {std::int64_t{d.widthPercent} * frame.nWidth / 100,
            std::int64_t{d.heightPercent} * frame.nHeight / 100};
}

// Decodes the package picture, loads it into `item` with kind code `nKind` and positions it.
// The package has passed CheckPackage.
bool SetUpPicture(CEffectItem& item, int nKind, const EffectDescriptor& d, SFrameSize frame,
                  std::mt19937& random) {
    CPicture picture;
    // CheckPicture lets an absent picture pass, because it judges only a size it can read; here it
    // ends the build.
    if (d.imageData == nullptr || d.imageSize <= 0 ||
        !picture.Decode(d.imageData, static_cast<std::size_t>(d.imageSize)))
        return false;
    // CheckPackage has held both sides to OVERLAY_MAX_SIDE, so the casts to int below lose
    // nothing.
    const cv::Size2l size = PictureSize(d, frame);
    if (!item.Load(picture, nKind, d.frameCount, static_cast<int>(size.width),
                   static_cast<int>(size.height)))
        return false;
    if (d.randomPosition != 0) {
        // Two separate statements fix the order of the draws. As arguments of one call they could
        // be evaluated in either order, and the same seed might place the effect differently. The
        // second draw becomes x, the first y: a second draw of 1234 gives x = 34.
        const auto r1 = random();
        const auto r2 = random();
        item.SetPosition(static_cast<int>(r2 % RANDOM_POSITION_RANGE),
                         static_cast<int>(r1 % RANDOM_POSITION_RANGE));
    } else {
        item.SetPosition(d.x, d.y);
    }
    return true;
}

// The package's quads in working-frame pixels, corners 2 and 3 exchanged from the record order.
// Relative records are scaled by quadScale; a scale of 0, or an unknown coordinate mode, gives
// no quads.
std::vector<Quad> ListQuads(const EffectDescriptor& d, SFrameSize frame) {
    std::vector<Quad> quads;
    const Quad* pRecords = nullptr;
    if (d.coordMode == COORD_ABSOLUTE)
        pRecords = d.quads;
    else if (d.coordMode == COORD_RELATIVE && d.quadScale != 0)
        pRecords = d.quadsRelative;
    // Also keeps a negative count away from the cast in reserve below, which would turn it into a
    // huge size.
    if (pRecords == nullptr || d.quadCount <= 0)
        return quads;
    const bool bRelative = d.coordMode == COORD_RELATIVE;
    // With a quadScale of 1000 and a frame 640 wide, 250 becomes 250 * 640 / 1000 = 160.
    // Multiplying first, in 64 bits, keeps the fraction until the end; a scale of 0 has been ruled
    // out above.
    const auto scaleX = [&](std::int32_t x) {
        return bRelative ? static_cast<std::int32_t>(std::int64_t{x} * frame.nWidth / d.quadScale)
                         : x;
    };
    const auto scaleY = [&](std::int32_t y) {
        return bRelative ? static_cast<std::int32_t>(std::int64_t{y} * frame.nHeight / d.quadScale)
                         : y;
    };
    quads.reserve(static_cast<std::size_t>(d.quadCount));
    for (int i = 0; i < d.quadCount; ++i) {
        const Quad& r = pRecords[i];
        quads.push_back({scaleX(r.x0), scaleY(r.y0), scaleX(r.x1), scaleY(r.y1), scaleX(r.x3),
                         scaleY(r.y3), scaleX(r.x2), scaleY(r.y2)});
    }
    return quads;
}

// One quad per grid cell, column by column; the division's remainder stays uncovered. The grid
// has passed CheckPackage.
std::vector<Quad> GridQuads(const EffectDescriptor& d, SFrameSize frame) {
    std::vector<Quad> quads;
    const int c = d.gridColumns;
    const int r = d.gridRows;
    if (c < 1 || r < 1)
        return quads;
    // Whole-pixel cells: 640 pixels in 7 columns give cells 91 wide, which cover 637 and leave the
    // last 3 in no quad.
    const int cw = frame.nWidth / c;
    const int ch = frame.nHeight / r;
    quads.reserve(std::size_t(c) * std::size_t(r));
    for (int j = 0; j < c; ++j) {
        for (int i = 0; i < r; ++i) {
            const int x0 = j * cw;
            const int y0 = i * ch;
            // The corners run round the cell: top left, bottom left, bottom right, top right.
            quads.push_back({x0, y0, x0, y0 + ch, x0 + cw, y0 + ch, x0 + cw, y0});
        }
    }
    return quads;
}

// A picture or animation of kind `TItem`, loaded with kind code `nKind`, that loops unless the
// package says it plays once.
template <typename TItem>
std::unique_ptr<TItem> BuildAnimation(int nKind, const EffectDescriptor& d, SFrameSize frame,
                                      std::mt19937& random) {
    // Kept as TItem rather than the base class, so that callers can still set what belongs to the
    // kind: BuildFace the anchor, BuildWarpOverlay the quads.
    auto pItem = std::make_unique<TItem>();
    if (!SetUpPicture(*pItem, nKind, d, frame, random))
        return nullptr;
    pItem->SetFrameDurations(d.frameDurations, d.frameCount);
    pItem->SetLooping(d.playOnce == 0);
    return pItem;
}

std::unique_ptr<CEffectItem> BuildFace(const EffectDescriptor& d, SFrameSize frame,
                                       std::mt19937& random) {
    auto pItem = BuildAnimation<CFaceItem>(KIND_FACE, d, frame, random);
    // An anchor mode outside this range is not an error: the item is still returned, with the
    // anchor it was constructed with.
    if (pItem && d.anchorMode >= ANCHOR_FACE && d.anchorMode <= ANCHOR_LAST)
        pItem->SetAnchor(d.anchorMode, {d.faceBox[0], d.faceBox[1], d.faceBox[2], d.faceBox[3]});
    return pItem;
}

std::unique_ptr<CEffectItem> BuildWarpOverlay(const EffectDescriptor& d, SFrameSize frame,
                                              std::mt19937& random) {
    auto pItem = BuildAnimation<CWarpOverlay>(KIND_WARP_OVERLAY, d, frame, random);
    // A count of 0 leaves the item's quads as constructed. A nonzero count may still produce an
    // empty list, for example with a relative quadScale of 0, and that empty list is then set.
    if (pItem && d.quadCount != 0) {
        const std::vector<Quad> quads = ListQuads(d, frame);
        pItem->SetQuads(quads.data(), static_cast<int>(quads.size()));
    }
    return pItem;
}

void SetQuads(CFilterItem& filter, const std::vector<Quad>& quads) {
    filter.SetQuads(quads.data(), static_cast<int>(quads.size()));
}

std::unique_ptr<CEffectItem> BuildDistortion(const EffectDescriptor& d, SFrameSize frame) {
    const int nOperation = DistortionOperation(d.filterSubtype);
    auto pItem = std::make_unique<CFilterItem>();
    pItem->SetSize(frame.nWidth, frame.nHeight);
    pItem->SetOperation(nOperation);
    // The subtype decides here, not the operation, since subtypes 0 and 1 are both OP_QUAD_WARP.
    // Of the remaining operations only the rotation takes a value from the package.
    if (d.filterSubtype == DISTORTION_QUADS && d.quadCount != 0)
        SetQuads(*pItem, ListQuads(d, frame));
    else if (d.filterSubtype == DISTORTION_GRID)
        SetQuads(*pItem, GridQuads(d, frame));
    else if (nOperation == OP_ROTATE)
        pItem->SetAngle(d.rotation);
    return pItem;
}

std::unique_ptr<CFilterItem> BuildAdjustment(const EffectDescriptor& d, SFrameSize frame) {
    const std::optional<int> operation = AdjustmentOperation(d.adjustSubtype);
    // CheckAdjustment and CheckBackground refuse this subtype with a message beforehand; the test
    // here keeps the code below from reading an empty optional.
    if (!operation)
        return nullptr;
    auto pItem = std::make_unique<CFilterItem>();
    pItem->SetSize(frame.nWidth, frame.nHeight);
    pItem->SetOperation(*operation);
    switch (*operation) {
    case OP_SHIFT_RGB:
        // Green is fixed at 0; only the red and blue shifts come from the package.
        pItem->SetShift(d.shiftRed, 0, d.shiftBlue);
        break;
    case OP_LIGHT:
        pItem->SetLight(d.brightness, d.contrast, d.saturation);
        break;
    // The two kernel sizes have their own coefficients but share the divisor and the offset.
    case OP_KERNEL3:
        pItem->SetKernel(d.kernel3, d.kernelDivisor, d.kernelOffset);
        break;
    case OP_KERNEL5:
        pItem->SetKernel(d.kernel5, d.kernelDivisor, d.kernelOffset);
        break;
    // Both take their strength from blurStrength, the field that also sets the blur of a
    // background in BuildBackground.
    case OP_PIXELATE:
    case OP_ERODE:
        pItem->SetStrength(d.blurStrength);
        break;
    // The other operations take no values from the package.
    default:
        break;
    }
    return pItem;
}

// The background is settled first, so that a package that builds nothing loads no model.
std::unique_ptr<CEffectItem> BuildBackground(const EffectDescriptor& d, SFrameSize frame,
                                             const SEffectServices& services) {
    std::unique_ptr<CFilterItem> pFilter;
    CPicture picture;
    // Leaves at most one of the two locals filled: the picture for a picture background, the
    // filter for a filter background, neither for a blur. The second half of the method relies on
    // this when it sets up the item.
    switch (d.filterSubtype) {
    case BACKGROUND_BLUR:
        break;
    case BACKGROUND_PICTURE:
        if (d.imageData == nullptr || d.imageSize <= 0 ||
            !picture.Decode(d.imageData, static_cast<std::size_t>(d.imageSize)))
            return nullptr;
        break;
    case BACKGROUND_FILTER:
        // A filter background uses both subtype fields: filterSubtype has chosen the background,
        // adjustSubtype now chooses the colour filter, built just as for an adjustment package.
        pFilter = BuildAdjustment(d, frame);
        if (!pFilter)
            return nullptr;
        break;
    default:
        return nullptr;
    }
    // Without segmentation there is no mask to tell the person from the background, so nothing is
    // built and BuildEffect gives its general background message.
    if (services.pSegmentation == nullptr)
        return nullptr;
    std::unique_ptr<IPersonMaskRunner> pRunner =
        services.pSegmentation->MakeRunner(*services.pNotifier);
    if (!pRunner)
        return nullptr;
    auto pItem = std::make_unique<CBackgroundItem>(std::move(pRunner));
    if (d.filterSubtype == BACKGROUND_PICTURE) {
        // The frames are made at the size of the working frame; the package's own width, height
        // and position are not used.
        if (!pItem->Load(picture, KIND_BACKGROUND, d.frameCount, frame.nWidth, frame.nHeight) ||
            !pItem->SetFrameDurations(d.frameDurations, d.frameCount))
            return nullptr;
        pItem->SetLooping(d.playOnce == 0);
    } else if (pFilter) {
        pItem->SetFilter(std::move(pFilter));
    } else {
        pItem->SetBlur(d.blurStrength);
    }
    return pItem;
}

// Chooses the builder by package type. The items it returns have not had Prepare called;
// BuildEffect does that in one place for every kind.
std::unique_ptr<CEffectItem> BuildUnprepared(const EffectDescriptor& d, SFrameSize frame,
                                             const SEffectServices& services) {
    std::mt19937& random = *services.pRandom;
    switch (d.type) {
    case PACKAGE_OVERLAY:
        return BuildAnimation<COverlayItem>(KIND_OVERLAY, d, frame, random);
    case PACKAGE_FACE:
    case PACKAGE_FACE_B:
    case PACKAGE_FACE_C:
        return BuildFace(d, frame, random);
    case PACKAGE_WARP_OVERLAY:
        return BuildWarpOverlay(d, frame, random);
    case PACKAGE_DISTORTION:
        return BuildDistortion(d, frame);
    case PACKAGE_ADJUSTMENT:
        return BuildAdjustment(d, frame);
    case PACKAGE_BACKGROUND:
        return BuildBackground(d, frame, services);
    default:
        return nullptr;
    }
}

// "width -5": a field as the user finds it in the manifest.
std::string DescribeField(const char* szField, std::int64_t nValue) {
    return std::string(szField) + " " + std::to_string(nValue);
}

// What is wrong with the package's picture, or nothing: the header's size is read before
// anything is decoded. A picture that is no PNG is left to the decoder.
std::string CheckPicture(const EffectDescriptor& d) {
    const std::optional<cv::Size2l> size =
        d.imageSize > 0 ? ReadPngSize(d.imageData, static_cast<std::size_t>(d.imageSize))
                        : std::nullopt;
    // Sides of 32 bits: their product fits 64 unsigned bits.
    if (!size ||
        static_cast<std::uint64_t>(size->width) * static_cast<std::uint64_t>(size->height) <=
            static_cast<std::uint64_t>(PACKAGE_MAX_PICTURE_PIXELS))
        return {};
    return "a picture of " + std::to_string(size->width) + "x" + std::to_string(size->height) +
           ", more than the " + std::to_string(PACKAGE_MAX_PICTURE_PIXELS) +
           " pixels an effect's picture may have";
}

// What is wrong with `nFrameCount` frames of `size` each, or nothing.
std::string CheckFrames(int nFrameCount, cv::Size2l size) {
    // A side below 1 is shown at a small fallback size.
    const std::int64_t nPixels = std::int64_t{nFrameCount} * std::max<std::int64_t>(size.width, 1) *
                                 std::max<std::int64_t>(size.height, 1);
    // An upper limit only. 30 frames of 400x300 count as 3,600,000 pixels; a frame count of 0 or
    // less gives a product of 0 or less and passes.
    if (nPixels <= PACKAGE_MAX_FRAME_PIXELS)
        return {};
    return (nFrameCount == 1 ? std::string("a frame") : std::to_string(nFrameCount) + " frames") +
           " of " + std::to_string(size.width) + "x" + std::to_string(size.height) +
           ", more than the " + std::to_string(PACKAGE_MAX_FRAME_PIXELS) +
           " pixels an effect's frames may have";
}

// What is wrong with the size and picture of a picture-carrying package, or nothing.
std::string CheckPictureEffect(const EffectDescriptor& d, SFrameSize frame) {
    // Must come first: IsRelative takes every mode but COORD_RELATIVE for absolute, so an unknown
    // one would be measured by width and height without a word.
    if (d.coordMode != COORD_ABSOLUTE && d.coordMode != COORD_RELATIVE)
        return DescribeField("coordMode", d.coordMode) + " is no coordinate mode (0 or 1)";
    const bool bRelative = IsRelative(d, frame);
    // The names follow the fields that count, so that the message points at the one the user has
    // to change.
    const char* szWidth = bRelative ? "widthPercent" : "width";
    const char* szHeight = bRelative ? "heightPercent" : "height";
    const int nWidth = bRelative ? d.widthPercent : d.width;
    const int nHeight = bRelative ? d.heightPercent : d.height;
    // Tested on the package's own values, since the percentage can hide the sign: -1 percent of 50
    // pixels is -50 / 100, which is cut to 0.
    if (nWidth < 0 || nHeight < 0)
        return (nWidth < 0 ? DescribeField(szWidth, nWidth) : DescribeField(szHeight, nHeight)) +
               ": a size cannot be negative";
    const cv::Size2l size = PictureSize(d, frame);
    if (size.width > OVERLAY_MAX_SIDE || size.height > OVERLAY_MAX_SIDE) {
        // Only one side is reported, the width when both are too large. The text gives the field
        // and its result: a widthPercent of 1000 on a 1920-pixel frame reads "widthPercent 1000
        // makes it 19200 pixels wide".
        const bool bWide = size.width > OVERLAY_MAX_SIDE;
        return DescribeField(bWide ? szWidth : szHeight, bWide ? nWidth : nHeight) + " makes it " +
               std::to_string(bWide ? size.width : size.height) + " pixels " +
               (bWide ? "wide" : "high") + ", more than the " + std::to_string(OVERLAY_MAX_SIDE) +
               " an effect may be";
    }
    std::string problem = CheckPicture(d);
    // The stored picture and the frames made from it are limited separately, because a small
    // picture can be scaled up into many large frames.
    return problem.empty() ? CheckFrames(d.frameCount, size) : problem;
}

// What is wrong with warping the frame into `quads` each tick, or nothing.
std::string CheckWarp(const std::vector<Quad>& quads, SFrameSize frame) {
    const cv::Size size(frame.nWidth, frame.nHeight);
    const std::int64_t nPixels = WarpedPixels(quads, size);
    // The limit grows with the frame: at 640x480, each of the PACKAGE_MAX_WARP_FRAMES allows
    // 307,200 pixels.
    const std::int64_t nLimit = std::int64_t{PACKAGE_MAX_WARP_FRAMES} * size.area();
    if (nPixels <= nLimit)
        return {};
    return "quads that warp " + std::to_string(nPixels) + " pixels each frame, more than the " +
           std::to_string(nLimit) + " (" + std::to_string(PACKAGE_MAX_WARP_FRAMES) +
           " frames) an effect may";
}

std::string CheckGrid(const EffectDescriptor& d) {
    const std::int64_t nCells = std::int64_t{d.gridColumns} * d.gridRows;
    // A side below 1 is no error, as GridQuads then returns no quads. It is tested before the
    // product because two negative sides multiply to a positive count.
    if (d.gridColumns < 1 || d.gridRows < 1 || nCells <= PACKAGE_MAX_GRID_CELLS)
        return {};
    return "a grid of " + std::to_string(d.gridColumns) + "x" + std::to_string(d.gridRows) +
           " cells, more than the " + std::to_string(PACKAGE_MAX_GRID_CELLS) +
           " an effect may have";
}

std::string UnknownAdjustment(const EffectDescriptor& d) {
    // The upper end follows the list: with sixteen entries the text reads "0 to 15, but 6".
    return DescribeField("adjustSubtype", d.adjustSubtype) + " is no colour filter (0 to " +
           std::to_string(std::size(ADJUSTMENTS) - 1) + ", but " + std::to_string(ADJUST_NONE) +
           ")";
}

// Subtype 6 builds nothing; a subtype past the list is the grey filter.
std::string CheckAdjustment(const EffectDescriptor& d) {
    return AdjustmentOperation(d.adjustSubtype) ? std::string() : UnknownAdjustment(d);
}

std::string CheckDistortion(const EffectDescriptor& d, SFrameSize frame) {
    // The quads come from the same ListQuads call that BuildDistortion makes, so what is measured
    // is what gets built. A grid needs only its cells counted, since they do not overlap and stay
    // within the frame.
    if (d.filterSubtype == DISTORTION_QUADS)
        return CheckWarp(ListQuads(d, frame), frame);
    if (d.filterSubtype == DISTORTION_GRID)
        return CheckGrid(d);
    // Unknown subtypes pass as well, because BuildDistortion makes the grey filter of them.
    return {};
}

std::string CheckBackground(const EffectDescriptor& d, SFrameSize frame) {
    switch (d.filterSubtype) {
    case BACKGROUND_BLUR:
        return {};
    case BACKGROUND_PICTURE: {
        // Its frames are made at the frame's size.
        const std::string problem = CheckPicture(d);
        return problem.empty() ? CheckFrames(d.frameCount, {frame.nWidth, frame.nHeight}) : problem;
    }
    case BACKGROUND_FILTER:
        // The background filters are Mirava's own: only those it names.
        return IsKnownAdjustment(d.adjustSubtype) ? std::string() : UnknownAdjustment(d);
    default:
        return DescribeField("filterSubtype", d.filterSubtype) + " is no background (0 to 2)";
    }
}

} // namespace

// Judges a package from its descriptor and the frame size without decoding the picture. An empty
// string means that building may be tried, not that it will succeed: the picture may still fail to
// decode or to load.
std::string CheckPackage(const EffectDescriptor& d, int nFrameWidth, int nFrameHeight) {
    const SFrameSize frame{nFrameWidth, nFrameHeight};
    switch (d.type) {
    case PACKAGE_OVERLAY:
    case PACKAGE_FACE:
    case PACKAGE_FACE_B:
    case PACKAGE_FACE_C:
        return CheckPictureEffect(d, frame);
    case PACKAGE_WARP_OVERLAY: {
        const std::string problem = CheckPictureEffect(d, frame);
        // The quads are measured only once the picture has passed, so the user sees one problem at
        // a time.
        return problem.empty() ? CheckWarp(ListQuads(d, frame), frame) : problem;
    }
    case PACKAGE_DISTORTION:
        return CheckDistortion(d, frame);
    case PACKAGE_ADJUSTMENT:
        return CheckAdjustment(d);
    case PACKAGE_BACKGROUND:
        return CheckBackground(d, frame);
    default:
        return DescribeField("type", d.type) + " is no kind of effect (0 to " +
               std::to_string(PACKAGE_BACKGROUND) + ")";
    }
}

// Stricter than CheckPackage, which lets unknown subtypes through because they become the grey
// filter: distortion subtype 20 passes there and is refused here. Backgrounds are not looked at,
// since CheckPackage already insists on known subtypes for them.
std::string CheckKnownSubtypes(const EffectDescriptor& d) {
    if (d.type == PACKAGE_DISTORTION && !IsKnownDistortion(d.filterSubtype))
        return DescribeField("filterSubtype", d.filterSubtype) + " is no distortion (0 to " +
               std::to_string(std::size(DISTORTIONS) - 1) + ")";
    if (d.type == PACKAGE_ADJUSTMENT && !IsKnownAdjustment(d.adjustSubtype))
        return UnknownAdjustment(d);
    return {};
}

// Writes to pProblem, which may be null, only on failure. Callers must therefore go by the
// returned pointer, not by the text, to learn the outcome.
std::unique_ptr<CEffectItem> BuildEffect(const EffectDescriptor& d, int nFrameWidth,
                                         int nFrameHeight, const SEffectServices& services,
                                         std::string* pProblem) {
    std::string problem = CheckPackage(d, nFrameWidth, nFrameHeight);
    std::unique_ptr<CEffectItem> pItem;
    // The builders dereference pRandom and pNotifier without testing them, so both must be set in
    // the services passed on here.
    if (problem.empty())
        pItem = BuildUnprepared(d, SFrameSize{nFrameWidth, nFrameHeight}, services.WithDefaults());
    // With no item and an empty problem, the checks passed but a builder gave up, and the package
    // type decides which general message fits.
    if (pItem)
        pItem->Prepare(cv::Size(nFrameWidth, nFrameHeight));
    else if (pProblem)
        // A background without a usable model has told why already (IPersonSegmentation).
        *pProblem = !problem.empty()               ? std::move(problem)
                    : d.type == PACKAGE_BACKGROUND ? "the background effect could not be set up"
                                                   : "its picture is missing, damaged or does "
                                                     "not hold its frames";
    return pItem;
}

namespace {

// Builds the effect of the package `reader` has opened (or failed to open), named after `path`.
std::unique_ptr<CEffectItem> BuildRead(CEffectFile& reader, const std::string& path,
                                       int nFrameWidth, int nFrameHeight,
                                       const SEffectServices& services, std::string* pProblem) {
    std::string problem;
    std::unique_ptr<CEffectItem> pItem;
    // Three stages can fail, each with its own text: opening the package, getting its descriptor,
    // and building the effect, where BuildEffect fills in the problem.
    if (!reader.IsOpen()) {
        problem = reader.GetError() == BINFILE_FORMAT_INCORRECT ? "not an effect package"
                                                                : reader.GetProblem();
    } else if (const EffectDescriptor* pDescriptor = reader.GetDescriptor(); !pDescriptor) {
        problem = "its picture cannot be read";
    } else {
        pItem = BuildEffect(*pDescriptor, nFrameWidth, nFrameHeight, services, &problem);
    }
    // Closing has to wait until the build is over, because BuildEffect reads the picture data and
    // frame durations through the reader's descriptor.
    reader.Close();
    if (pItem)
        pItem->SetName(path);
    else if (pProblem)
        *pProblem = std::move(problem);
    return pItem;
}

} // namespace

std::unique_ptr<CEffectItem> ReadEffect(const std::string& path, int nFrameWidth, int nFrameHeight,
                                        const SEffectServices& services, std::string* pProblem) {
    CEffectFile reader;
    // The outcome is not tested here: BuildRead asks the reader whether it is open and turns a
    // failure into the message.
    reader.Open(path, true);
    return BuildRead(reader, path, nFrameWidth, nFrameHeight, services, pProblem);
}

std::unique_ptr<CEffectItem> ReadEffect(std::vector<std::uint8_t> contents, const std::string& path,
                                        int nFrameWidth, int nFrameHeight,
                                        const SEffectServices& services, std::string* pProblem) {
    CEffectFile reader;
    // The path serves as a name here, as the bytes come from memory. They are moved on, so a
    // caller that gives up its vector pays for no copy.
    reader.OpenContents(std::move(contents), path);
    return BuildRead(reader, path, nFrameWidth, nFrameHeight, services, pProblem);
}

} // namespace mirava
