/*
 * Draws the selected item's outline in three steps: list the edge pixels that lie in the frame,
 * let overlapping items higher in the list strike out those they cover, then paint what is left.
 * The point list is a flat run of x, y pairs shared by these steps, and struck-out pairs stay in
 * it, so its length does not change after it is built.
 */
#include "effects/SelectionOutline.h"

#include <algorithm>

namespace mirava {

namespace {

// Right and bottom are exclusive, so rectangles that only share an edge do not overlap: a right of
// 10 against a left of 10 gives 10 < 10, which is false.
bool Intersect(const SItemRect& a, const SItemRect& b) {
    return std::max(a.nLeft, b.nLeft) < std::min(a.nRight, b.nRight) &&
           std::max(a.nTop, b.nTop) < std::min(a.nBottom, b.nBottom);
}

// Adds the pixels of columns [x0, x1) by rows [y0, y1) that lie in the frame.
void AddBand(int x0, int x1, int y0, int y1, int nFrameWidth, int nFrameHeight,
             std::vector<int>& points) {
    // Clipping the loop bounds keeps the cost within the frame, however large the item is.
    for (int x = std::max(x0, 0); x < std::min(x1, nFrameWidth); ++x)
        for (int y = std::max(y0, 0); y < std::min(y1, nFrameHeight); ++y) {
            points.push_back(x);
            points.push_back(y);
        }
}

} // namespace

void BuildOutlinePoints(const SItemRect& rect, int nFrameWidth, int nFrameHeight,
                        std::vector<int>& points) {
    points.clear();
    const int t = OUTLINE_THICKNESS;
    const int nLeft = rect.nLeft, nTop = rect.nTop, nRight = rect.nRight, nBottom = rect.nBottom;
    // A rectangle that merely touches the frame, such as one with nRight at 0, gets past this
    // test, and the clipping in AddBand then yields no points.
    if (nRight <= nLeft || nBottom <= nTop || nRight < 0 || nBottom < 0 || nLeft > nFrameWidth ||
        nTop > nFrameHeight)
        return;
    // The far bands start no lower than where the near ones end: a small item is filled.
    const int nLeftEnd = std::min(nLeft + t, nRight);
    // For columns 10 to 14 the left band ends at 13 and the right one starts at max(11, 13) = 13,
    // so column 13 is listed once and no middle is left.
    const int nRightStart = std::max(nRight - t, nLeftEnd);
    const int nTopEnd = std::min(nTop + t, nBottom);
    const int nBottomStart = std::max(nBottom - t, nTopEnd);
    AddBand(nLeft, nLeftEnd, nTop, nBottom, nFrameWidth, nFrameHeight, points);
    AddBand(nRightStart, nRight, nTop, nBottom, nFrameWidth, nFrameHeight, points);
    // Only the columns between the side bands are walked, since the corners are already listed.
    for (int x = std::max(nLeftEnd, 0); x < std::min(nRightStart, nFrameWidth); ++x) {
        AddBand(x, x + 1, nTop, nTopEnd, nFrameWidth, nFrameHeight, points);
        AddBand(x, x + 1, nBottomStart, nBottom, nFrameWidth, nFrameHeight, points);
    }
}

void CSelectionOutline::Draw(cv::Mat& frame, const std::vector<std::unique_ptr<CEffectItem>>& items,
                             int nSelected) {
    const CEffectItem& selected = *items[nSelected];
    SItemRect rect;
    if (selected.GetKind() == KIND_FACE || !selected.GetRect(rect))
        return;
    BuildOutlinePoints(rect, m_nFrameWidth, m_nFrameHeight, m_points);
    const int nCount = static_cast<int>(m_points.size() / 2);
    // Later entries lie above the selected item, so they alone can hide its outline.
    for (std::size_t j = nSelected + 1; j < items.size(); ++j) {
        SItemRect above;
        if (items[j] && items[j]->GetRect(above) && Intersect(above, rect))
            items[j]->MaskOutline(m_points.data(), nCount);
    }
    const cv::Vec3b grey(OUTLINE_GREY, OUTLINE_GREY, OUTLINE_GREY);
    for (int n = 0; n < nCount; ++n) {
        const int x = m_points[2 * n], y = m_points[2 * n + 1];
        // Pairs masked to (-1, -1) fail this test.
        if (x > 0 && y > 0 && x < m_nFrameWidth && y < m_nFrameHeight)
            frame.at<cv::Vec3b>(y, x) = grey;
    }
}

} // namespace mirava
