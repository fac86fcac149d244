/*
 * Checks which item an effect package turns into, and with what words a package is refused. A
 * table of cases fills packages through small setter functions; the parameterized test writes each
 * to a temporary folder, reads it back into a stack and compares the item with what the case
 * expects. Most of the detail tests skip the file and hand a descriptor straight to BuildEffect,
 * to reach the limits, the filter parameters and the random position. The last one goes through
 * files again, for the messages about those that cannot be used.
 */
#include "effects/EffectFactory.h"

#include "BlankPng.h"
#include "FakeFaces.h"
#include "ImageFiles.h"
#include "effects/EffectStack.h"
#include "effects/kinds/FaceItem.h"
#include "effects/kinds/FilterItem.h"
#include "effects/kinds/WarpOverlay.h"
#include "package/EffectFile.h"

#include <climits>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

namespace mirava {

// GoogleTest looks for a function of this name and signature, so a failed comparison of quads
// shows their four corners instead of raw bytes.
void PrintTo(const Quad& q, std::ostream* os) {
    *os << "(" << q.x0 << "," << q.y0 << ")(" << q.x1 << "," << q.y1 << ")(" << q.x2 << "," << q.y2
        << ")(" << q.x3 << "," << q.y3 << ")";
}

namespace {

// An opaque green PNG. cv::Mat takes rows before columns, hence the height first.
std::vector<std::uint8_t> Png(int nWidth, int nHeight) {
    std::vector<std::uint8_t> png;
    cv::imencode(".png", cv::Mat(nHeight, nWidth, CV_8UC4, cv::Scalar(0, 200, 0, 255)), png);
    return png;
}

// What the factory should build; nothing is checked that a case leaves unset.
struct SFactoryCase {
    // Becomes the name of the test, for which GoogleTest wants letters, digits or underscores and
    // no name twice.
    const char* szName;
    std::function<void(CEffectFile&)> setUp;
    std::optional<int> kind{}; // none: no item
    int nOperation = -1;       // filters
    // Size and position are compared whenever an item is built. Left unset they expect 0x0 and (0,
    // 0), which the face cases rely on for the size.
    cv::Size size{};
    cv::Point position{};
    // Left unset, a filter or warp overlay is expected to have no quads, as in
    // WarpOverlayScaleZero.
    std::vector<Quad> quads{}; // filters and warp overlays
    int nAnchor = -1;          // face items
};

// A picture package of `nType`: 100x50 absolute at (10, 20), one frame.
std::function<void(CEffectFile&)> Picture(int nType, std::function<void(EffectDescriptor&)> more) {
    // more runs last, on fields already filled, so a case can override any of them.
    return [nType, more = std::move(more)](CEffectFile& file) {
        EffectDescriptor& d = file.Fields();
        d.type = nType;
        d.width = 100;
        d.height = 50;
        d.x = 10;
        d.y = 20;
        file.SetFrameDurations({100});
        // The picture is 40x20 while the fields say 100x50, so an overlay of 100x50 has taken its
        // size from the fields.
        file.SetImage(Png(40, 20));
        more(d);
    };
}

std::function<void(CEffectFile&)> Filter(int nType, std::function<void(CEffectFile&)> more) {
    return [nType, more = std::move(more)](CEffectFile& file) {
        file.Fields().type = nType;
        more(file);
    };
}

std::function<void(CEffectFile&)> Adjust(int nSubtype) {
    return Filter(5, [nSubtype](CEffectFile& f) { f.Fields().adjustSubtype = nSubtype; });
}
std::function<void(CEffectFile&)> Distort(int nSubtype) {
    return Filter(2, [nSubtype](CEffectFile& f) { f.Fields().filterSubtype = nSubtype; });
}

void Nothing(EffectDescriptor&) {
}

// The package lists the corners round the outline and the item gets them row by row, so the last
// two change places: (100, 100), (0, 100) becomes (0, 100), (100, 100).
const Quad STORED{0, 0, 100, 0, 100, 100, 0, 100};
const Quad HANDED{0, 0, 100, 0, 0, 100, 100, 100};
// Relative corners are scaled to the frame and the last two change places as well: with a scale of
// 100 on 480x360, (50, 0) becomes (240, 0) and (100, 100) becomes (480, 360).
const Quad RELATIVE{50, 50, 0, 0, 100, 100, 50, 0};
const Quad RELATIVE_SCALED{240, 180, 0, 0, 240, 0, 480, 360};
const cv::Size FRAME(480, 360);

// A package with both lists of quads, where nCoordMode picks the one that counts: 0 the stored
// corners, 1 the relative ones, and the 5 of one case neither. In mode 1 a scale of 0 leaves the
// effect without quads, while mode 0 works with it.
std::function<void(CEffectFile&)> ListQuads(int nType, int nCoordMode, int nScale) {
    return [=](CEffectFile& file) {
        if (nType != 2)
            Picture(nType, Nothing)(file);
        EffectDescriptor& d = file.Fields();
        d.type = nType;
        d.coordMode = nCoordMode;
        d.quadScale = nScale;
        // Half of 480x360 is the 240x180 that the relative warp overlays expect as their size.
        if (nCoordMode == 1) {
            d.widthPercent = 50;
            d.heightPercent = 50;
        }
        file.SetQuads({STORED}, {RELATIVE});
    };
}

// Three columns and two rows: six cells of 160x180, column by column.
const std::vector<Quad> GRID_3X2 = {
    {0, 0, 0, 180, 160, 180, 160, 0},     {0, 180, 0, 360, 160, 360, 160, 180},
    {160, 0, 160, 180, 320, 180, 320, 0}, {160, 180, 160, 360, 320, 360, 320, 180},
    {320, 0, 320, 180, 480, 180, 480, 0}, {320, 180, 320, 360, 480, 360, 480, 180},
};

// Subtype 1 of type 2 is a grid: its quads come from the numbers of columns and rows and not from
// a list, so a grid without rows has none.
std::function<void(CEffectFile&)> GridPackage(int nColumns, int nRows) {
    return Filter(2, [=](CEffectFile& f) {
        f.Fields().filterSubtype = 1;
        f.Fields().gridColumns = nColumns;
        f.Fields().gridRows = nRows;
    });
}

// Has to stand below the quads and FRAME it copies and above the INSTANTIATE line that reads it,
// because globals of one file are initialised from top to bottom. Unknown values end in different
// ways: a subtype gives the grey filter, a face anchor becomes 0, and a type or an overlay's
// coordMode builds nothing.
const std::vector<SFactoryCase> CASES = {
    {"OverlayAbsolute", Picture(1, Nothing), KIND_OVERLAY, -1, {100, 50}, {10, 20}},
    {"OverlayRelative",
     Picture(1,
             [](EffectDescriptor& d) {
                 d.coordMode = 1;
                 // 50 percent of 480 is 240 and 25 percent of 360 is 90; the position stays in
                 // pixels.
                 d.widthPercent = 50;
                 d.heightPercent = 25;
             }),
     KIND_OVERLAY,
     -1,
     {240, 90},
     {10, 20}},
    {"OverlayUnknownCoordMode", Picture(1, [](EffectDescriptor& d) { d.coordMode = 2; })},
    {"OverlayUndecodable",
     [](CEffectFile& f) {
         // The package is made whole first, so the picture bytes alone keep it from building.
         Picture(1, Nothing)(f);
         f.SetImage({1, 2, 3, 4});
     }},
    {"FaceType0",
     Picture(0, [](EffectDescriptor& d) { d.anchorMode = 3; }),
     KIND_FACE,
     -1,
     {},
     {10, 20},
     {},
     3},
    {"FaceType3",
     Picture(3, [](EffectDescriptor& d) { d.anchorMode = 7; }),
     KIND_FACE,
     -1,
     {},
     {10, 20},
     {},
     7},
    {"FaceType4Custom",
     Picture(4, [](EffectDescriptor& d) { d.anchorMode = 8; }),
     KIND_FACE,
     -1,
     {},
     {10, 20},
     {},
     8},
    {"FaceUnknownAnchor",
     Picture(0, [](EffectDescriptor& d) { d.anchorMode = 12; }),
     KIND_FACE,
     -1,
     {},
     {10, 20},
     {},
     0},
    {"FaceUndecodable",
     [](CEffectFile& f) {
         Picture(0, Nothing)(f);
         // Begins like a PNG but ends after four bytes, so it cannot be decoded.
         f.SetImage({0x89, 'P', 'N', 'G'});
     }},
    {"WarpOverlayWithoutQuads", Picture(6, Nothing), KIND_WARP_OVERLAY, -1, {100, 50}, {10, 20}},
    {"WarpOverlayStoredQuad",
     ListQuads(6, 0, 0),
     KIND_WARP_OVERLAY,
     -1,
     {100, 50},
     {10, 20},
     {HANDED}},
    {"WarpOverlayRelativeQuad",
     ListQuads(6, 1, 100),
     KIND_WARP_OVERLAY,
     -1,
     {240, 180},
     {10, 20},
     {RELATIVE_SCALED}},
    {"WarpOverlayScaleZero", ListQuads(6, 1, 0), KIND_WARP_OVERLAY, -1, {240, 180}, {10, 20}},
    {"DistortionStoredQuad", ListQuads(2, 0, 0), KIND_FILTER, OP_QUAD_WARP, FRAME, {}, {HANDED}},
    {"DistortionRelativeQuad",
     ListQuads(2, 1, 100),
     KIND_FILTER,
     OP_QUAD_WARP,
     FRAME,
     {},
     {RELATIVE_SCALED}},
    {"DistortionOtherCoordMode", ListQuads(2, 5, 100), KIND_FILTER, OP_QUAD_WARP, FRAME},
    {"Grid3x2", GridPackage(3, 2), KIND_FILTER, OP_QUAD_WARP, FRAME, {}, GRID_3X2},
    {"GridWithoutRows", GridPackage(3, 0), KIND_FILTER, OP_QUAD_WARP, FRAME},
    {"Pinch", Distort(2), KIND_FILTER, OP_PINCH, FRAME},
    {"Bulge", Distort(3), KIND_FILTER, OP_BULGE, FRAME},
    {"Swirl", Distort(4), KIND_FILTER, OP_SWIRL, FRAME},
    {"Glass", Distort(5), KIND_FILTER, OP_GLASS, FRAME},
    {"Polar", Distort(6), KIND_FILTER, OP_POLAR, FRAME},
    {"Rotate", Distort(7), KIND_FILTER, OP_ROTATE, FRAME},
    {"Mirror", Distort(8), KIND_FILTER, OP_MIRROR, FRAME},
    {"UnknownDistortion", Distort(9), KIND_FILTER, OP_GREY, FRAME},
    {"ShiftRgb", Adjust(0), KIND_FILTER, OP_SHIFT_RGB, FRAME},
    {"Light", Adjust(1), KIND_FILTER, OP_LIGHT, FRAME},
    {"Grey", Adjust(2), KIND_FILTER, OP_GREY, FRAME},
    {"Emboss", Adjust(3), KIND_FILTER, OP_EMBOSS, FRAME},
    {"Pixelate", Adjust(4), KIND_FILTER, OP_PIXELATE, FRAME},
    {"Noise", Adjust(5), KIND_FILTER, OP_NOISE, FRAME},
    {"AdjustNone", Adjust(6)},
    {"EdgeSketch", Adjust(7), KIND_FILTER, OP_EDGE_SKETCH, FRAME},
    {"Kernel3", Adjust(8), KIND_FILTER, OP_KERNEL3, FRAME},
    {"Kernel5", Adjust(9), KIND_FILTER, OP_KERNEL5, FRAME},
    {"Negative", Adjust(10), KIND_FILTER, OP_NEGATIVE, FRAME},
    {"Sepia", Adjust(11), KIND_FILTER, OP_SEPIA, FRAME},
    {"BwSepia", Adjust(12), KIND_FILTER, OP_BW_SEPIA, FRAME},
    {"Erode", Adjust(13), KIND_FILTER, OP_ERODE, FRAME},
    {"Pencil", Adjust(14), KIND_FILTER, OP_PENCIL, FRAME},
    {"OldPhoto", Adjust(15), KIND_FILTER, OP_OLD_PHOTO, FRAME},
    {"UnknownAdjustment", Adjust(40), KIND_FILTER, OP_GREY, FRAME},
    {"Type7", Filter(7, [](CEffectFile&) {})},
    {"NegativeType", Filter(-1, [](CEffectFile&) {})},
};

class EffectFactory : public testing::TestWithParam<SFactoryCase> {
protected:
    // Moves the detection and the tracker out of faces, so faces has to be declared before stack:
    // members are initialised in the order of their declaration.
    EffectFactory() : stack(480, 360, std::move(faces.pDetection), std::move(faces.pTracker)) {}

