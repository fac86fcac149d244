#pragma once

#include "effects/kinds/PictureContainer.h"

namespace mirava {

// Anchor modes: which part of the tracked face the accessory covers. Modes 2 and 4 place like
// ANCHOR_FACE.
inline constexpr int ANCHOR_FACE = 0;
inline constexpr int ANCHOR_TOP_THIRD = 1;
inline constexpr int ANCHOR_LOWER_BAND = 3;
inline constexpr int ANCHOR_TOP_QUARTER = 5;
inline constexpr int ANCHOR_DOUBLE = 6; // twice the face's size, centred on it
inline constexpr int ANCHOR_RAISED = 7; // the face's size, half a face higher (hats)
inline constexpr int ANCHOR_CUSTOM = 8; // the picture's marked face box fitted onto the face
inline constexpr int ANCHOR_LAST = ANCHOR_CUSTOM;

// A picture or animation kept over the user's face (hats, glasses, masks). The stack hands it
// the face rectangle before each draw and skips it in frames without a face. The item's own
// position and size do not influence where the picture goes.
class CFaceItem final : public CPictureContainer {
public:
    // Keeps (nWidth, nHeight) as the picture size the face box refers to.
    bool Load(const CPicture& picture, int nKind, int nFrameCount, int nWidth,
              int nHeight) override;
    bool Draw(cv::Mat& frame, bool bHighlight) override;
    void MaskOutline(int* pPoints, int nCount) override;
    // HIT_BODY anywhere on the picture: an accessory offers no resize handles.
    int HitTest(int x, int y) const override;
    bool GetRect(SItemRect& rect) const override;
    // Places the picture for this frame's face by the anchor mode; a mode outside 0..8, or an
    // ANCHOR_CUSTOM placement that is undefined (an empty face box) or absurdly large, leaves
    // it where it was.
    void SetFaceRect(const cv::Rect& face) override;

    // `faceBox` is used by ANCHOR_CUSTOM only: the rectangle of the picture, in the pixels of the
    // size given to Load, that corresponds to the face.
    void SetAnchor(int nMode, const cv::Rect& faceBox = {});
    int GetAnchor() const { return m_nAnchor; }
    // The inner picture's current placement (for inspection).
    cv::Rect GetPictureRect() const;

private:
    bool PlaceCustom(const cv::Rect& face, cv::Rect& placed) const;

    int m_nAnchor = ANCHOR_FACE;
    cv::Rect m_faceBox;
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
};

} // namespace mirava
