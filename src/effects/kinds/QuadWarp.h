#pragma once

#include "package/EffectDescriptor.h"

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// Warps a whole frame into quads: the frame's corners top-left, bottom-left, bottom-right and
// top-right go to a quad's points 0 to 3. A target pixel is written when its source position
// lies within one pixel of the frame (the edge band takes replicated neighbours); every other
// pixel keeps its value. A quad with two equal neighbouring points is first widened into a
// quadrilateral halfway along the edges that met there. Quads without a usable mapping are
// skipped. The mappings are solved again only when the quads or the frame size change, so a
// warp every frame with the same quads costs no solving.
class CQuadWarp {
public:
    // Warps `source` into each quad in order, drawing on `target` of the same size and type
    // (CV_8UC3). Every quad receives the unchanged source, so the target may be the source.
    void Warp(const cv::Mat& source, cv::Mat& target, const std::vector<Quad>& quads);

private:
    struct SMapping {
        cv::Matx33d homography; // frame to quad
        cv::Matx33f inverse;    // quad to frame, as the sampling loop uses it
    };

    void Solve(const std::vector<Quad>& quads, cv::Size size);
    void WarpOne(const SMapping& mapping, cv::Mat& target) const;

    std::vector<Quad> m_quads;
    cv::Size m_size;
    std::vector<SMapping> m_mappings; // of the quads that have one
    cv::Mat m_packed;                 // the source, one 32-bit word per pixel
};

// Warps `source` into `quads` on `target` as CQuadWarp does, solving the mappings afresh.
void WarpIntoQuads(const cv::Mat& source, cv::Mat& target, const std::vector<Quad>& quads);

// The target pixels a warp of a `size` frame into `quads` visits, each time it runs: its cost.
std::int64_t WarpedPixels(const std::vector<Quad>& quads, cv::Size size);

// The source-to-quad homography of one quad for a nWidth x nHeight frame, after the rule for
// doubled points; false when the points admit none.
bool QuadHomography(const Quad& quad, int nWidth, int nHeight, cv::Matx33d& homography);

} // namespace mirava
