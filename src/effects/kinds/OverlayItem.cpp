#include "effects/kinds/OverlayItem.h"

#include "effects/kinds/PictureConversions.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

// Size of frames made for an item without a usable size.
constexpr int OVERLAY_FALLBACK_SIZE = 10;

bool FramesFit(cv::Size size, int nFrameCount) {
    return size.width >= 1 && size.height >= 1 && size.width <= OVERLAY_MAX_SIDE &&
           size.height <= OVERLAY_MAX_SIDE &&
           std::int64_t{size.width} * size.height * nFrameCount <= PICTURE_MAX_PIXELS;
}

} // namespace

bool COverlayItem::Load(const CPicture& picture, int, int nFrameCount, int nWidth, int nHeight) {
    if (!picture.IsValid() || nFrameCount < 1)
        return false;
    const int nFrameHeight = picture.GetHeight() / nFrameCount;
    const cv::Size frameSize = nWidth < 1 || nHeight < 1
                                   ? cv::Size(OVERLAY_FALLBACK_SIZE, OVERLAY_FALLBACK_SIZE)
                                   : cv::Size(nWidth, nHeight);
    if (nFrameHeight < 1 || !FramesFit(frameSize, nFrameCount))
        return false;
    m_nFrameCount = nFrameCount;
    SetSize(nWidth, nHeight);

    // The strip is needed only until its frames are cut.
    const cv::Mat strip = PictureToImage(picture);
    const cv::Mat alpha = AlphaToMask(picture);
    m_sourceFrames.assign(nFrameCount, cv::Mat());
    m_sourceMasks.assign(nFrameCount, cv::Mat());
    for (int i = 0; i < nFrameCount; ++i) {
        // Rows below nFrameCount * nFrameHeight belong to no frame.
        const cv::Rect band(0, i * nFrameHeight, strip.cols, nFrameHeight);
        cv::resize(strip(band), m_sourceFrames[i], frameSize, 0, 0, cv::INTER_LINEAR);
        cv::resize(alpha(band), m_sourceMasks[i], frameSize, 0, 0, cv::INTER_LINEAR);
    }
    // Shown at the loaded size, the frames are the sources themselves; a resize scales into
    // new images and leaves the sources alone.
    m_currentFrames = m_sourceFrames;
    m_currentMasks = m_sourceMasks;
    m_fitSize = frameSize;
    return true;
}

bool COverlayItem::CanTakeSize(int nWidth, int nHeight) const {
    return FramesFit(cv::Size(nWidth, nHeight), m_nFrameCount);
}

void COverlayItem::SetSize(int nWidth, int nHeight) {
    if (nWidth >= 1 && nHeight >= 1 && !CanTakeSize(nWidth, nHeight))
        return;
    CImageItem::SetSize(nWidth, nHeight);
}

bool COverlayItem::SetFrameDurations(const std::int32_t* pDurations, int nCount) {
    if (pDurations == nullptr || nCount != m_nFrameCount)
        return false;
    m_frameDurationsMs.insert(m_frameDurationsMs.end(), pDurations, pDurations + nCount);
    return true;
}

int COverlayItem::CurrentFrameIndex() {
    const std::int64_t nNow = m_services.pClock->NowMs();
    if (m_nStartMs == -1 || m_frameDurationsMs.size() != std::size_t(m_nFrameCount)) {
        m_nStartMs = nNow;
        return 0;
    }
    if (nNow < m_nStartMs) // the clock went backwards: start again
        m_nStartMs = nNow;
    const std::int64_t nElapsed = nNow - m_nStartMs;

    // Frame i shows while the running total before it is <= elapsed < the total including it;
    // looping adds whole passes of the total duration until some frame's total passes elapsed.
    std::int64_t nRunning = 0;
    std::int64_t nHighest = 0;
    for (std::int64_t nDuration : m_frameDurationsMs)
        nHighest = std::max(nHighest, nRunning += nDuration);
    const std::int64_t nTotal = nRunning;
    std::int64_t nPassStart = 0;
    if (nHighest <= nElapsed) {
        if (!m_bLooping)
            return FRAME_PLAYED_OUT;
        if (nTotal <= 0) // no pass ever reaches the elapsed time
            return 0;
        nPassStart = ((nElapsed - nHighest) / nTotal + 1) * nTotal;
    }
    nRunning = nPassStart;
    for (int i = 0; i < m_nFrameCount; ++i)
        if ((nRunning += m_frameDurationsMs[i]) > nElapsed)
            return i;
    return 0;
}

const cv::Mat& COverlayItem::Fitted(std::vector<cv::Mat>& current,
                                    const std::vector<cv::Mat>& sources, int nIndex) {
    cv::Mat& frame = current[static_cast<std::size_t>(nIndex)];
    if (frame.size() != m_fitSize)
        cv::resize(sources[static_cast<std::size_t>(nIndex)], frame, m_fitSize, 0, 0,
                   cv::INTER_LINEAR);
    return frame;
}

cv::Mat COverlayItem::GetCurrentImage(const cv::Mat&) {
    if (m_currentFrames.empty())
        return {};
    int nIndex = CurrentFrameIndex();
    if (nIndex == FRAME_PLAYED_OUT) {
        if (m_bAlive)
            Finish();
        nIndex = m_nFrameCount - 1;
    }
    return Fitted(m_currentFrames, m_sourceFrames, nIndex);
}

cv::Mat COverlayItem::GetCurrentMask() {
    if (m_currentMasks.empty())
        return {};
    const int nIndex = CurrentFrameIndex();
    return Fitted(m_currentMasks, m_sourceMasks,
                  nIndex == FRAME_PLAYED_OUT ? m_nFrameCount - 1 : nIndex);
}

void COverlayItem::Refresh(const cv::Mat&) {
}

void COverlayItem::FitToSize(int nWidth, int nHeight) {
    if (nWidth >= 1 && nHeight >= 1)
        m_fitSize = cv::Size(nWidth, nHeight);
}

} // namespace mirava
