/*
 * Turns the pen's position, sampled once per drawn frame, into line segments and blends them over
 * the frame. Each segment is drawn with the same geometry on a colour canvas and on a coverage
 * plane, so that colour and coverage agree at the anti-aliased edges. Blending reads a
 * three-channel copy of the coverage, which Draw rebuilds only after strokes have changed.
 */
#include "effects/PaintLayer.h"

#include "picture/PixelBlend.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

// The composite over `nBytes` channel values, each with its own coverage value.
void CompositeBytes(std::uint8_t* pFrame, const std::uint8_t* pCanvas,
                    const std::uint8_t* pCoverage, int nBytes) {
    int n = 0;
#if CV_SIMD
    const int nLanes = cv::v_uint8::nlanes;
    // Takes whole vectors only: with 16 lanes and 40 bytes it handles the blocks at 0 and 16 and
    // leaves the last 8 to the scalar loop.
    for (; n <= nBytes - nLanes; n += nLanes) {
        const cv::v_uint8 a = cv::vx_load(pCoverage + n);
        if (cv::v_check_all(a == cv::vx_setzero_u8()))
            continue; // nothing painted here: the frame stays as it is
        cv::v_uint16 aLow, aHigh;
        cv::v_expand(a, aLow, aHigh);
        cv::v_store(pFrame + n,
                    BlendBytes(cv::vx_load(pFrame + n), cv::vx_load(pCanvas + n), aLow, aHigh));
    }
#endif
    for (; n < nBytes; ++n)
        pFrame[n] = BlendByte(pFrame[n], pCanvas[n], pCoverage[n]);
}

} // namespace

void CompositeStrokes(cv::Mat& frame, const cv::Mat& canvas, const cv::Mat& coverage) {
    CV_Assert(frame.type() == CV_8UC3 && canvas.type() == CV_8UC3 && coverage.type() == CV_8UC3);
    CV_Assert(frame.size() == canvas.size() && frame.size() == coverage.size());
    // Images without gaps between rows are treated as one long row, 518400 bytes for 480x360;
    // otherwise each row is blended alone, so that padding is not touched.
    const bool bContinuous =
        frame.isContinuous() && canvas.isContinuous() && coverage.isContinuous();
    const int nRows = bContinuous ? 1 : frame.rows;
    const int nBytes = (bContinuous ? frame.rows : 1) * frame.cols * 3;
    for (int y = 0; y < nRows; ++y)
        CompositeBytes(frame.ptr<std::uint8_t>(y), canvas.ptr<std::uint8_t>(y),
                       coverage.ptr<std::uint8_t>(y), nBytes);
}

bool CPaintLayer::Create(int nWidth, int nHeight, int nKind) {
    if (nWidth > 0 && nHeight > 0)
        SetSize(nWidth, nHeight);
    if (!CEffectItem::Create(nWidth, nHeight, nKind))
        return false;
    m_alpha = cv::Mat::zeros(nHeight, nWidth, CV_8UC1);
    m_coverage = cv::Mat::zeros(nHeight, nWidth, CV_8UC3);
    // Both planes are new and zero, so compositing can be skipped until the first stroke.
    m_bPainted = false;
    return true;
}

bool CPaintLayer::Draw(cv::Mat& frame, bool) {
    if (frame.empty() || m_pCurrent.empty() || m_alpha.empty())
        return false;
    if (m_bPaintEnabled) {
        // Lifting the pen forgets its place, so the next press starts a new stroke instead of
        // joining the last one. The first frame of a press only records a point; the second draws
        // from it.
        if (!m_bSelected)
            SetPosition(-1, -1);
        else if (m_bLastDown && m_nLastX != -1 && m_nLastY != -1)
            DrawSegment({m_nLastX, m_nLastY}, {m_nX, m_nY});
        m_nLastX = m_nX;
        m_nLastY = m_nY;
        m_bLastDown = m_bSelected;
    }
    // The size and type are tested here because CompositeStrokes asserts them.
    if (m_bPainted && frame.size() == m_pCurrent.size() && frame.type() == CV_8UC3) {
        if (m_bCoverageStale)
            cv::cvtColor(m_alpha, m_coverage, cv::COLOR_GRAY2BGR);
        m_bCoverageStale = false;
        CompositeStrokes(frame, m_pCurrent, m_coverage);
    }
    return true;
}

void CPaintLayer::DrawSegment(cv::Point from, cv::Point to) {
    // cv::line rejects a thickness below 1.
    const int nThickness = std::max(m_nBrushWidth, 1);
    // Erasing draws zeros on both planes. It leaves m_bPainted set, as other strokes may remain.
    if (m_bEraser) {
        cv::line(m_pCurrent, from, to, cv::Scalar::all(0), nThickness, cv::LINE_AA);
        cv::line(m_alpha, from, to, cv::Scalar(0), nThickness, cv::LINE_AA);
    } else {
        cv::line(m_pCurrent, from, to, m_brushColor, nThickness, cv::LINE_AA);
        cv::line(m_alpha, from, to, cv::Scalar(255), nThickness, cv::LINE_AA);
        m_bPainted = true;
    }
    m_bCoverageStale = true;
}

int CPaintLayer::HitTest(int x, int y) const {
    SItemRect rect;
    GetRect(rect);
    // The right and bottom edges are exclusive: a width of 480 takes x from 0 to 479.
    const bool bInside = x >= rect.nLeft && x < rect.nRight && y >= rect.nTop && y < rect.nBottom;
    return bInside ? HIT_BODY : HIT_NONE;
}

bool CPaintLayer::GetRect(SItemRect& rect) const {
    int nWidth = 0, nHeight = 0;
    GetSize(nWidth, nHeight);
    rect = {0, 0, nWidth, nHeight};
    return true;
}

void CPaintLayer::SetBrushColor(int nRed, int nGreen, int nBlue) {
    // Stored in blue, green, red order, the channel order of the canvas.
    m_brushColor = cv::Scalar(nBlue, nGreen, nRed, 0);
}

void CPaintLayer::ClearPaint() {
    m_pCurrent.setTo(cv::Scalar::all(0));
    m_alpha.setTo(cv::Scalar(0));
    m_bPainted = false;
    // The three-channel copy still holds the removed strokes and must be rebuilt before its next
    // use.
    m_bCoverageStale = true;
}

} // namespace mirava
