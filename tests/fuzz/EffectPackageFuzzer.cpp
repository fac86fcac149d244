// libFuzzer target: any bytes as an effect package, through the reader and on to what the
// effect factory does with the descriptor (decode the picture, load and draw an overlay).

#include "FuzzLimits.h"
#include "PackageFile.h"
#include "effects/kinds/OverlayItem.h"
#include "package/EffectFile.h"

#include <cstring>

using namespace mirava;

namespace {

// Every array and text of the descriptor, read to its end so the sanitizer sees any overrun.
std::uint64_t Touch(const EffectDescriptor& d) {
    std::uint64_t nSum = 0;
    for (std::int32_t i = 0; d.frameDurations != nullptr && i < d.frameCount; ++i)
        nSum += std::uint32_t(d.frameDurations[i]);
    for (std::int32_t i = 0; d.quads != nullptr && i < d.quadCount; ++i)
        nSum += std::uint32_t(d.quads[i].x0) + std::uint32_t(d.quadsRelative[i].y3);
    if (d.firstString != nullptr)
        nSum += std::strlen(d.firstString);
    for (std::int32_t i = 0; d.imageData != nullptr && i < d.imageSize; ++i)
        nSum += d.imageData[i];
    return nSum + std::uint32_t(d.faceBox[3]);
}

void DrawOverlay(const EffectDescriptor& d) {
    CPicture picture;
    if (!fuzz::FramesWithinLimit(d) || !picture.Decode(d.imageData, std::size_t(d.imageSize)))
        return;
    static CManualClock clock;
    COverlayItem item;
    item.SetServices({&CNullNotifier::Instance(), &clock});
    if (!item.Load(picture, 2, d.frameCount, d.width, d.height))
        return;
    item.SetFrameDurations(d.frameDurations, d.frameCount);
    item.SetLooping(d.playOnce == 0);
    item.SetPosition(d.x, d.y);
    static cv::Mat frame(360, 480, CV_8UC3);
    item.Draw(frame, false);
    clock.Advance(d.frameDurations != nullptr ? d.frameDurations[0] : 1);
    item.Draw(frame, false);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::DropDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    const std::string path = fuzz::WritePackageFile(pData, nSize);
    CEffectFile package;
    if (path.empty() || !package.Open(path, true))
        return 0;
    if (const EffectDescriptor* pDescriptor = package.GetDescriptor()) {
        volatile std::uint64_t nSum = Touch(*pDescriptor);
        (void)nSum;
        DrawOverlay(*pDescriptor);
    }
    return 0;
}
