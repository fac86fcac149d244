#include "effects/PaintLayer.h"

#include <algorithm>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

// floor(x / 255) for 0 <= x <= 255 * 255, without a division.
inline unsigned DivideBy255(unsigned x) {
    return (x + 1 + (x >> 8)) >> 8;
}

inline std::uint8_t Blend(unsigned f, unsigned c, unsigned a) {
    return static_cast<std::uint8_t>(DivideBy255(f * (255 - a) + c * a));
}

#if CV_SIMD
inline cv::v_uint16 DivideBy255(const cv::v_uint16& x) {
    return (x + cv::vx_setall_u16(1) + (x >> 8)) >> 8;
}

// One channel of a vector of pixels; u16 arithmetic cannot overflow since the sum is <= 65025.
inline cv::v_uint8 Blend(const cv::v_uint8& f, const cv::v_uint8& c, const cv::v_uint16& aLow,
                         const cv::v_uint16& aHigh) {
    const cv::v_uint16 v255 = cv::vx_setall_u16(255);
    cv::v_uint16 fLow, fHigh, cLow, cHigh;
    cv::v_expand(f, fLow, fHigh);
    cv::v_expand(c, cLow, cHigh);
    const cv::v_uint16 low = DivideBy255(fLow * (v255 - aLow) + cLow * aLow);
    const cv::v_uint16 high = DivideBy255(fHigh * (v255 - aHigh) + cHigh * aHigh);
    return cv::v_pack(low, high);
}
#endif

void CompositeRow(std::uint8_t* pFrame, const std::uint8_t* pCanvas, const std::uint8_t* pAlpha,
                  int nWidth) {
    int x = 0;
#if CV_SIMD
    const int nLanes = cv::v_uint8::nlanes;
    for (; x <= nWidth - nLanes; x += nLanes) {
        const cv::v_uint8 a = cv::vx_load(pAlpha + x);
        if (cv::v_check_all(a == cv::vx_setzero_u8()))
            continue; // nothing painted here: the frame stays as it is
        cv::v_uint16 aLow, aHigh;
        cv::v_expand(a, aLow, aHigh);
        cv::v_uint8 fb, fg, fr, cb, cg, cr;
        cv::v_load_deinterleave(pFrame + 3 * x, fb, fg, fr);
        cv::v_load_deinterleave(pCanvas + 3 * x, cb, cg, cr);
        cv::v_store_interleave(pFrame + 3 * x, Blend(fb, cb, aLow, aHigh),
                               Blend(fg, cg, aLow, aHigh), Blend(fr, cr, aLow, aHigh));
    }
#endif
    for (; x < nWidth; ++x) {
        const unsigned a = pAlpha[x];
        for (int k = 0; k < 3; ++k)
            pFrame[3 * x + k] = Blend(pFrame[3 * x + k], pCanvas[3 * x + k], a);
    }
}

} // namespace

void CompositeStrokes(cv::Mat& frame, const cv::Mat& canvas, const cv::Mat& alpha) {
    CV_Assert(frame.type() == CV_8UC3 && canvas.type() == CV_8UC3 && alpha.type() == CV_8UC1);
    CV_Assert(frame.size() == canvas.size() && frame.size() == alpha.size());
    for (int y = 0; y < frame.rows; ++y)
        CompositeRow(frame.ptr<std::uint8_t>(y), canvas.ptr<std::uint8_t>(y),
                     alpha.ptr<std::uint8_t>(y), frame.cols);
}

bool CPaintLayer::Create(int nWidth, int nHeight, int nKind) {
    if (nWidth > 0 && nHeight > 0)
        SetSize(nWidth, nHeight);
    if (!CEffectItem::Create(nWidth, nHeight, nKind))
        return false;
    m_alpha = cv::Mat::zeros(nHeight, nWidth, CV_8UC1);
    m_bPainted = false;
    return true;
}

bool CPaintLayer::Draw(cv::Mat& frame, bool) {
    if (frame.empty() || m_pCurrent.empty() || m_alpha.empty())
        return false;
    if (m_bPaintEnabled) {
        if (!m_bSelected)
            SetPosition(-1, -1);
        else if (m_bLastDown && m_nLastX != -1 && m_nLastY != -1)
            DrawSegment({m_nLastX, m_nLastY}, {m_nX, m_nY});
        m_nLastX = m_nX;
        m_nLastY = m_nY;
        m_bLastDown = m_bSelected;
    }
    if (m_bPainted && frame.size() == m_pCurrent.size() && frame.type() == CV_8UC3)
        CompositeStrokes(frame, m_pCurrent, m_alpha);
    return true;
}

void CPaintLayer::DrawSegment(cv::Point from, cv::Point to) {
    const int nThickness = std::max(m_nBrushWidth, 1);
    if (m_bEraser) {
        cv::line(m_pCurrent, from, to, cv::Scalar::all(0), nThickness, cv::LINE_AA);
        cv::line(m_alpha, from, to, cv::Scalar(0), nThickness, cv::LINE_AA);
    } else {
        cv::line(m_pCurrent, from, to, m_brushColor, nThickness, cv::LINE_AA);
        cv::line(m_alpha, from, to, cv::Scalar(255), nThickness, cv::LINE_AA);
        m_bPainted = true;
    }
}

int CPaintLayer::HitTest(int x, int y) const {
    SItemRect rect;
    GetRect(rect);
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
    m_brushColor = cv::Scalar(nBlue, nGreen, nRed, 0);
}

void CPaintLayer::ClearPaint() {
    m_pCurrent.setTo(cv::Scalar::all(0));
    m_alpha.setTo(cv::Scalar(0));
    m_bPainted = false;
}

} // namespace mirava
