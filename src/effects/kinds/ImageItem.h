#pragma once

#include "effects/base/EffectItem.h"

namespace mirava {

// Base of the kinds that put a picture into a movable, resizable rectangle of the working frame.
// Draw fits, refreshes and blends the kind's picture and mask; the kind decides what they are.
class CImageItem : public CEffectItem {
public:
    // Fits the current picture to the item's size.
    void Prepare(cv::Size frameSize) override;
    // Also fits the picture at once: a resize comes from the mouse, and its scaling and new
    // images would otherwise fall on the next render pass.
    void SetSize(int nWidth, int nHeight) override;
    bool Draw(cv::Mat& frame, bool bHighlight) override;
    int HitTest(int x, int y) const override;
    bool GetRect(SItemRect& rect) const override;

    // The CV_8UC3 picture to blend in this frame, or empty; `frame` is the working frame.
    virtual cv::Mat GetCurrentImage(const cv::Mat& frame) = 0;
    // The CV_8UC1 opacity mask of that picture (0 transparent, 255 opaque), or empty when the
    // picture is fully opaque.
    virtual cv::Mat GetCurrentMask() = 0;
    // Brings the current picture (and mask) up to date before GetCurrentImage.
    virtual void Refresh(const cv::Mat& frame) = 0;
    // Makes the current picture (and mask) nWidth x nHeight; sizes below 1 are ignored. This one
    // rescales m_current bilinearly when its size changes.
    virtual void FitToSize(int nWidth, int nHeight);
};

} // namespace mirava
