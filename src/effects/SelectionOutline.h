#pragma once

#include "effects/base/EffectItem.h"

#include <memory>
#include <vector>

namespace mirava {

// The selection outline: bands this thick, drawn in this grey.
inline constexpr int OUTLINE_THICKNESS = 3;
inline constexpr int OUTLINE_GREY = 100;

// Appends to `points` (cleared first) the (x, y) pairs of the outline of `rect` that lie in a
// frame of the given size: a band of OUTLINE_THICKNESS pixels inside each edge, left and right
// bands first. An item too small for four separate bands is covered whole; no point lies outside
// the rectangle, and no point repeats.
void BuildOutlinePoints(const SItemRect& rect, int nFrameWidth, int nFrameHeight,
                        std::vector<int>& points);

// Draws the grey outline of the selected item, except where items above it cover it (each item
// above that overlaps it masks the points its picture covers). The point list is kept between
// frames. Used only by the render pass.
class CSelectionOutline {
public:
    CSelectionOutline(int nFrameWidth, int nFrameHeight)
        : m_nFrameWidth(nFrameWidth), m_nFrameHeight(nFrameHeight) {}

    // `items[nSelected]` is the selected item; entries above it may be null.
    void Draw(cv::Mat& frame, const std::vector<std::unique_ptr<CEffectItem>>& items,
              int nSelected);

private:
    const int m_nFrameWidth;
    const int m_nFrameHeight;
    std::vector<int> m_points;
};

} // namespace mirava
