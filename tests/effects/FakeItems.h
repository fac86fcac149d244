/*
 * Stands in for real effect items in tests: a box's place, hit area and pixels follow directly
 * from the numbers a test passes in. The constructor uses the base class's setters, and hit
 * testing, the rectangle and drawing read the base's position and size at each call, so a later
 * move or resize takes effect at once. Draw calls and the last face are recorded in public fields.
 */
#pragma once

#include "effects/EffectItem.h"
#include "effects/EffectNotifier.h"

#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace mirava::test {

// A resizable box that fills its rectangle with one colour and counts its draws.
class CBoxItem : public CEffectItem {
public:
    CBoxItem(int x, int y, int nWidth, int nHeight, const std::string& name = "box",
             int nKind = KIND_OVERLAY) {
        SetPosition(x, y);
        SetSize(nWidth, nHeight);
        SetName(name);
        SetKind(nKind);
    }
    int HitTest(int x, int y) const override {
        SItemRect rect;
        GetRect(rect);
        return HitTestBands(rect, x, y);
    }
    bool GetRect(SItemRect& rect) const override {
        rect = {m_nX, m_nY, m_nX + m_nWidth, m_nY + m_nHeight};
        return true;
    }
    bool Draw(cv::Mat& frame, bool) override {
        ++nDraws;
        cv::rectangle(frame, cv::Rect(m_nX, m_nY, m_nWidth, m_nHeight), color, cv::FILLED);
        return bDrawResult;
    }
    void SetFaceRect(const cv::Rect& face) override { lastFace = face; }

    cv::Scalar color{0, 0, 255};
    bool bDrawResult = true;
    int nDraws = 0;
    cv::Rect lastFace;
};

// Sets to (-1, -1) every outline point inside its rectangle, as a picture covering it would.
class CMaskingBox final : public CBoxItem {
public:
    using CBoxItem::CBoxItem;
    void MaskOutline(int* pPoints, int nCount) override {
        for (int n = 0; n < nCount; ++n) {
            int& x = pPoints[2 * n];
            int& y = pPoints[2 * n + 1];
            // Right and bottom edges are exclusive: a box at x 10, 5 wide, covers x 10 to 14.
            if (x >= m_nX && x < m_nX + m_nWidth && y >= m_nY && y < m_nY + m_nHeight)
                x = y = -1;
        }
    }
};

} // namespace mirava::test