    // Fills the package, then opens, writes and closes it, so the file is complete when it is read
    // back. EXPECT is used because the ASSERT macros do not work in a function that returns a
    // value.
    std::string Write(const std::function<void(CEffectFile&)>& setUp) {
        CEffectFile writer;
        setUp(writer);
        std::string path = (dir.Path() / "effect.eft").string();
        EXPECT_TRUE(writer.Open(path, false));
        EXPECT_TRUE(writer.WriteData());
        EXPECT_TRUE(writer.Close());
        return path;
    }

    CTempDir dir;
    test::SScriptedFaces faces;
    CEffectStack stack;
};

TEST_P(EffectFactory, BuildsTheEffectThePackageDescribes) {
    const SFactoryCase& c = GetParam();
    const std::string path = Write(c.setUp);
    // A package that builds nothing gives a null item, which is inserted all the same; the stack
    // must then stay empty.
    stack.Insert(ReadEffect(path, 480, 360, {}), -1);
    if (!c.kind) {
        EXPECT_EQ(stack.GetCount(), 0);
        EXPECT_EQ(stack.GetFaceItemCount(), 0);
        return;
    }
    ASSERT_EQ(stack.GetCount(), 1);
    CEffectItem* pItem = stack.GetItem(0);
    EXPECT_EQ(pItem->GetKind(), *c.kind);
    EXPECT_EQ(pItem->GetName(), path);
    EXPECT_EQ(stack.GetFaceItemCount(), *c.kind == KIND_FACE ? 1 : 0);
    int w = 0, h = 0, x = 0, y = 0;
    pItem->GetSize(w, h);
    pItem->GetPosition(x, y);
    EXPECT_EQ(cv::Size(w, h), c.size);
    EXPECT_EQ(cv::Point(x, y), c.position);
    // The casts give null for items of another class, so an item gets just the checks that fit it.
    if (auto* pFilter = dynamic_cast<CFilterItem*>(pItem)) {
        EXPECT_EQ(pFilter->GetOperation(), c.nOperation);
        EXPECT_EQ(pFilter->GetParams().quads, c.quads);
    }
    if (auto* pWarp = dynamic_cast<CWarpOverlay*>(pItem)) {
        EXPECT_EQ(pWarp->GetQuads(), c.quads);
    }
    if (auto* pFace = dynamic_cast<CFaceItem*>(pItem)) {
        EXPECT_EQ(pFace->GetAnchor(), c.nAnchor);
    }
}

INSTANTIATE_TEST_SUITE_P(Packages, EffectFactory, testing::ValuesIn(CASES),
                         [](const auto& test) { return std::string(test.param.szName); });

TEST(EffectFactoryDetail, GridRemainderStaysUncovered) {
    EffectDescriptor d;
    d.type = 2;
    d.filterSubtype = 1;
    d.gridColumns = 7;
    d.gridRows = 1;
    const auto pGrid = BuildEffect(d, 480, 360, {});
    ASSERT_NE(pGrid, nullptr);
    const std::vector<Quad>& quads = dynamic_cast<CFilterItem&>(*pGrid).GetParams().quads;
    // 7 cells of 68 pixels: columns 476..479 stay uncovered.
    ASSERT_EQ(quads.size(), 7u);
    // A grid cell starts at the top left and goes down first: top left, bottom left, bottom right,
    // top right.
    EXPECT_EQ(quads.front(), (Quad{0, 0, 0, 360, 68, 360, 68, 0}));
    // The seventh cell starts at 6 * 68 = 408, with 480 / 7 rounded down to 68.
    EXPECT_EQ(quads.back(), (Quad{408, 0, 408, 360, 476, 360, 476, 0}));
}

// What a package may make the engine hold and the tick do is bounded; a package beyond a bound,
// or of a kind, subtype or size that names nothing, is refused saying why. Each limit is met by
// a case that builds.
TEST(EffectFactoryDetail, PackagesBeyondTheLimitsAreRefusedNamingThem) {
    // Covers 480 * 360 = 172800 pixels: 4 such quads are exactly the 691200 allowed, 5 make 864000
    // and 59 make 10195200.
    const Quad WHOLE{0, 0, 0, 360, 480, 360, 480, 0};
    const std::vector<Quad> wholeFrames(59, WHOLE);
    const std::vector<std::uint8_t> bigPicture = BlankPng(5792, 5792);
    // 2048 * 2048 = 4194304 pixels, exactly the limit for a picture.
    const std::vector<std::uint8_t> largestPicture = BlankPng(2048, 2048);
    // 60 rows divide evenly into the 1, 3 or 30 frames the cases ask of it.
    const std::vector<std::uint8_t> strip = Png(40, 60);
    const std::vector<std::int32_t> durations(30, 100);
    const auto picture = [&](int nType, const std::vector<std::uint8_t>& png) {
        // Keeps a reference to png and gives the descriptor a pointer into it, so callers have to
        // pass vectors that live as long as the cases, not temporaries.
        return [&png, nType](EffectDescriptor& d) {
            d.type = nType;
            d.width = 100;
            d.height = 50;
            d.frameCount = 1;
            d.imageData = png.data();
            d.imageSize = static_cast<std::int32_t>(png.size());
        };
    };
    const auto sized = [&](int nCoordMode, int nWidth, int nHeight) {
        return [=, &strip](EffectDescriptor& d) {
            picture(1, strip)(d);
            d.coordMode = nCoordMode;
            (nCoordMode == 0 ? d.width : d.widthPercent) = nWidth;
            (nCoordMode == 0 ? d.height : d.heightPercent) = nHeight;
        };
    };
    // A warp overlay gets a picture to warp, a distortion warps the frame. d.quads points into
    // wholeFrames, so nCount may be 59 at most.
    const auto quads = [&](int nType, int nCount) {
        return [=, &wholeFrames, &strip](EffectDescriptor& d) {
            if (nType == 6)
                picture(6, strip)(d);
            d.type = nType;
            d.quadCount = nCount;
            d.quads = wholeFrames.data();
        };
    };
    const auto grid = [](int nColumns, int nRows) {
        return [=](EffectDescriptor& d) {
            d.type = 2;
            d.filterSubtype = 1;
            d.gridColumns = nColumns;
            d.gridRows = nRows;
        };
    };
    // Type 7 reads both subtypes: filterSubtype picks the background and, where that is a filter,
    // adjustSubtype picks the colours.
    const auto subtype = [](int nType, int nFilter, int nAdjust) {
        return [=](EffectDescriptor& d) {
            d.type = nType;
            d.filterSubtype = nFilter;
            d.adjustSubtype = nAdjust;
        };
    };
    // Messages are compared whole, numbers included. INT_MAX percent of 480 is 10307921505 pixels,
    // more than 32 bits hold, so the width has to be worked out in a wider type before it is
    // compared with 8192.
    const struct {
        const char* szName;
        std::function<void(EffectDescriptor&)> setUp;
        const char* szProblem; // empty: it builds
    } cases[] = {
        {"59 whole-frame quads", quads(2, 59),
         "quads that warp 10195200 pixels each frame, more than the 691200 (4 frames) an effect "
         "may"},
        {"5 whole-frame quads of a scene", quads(6, 5),
         "quads that warp 864000 pixels each frame, more than the 691200 (4 frames) an effect may"},
        {"4 whole-frame quads", quads(2, 4), ""},
        {"a grid of 60x45", grid(60, 45),
         "a grid of 60x45 cells, more than the 64 an effect may have"},
        {"a grid of 8x8", grid(8, 8), ""},
        {"a picture of 5792x5792", picture(1, bigPicture),
         "a picture of 5792x5792, more than the 4194304 pixels an effect's picture may have"},
        {"a picture of 2048x2048", picture(0, largestPicture), ""},
        {"3 frames of 2000x2000",
         [&](EffectDescriptor& d) {
             // 3 * 2000 * 2000 = 12000000 pixels are too many, although one such frame of 4000000
             // would fit.
             sized(0, 2000, 2000)(d);
             d.frameCount = 3;
         },
         "3 frames of 2000x2000, more than the 8388608 pixels an effect's frames may have"},
        {"30 frames of the whole frame",
         [&](EffectDescriptor& d) {
             // 100 percent is the frame's 172800 pixels; times 30 that is 5184000, within the
             // 8388608 allowed.
             sized(1, 100, 100)(d);
             d.frameCount = 30;
             d.frameDurations = durations.data();
         },
         ""},
        {"widthPercent INT_MAX", sized(1, INT_MAX, 100),
         "widthPercent 2147483647 makes it 10307921505 pixels wide, more than the 8192 an effect "
         "may be"},
        {"widthPercent 10000", sized(1, 10000, 100),
         "widthPercent 10000 makes it 48000 pixels wide, more than the 8192 an effect may be"},
        {"height 9000", sized(0, 100, 9000),
         "height 9000 makes it 9000 pixels high, more than the 8192 an effect may be"},
        {"width -5", sized(0, -5, 10), "width -5: a size cannot be negative"},
        {"heightPercent -1", sized(1, 50, -1), "heightPercent -1: a size cannot be negative"},
        {"coordMode 2", sized(2, 50, 50), "coordMode 2 is no coordinate mode (0 or 1)"},
        // Unknown subtypes of a distortion or a colour filter are the grey filter (below).
        {"distortion 99", subtype(2, 99, 0), ""},
        {"colour filter -1", subtype(5, 0, -1), ""},
        {"colour filter 6", subtype(5, 0, ADJUST_NONE),
         "adjustSubtype 6 is no colour filter (0 to 15, but 6)"},
        {"background filter 99", subtype(7, 2, 99),
         "adjustSubtype 99 is no colour filter (0 to 15, but 6)"},
        {"background 5", subtype(7, 5, 0), "filterSubtype 5 is no background (0 to 2)"},
        {"type 42", subtype(42, 0, 0), "type 42 is no kind of effect (0 to 7)"},
        {"type -1", subtype(-1, 0, 0), "type -1 is no kind of effect (0 to 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szName);
        EffectDescriptor d;
        c.setUp(d);
        // CheckPackage judges the descriptor alone; BuildEffect must then refuse the same packages
        // in the same words.
        EXPECT_EQ(CheckPackage(d, 480, 360), c.szProblem);
        // A marker that shows whether BuildEffect wrote a message: a package that builds must
        // leave it as it is.
        std::string problem = "untouched";
        const auto pItem = BuildEffect(d, 480, 360, {}, &problem);
        EXPECT_EQ(pItem == nullptr, *c.szProblem != '\0');
        EXPECT_EQ(problem, *c.szProblem ? c.szProblem : "untouched");
    }
}

TEST(EffectFactoryDetail, FilterParametersComeFromThePackage) {
    // One descriptor is reused throughout, so fields set for earlier filters stay in it while the
    // type and subtype pick the next.
    EffectDescriptor d;
    d.type = 5;
    d.adjustSubtype = 0;
    d.shiftRed = 11;
    d.shiftGreen = 22;
    d.shiftBlue = 33;
    auto pShift = BuildEffect(d, 480, 360, {});
    const SFilterParams& shift = dynamic_cast<CFilterItem&>(*pShift).GetParams();
    EXPECT_EQ((std::vector{shift.nShiftRed, shift.nShiftGreen, shift.nShiftBlue}),
              (std::vector{11, 0, 33})); // the green shift is not used

    d.adjustSubtype = 1;
    d.brightness = 5;
    d.contrast = 6;
    d.saturation = 7;
    auto pLight = BuildEffect(d, 480, 360, {});
    const SFilterParams& light = dynamic_cast<CFilterItem&>(*pLight).GetParams();
    EXPECT_EQ((std::vector{light.nBrightness, light.nContrast, light.nSaturation}),
              (std::vector{5, 6, 7}));

    d.adjustSubtype = 9;
    // The kernel runs from -12 to 12 without repeating a value, so the entries checked at both
    // ends show that the order is kept.
    for (int i = 0; i < DESCRIPTOR_KERNEL5_SIZE; ++i)
        d.kernel5[i] = i - 12;
    d.kernelDivisor = 3;
    d.kernelOffset = 4;
    auto pKernel = BuildEffect(d, 480, 360, {});
    const SFilterParams& kernel = dynamic_cast<CFilterItem&>(*pKernel).GetParams();
    EXPECT_EQ(kernel.kernel5[0], -12);
    EXPECT_EQ(kernel.kernel5[24], 12);
    EXPECT_EQ(kernel.nKernelDivisor, 3);
    EXPECT_EQ(kernel.nKernelOffset, 4);

    // The strength field sizes the pixel blocks and the erosion, and nothing else.
    d.blurStrength = 12;
    // Subtypes 4 and 13, pixelate and erode, take the 12; subtype 1, light, must get 0 although
    // the field is still set.
    for (const auto& [nSubtype, nStrength] : {std::pair{4, 12}, {13, 12}, {1, 0}}) {
        d.adjustSubtype = nSubtype;
        auto pStrong = BuildEffect(d, 480, 360, {});
        EXPECT_EQ(dynamic_cast<CFilterItem&>(*pStrong).GetParams().nStrength, nStrength)
            << "subtype " << nSubtype;
    }

    // From here filterSubtype counts instead of adjustSubtype, and its 7 is the rotation.
    d.type = 2;
    d.filterSubtype = 7;
    d.rotation = 30;
    auto pRotate = BuildEffect(d, 480, 360, {});
    EXPECT_EQ(dynamic_cast<CFilterItem&>(*pRotate).GetParams().nAngle, 30);
}

TEST(EffectFactoryDetail, RandomPositionComesFromTheGenerator) {
    EffectDescriptor d;
    d.type = 1;
    d.width = 20;
    d.height = 20;
    // The stored position lies outside 0 to 199, the range of the random one, so the two cannot be
    // confused.
    d.x = 300;
    d.y = 400;
    d.randomPosition = 1;
    d.frameCount = 1;
    const std::vector<std::uint8_t> png = Png(4, 4);
    d.imageData = png.data();
    d.imageSize = static_cast<std::int32_t>(png.size());
    // A second generator with the same seed foretells the draws. The first draw gives y and the
    // second x, each modulo 200, so drawing them in the other order would fail here.
    std::mt19937 expected(7);
    const auto r1 = expected(), r2 = expected();
    std::mt19937 random(7);
    auto pItem = BuildEffect(d, 480, 360, {.pRandom = &random});
    ASSERT_NE(pItem, nullptr);
    int x = 0, y = 0;
    pItem->GetPosition(x, y);
    EXPECT_EQ(x, static_cast<int>(r2 % 200));
    EXPECT_EQ(y, static_cast<int>(r1 % 200));
    EXPECT_EQ(random, expected) << "two draws from the given generator, none elsewhere";
}

// What builds nothing says why, in words for the user.
TEST(EffectFactoryDetail, UnreadableFilesBuildNothingAndSayWhy) {
    CTempDir dir;
    std::ofstream(dir.Path() / "garbage.eft") << "not a package at all";
    std::filesystem::create_directory(dir.Path() / "folder.eft");
    const auto write = [&dir](const char* szName, const std::function<void(CEffectFile&)>& setUp) {
        CEffectFile file;
        setUp(file);
        const std::string path = (dir.Path() / szName).string();
        EXPECT_TRUE(file.Open(path, false));
        EXPECT_TRUE(file.WriteData());
        file.Close();
    };
    write("unknown.eft", [](CEffectFile& f) { f.Fields().type = 42; });
    // The other fields are those of a package that builds, so the message has to be about the
    // picture.
    write("bad-picture.eft", [](CEffectFile& f) {
        Picture(1, Nothing)(f);
        f.SetImage({1, 2, 3, 4, 5});
    });
    const std::pair<const char*, const char*> cases[] = {
        {"missing.eft", "no such file"},
        {"folder.eft", "a folder, not a file"},
        {"garbage.eft", "not an effect package"},
        {"unknown.eft", "type 42 is no kind of effect (0 to 7)"},
        {"bad-picture.eft", "its picture is missing, damaged or does not hold its frames"},
    };
    for (const auto& [szName, szProblem] : cases) {
        SCOPED_TRACE(szName);
        std::string problem;
        EXPECT_EQ(ReadEffect((dir.Path() / szName).string(), 480, 360, {}, &problem), nullptr);
        EXPECT_EQ(problem, szProblem);
    }
    // A package that builds leaves the problem alone.
    write("grey.eft", Adjust(2));
    std::string problem = "untouched";
    EXPECT_NE(ReadEffect((dir.Path() / "grey.eft").string(), 480, 360, {}, &problem), nullptr);
    EXPECT_EQ(problem, "untouched");
}

} // namespace
} // namespace mirava
