// The starter effect library as the build lays it beside the programs: every package loads
// through the factory into the kind its category promises and changes the reference portrait,
// every thumbnail is a 24-bit BMP of the browser's size, the library covers every package type,
// subtype and anchor mode, and the face effects sit on a real face found by the detector. The
// background effects tell the portrait's person from the room by its mask, as the thumbnails do.

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "effects/DetectionRunner.h"
#include "effects/EffectFactory.h"
#include "effects/EffectStack.h"
#include "effects/FaceDetector.h"
#include "effects/FixedFaceDetector.h"
#include "effects/PersonSegmentation.h"
#include "effects/StillFaceTracker.h"
#include "effects/kinds/FaceItem.h"
#include "frame/WorkFrame.h"
#include "package/EffectFile.h"
#include "platform/Clock.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

constexpr int FRAME_WIDTH = 480;
constexpr int FRAME_HEIGHT = 360;
constexpr int TICK_MS = 50;
constexpr int THUMBNAIL_WIDTH = 80;
constexpr int THUMBNAIL_HEIGHT = 60;
constexpr std::int32_t MAX_PICTURE_BYTES = 400 * 1024;
constexpr std::uintmax_t MAX_LIBRARY_BYTES = 8 * 1024 * 1024;
constexpr const char* MESSI = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

// What each category promises: the item kind, the package types, and how many effects at least.
struct SCategory {
    const char* szName;
    int nKind;
    std::set<int> types;
    std::size_t nMinimum;
};

const std::array<SCategory, 8> CATEGORIES = {{
    {"Animations", KIND_OVERLAY, {PACKAGE_OVERLAY}, 8},
    {"Distortions", KIND_FILTER, {PACKAGE_DISTORTION}, 10},
    {"Filters", KIND_FILTER, {PACKAGE_ADJUSTMENT}, 14},
    {"Scenes", KIND_WARP_OVERLAY, {PACKAGE_WARP_OVERLAY}, 5},
    {"Faces", KIND_FACE, {PACKAGE_FACE, PACKAGE_FACE_B, PACKAGE_FACE_C}, 5},
    {"Accessories", KIND_FACE, {PACKAGE_FACE, PACKAGE_FACE_B, PACKAGE_FACE_C}, 10},
    {"Frames", KIND_OVERLAY, {PACKAGE_OVERLAY}, 6},
    {"Backgrounds", KIND_BACKGROUND, {PACKAGE_BACKGROUND}, 8},
}};

// The portrait's person, for the background effects.
CPersonSegmentation& PortraitSegmentation() {
    static CPersonSegmentation segmentation(
        [](std::string&) -> std::unique_ptr<IPersonSegmenter> {
            return std::make_unique<CFixedMaskSegmenter>(
                cv::imread(MIRAVA_PORTRAIT_MASK, cv::IMREAD_GRAYSCALE),
                *SegmentationInputSize(SEGMENTATION_MODEL_NAME));
        },
        CPersonSegmentation::ERunning::IMMEDIATE);
    return segmentation;
}

// The fields of a package the checks need, read once.
struct SPackage {
    std::string category;
    std::string name;
    fs::path path;
    int nType = 0;
    int nFilterSubtype = 0;
    int nAdjustSubtype = 0;
    int nAnchor = 0;
    int nFrameCount = 0;
    int nTotalMs = 0;
    bool bPlayOnce = false;
    bool bRandomPosition = false;
    std::int32_t nImageSize = 0;
    cv::Size pictureSize;
    cv::Rect faceBox;
    std::string label;
    friend std::ostream& operator<<(std::ostream& out, const SPackage& p) {
        return out << p.category << "/" << p.name;
    }
};

const fs::path LIBRARY_DIR = MIRAVA_LIBRARY_DIR;

const SCategory* FindCategory(const std::string& name) {
    for (const SCategory& category : CATEGORIES)
        if (name == category.szName)
            return &category;
    return nullptr;
}

