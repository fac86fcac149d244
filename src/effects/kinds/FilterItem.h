#pragma once

#include "effects/kinds/FilterOps.h"
#include "effects/kinds/ImageItem.h"

namespace mirava {

// The working frame itself, transformed by one operation and shown in the item's rectangle: at
// the frame's size it replaces the picture, smaller it is a picture-in-picture of the effect.
// The operation runs on a full-size copy of the frame as it is when the item's turn comes.
class CFilterItem : public CImageItem {
public:
    CFilterItem();

    void SetOperation(int nCode) { m_nOperation = nCode; }
    int GetOperation() const { return m_nOperation; }
    void SetLight(int nBrightness, int nContrast, int nSaturation);
    void SetShift(int nRed, int nGreen, int nBlue);
    void SetAngle(int nDegrees) { m_params.nAngle = nDegrees; }
    void SetStrength(int nStrength) { m_params.nStrength = nStrength; }
    // Takes 25 values into the 5x5 kernel when the operation is OP_KERNEL5, else 9 into the 3x3
    // kernel, and the divisor and offset; nothing when pValues is missing.
    void SetKernel(const int* pValues, int nDivisor, int nOffset);
    // Replaces the quads by copies of the nCount given ones, in order; a missing or empty list
    // changes nothing.
    void SetQuads(const Quad* pQuads, int nCount);
    const SFilterParams& GetParams() const { return m_params; }

    // Also makes the full-size working copy and what the operation keeps between frames.
    void Prepare(cv::Size frameSize) override;
    // Transforms a copy of `frame` and scales it into the current picture; empty when there
    // is no current picture yet.
    cv::Mat GetCurrentImage(const cv::Mat& frame) override;
    // None: the picture is opaque.
    cv::Mat GetCurrentMask() override { return {}; }
    // Scales the frame into the current picture, when there is one.
    void Refresh(const cv::Mat& frame) override;

    // Applies the item's operation to the CV_8UC3 `image` in place; an unassigned code leaves
    // it unchanged. False when there is no image.
    bool ApplyOperation(cv::Mat& image);

private:
    int m_nOperation = OP_GREY;
    SFilterParams m_params;
    cv::Mat m_work; // the full-size copy of the frame, kept from draw to draw
    SFilterScratch m_scratch;
};

} // namespace mirava
