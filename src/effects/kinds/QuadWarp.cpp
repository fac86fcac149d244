// The perspective warp is written out rather than left to cv::warpPerspective: that call leaves
// the one-pixel band along the warped frame's edge unwritten, which shows as a stale line around
// every warped picture. Here the band is sampled with replicated neighbours. The sampling loop
// is vectorised (one pixel a lane, the four neighbours gathered from the source packed one word
// a pixel); compiled without fused multiply-add so the float positions and blends are the same
// in every lane and every clone.

#include "effects/kinds/QuadWarp.h"

#include "frame/Rounding.h"
#include "picture/ColourKernels.h"
#include "platform/Vectorised.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

using Points = std::array<cv::Point2d, 4>;

cv::Point2d Midpoint(const cv::Point2d& a, const cv::Point2d& b) {
    return (a + b) * 0.5;
}

// A quad with two equal neighbouring points (among 0-1, 1-2, 2-3) is a triangle: its doubled
// corner becomes two corners halfway along the edges that met there, and the frame's matching
// corners move the same way along the frame's edges.
void WidenDoubledCorner(Points& source, Points& target) {
    for (int k = 0; k < 3; ++k) {
        if (target[k] != target[k + 1])
            continue;
        const int p = (k + 3) % 4;
        const int n = (k + 2) % 4;
        source[k] = Midpoint(source[p], source[k]);
        source[k + 1] = Midpoint(source[n], source[k + 1]);
        target[k] = Midpoint(target[p], target[k]);
        target[k + 1] = Midpoint(target[n], target[k + 1]);
        return;
    }
}

// The rectangle of target pixels whose source positions can fall within one pixel of the frame:
// the box around the mapped, widened frame plus a pixel, or the whole target when part of the
// frame maps behind the viewer.
cv::Rect WarpedBounds(const cv::Matx33d& homography, cv::Size frame, cv::Size target) {
    const cv::Rect whole(cv::Point(0, 0), target);
    const double x0 = -1.0;
    const double y0 = -1.0;
    const double x1 = frame.width;
    const double y1 = frame.height;
    double nLeft = HUGE_VAL;
    double nTop = HUGE_VAL;
    double nRight = -HUGE_VAL;
    double nBottom = -HUGE_VAL;
    for (const cv::Vec3d& corner :
         {cv::Vec3d(x0, y0, 1), cv::Vec3d(x1, y0, 1), cv::Vec3d(x0, y1, 1), cv::Vec3d(x1, y1, 1)}) {
        const cv::Vec3d mapped = homography * corner;
        if (!(mapped[2] > 1e-9))
            return whole;
        const double x = mapped[0] / mapped[2];
        const double y = mapped[1] / mapped[2];
        nLeft = std::min(nLeft, x);
        nTop = std::min(nTop, y);
        nRight = std::max(nRight, x);
        nBottom = std::max(nBottom, y);
    }
    if (!(nLeft > -1e9 && nTop > -1e9 && nRight < 1e9 && nBottom < 1e9))
        return whole;
    const cv::Point topLeft(static_cast<int>(std::floor(nLeft)) - 1,
                            static_cast<int>(std::floor(nTop)) - 1);
    const cv::Point bottomRight(static_cast<int>(std::ceil(nRight)) + 2,
                                static_cast<int>(std::ceil(nBottom)) + 2);
    return cv::Rect(topLeft, bottomRight) & whole;
}

constexpr std::size_t CHUNK = 512; // pixels of a row sampled in one vectorised run

// The bilinear blend of one channel (bits nShift.. of the packed pixels) of the four neighbours
// p00, p01 (right), p10 (below), p11. A blend of bytes with weights in [0, 1] needs no
// saturation.
inline int Blend(std::uint32_t p00, std::uint32_t p01, std::uint32_t p10, std::uint32_t p11,
                 int nShift, float a, float b) {
    const float v00 = static_cast<float>((p00 >> nShift) & 0xff);
    const float v01 = static_cast<float>((p01 >> nShift) & 0xff);
    const float v10 = static_cast<float>((p10 >> nShift) & 0xff);
    const float v11 = static_cast<float>((p11 >> nShift) & 0xff);
    const float p0 = v00 + a * (v01 - v00);
    const float p1 = v10 + a * (v11 - v10);
    return RoundHalfEven(p0 + b * (p1 - p0));
}

