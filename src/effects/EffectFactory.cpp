#include "effects/EffectFactory.h"

#include "effects/kinds/BackgroundItem.h"
#include "effects/kinds/FaceItem.h"
#include "effects/kinds/FilterItem.h"
#include "effects/kinds/OverlayItem.h"
#include "effects/kinds/WarpOverlay.h"
#include "package/EffectFile.h"
#include "picture/Picture.h"

#include <vector>

namespace mirava {

namespace {

// A random position is drawn inside 0..RANDOM_POSITION_RANGE-1 in both coordinates.
constexpr int RANDOM_POSITION_RANGE = 200;

constexpr int COORD_ABSOLUTE = 0;
constexpr int COORD_RELATIVE = 1;

struct SFrameSize {
    int nWidth;
    int nHeight;
};

// The loading size of a picture-carrying package; false for an unknown coordinate mode.
bool PictureSize(const EffectDescriptor& d, SFrameSize frame, int& nWidth, int& nHeight) {
    if (d.coordMode != COORD_ABSOLUTE && d.coordMode != COORD_RELATIVE)
        return false;
    if (d.coordMode == COORD_ABSOLUTE || (frame.nWidth == 0 && frame.nHeight == 0)) {
        nWidth = d.width;
        nHeight = d.height;
    } else {
        nWidth = static_cast<int>(std::int64_t{d.widthPercent} * frame.nWidth / 100);
        nHeight = static_cast<int>(std::int64_t{d.heightPercent} * frame.nHeight / 100);
    }
    return true;
}

// Decodes the package picture, loads it into `item` with kind code `nKind` and positions it.
bool SetUpPicture(CEffectItem& item, int nKind, const EffectDescriptor& d, SFrameSize frame,
                  std::mt19937& random) {
    CPicture picture;
    if (d.imageData == nullptr || d.imageSize <= 0 ||
        !picture.Decode(d.imageData, static_cast<std::size_t>(d.imageSize)))
        return false;
    int nWidth = 0;
    int nHeight = 0;
    if (!PictureSize(d, frame, nWidth, nHeight) ||
        !item.Load(picture, nKind, d.frameCount, nWidth, nHeight))
        return false;
    if (d.randomPosition != 0) {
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
    if (pRecords == nullptr || d.quadCount <= 0)
        return quads;
    const bool bRelative = d.coordMode == COORD_RELATIVE;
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

// One quad per grid cell, column by column; the division's remainder stays uncovered. Cells
// below GRID_MIN_CELL_SIDE give no quads.
std::vector<Quad> GridQuads(const EffectDescriptor& d, SFrameSize frame) {
    std::vector<Quad> quads;
    const int c = d.gridColumns;
    const int r = d.gridRows;
    if (c < 1 || r < 1)
        return quads;
    const int cw = frame.nWidth / c;
    const int ch = frame.nHeight / r;
    if (cw < GRID_MIN_CELL_SIDE || ch < GRID_MIN_CELL_SIDE)
        return quads;
    quads.reserve(std::size_t(c) * std::size_t(r));
    for (int j = 0; j < c; ++j) {
        for (int i = 0; i < r; ++i) {
            const int x0 = j * cw;
            const int y0 = i * ch;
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
    if (pItem && d.anchorMode >= ANCHOR_FACE && d.anchorMode <= ANCHOR_LAST)
        pItem->SetAnchor(d.anchorMode, {d.faceBox[0], d.faceBox[1], d.faceBox[2], d.faceBox[3]});
    return pItem;
}

std::unique_ptr<CEffectItem> BuildWarpOverlay(const EffectDescriptor& d, SFrameSize frame,
                                              std::mt19937& random) {
    auto pItem = BuildAnimation<CWarpOverlay>(KIND_WARP_OVERLAY, d, frame, random);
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
    auto pItem = std::make_unique<CFilterItem>();
    pItem->SetSize(frame.nWidth, frame.nHeight);
    static constexpr int OPERATIONS[] = {OP_QUAD_WARP, OP_QUAD_WARP, OP_PINCH,  OP_BULGE, OP_SWIRL,
                                         OP_GLASS,     OP_POLAR,     OP_ROTATE, OP_MIRROR};
    if (d.filterSubtype < 0 || d.filterSubtype >= int(std::size(OPERATIONS)))
        return pItem;
    pItem->SetOperation(OPERATIONS[d.filterSubtype]);
    if (d.filterSubtype == 0 && d.quadCount != 0)
        SetQuads(*pItem, ListQuads(d, frame));
    else if (d.filterSubtype == 1)
        SetQuads(*pItem, GridQuads(d, frame));
    else if (OPERATIONS[d.filterSubtype] == OP_ROTATE)
        pItem->SetAngle(d.rotation);
    return pItem;
}

std::unique_ptr<CFilterItem> BuildAdjustment(const EffectDescriptor& d, SFrameSize frame) {
    if (d.adjustSubtype == ADJUST_NONE)
        return nullptr;
    auto pItem = std::make_unique<CFilterItem>();
    pItem->SetSize(frame.nWidth, frame.nHeight);
    static constexpr int OPERATIONS[] = {OP_SHIFT_RGB, OP_LIGHT,   OP_GREY,     OP_EMBOSS,
                                         OP_PIXELATE,  OP_NOISE,   OP_GREY,     OP_EDGE_SKETCH,
                                         OP_KERNEL3,   OP_KERNEL5, OP_NEGATIVE, OP_SEPIA,
                                         OP_BW_SEPIA,  OP_ERODE,   OP_PENCIL,   OP_OLD_PHOTO};
    if (d.adjustSubtype < 0 || d.adjustSubtype >= int(std::size(OPERATIONS)))
        return pItem;
    pItem->SetOperation(OPERATIONS[d.adjustSubtype]);
    switch (pItem->GetOperation()) {
    case OP_SHIFT_RGB:
        pItem->SetShift(d.shiftRed, 0, d.shiftBlue);
        break;
    case OP_LIGHT:
        pItem->SetLight(d.brightness, d.contrast, d.saturation);
        break;
    case OP_KERNEL3:
        pItem->SetKernel(d.kernel3, d.kernelDivisor, d.kernelOffset);
        break;
    case OP_KERNEL5:
        pItem->SetKernel(d.kernel5, d.kernelDivisor, d.kernelOffset);
        break;
    case OP_PIXELATE:
    case OP_ERODE:
        pItem->SetStrength(d.blurStrength);
        break;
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
    switch (d.filterSubtype) {
    case BACKGROUND_BLUR:
        break;
    case BACKGROUND_PICTURE:
        if (d.imageData == nullptr || d.imageSize <= 0 ||
            !picture.Decode(d.imageData, static_cast<std::size_t>(d.imageSize)))
            return nullptr;
        break;
    case BACKGROUND_FILTER:
        pFilter = BuildAdjustment(d, frame);
        if (!pFilter)
            return nullptr;
        break;
    default:
        return nullptr;
    }
    if (services.pSegmentation == nullptr)
        return nullptr;
    std::unique_ptr<IPersonMaskRunner> pRunner =
        services.pSegmentation->MakeRunner(*services.pNotifier);
    if (!pRunner)
        return nullptr;
    auto pItem = std::make_unique<CBackgroundItem>(std::move(pRunner));
    if (d.filterSubtype == BACKGROUND_PICTURE) {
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

} // namespace

std::unique_ptr<CEffectItem> BuildEffect(const EffectDescriptor& d, int nFrameWidth,
                                         int nFrameHeight, const SEffectServices& services) {
    std::unique_ptr<CEffectItem> pItem =
        BuildUnprepared(d, SFrameSize{nFrameWidth, nFrameHeight}, services.WithDefaults());
    if (pItem)
        pItem->Prepare(cv::Size(nFrameWidth, nFrameHeight));
    return pItem;
}

namespace {

// Builds the effect of the package `reader` has opened (or failed to open), named after `path`.
std::unique_ptr<CEffectItem> BuildRead(CEffectFile& reader, const std::string& path,
                                       int nFrameWidth, int nFrameHeight,
                                       const SEffectServices& services, std::string* pProblem) {
    std::string problem;
    std::unique_ptr<CEffectItem> pItem;
    if (!reader.IsOpen()) {
        problem = reader.GetError() == BINFILE_FORMAT_INCORRECT ? "not an effect package"
                                                                : reader.GetProblem();
    } else if (const EffectDescriptor* pDescriptor = reader.GetDescriptor(); !pDescriptor) {
        problem = "its picture cannot be read";
    } else {
        pItem = BuildEffect(*pDescriptor, nFrameWidth, nFrameHeight, services);
        // A background without a usable model has told why already (IPersonSegmentation).
        if (!pItem)
            problem = pDescriptor->type == PACKAGE_BACKGROUND
                          ? "the background effect could not be set up"
                          : "it makes no effect (an unknown kind, or a damaged picture)";
    }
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
    reader.Open(path, true);
    return BuildRead(reader, path, nFrameWidth, nFrameHeight, services, pProblem);
}

std::unique_ptr<CEffectItem> ReadEffect(std::vector<std::uint8_t> contents, const std::string& path,
                                        int nFrameWidth, int nFrameHeight,
                                        const SEffectServices& services, std::string* pProblem) {
    CEffectFile reader;
    reader.OpenContents(std::move(contents), path);
    return BuildRead(reader, path, nFrameWidth, nFrameHeight, services, pProblem);
}

} // namespace mirava
