/*
 * Replaces the background of each frame while keeping the person. Draw halves the frame, and that
 * half-size picture feeds the network, guides the mask's enlargement and is the source of the
 * blur. The newest mask is smoothed, brought to half size and then enlarged into a full-size
 * background weight. The new background is built in a buffer of its own and blended into the frame
 * by that weight. The kind of background has to be chosen before Prepare, which readies only the
 * chosen one.
 */
#include "effects/kinds/BackgroundItem.h"

#include "effects/kinds/MaskBlend.h"
#include "picture/Picture.h"

#include <algorithm>
#include <cmath>

namespace mirava {

CBackgroundItem::CBackgroundItem(std::unique_ptr<IPersonMaskRunner> pRunner)
    : m_pRunner(std::move(pRunner)) {
    SetKind(KIND_BACKGROUND);
}

void CBackgroundItem::SetBlur(int nStrength) {
    m_eBackground = EBackground::BLUR;
    m_nBlurStrength = nStrength;
}

void CBackgroundItem::SetFilter(std::unique_ptr<CFilterItem> pFilter) {
    // Ignoring null keeps the earlier background and ensures that FILTER is never set without a
    // filter, which Prepare and MakeBackground use unchecked.
    if (!pFilter)
        return;
    m_eBackground = EBackground::FILTER;
    m_pFilter = std::move(pFilter);
}

bool CBackgroundItem::Load(const CPicture& picture, int, int nFrameCount, int nWidth, int nHeight) {
    if (nFrameCount < 1 || nWidth < 1 || nHeight < 1 || picture.GetWidth() < 1 ||
        picture.GetHeight() < nFrameCount)
        return false;
    const double frameHeight = static_cast<double>(picture.GetHeight()) / nFrameCount;
    // The larger ratio makes the picture cover both sides: a 320x180 picture for a 480x360 frame
    // has ratios 1.5 and 2, so it becomes 640x360 and sits at x = -80, y = 0.
    const double scale = std::max(static_cast<double>(nWidth) / picture.GetWidth(),
                                  static_cast<double>(nHeight) / frameHeight);
    // Rounding up, with the frame's side as the minimum, keeps rounding from leaving an uncovered
    // strip at an edge.
    const int nCoverWidth =
        std::max(nWidth, static_cast<int>(std::ceil(picture.GetWidth() * scale)));
    const int nCoverHeight = std::max(nHeight, static_cast<int>(std::ceil(frameHeight * scale)));
    if (!m_picture.CanTakeSize(nCoverWidth, nCoverHeight) ||
        !m_picture.Load(picture, KIND_OVERLAY, nFrameCount, nCoverWidth, nCoverHeight))
        return false;
    m_picture.SetPosition((nWidth - nCoverWidth) / 2, (nHeight - nCoverHeight) / 2);
    m_eBackground = EBackground::PICTURE;
    return true;
}

void CBackgroundItem::Prepare(cv::Size frameSize) {
    // Below 2 pixels a side, the half size would be zero.
    if (frameSize.width < 2 || frameSize.height < 2)
        return;
    m_frameSize = frameSize;
    const cv::Size half(frameSize.width / 2, frameSize.height / 2);
    const cv::Size input = m_pRunner->GetInputSize();
    m_toHalf = CBilinearMap(frameSize, half);
    m_toInput = CBilinearMap(half, input);
    m_maskToHalf = CBilinearMap(input, half);
    m_smoother.Prepare(input);
    m_upsample.Prepare(half, frameSize, MATTE_RADIUS, MATTE_EPSILON);
    m_half.create(half, CV_8UC3);
    m_input.create(input, CV_8UC3);
    m_mask.create(input, CV_32FC1);
    m_personHalf.create(half, CV_32FC1);
    m_weight.create(frameSize, CV_8UC1);
    m_back.create(frameSize, CV_8UC3);
    switch (m_eBackground) {
    case EBackground::BLUR:
        m_blur.Prepare(half, frameSize, m_nBlurStrength);
        break;
    case EBackground::PICTURE:
        m_picture.Prepare(frameSize);
        break;
    case EBackground::FILTER:
        m_pFilter->Prepare(frameSize);
        break;
    }
    TouchBuffers();
}

void CBackgroundItem::TouchBuffers() {
    // A new buffer's pages are mapped only when first written: left to the first frame with a
    // mask, that was a thousand page faults and 10-20 ms on the frame thread. One pass over a
    // blank frame writes them all now. The filter and the picture have made theirs already,
    // and running them here would draw from the noise's generator or move an animation on.
    cv::Mat blank(m_frameSize, CV_8UC3, cv::Scalar::all(0));
    m_toHalf.Apply(blank, m_half);
    m_toInput.Apply(m_half, m_input);
    m_mask.setTo(0.0F);
    m_maskToHalf.Apply(m_mask, m_personHalf);
    m_upsample.Apply(m_personHalf, m_half, blank, m_weight);
    blank.copyTo(m_back);
    if (m_eBackground == EBackground::BLUR)
        m_blur.Apply(m_half, m_personHalf, m_back);
    BlendMasked(m_back, m_weight, blank);
}

bool CBackgroundItem::Draw(cv::Mat& frame, bool) {
    if (frame.type() != CV_8UC3 || frame.cols < 2 || frame.rows < 2)
        return true;
    // This also covers an item drawn without an earlier Prepare, as m_frameSize starts out empty.
    if (frame.size() != m_frameSize)
        Prepare(frame.size());
    m_toHalf.Apply(frame, m_half);
    // The test sees the count before the increment and Submit the count after it, so the frames
    // handed over are numbered 1, 3, 5 and so on.
    if (m_nFrame++ % SEGMENT_EVERY == 0) {
        m_toInput.Apply(m_half, m_input);
        m_pRunner->Submit(m_input, m_nFrame);
    }
    std::int64_t nMaskFrame = 0;
    // When nothing new is ready, the smoothed mask from earlier frames is used again.
    if (m_pRunner->Collect(m_mask, nMaskFrame)) {
        m_smoother.Add(m_mask);
        m_nMaskFrame = nMaskFrame;
    }
    if (!m_smoother.HasMask())
        return true;
    // Both numbers count from 1: if frame 3 is drawn with the mask made from frame 1, the age is
    // 2.
    m_nMaskAge = m_nFrame - m_nMaskFrame;
    m_maskToHalf.Apply(m_smoother.GetMask(), m_personHalf);
    m_upsample.Apply(m_personHalf, m_half, frame, m_weight);
    MakeBackground(frame);
    // The blend writes into the frame, so it has to come after the upsampling and MakeBackground,
    // which both read the camera's pixels.
    BlendMasked(m_back, m_weight, frame);
    return true;
}

void CBackgroundItem::MakeBackground(const cv::Mat& frame) {
    switch (m_eBackground) {
    case EBackground::BLUR:
        m_blur.Apply(m_half, m_personHalf, m_back);
        break;
    case EBackground::PICTURE:
        // The frame shows through where the picture is transparent.
        frame.copyTo(m_back);
        DrawPicture(m_back);
        break;
    case EBackground::FILTER:
        // The filter changes the picture it is given, so it works on a copy and the person's
        // pixels in the frame stay unfiltered.
        frame.copyTo(m_back);
        m_pFilter->ApplyOperation(m_back);
        break;
    }
}

bool CBackgroundItem::GetRect(SItemRect& rect) const {
    // Before the first Prepare the frame size is unknown, so there is no area to report.
    if (m_frameSize.width < 1)
        return false;
    rect = {0, 0, m_frameSize.width, m_frameSize.height};
    return true;
}

} // namespace mirava
