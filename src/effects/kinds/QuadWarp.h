#pragma once

#include "package/EffectDescriptor.h"

#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// Warps the whole `source` frame into each quad of `quads`, in order, drawing on `target` (the
// same size and type, CV_8UC3): the frame's corners top-left, bottom-left, bottom-right and
// top-right go to the quad's points 0 to 3. A target pixel is written when its source position
// lies within one pixel of the frame (the edge band takes replicated neighbours); every other
// pixel keeps its value. A quad with two equal neighbouring points is first widened into a
// quadrilateral halfway along the edges that met there. Quads without a usable mapping are
// skipped.
void WarpIntoQuads(const cv::Mat& source, cv::Mat& target, const std::vector<Quad>& quads);

// The source-to-quad homography of one quad for a nWidth x nHeight frame, after the rule for
// doubled points; false when the points admit none.
bool QuadHomography(const Quad& quad, int nWidth, int nHeight, cv::Matx33d& homography);

} // namespace mirava
