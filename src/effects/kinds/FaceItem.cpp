/*
 * Fits an inner picture to a face rectangle and hands drawing, outlining, hit tests and bounds on
 * to it. Load notes the picture's size and SetAnchor the mode and face box; SetFaceRect combines
 * these with the face into a position and size, which the next Draw shows. A new anchor moves
 * nothing until SetFaceRect runs again.
 */
#include "effects/kinds/FaceItem.h"

#include <cmath>

namespace mirava {

namespace {

// ANCHOR_CUSTOM placements beyond these, or larger than the inner picture's frames can take, are
// refused: a package whose face box is tiny against its picture would otherwise make the inner
// picture scale to gigabytes.
constexpr double FACE_MAX_COORDINATE = 1 << 20;

bool WithinReach(double value) {
    return std::abs(value) <= FACE_MAX_COORDINATE;
}

} // namespace

bool CFaceItem::Load(const CPicture& picture, int nKind, int nFrameCount, int nWidth, int nHeight) {
    SetKind(nKind);
    m_nPictureWidth = nWidth;
    m_nPictureHeight = nHeight;
    return m_picture.Load(picture, nKind, nFrameCount, nWidth, nHeight);
}

// False means an empty frame only: once the inner picture has ended, the call still returns true
// and clears m_bAlive.
bool CFaceItem::Draw(cv::Mat& frame, bool) {
    if (frame.empty())
        return false;
    if (m_picture.IsAlive())
        DrawPicture(frame);
    else
        m_bAlive = false;
    return true;
}

void CFaceItem::MaskOutline(int* pPoints, int nCount) {
    m_picture.MaskOutline(pPoints, nCount);
}

int CFaceItem::HitTest(int x, int y) const {
    return m_picture.HitTest(x, y) == HIT_NONE ? HIT_NONE : HIT_BODY;
}

bool CFaceItem::GetRect(SItemRect& rect) const {
    return m_picture.GetRect(rect);
}

cv::Rect CFaceItem::GetPictureRect() const {
    SItemRect rect;
    m_picture.GetRect(rect);
    return {rect.nLeft, rect.nTop, rect.nRight - rect.nLeft, rect.nBottom - rect.nTop};
}

void CFaceItem::SetAnchor(int nMode, const cv::Rect& faceBox) {
    m_nAnchor = nMode;
    m_faceBox = faceBox;
}

// `placed` may already be written when CanTakeSize refuses, so it counts only on true.
bool CFaceItem::PlaceCustom(const cv::Rect& face, cv::Rect& placed) const {
    if (m_faceBox.width <= 0 || m_faceBox.height <= 0)
        return false;
    // A face at x 300, 200 wide, with a box at x 50, 100 wide, gives fx 2 and x 200; the scaled
    // box then starts at 200 + 100 = 300, on the face.
    const float fx = static_cast<float>(face.width) / static_cast<float>(m_faceBox.width);
    const float fy = static_cast<float>(face.height) / static_cast<float>(m_faceBox.height);
    const double x = face.x - m_faceBox.x * double{fx};
    const double y = face.y - m_faceBox.y * double{fy};
    const double w = m_nPictureWidth * double{fx};
    const double h = m_nPictureHeight * double{fy};
    // Tested as doubles, since converting one beyond int's range is undefined.
    if (!WithinReach(x) || !WithinReach(y) || !WithinReach(w) || !WithinReach(h))
        return false;
    placed = {static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
    return m_picture.CanTakeSize(placed.width, placed.height);
}

void CFaceItem::SetFaceRect(const cv::Rect& face) {
    const int x = face.x;
    const int y = face.y;
    const int w = face.width;
    const int h = face.height;
    cv::Rect placed;
    switch (m_nAnchor) {
    case ANCHOR_FACE:
    case 2:
    case 4:
        placed = face;
        break;
    case ANCHOR_TOP_THIRD:
        placed = {x, y, w, h / 3};
        break;
    case ANCHOR_LOWER_BAND:
        // For h = 100 the band starts 60 below the top and is 25 high.
        placed = {x, y + (3 * h) / 5, w, h / 4};
        break;
    case ANCHOR_TOP_QUARTER:
        placed = {x, y, w, h / 4};
        break;
    case ANCHOR_DOUBLE:
        // Odd sizes round differently: x = y = 100 with w = h = 101 gives 49 across but 50 down.
        placed = {static_cast<int>(x - w * 0.5), y - h / 2, 2 * w, 2 * h};
        break;
    case ANCHOR_RAISED:
        placed = {x, y - h / 2, w, h};
        break;
    case ANCHOR_CUSTOM:
        if (!PlaceCustom(face, placed))
            return;
        break;
    default:
        return;
    }
    m_picture.SetPosition(placed.x, placed.y);
    m_picture.SetSize(placed.width, placed.height);
}

} // namespace mirava
