#pragma once

#include <QRegion>

namespace mirava {

// The shape of a frameless Mirava window: a rectangle nWidth x nHeight whose two top corners
// are rounded with circles of diameter nCorner; the bottom corners stay square.
QRegion RoundedTopRegion(int nWidth, int nHeight, int nCorner);

} // namespace mirava
