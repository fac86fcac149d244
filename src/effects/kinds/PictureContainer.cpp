/*
 * Draws the inner picture on this item's clock and passes its end on to this item.
 */
#include "effects/kinds/PictureContainer.h"

namespace mirava {

void CPictureContainer::DrawPicture(cv::Mat& frame) {
    m_picture.SetServices({&CNullNotifier::Instance(), m_services.pClock});
    m_picture.Draw(frame, true);
    if (!m_picture.IsAlive() && m_bAlive)
        Finish();
}

} // namespace mirava
