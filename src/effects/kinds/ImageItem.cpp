/*
 * Puts the picture and mask supplied by a derived kind into the frame at the item's position, cut
 * off at the frame's borders. Draw fits the size first, then refreshes, then fetches the picture
 * and after it the mask, so a kind can rely on that order. Hit testing uses the item's own
 * rectangle and does not look at the mask.
 */
#include "effects/kinds/ImageItem.h"

#include "effects/kinds/MaskBlend.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace mirava {

void CImageItem::Prepare(cv::Size) {
    int nWidth = 0;
    int nHeight = 0;
    GetSize(nWidth, nHeight);
    FitToSize(nWidth, nHeight);
}

void CImageItem::SetSize(int nWidth, int nHeight) {
    CEffectItem::SetSize(nWidth, nHeight);
    // Reads the members back instead of passing the arguments on, so the picture follows the size
    // the base class has kept.
    FitToSize(m_nWidth, m_nHeight);
}

bool CImageItem::Draw(cv::Mat& frame, bool) {
    if (frame.empty() || frame.type() != CV_8UC3)
        return false;
    const int x = m_nX;
    const int y = m_nY;
    int nWidth = 0;
    int nHeight = 0;
    GetSize(nWidth, nHeight);
    FitToSize(nWidth, nHeight);
    Refresh(frame);

    const cv::Mat picture = GetCurrentImage(frame);
    if (picture.empty() || picture.type() != CV_8UC3)
        return false;
    const cv::Mat mask = GetCurrentMask();
    if (!mask.empty() && (mask.type() != CV_8UC1 || mask.size() != picture.size()))
        return false;

    // Clip the picture's rectangle to the frame.
    const int nLeft = std::max(x, 0);
    const int nTop = std::max(y, 0);
    const int nRight = std::min(x + picture.cols, frame.cols);
    const int nBottom = std::min(y + picture.rows, frame.rows);
    // A picture wholly outside the frame still counts as drawn; false is kept for unusable input.
    if (nLeft >= nRight || nTop >= nBottom)
        return true;
    const cv::Rect visible(nLeft, nTop, nRight - nLeft, nBottom - nTop);
    // The same rectangle in the picture's own coordinates: at x = -30 a picture 100 wide shows in
    // frame columns 0 to 69, taken from picture columns 30 to 99.
    const cv::Rect source = visible - cv::Point(x, y);
    // Shares the frame's pixels, so writing to it changes the frame itself.
    cv::Mat target = frame(visible);
    if (mask.empty())
        picture(source).copyTo(target);
    else
        BlendMasked(picture(source), mask(source), target);
    return true;
}

int CImageItem::HitTest(int x, int y) const {
    SItemRect rect;
    GetRect(rect);
    return HitTestBands(rect, x, y);
}

bool CImageItem::GetRect(SItemRect& rect) const {
    int nWidth = 0;
    int nHeight = 0;
    GetSize(nWidth, nHeight);
    rect = {m_nX, m_nY, m_nX + nWidth, m_nY + nHeight};
    return true;
}

void CImageItem::FitToSize(int nWidth, int nHeight) {
    if (nWidth < 1 || nHeight < 1 || (m_current.cols == nWidth && m_current.rows == nHeight))
        return;
    cv::Mat fitted(nHeight, nWidth, CV_8UC3);
    if (!m_current.empty())
        cv::resize(m_current, fitted, fitted.size(), 0, 0, cv::INTER_LINEAR);
    m_current = fitted;
}

} // namespace mirava
