#pragma once

#include "effects/base/EffectItem.h"

namespace mirava {

// Composites painted strokes over `frame` in place: for every channel value,
// f = (f * (255 - a) + c * a) / 255 truncated, with canvas value c and coverage a of the same
// channel. All three are CV_8UC3 of the same size (the paint layer repeats its one-channel
// coverage in each channel, so the work runs on contiguous bytes).
void CompositeStrokes(cv::Mat& frame, const cv::Mat& canvas, const cv::Mat& coverage);

// The user's freehand strokes over the whole working frame. The pen position is the item's
// position and the pen is down while the item is selected; the stack moves and selects it.
// Strokes are sampled once per frame, so a stroke is a chain of segments between the pen
// positions of consecutive frames.
class CPaintLayer final : public CEffectItem {
public:
    // The pen starts lifted and nowhere.
    CPaintLayer() {
        SetKind(KIND_PAINT);
        SetPosition(-1, -1);
    }

    // Sizes the layer to the frame and makes the canvas and the coverage plane black.
    bool Create(int nWidth, int nHeight, int nKind) override;
    // Records the segment of this frame (while painting is enabled) and composites every stroke.
    bool Draw(cv::Mat& frame, bool bHighlight) override;
    // The whole layer is one body: it takes every click inside the frame.
    int HitTest(int x, int y) const override;
    bool GetRect(SItemRect& rect) const override;

    void SetPaintMode(bool bOn) { m_bPaintEnabled = bOn; }
    bool GetPaintMode() const { return m_bPaintEnabled; }
    // Line thickness in pixels for new segments.
    void SetBrushWidth(int nPixels) { m_nBrushWidth = nPixels; }
    void SetBrushColor(int nRed, int nGreen, int nBlue);
    void SetEraser(bool bOn) { m_bEraser = bOn; }
    // Removes every stroke.
    void ClearPaint();

    const cv::Mat& GetAlpha() const { return m_alpha; }

private:
    void DrawSegment(cv::Point from, cv::Point to);

    cv::Mat m_alpha; // coverage: 255 painted, 0 clear, between at anti-aliased edges
    int m_nLastX = -1;
    int m_nLastY = -1;
    bool m_bLastDown = false;
    bool m_bPaintEnabled = true;
    int m_nBrushWidth = 2;
    cv::Scalar m_brushColor{255, 255, 255, 255};
    bool m_bEraser = false;
    cv::Mat m_coverage; // m_alpha repeated in three channels, refreshed after strokes change
    bool m_bCoverageStale = false;
    // Whether the coverage plane may hold anything; while it cannot, compositing is skipped.
    bool m_bPainted = false;
};

} // namespace mirava
