// The perspective warp is written out rather than left to cv::warpPerspective: that call leaves
// the one-pixel band along the warped frame's edge unwritten, which shows as a stale line around
// every warped picture. Here the band is sampled with replicated neighbours. Compiled without
// fused multiply-add so the float positions are the same wherever the loop starts.

#include "effects/kinds/QuadWarp.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/calib3d.hpp>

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

// Bilinear blend of the four neighbours p00, p01 (right), p10 (below), p11, channel by channel.
inline void Blend(const std::uint8_t* p00, const std::uint8_t* p01, const std::uint8_t* p10,
                  const std::uint8_t* p11, float a, float b, std::uint8_t* pOut) {
    for (int k = 0; k < 3; ++k) {
        const float v00 = p00[k];
        const float v01 = p01[k];
        const float v10 = p10[k];
        const float v11 = p11[k];
        const float p0 = v00 + a * (v01 - v00);
        const float p1 = v10 + a * (v11 - v10);
        // A blend of bytes with weights in [0, 1] needs no saturation.
        pOut[k] = static_cast<std::uint8_t>(cvRound(p0 + b * (p1 - p0)));
    }
}

// Bilinear sample at (fX, fY), which lies in [-1, width) x [-1, height); neighbours beyond the
// frame repeat its edge.
inline void SamplePixel(const cv::Mat& source, float fX, float fY, std::uint8_t* pOut) {
    const int ix = cvFloor(fX);
    const int iy = cvFloor(fY);
    const float a = fX - static_cast<float>(ix);
    const float b = fY - static_cast<float>(iy);
    const int nLastX = source.cols - 1;
    const int nLastY = source.rows - 1;
    if (ix >= 0 && iy >= 0 && ix < nLastX && iy < nLastY) {
        const std::uint8_t* p = source.ptr(iy) + ix * 3;
        const std::uint8_t* q = p + source.step[0];
        Blend(p, p + 3, q, q + 3, a, b, pOut);
        return;
    }
    const int x0 = std::clamp(ix, 0, nLastX) * 3;
    const int x1 = std::clamp(ix + 1, 0, nLastX) * 3;
    const std::uint8_t* pRow0 = source.ptr(std::clamp(iy, 0, nLastY));
    const std::uint8_t* pRow1 = source.ptr(std::clamp(iy + 1, 0, nLastY));
    Blend(pRow0 + x0, pRow0 + x1, pRow1 + x0, pRow1 + x1, a, b, pOut);
}

void WarpPerspective(const cv::Mat& source, cv::Mat& target, const cv::Matx33d& homography) {
    cv::Matx33d inverse;
    if (cv::invert(homography, inverse, cv::DECOMP_SVD) == 0.0)
        return;
    const cv::Matx33f m = inverse;
    const cv::Rect bounds = WarpedBounds(homography, source.size(), target.size());
    const float fWidth = static_cast<float>(source.cols);
    const float fHeight = static_cast<float>(source.rows);
    // Source positions of one row, worked out in a vectorisable pass before sampling. The
    // buffers outlive the call so that a warp every tick allocates nothing once they have grown.
    thread_local std::vector<float> xs, ys, ws;
    xs.resize(static_cast<std::size_t>(bounds.width));
    ys.resize(xs.size());
    ws.resize(xs.size());
    for (int y = bounds.y; y < bounds.y + bounds.height; ++y) {
        const float fy = static_cast<float>(y);
        const float fRowX = m(0, 1) * fy + m(0, 2);
        const float fRowY = m(1, 1) * fy + m(1, 2);
        const float fRowW = m(2, 1) * fy + m(2, 2);
        for (int i = 0; i < bounds.width; ++i) {
            const float fx = static_cast<float>(bounds.x + i);
            ws[i] = m(2, 0) * fx + fRowW;
            const float fScale = 1.0f / ws[i];
            xs[i] = (m(0, 0) * fx + fRowX) * fScale;
            ys[i] = (m(1, 0) * fx + fRowY) * fScale;
        }
        std::uint8_t* pOut = target.ptr(y) + bounds.x * 3;
        for (int i = 0; i < bounds.width; ++i) {
            const float fX = xs[i];
            const float fY = ys[i];
            // The horizon (w 0) has its source at infinity. Only positions within one pixel of
            // the frame are written; NaN fails too.
            if (ws[i] != 0.0f && fX >= -1.0f && fX < fWidth && fY >= -1.0f && fY < fHeight)
                SamplePixel(source, fX, fY, pOut + i * 3);
        }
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

void WarpIntoQuads(const cv::Mat& source, cv::Mat& target, const std::vector<Quad>& quads) {
    if (source.empty() || source.type() != CV_8UC3 || target.size() != source.size() ||
        target.type() != CV_8UC3)
        return;
    for (const Quad& quad : quads) {
        cv::Matx33d homography;
        if (QuadHomography(quad, source.cols, source.rows, homography))
            WarpPerspective(source, target, homography);
    }
}

} // namespace mirava
