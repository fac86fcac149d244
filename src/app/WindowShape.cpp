/*
 * Unites a full-width body, a strip between the top corners and two circles; with nCorner 20 the
 * body starts at y 10.
 */
#include "app/WindowShape.h"

namespace mirava {

QRegion RoundedTopRegion(int nWidth, int nHeight, int nCorner) {
    const int nRadius = nCorner / 2;
    QRegion region(0, nRadius, nWidth, nHeight - nRadius);
    region += QRegion(nRadius, 0, nWidth - 2 * nRadius, nRadius);
    region += QRegion(0, 0, nCorner, nCorner, QRegion::Ellipse);
    region += QRegion(nWidth - nCorner, 0, nCorner, nCorner, QRegion::Ellipse);
    return region;
}

} // namespace mirava
