#pragma once

#include "effects/base/PersonMask.h"
#include "effects/kinds/BackgroundBlur.h"
#include "effects/kinds/FilterItem.h"
#include "effects/kinds/GuidedUpsample.h"
#include "effects/kinds/MaskSmoother.h"
#include "effects/kinds/PictureContainer.h"
#include "frame/Resampling.h"

#include <cstdint>
#include <memory>

namespace mirava {

// What a background effect puts behind the person.
enum class EBackground {
    BLUR,    // the frame's own background, blurred
    PICTURE, // the package's picture or animation, covering the frame
    FILTER,  // the frame's own background through a filter operation
};

// Changes what is behind the person, over the whole frame: the person stays as the camera shows
// them. The masks come from a runner that segments every other frame away from the render pass;
// each new one is smoothed over time (CMaskSmoother) and every frame it is brought to the
// frame's size along the frame's own edges (CGuidedUpsample). Until the first mask arrives the
// frame is left as it is. Everything a frame needs is made by Prepare, so a steady frame takes
// nothing from the heap.
class CBackgroundItem final : public CPictureContainer {
public:
    // Radius (at half the frame's size) and regularisation of the edge-aware upsampling.
    static constexpr int MATTE_RADIUS = 3;
    static constexpr float MATTE_EPSILON = 2e-3F;
    // Every how many frames one is handed over to be segmented: every other one, ten masks a
    // second at 20 frames a second, halves the network's share of a core while the mask a frame
    // uses is still at most two frames old (one when the network keeps up).
    static constexpr int SEGMENT_EVERY = 2;

    explicit CBackgroundItem(std::unique_ptr<IPersonMaskRunner> pRunner);

    EBackground GetBackground() const { return m_eBackground; }
    // A blurred background of that strength (CBackgroundBlur); the default is a blur.
    void SetBlur(int nStrength);
    // The background through the operation of `pFilter` (its own settings).
    void SetFilter(std::unique_ptr<CFilterItem> pFilter);
    // The background is the package picture: `picture` holding nFrameCount frames, scaled to
    // cover a frame of nWidth x nHeight (the working frame's size) and centred on it. False as
    // for an overlay's Load.
    bool Load(const CPicture& picture, int nKind, int nFrameCount, int nWidth,
              int nHeight) override;

    void Prepare(cv::Size frameSize) override;
    bool Draw(cv::Mat& frame, bool bHighlight) override;
    // The whole frame (for the selection's outline); it cannot be picked on the preview.
    bool GetRect(SItemRect& rect) const override;

    // How many frames before the last one drawn the mask it used was taken; -1 before the first.
    std::int64_t GetMaskAge() const { return m_nMaskAge; }
    // The background share of each pixel of the last frame drawn (CV_8UC1, 255: background).
    const cv::Mat& GetBackgroundWeight() const { return m_weight; }

private:
    void TouchBuffers();
    void MakeBackground(const cv::Mat& frame);

    std::unique_ptr<IPersonMaskRunner> m_pRunner;
    EBackground m_eBackground = EBackground::BLUR;
    int m_nBlurStrength = 0;
    std::unique_ptr<CFilterItem> m_pFilter;
    cv::Size m_frameSize;
    CBilinearMap m_toHalf;
    CBilinearMap m_toInput;
    CBilinearMap m_maskToHalf;
    CMaskSmoother m_smoother;
    CGuidedUpsample m_upsample;
    CBackgroundBlur m_blur;
    cv::Mat m_half;
    cv::Mat m_input;
    cv::Mat m_mask;
    cv::Mat m_personHalf;
    cv::Mat m_weight;
    cv::Mat m_back;
    std::int64_t m_nFrame = 0;
    std::int64_t m_nMaskFrame = 0;
    std::int64_t m_nMaskAge = -1;
};

} // namespace mirava
