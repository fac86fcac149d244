/*
 * Warps the live frame into quads and then draws a picture on top. The quads are stored relative
 * to the picture, and each Prepare or Draw recomputes their placed copies from its current size
 * and the item's position, so moving or resizing leaves the stored ones alone. Loading records the
 * size against which that scale is measured.
 */
#include "effects/kinds/WarpOverlay.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirava {

namespace {

// Drops the fraction towards zero, so -2.7 gives -2. Clamping comes before the cast because
// converting a double outside int's range is undefined.
int TruncToInt(double value) {
    constexpr double LOWEST = std::numeric_limits<int>::min();
    constexpr double HIGHEST = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), LOWEST, HIGHEST));
}

} // namespace

CWarpOverlay::CWarpOverlay() {
    m_warp.SetOperation(OP_QUAD_WARP);
}

bool CWarpOverlay::Load(const CPicture& picture, int nKind, int nFrameCount, int nWidth,
                        int nHeight) {
    SetKind(nKind);
    const bool bLoaded = m_picture.Load(picture, nKind, nFrameCount, nWidth, nHeight);
    m_picture.GetSize(m_nWidth, m_nHeight);
    return bLoaded;
}

void CWarpOverlay::SetQuads(const Quad* pQuads, int nCount) {
    if (pQuads == nullptr || nCount < 1) {
        m_relativeQuads.clear();
    } else {
        m_relativeQuads.assign(pQuads, pQuads + nCount);
    }
    // Gives both lists the same length, which PlaceQuads relies on when it writes by index.
    m_placedQuads = m_relativeQuads;
    m_bWarping = !m_relativeQuads.empty();
}

// Scales first, then shifts: with a loaded width of 200, a current width of 100 and m_nX at 30, x
// = 50 lands on 0.5 * 50 + 30 = 55.
bool CWarpOverlay::PlaceQuads() {
    if (m_nWidth == 0 || m_nHeight == 0)
        return false;
    int nWidth = 0;
    int nHeight = 0;
    m_picture.GetSize(nWidth, nHeight);
    const double sx = double(nWidth) / m_nWidth;
    const double sy = double(nHeight) / m_nHeight;
    const auto placeX = [&](std::int32_t x) { return TruncToInt(sx * x + m_nX); };
    const auto placeY = [&](std::int32_t y) { return TruncToInt(sy * y + m_nY); };
    for (std::size_t i = 0; i < m_relativeQuads.size(); ++i) {
        const Quad& r = m_relativeQuads[i];
        m_placedQuads[i] = {placeX(r.x0), placeY(r.y0), placeX(r.x1), placeY(r.y1),
                            placeX(r.x2), placeY(r.y2), placeX(r.x3), placeY(r.y3)};
    }
    return true;
}

void CWarpOverlay::Prepare(cv::Size frameSize) {
    m_picture.Prepare(frameSize);
    if (SetUpWarp(frameSize))
        m_warp.Prepare(frameSize);
}

bool CWarpOverlay::SetUpWarp(cv::Size frameSize) {
    if (!m_bWarping || !PlaceQuads())
        return false;
    m_warp.SetQuads(m_placedQuads.data(), static_cast<int>(m_placedQuads.size()));
    m_warp.SetSize(frameSize.width, frameSize.height);
    return true;
}

bool CWarpOverlay::Draw(cv::Mat& frame, bool bHighlight) {
    if (frame.empty())
        return false;
    if (bHighlight)
        m_picture.SetSelected(m_bSelected);
    // Must precede the picture, or the quads would show the picture as well as the video.
    if (SetUpWarp(frame.size()))
        m_warp.Draw(frame, true);
    DrawPicture(frame);
    return true;
}

void CWarpOverlay::MaskOutline(int* pPoints, int nCount) {
    if (!m_bWarping) {
        m_picture.MaskOutline(pPoints, nCount);
        return;
    }
    SItemRect rect;
    m_picture.GetRect(rect);
    for (int i = 0; i < nCount; ++i) {
        int& x = pPoints[2 * i];
        int& y = pPoints[2 * i + 1];
        // Right and bottom edges are exclusive; a covered point becomes (-1, -1).
        if (x >= rect.nLeft && x < rect.nRight && y >= rect.nTop && y < rect.nBottom)
            x = y = -1;
    }
}

int CWarpOverlay::HitTest(int x, int y) const {
    return m_picture.HitTest(x, y);
}

bool CWarpOverlay::GetRect(SItemRect& rect) const {
    return m_picture.GetRect(rect);
}

void CWarpOverlay::SetSize(int nWidth, int nHeight) {
    m_picture.SetSize(nWidth, nHeight);
}

void CWarpOverlay::GetSize(int& nWidth, int& nHeight) const {
    m_picture.GetSize(nWidth, nHeight);
}

void CWarpOverlay::SetPosition(int x, int y) {
    x = ClampCoordinate(x);
    y = ClampCoordinate(y);
    int nPictureX = 0;
    int nPictureY = 0;
    m_picture.GetPosition(nPictureX, nPictureY);
    // Moves the picture by the item's own change, keeping any offset between them: item 10 to 30
    // takes a picture at 14 to 34.
    m_picture.SetPosition(nPictureX + (x - m_nX), nPictureY + (y - m_nY));
    m_nX = x;
    m_nY = y;
}

} // namespace mirava