std::vector<fs::path> FilesIn(const fs::path& dir, const char* szExtension) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.path().extension() == szExtension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<SPackage> ReadLibrary() {
    std::vector<SPackage> packages;
    for (const SCategory& category : CATEGORIES) {
        for (const fs::path& path : FilesIn(LIBRARY_DIR / "Effects" / category.szName, ".eft")) {
            SPackage p;
            p.category = category.szName;
            p.name = path.stem().string();
            p.path = path;
            CEffectFile file;
            const EffectDescriptor* d =
                file.Open(path.string(), true) ? file.GetDescriptor() : nullptr;
            if (d != nullptr) {
                p.nType = d->type;
                p.nFilterSubtype = d->filterSubtype;
                p.nAdjustSubtype = d->adjustSubtype;
                p.nAnchor = d->anchorMode;
                p.nFrameCount = d->frameCount;
                for (int i = 0; i < d->frameCount; ++i)
                    p.nTotalMs += d->frameDurations[i];
                p.bPlayOnce = d->playOnce != 0;
                p.bRandomPosition = d->randomPosition != 0;
                p.nImageSize = d->imageSize;
                p.pictureSize = {d->width, d->height};
                p.faceBox = {d->faceBox[0], d->faceBox[1], d->faceBox[2], d->faceBox[3]};
                p.label = d->firstString != nullptr ? d->firstString : "";
            } else {
                p.nType = -1;
            }
            packages.push_back(p);
        }
    }
    return packages;
}

const std::vector<SPackage>& Library() {
    static const std::vector<SPackage> packages = ReadLibrary();
    return packages;
}

cv::Rect ParseRect(const std::string& text) {
    cv::Rect r;
    char cComma = 0;
    std::istringstream(text) >> r.x >> cComma >> r.y >> cComma >> r.width >> cComma >> r.height;
    return r;
}

// The 24-bit BMP header fields: bits per pixel, width and height.
struct SBmpHeader {
    int nBits = 0;
    int nWidth = 0;
    int nHeight = 0;
};

std::optional<SBmpHeader> ReadBmpHeader(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, 30> header{};
    if (!in.read(reinterpret_cast<char*>(header.data()), header.size()) || header[0] != 'B' ||
        header[1] != 'M')
        return std::nullopt;
    auto int32 = [&](int nOffset) {
        return std::int32_t(header[nOffset] | header[nOffset + 1] << 8 | header[nOffset + 2] << 16 |
                            header[nOffset + 3] << 24);
    };
    return SBmpHeader{header[28] | header[29] << 8, int32(18), std::abs(int32(22))};
}

// The number of ticks mirava-render makes for a thumbnail: halfway through the animation.
int ThumbnailTicks(const SPackage& p) {
    return p.nTotalMs / 2 / TICK_MS + 1;
}

std::string PackageTestName(const testing::TestParamInfo<SPackage>& info) {
    std::string name = info.param.category + "_" + info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

class EffectLibraryPackage : public testing::TestWithParam<SPackage> {};

} // namespace

TEST(EffectLibrary, HasEveryCategoryFilled) {
    std::map<std::string, std::size_t> counts;
    for (const SPackage& p : Library())
        ++counts[p.category];
    for (const SCategory& category : CATEGORIES)
        EXPECT_GE(counts[category.szName], category.nMinimum) << category.szName;
}

