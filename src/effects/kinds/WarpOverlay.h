#pragma once

#include "effects/kinds/FilterItem.h"
#include "effects/kinds/PictureContainer.h"

#include <vector>

namespace mirava {

// A picture over the video with quadrilaterals into which the live frame itself is warped,
// underneath the picture: the video shows through the picture's transparent parts. The quads
// follow the picture when it moves and scale with it when it is resized. Without quads it is a
// plain picture.
class CWarpOverlay final : public CPictureContainer {
public:
    CWarpOverlay();

    // Keeps the picture's resulting size as the size the quads refer to.
    bool Load(const CPicture& picture, int nKind, int nFrameCount, int nWidth,
              int nHeight) override;
    // Also places the quads and prepares their warp.
    void Prepare(cv::Size frameSize) override;
    bool Draw(cv::Mat& frame, bool bHighlight) override;
    // While warping, the whole picture rectangle hides what lies below, transparent parts too.
    void MaskOutline(int* pPoints, int nCount) override;
    int HitTest(int x, int y) const override;
    bool GetRect(SItemRect& rect) const override;
    void SetSize(int nWidth, int nHeight) override;
    void GetSize(int& nWidth, int& nHeight) const override;
    void SetPosition(int x, int y) override;

    // Replaces the quads by copies of the given ones, corners in pixels from the item's top-left
    // corner at the load-time size; warping is on while there are any.
    void SetQuads(const Quad* pQuads, int nCount);
    const std::vector<Quad>& GetQuads() const { return m_relativeQuads; }
    // The quads of the last drawn frame, in working-frame pixels.
    const std::vector<Quad>& GetPlacedQuads() const { return m_placedQuads; }

private:
    // False when the load-time size is empty, so no scale is defined.
    bool PlaceQuads();
    // Hands the placed quads to the warp for a frame of `frameSize`; false when not warping.
    bool SetUpWarp(cv::Size frameSize);

    CFilterItem m_warp;
    std::vector<Quad> m_relativeQuads;
    std::vector<Quad> m_placedQuads;
    bool m_bWarping = false;
};

} // namespace mirava
