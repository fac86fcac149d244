/*
 * Supplies the behaviour an effect kind gets when it overrides nothing: loading succeeds without
 * reading the picture, drawing leaves the frame alone and lets the pass go on, and the item has
 * neither area nor hits. Sizes and positions are clamped as they are set, so readers need no range
 * check of their own. The edge-band hit test is a free function that depends only on the rectangle
 * it is given.
 */
#include "effects/base/EffectItem.h"

namespace mirava {

int HitTestBands(const SItemRect& rect, int x, int y) {
    if (x < rect.nLeft || x >= rect.nRight || y < rect.nTop || y >= rect.nBottom)
        return HIT_NONE;
    enum { NEAR_START, MIDDLE, NEAR_END };
    // With edges at 10 and 30, columns 10 to 13 count as left and 27 to 29 as right. On a narrow
    // item the bands overlap and the left one wins, being tested first.
    const int nColumn = x <= rect.nLeft + HIT_BAND    ? NEAR_START
                        : x >= rect.nRight - HIT_BAND ? NEAR_END
                                                      : MIDDLE;
    const int nRow = y <= rect.nTop + HIT_BAND      ? NEAR_START
                     : y >= rect.nBottom - HIT_BAND ? NEAR_END
                                                    : MIDDLE;
    static constexpr int CODES[3][3] = {
        // row: top, middle, bottom
        {HIT_TOPLEFT, HIT_LEFT, HIT_BOTTOMLEFT},    // left column
        {HIT_TOP, HIT_BODY, HIT_BOTTOM},            // middle column
        {HIT_TOPRIGHT, HIT_RIGHT, HIT_BOTTOMRIGHT}, // right column
    };
    return CODES[nColumn][nRow];
}

bool CEffectItem::Create(int nWidth, int nHeight, int nKind) {
    if (nWidth < 1 || nHeight < 1)
        return false;
    // OpenCV takes rows before columns, hence the height first.
    m_current = cv::Mat::zeros(nHeight, nWidth, CV_8UC3);
    SetKind(nKind);
    return true;
}

bool CEffectItem::Load(const CPicture&, int, int, int, int) {
    return true;
}

void CEffectItem::Prepare(cv::Size) {
}

bool CEffectItem::Draw(cv::Mat&, bool) {
    return true;
}

void CEffectItem::MaskOutline(int*, int) {
}

int CEffectItem::HitTest(int, int) const {
    return HIT_NONE;
}

bool CEffectItem::GetRect(SItemRect&) const {
    return false;
}

void CEffectItem::SetSize(int nWidth, int nHeight) {
    m_nWidth = ClampCoordinate(nWidth);
    m_nHeight = ClampCoordinate(nHeight);
}

void CEffectItem::GetSize(int& nWidth, int& nHeight) const {
    nWidth = m_nWidth;
    nHeight = m_nHeight;
}

void CEffectItem::SetPosition(int x, int y) {
    m_nX = ClampCoordinate(x);
    m_nY = ClampCoordinate(y);
}

void CEffectItem::SetFaceRect(const cv::Rect&) {
}

void CEffectItem::GetPosition(int& x, int& y) const {
    x = m_nX;
    y = m_nY;
}

void CEffectItem::SetName(const std::string& name) {
    m_name = name.substr(0, MAX_ITEM_NAME);
}

void CEffectItem::Finish() {
    m_bAlive = false;
    m_services.pNotifier->PostEffectFinished(m_name);
}

} // namespace mirava