// Every package type, every distortion and filter subtype, every anchor mode, looping and
// play-once animations and a random position occur at least once.
TEST(EffectLibrary, CoversEveryTypeSubtypeAndAnchorMode) {
    std::set<int> types, distortions, filters, anchors, backgrounds;
    bool bLooping = false, bPlayOnce = false, bRandom = false;
    for (const SPackage& p : Library()) {
        types.insert(p.nType);
        if (p.nType == PACKAGE_DISTORTION)
            distortions.insert(p.nFilterSubtype);
        if (p.nType == PACKAGE_ADJUSTMENT)
            filters.insert(p.nAdjustSubtype);
        if (p.nType == PACKAGE_BACKGROUND)
            backgrounds.insert(p.nFilterSubtype);
        if (p.category == "Faces" || p.category == "Accessories")
            anchors.insert(p.nAnchor);
        if (p.category == "Animations") {
            (p.bPlayOnce ? bPlayOnce : bLooping) = true;
            bRandom = bRandom || p.bRandomPosition;
        }
    }
    EXPECT_EQ(types, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(backgrounds, (std::set<int>{BACKGROUND_BLUR, BACKGROUND_PICTURE, BACKGROUND_FILTER}));
    EXPECT_EQ(distortions, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(filters, (std::set<int>{0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(anchors, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(bLooping);
    EXPECT_TRUE(bPlayOnce);
    EXPECT_TRUE(bRandom);
}

// Thumbnails and packages pair up one to one, and the whole library stays small.
TEST(EffectLibrary, ThumbnailsMatchPackagesAndTheLibraryIsSmall) {
    std::uintmax_t nBytes = 0;
    for (const SCategory& category : CATEGORIES) {
        std::set<std::string> packages, thumbnails;
        for (const fs::path& path : FilesIn(LIBRARY_DIR / "Effects" / category.szName, ".eft")) {
            packages.insert(path.stem().string());
            nBytes += fs::file_size(path);
        }
        for (const fs::path& path : FilesIn(LIBRARY_DIR / "EffectsBmps" / category.szName, ".bmp"))
            thumbnails.insert(path.stem().string());
        EXPECT_EQ(packages, thumbnails) << category.szName;
    }
    EXPECT_LT(nBytes, MAX_LIBRARY_BYTES);
}

namespace {

void CheckLoadsAsItsCategoryPromises(const SPackage& p) {
    const SCategory* pCategory = FindCategory(p.category);
    ASSERT_NE(pCategory, nullptr);
    ASSERT_TRUE(pCategory->types.count(p.nType)) << "type " << p.nType;
    EXPECT_FALSE(p.label.empty()) << "a display name in the package's texts";
    EXPECT_LE(p.nImageSize, MAX_PICTURE_BYTES);

    SEffectServices services = SEffectServices::Default();
    services.pSegmentation = &PortraitSegmentation();
    const auto pItem = ReadEffect(p.path.string(), FRAME_WIDTH, FRAME_HEIGHT, services);
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(pItem->GetKind(), pCategory->nKind);
    if (p.category == "Animations") {
        EXPECT_GT(p.nFrameCount, 1) << "an animation has frames";
    }
    if (p.category == "Frames") {
        EXPECT_EQ(p.nFrameCount, 1) << "a frame is a still picture";
        EXPECT_EQ(p.pictureSize, cv::Size(FRAME_WIDTH, FRAME_HEIGHT)) << "it covers the border";
    }
    if (pCategory->nKind == KIND_FACE) {
        const int nAnchor = dynamic_cast<const CFaceItem&>(*pItem).GetAnchor();
        EXPECT_EQ(nAnchor == ANCHOR_CUSTOM, p.category == "Faces") << "anchor mode " << nAnchor;
    }
}

// The effect applied to `picture` (of the working size) with its face fixed at `face`, at the
// moment its thumbnail is taken.
cv::Mat RenderOn(const SPackage& p, const cv::Mat& picture, const cv::Rect& face) {
    CManualClock clock;
    std::mt19937 random(1); // the thumbnails' seed
    const SEffectServices services{nullptr, &clock, &random, &PortraitSegmentation()};
    CEffectStack stack(
        FRAME_WIDTH, FRAME_HEIGHT,
        std::make_unique<CImmediateDetectionRunner>(std::make_unique<CFixedFaceDetector>(face)),
        std::make_unique<CStillFaceTracker>(), services);
    stack.SetPaintMode(false);
    stack.Insert(ReadEffect(p.path.string(), FRAME_WIDTH, FRAME_HEIGHT, services), -1);
    EXPECT_EQ(stack.GetCount(), 1);
    cv::Mat frame;
    for (int i = 0; i < ThumbnailTicks(p); ++i, clock.Advance(TICK_MS)) {
        picture.copyTo(frame);
        stack.RenderFrame(frame);
    }
    return frame;
}

// Applied to the reference portrait, with its face fixed, the effect changes the picture by the
// moment its thumbnail is taken.
void CheckChangesTheReferencePortrait(const SPackage& p) {
    const cv::Mat portrait = cv::imread(MIRAVA_PORTRAIT);
    ASSERT_EQ(portrait.size(), cv::Size(FRAME_WIDTH, FRAME_HEIGHT));
    const cv::Mat frame = RenderOn(p, portrait, ParseRect(MIRAVA_PORTRAIT_FACE));
    cv::Mat changed;
    cv::cvtColor(cv::Mat(frame != portrait), changed, cv::COLOR_BGR2GRAY);
    EXPECT_GT(cv::countNonZero(changed), FRAME_WIDTH * FRAME_HEIGHT / 1000);
}

// The photograph cropped to 4:3 and scaled to the working size, and its face as the
// cascade finds it.
struct SPhoto {
    cv::Mat picture;
    cv::Rect face;
};

const SPhoto& RealPhoto() {
    static const SPhoto photo = [] {
        SPhoto p;
        const cv::Mat original = cv::imread(MESSI);
        cv::resize(original(FourByThreeCentre(original.size())), p.picture,
                   cv::Size(FRAME_WIDTH, FRAME_HEIGHT), 0, 0, cv::INTER_AREA);
        CHaarFaceDetector detector(FindFaceCascade());
        std::vector<cv::Rect> faces;
        detector.DetectFaces(p.picture, faces);
        if (faces.size() == 1)
            p.face = faces.front();
        return p;
    }();
    return photo;
}

// How clearly an effect shows: the mean absolute difference, in grey levels over the three
// channels, of the pixels it changed by more than a rounding step. Taken over the changed pixels
// only, so that glasses on a face count as much as a filter over the whole frame. 8 levels is
// about 3% of the range, twice the step a person tells apart between two flat patches side by
// side, so the change shows on a busy photograph too. Blurs change a photograph only along its
// edges and measure lowest (the 5x5 blur 8.8 on this photograph); everything else measures 10
// and more, most effects far more.
constexpr double MIN_VISIBLE_CHANGE = 8.0;
// A colour or tone filter changes every pixel's tone, and more is asked of it: 15 levels, about
// 6%. The filters the review found weak measured below that (vivid 10.6, one pass of erosion
// 11.3, 4-pixel blocks 13.5), their retuned forms 21 to 26; cool and warm, the gentlest kept,
// about 17.
constexpr double MIN_TONE_CHANGE = 15.0;
constexpr int ROUNDING_STEP = 2;

// The colour and tone filters: every filter package but the kernels and the grain, which change
// a photograph along its edges or by a fine noise.
bool ChangesEveryTone(const SPackage& p) {
    constexpr int NOISE = 5, KERNEL3 = 8, KERNEL5 = 9;
    return p.nType == PACKAGE_ADJUSTMENT && p.nAdjustSubtype != NOISE &&
           p.nAdjustSubtype != KERNEL3 && p.nAdjustSubtype != KERNEL5;
}
// And it must cover more than a speck: the smallest face effects on this photograph's small face
// change some 120 pixels.
constexpr int MIN_CHANGED_PIXELS = 100;

void CheckChangesARealPhotoClearly(const SPackage& p) {
    const SPhoto& photo = RealPhoto();
    ASSERT_FALSE(photo.face.empty()) << "the photograph shows one face";
    const cv::Mat frame = RenderOn(p, photo.picture, photo.face);
    cv::Mat difference, perPixel;
    cv::absdiff(frame, photo.picture, difference);
    cv::transform(difference, perPixel, cv::Matx13f(1.0f / 3, 1.0f / 3, 1.0f / 3));
    const cv::Mat changed = perPixel > ROUNDING_STEP;
    const int nChanged = cv::countNonZero(changed);
    const double change = nChanged > 0 ? cv::mean(perPixel, changed)[0] : 0.0;
    std::printf("%s/%s: %d pixels changed by %.1f on average\n", p.category.c_str(), p.name.c_str(),
                nChanged, change);
    EXPECT_GE(nChanged, MIN_CHANGED_PIXELS);
    EXPECT_GE(change, ChangesEveryTone(p) ? MIN_TONE_CHANGE : MIN_VISIBLE_CHANGE);
}

void CheckHasItsThumbnail(const SPackage& p) {
    const fs::path thumbnail = LIBRARY_DIR / "EffectsBmps" / p.category / (p.name + ".bmp");
    const auto header = ReadBmpHeader(thumbnail);
    ASSERT_TRUE(header) << thumbnail << " is missing or not a BMP";
    EXPECT_EQ(header->nBits, 24);
    EXPECT_EQ(header->nWidth, THUMBNAIL_WIDTH);
    EXPECT_EQ(header->nHeight, THUMBNAIL_HEIGHT);
}

} // namespace

// One case per package: what a user gets when they pick it, and that it shows clearly.
TEST_P(EffectLibraryPackage, LoadsAppliesAndHasItsThumbnail) {
    {
        SCOPED_TRACE("load");
        CheckLoadsAsItsCategoryPromises(GetParam());
    }
    {
        SCOPED_TRACE("apply");
        CheckChangesTheReferencePortrait(GetParam());
    }
    {
        SCOPED_TRACE("on a photograph");
        CheckChangesARealPhotoClearly(GetParam());
    }
    SCOPED_TRACE("thumbnail");
    CheckHasItsThumbnail(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Library, EffectLibraryPackage, testing::ValuesIn(Library()),
                         PackageTestName);

namespace {

std::vector<SPackage> FaceEffects() {
    std::vector<SPackage> faces;
    for (const SPackage& p : Library())
        if (p.category == "Faces" || p.category == "Accessories")
            faces.push_back(p);
    return faces;
}

// Where the anchor mode puts the picture for the face `f`.
cv::Rect Placement(const SPackage& p, const cv::Rect& f) {
    switch (p.nAnchor) {
    case ANCHOR_TOP_THIRD:
        return {f.x, f.y, f.width, f.height / 3};
    case ANCHOR_LOWER_BAND:
        return {f.x, f.y + 3 * f.height / 5, f.width, f.height / 4};
    case ANCHOR_TOP_QUARTER:
        return {f.x, f.y, f.width, f.height / 4};
    case ANCHOR_DOUBLE:
        return {int(f.x - f.width * 0.5), f.y - f.height / 2, 2 * f.width, 2 * f.height};
    case ANCHOR_RAISED:
        return {f.x, f.y - f.height / 2, f.width, f.height};
    case ANCHOR_CUSTOM: {
        const double fx = double(f.width) / p.faceBox.width;
        const double fy = double(f.height) / p.faceBox.height;
        return {int(f.x - p.faceBox.x * fx), int(f.y - p.faceBox.y * fy),
                int(p.pictureSize.width * fx), int(p.pictureSize.height * fy)};
    }
    default:
        return f;
    }
}

// Each face effect rendered by mirava-render on a photograph, with the face found by the
// cascade, compared with the photograph rendered alone.
class FaceEffectOnARealFace : public testing::TestWithParam<SPackage> {
protected:
    static void SetUpTestSuite() {
        s_pDir = new CTempDir;
        s_plain = new cv::Mat(Render({}, "plain"));
        cv::Mat work;
        const cv::Mat photo = cv::imread(MESSI);
        cv::resize(photo(FourByThreeCentre(photo.size())), work,
                   cv::Size(FRAME_WIDTH, FRAME_HEIGHT));
        CHaarFaceDetector detector(FindFaceCascade());
        std::vector<cv::Rect> faces;
        detector.DetectFaces(work, faces);
        s_face = faces.size() == 1 ? faces.front() : cv::Rect();
    }
    static void TearDownTestSuite() {
        delete s_plain;
        delete s_pDir;
    }

    // The first composed frame of messi5.jpg with the given effects.
    static cv::Mat Render(const std::vector<std::string>& effects, const std::string& outName) {
        std::vector<std::string> args{MIRAVA_RENDER_EXE, "--source", MESSI, "--frames", "1"};
        for (const std::string& effect : effects)
            args.insert(args.end(), {"--effect", effect});
        const fs::path out = s_pDir->Path() / outName;
        args.insert(args.end(), {"--out", out.string()});
        CChildProcess render(args);
        EXPECT_EQ(render.Wait(60s).value_or(-1), 0) << render.Output();
        const auto files = PngFiles(out);
        return files.empty() ? cv::Mat() : cv::imread(files.front().string());
    }

    static CTempDir* s_pDir;
    static cv::Mat* s_plain;
    static cv::Rect s_face;
};

CTempDir* FaceEffectOnARealFace::s_pDir = nullptr;
cv::Mat* FaceEffectOnARealFace::s_plain = nullptr;
cv::Rect FaceEffectOnARealFace::s_face;

} // namespace

// The picture lands where its anchor mode says, around the detected face, and nowhere else.
TEST_P(FaceEffectOnARealFace, SitsWhereItsAnchorModeSays) {
    const SPackage& p = GetParam();
    ASSERT_FALSE(s_face.empty()) << "the photograph shows one face";
    ASSERT_EQ(s_plain->size(), cv::Size(FRAME_WIDTH, FRAME_HEIGHT));
    const cv::Mat frame = Render({p.path.string()}, p.name);
    ASSERT_EQ(frame.size(), s_plain->size());
    cv::Mat changed;
    cv::cvtColor(cv::Mat(frame != *s_plain), changed, cv::COLOR_BGR2GRAY);
    ASSERT_GT(cv::countNonZero(changed), 0) << "nothing drawn on the face " << s_face;

    const cv::Rect placed = Placement(p, s_face) & cv::Rect(0, 0, FRAME_WIDTH, FRAME_HEIGHT);
    const cv::Rect drawn = cv::boundingRect(changed);
    EXPECT_EQ(drawn & placed, drawn)
        << "drawn " << drawn << " outside " << placed << " for the face " << s_face
        << " in anchor mode " << p.nAnchor;
}

INSTANTIATE_TEST_SUITE_P(Library, FaceEffectOnARealFace, testing::ValuesIn(FaceEffects()),
                         PackageTestName);
