#pragma once

#include "effects/kinds/OverlayItem.h"

#include <cstdint>

namespace mirava {

// Base of the kinds that carry a package picture or animation in an inner overlay item and add
// their own behaviour around it. The container is what the stack and the user see: it bears the
// package's name, so when a play-once animation ends it is the container that announces the end.
class CPictureContainer : public CEffectItem {
public:
    // Passed to the inner picture.
    bool SetFrameDurations(const std::int32_t* pDurations, int nCount) {
        return m_picture.SetFrameDurations(pDurations, nCount);
    }
    void SetLooping(bool bLooping) { m_picture.SetLooping(bLooping); }

protected:
    // Draws the inner picture with this item's clock; once its animation has played out, this
    // item finishes under its own name (the inner picture's own notice is dropped).
    void DrawPicture(cv::Mat& frame);

    COverlayItem m_picture;
};

} // namespace mirava