// The inverse mapping along one target row: source position = (m00 x + fRowX, m10 x + fRowY)
// / (m20 x + fRowW).
struct SRowMapping {
    float m00, fRowX, m10, fRowY, m20, fRowW;
};

// Pixels x0 .. x0 + nCount - 1 of a target row, whose channels are in the planes: each pixel
// whose source position lies within one pixel of the nWidth x nHeight source (packed, one word
// a pixel) takes the bilinear sample there, the neighbours beyond the edge repeating it; the
// others keep their values.
MIRAVA_VECTORISED
void WarpRowChunk(const std::uint32_t* __restrict pSource, int nWidth, int nHeight,
                  const SRowMapping row, int x0, int* __restrict pBlue, int* __restrict pGreen,
                  int* __restrict pRed, std::size_t nCount) {
    const float fWidth = static_cast<float>(nWidth);
    const float fHeight = static_cast<float>(nHeight);
    const int nLastX = nWidth - 1;
    const int nLastY = nHeight - 1;
    for (std::size_t i = 0; i < nCount; ++i) {
        const float fx = static_cast<float>(x0 + static_cast<int>(i));
        const float w = row.m20 * fx + row.fRowW;
        const float fScale = 1.0f / w;
        const float X = (row.m00 * fx + row.fRowX) * fScale;
        const float Y = (row.m10 * fx + row.fRowY) * fScale;
        // The horizon (w 0) has its source at infinity; NaN fails the tests too.
        const bool bInside = w != 0.0f && X >= -1.0f && X < fWidth && Y >= -1.0f && Y < fHeight;
        // Positions that are not sampled are replaced, so every conversion below is defined.
        const float fX = bInside ? X : 0.0f;
        const float fY = bInside ? Y : 0.0f;
        const int nTruncX = static_cast<int>(fX);
        const int nTruncY = static_cast<int>(fY);
        const int ix = nTruncX - (static_cast<float>(nTruncX) > fX ? 1 : 0); // floor
        const int iy = nTruncY - (static_cast<float>(nTruncY) > fY ? 1 : 0);
        const float a = fX - static_cast<float>(ix);
        const float b = fY - static_cast<float>(iy);
        const int nLeft = std::clamp(ix, 0, nLastX);
        const int nRight = std::clamp(ix + 1, 0, nLastX);
        const int nTop = std::clamp(iy, 0, nLastY) * nWidth;
        const int nBottom = std::clamp(iy + 1, 0, nLastY) * nWidth;
        const std::uint32_t p00 = pSource[nTop + nLeft];
        const std::uint32_t p01 = pSource[nTop + nRight];
        const std::uint32_t p10 = pSource[nBottom + nLeft];
        const std::uint32_t p11 = pSource[nBottom + nRight];
        const int nBlue = Blend(p00, p01, p10, p11, 0, a, b);
        const int nGreen = Blend(p00, p01, p10, p11, 8, a, b);
        const int nRed = Blend(p00, p01, p10, p11, 16, a, b);
        // Mixed by a mask rather than chosen, so that the compiler computes the samples of
        // every lane instead of moving them behind a branch it cannot vectorise.
        const int nKeep = bInside ? 0 : -1;
        pBlue[i] = (nBlue & ~nKeep) | (pBlue[i] & nKeep);
        pGreen[i] = (nGreen & ~nKeep) | (pGreen[i] & nKeep);
        pRed[i] = (nRed & ~nKeep) | (pRed[i] & nKeep);
    }
}

} // namespace

bool QuadHomography(const Quad& quad, int nWidth, int nHeight, cv::Matx33d& homography) {
    const double w = nWidth;
    const double h = nHeight;
    Points source = {cv::Point2d(0, 0), cv::Point2d(0, h), cv::Point2d(w, h), cv::Point2d(w, 0)};
    Points target = {cv::Point2d(quad.x0, quad.y0), cv::Point2d(quad.x1, quad.y1),
                     cv::Point2d(quad.x2, quad.y2), cv::Point2d(quad.x3, quad.y3)};
    WidenDoubledCorner(source, target);
    const cv::Mat found =
        cv::findHomography(std::vector<cv::Point2d>(source.begin(), source.end()),
                           std::vector<cv::Point2d>(target.begin(), target.end()), 0);
    if (found.empty())
        return false;
    if (!cv::checkRange(found))
        return false;
    homography = cv::Matx33d(found.ptr<double>());
    return true;
}

void CQuadWarp::Warp(const cv::Mat& source, cv::Mat& target, const std::vector<Quad>& quads) {
    if (source.empty() || source.type() != CV_8UC3 || target.size() != source.size() ||
        target.type() != CV_8UC3)
        return;
    if (quads != m_quads || source.size() != m_size)
        Solve(quads, source.size());
    if (m_mappings.empty())
        return;
    // The packed copy is all the warps read.
    cv::cvtColor(source, m_packed, cv::COLOR_BGR2BGRA);
    for (const SMapping& mapping : m_mappings)
        WarpOne(mapping, target);
}

void CQuadWarp::Solve(const std::vector<Quad>& quads, cv::Size size) {
    m_quads = quads;
    m_size = size;
    m_mappings.clear();
    for (const Quad& quad : quads) {
        SMapping mapping;
        cv::Matx33d inverse;
        if (QuadHomography(quad, size.width, size.height, mapping.homography) &&
            cv::invert(mapping.homography, inverse, cv::DECOMP_SVD) != 0.0) {
            mapping.inverse = inverse;
            m_mappings.push_back(mapping);
        }
    }
}

void CQuadWarp::WarpOne(const SMapping& mapping, cv::Mat& target) const {
    const cv::Matx33f& m = mapping.inverse;
    const cv::Rect bounds = WarpedBounds(mapping.homography, m_size, target.size());
    const std::uint32_t* pSource = m_packed.ptr<std::uint32_t>();
    alignas(64) int blue[CHUNK], green[CHUNK], red[CHUNK];
    for (int y = bounds.y; y < bounds.y + bounds.height; ++y) {
        const float fy = static_cast<float>(y);
        const SRowMapping row = {m(0, 0), m(0, 1) * fy + m(0, 2), m(1, 0), m(1, 1) * fy + m(1, 2),
                                 m(2, 0), m(2, 1) * fy + m(2, 2)};
        for (int x = bounds.x; x < bounds.x + bounds.width; x += static_cast<int>(CHUNK)) {
            const std::size_t n =
                std::min(CHUNK, static_cast<std::size_t>(bounds.x + bounds.width - x));
            std::uint8_t* pPixels = target.ptr(y) + x * 3;
            SplitBgr(pPixels, blue, green, red, n);
            WarpRowChunk(pSource, m_size.width, m_size.height, row, x, blue, green, red, n);
            MergeBgr(blue, green, red, pPixels, n);
        }
    }
}

std::int64_t WarpedPixels(const std::vector<Quad>& quads, cv::Size size) {
    std::int64_t nPixels = 0;
    for (const Quad& quad : quads) {
        cv::Matx33d homography;
        if (QuadHomography(quad, size.width, size.height, homography))
            nPixels += WarpedBounds(homography, size, size).area();
    }
    return nPixels;
}

void WarpIntoQuads(const cv::Mat& source, cv::Mat& target, const std::vector<Quad>& quads) {
    CQuadWarp().Warp(source, target, quads);
}

} // namespace mirava
