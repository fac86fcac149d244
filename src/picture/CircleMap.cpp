// The source positions follow the picture library's arithmetic exactly (float radius, double
// angles, truncation), so compiled without fused multiply-add like the other picture filters.

#include "picture/CircleMap.h"

#include <algorithm>
#include <cmath>

namespace mirava {

namespace {

constexpr int CIRCLE_GLASS = 4;
constexpr int CIRCLE_GLASS_STRIP = 32;

struct SCircleParams {
    int nType;
    int nRadius;
    float fFactor;
};

// The parameters as the transform takes them: radius 0 is half the diagonal, factor 0 is 1, types
// beyond 0-4 are the glass, and only the swirl keeps its factor (one map serves every other).
SCircleParams Normalised(cv::Size size, int nType, int nRadius, float fFactor) {
    const int xmid = size.width / 2;
    const int ymid = size.height / 2;
    if (nRadius == 0)
        nRadius = static_cast<int>(std::sqrt(static_cast<float>(xmid * xmid + ymid * ymid)));
    if (fFactor == 0.0f)
        fFactor = 1.0f;
    if (nType < 0 || nType > CIRCLE_GLASS)
        nType = CIRCLE_GLASS;
    if (nType != 2)
        fFactor = 1.0f;
    return {nType, nRadius, fFactor};
}

// The sources of a bottom-up picture, in the picture library's arithmetic.
std::vector<int> BottomUpSources(cv::Size size, const SCircleParams& p) {
    const int nWidth = size.width;
    const int nHeight = size.height;
    std::vector<int> sources(static_cast<std::size_t>(nWidth) * nHeight);
    const int xmid = nWidth / 2;
    const int ymid = nHeight / 2;
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            const int dx = xmid - x;
            const int dy = ymid - y;
            const double r = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            long sx = -1;
            long sy = -1;
            if (r < p.nRadius) {
                const double theta = std::atan2(static_cast<double>(dy), static_cast<double>(dx));
                double rho = r;
                double phi = theta;
                switch (p.nType) {
                case 0:
                    rho = r * r / p.nRadius;
                    break;
                case 1:
                    rho = std::sqrt(r * p.nRadius);
                    break;
                case 2:
                    phi = theta + r / p.fFactor;
                    break;
                default:
                    break;
                }
                if (p.nType <= 2) {
                    sx = xmid + static_cast<long>(rho * std::cos(phi));
                    sy = ymid - static_cast<long>(rho * std::sin(phi));
                } else if (p.nType == 3) {
                    sx = static_cast<long>(std::fabs(theta) * nWidth / 6.2831852);
                    sy = static_cast<long>(r * nHeight / p.nRadius);
                } else {
                    sx = x + x % CIRCLE_GLASS_STRIP - CIRCLE_GLASS_STRIP / 2;
                    sy = y;
                }
            }
            // A source off the picture takes the nearest edge pixel.
            sx = std::clamp<long>(sx, 0, nWidth - 1);
            sy = std::clamp<long>(sy, 0, nHeight - 1);
            sources[static_cast<std::size_t>(y) * nWidth + x] = static_cast<int>(sy * nWidth + sx);
        }
    }
    return sources;
}

// The same sources with the rows, and the source rows, counted from the other end.
std::vector<int> RowsTurnedOver(const std::vector<int>& sources, int nWidth) {
    std::vector<int> turned(sources.size());
    const int nLastRow = static_cast<int>(sources.size()) / nWidth - 1;
    for (std::size_t i = 0; i < turned.size(); ++i) {
        const int y = static_cast<int>(i) / nWidth;
        const int x = static_cast<int>(i) % nWidth;
        const int nSource = sources[static_cast<std::size_t>((nLastRow - y) * nWidth + x)];
        turned[i] = (nLastRow - nSource / nWidth) * nWidth + nSource % nWidth;
    }
    return turned;
}

template <typename TPixel>
void Gather(cv::Mat& plane, cv::Mat& original, const std::vector<int>& sources) {
    plane.copyTo(original);
    const TPixel* pIn = original.ptr<TPixel>();
    TPixel* pOut = plane.ptr<TPixel>();
    const std::size_t nCount = sources.size();
    for (std::size_t i = 0; i < nCount; ++i)
        pOut[i] = pIn[sources[i]];
}

} // namespace

CCircleMap::CCircleMap(cv::Size size, int nType, int nRadius, float fFactor, bool bTopDown)
    : m_size(size), m_nType(nType), m_nRadius(nRadius), m_fFactor(fFactor), m_bTopDown(bTopDown) {
    if (size.width < 1 || size.height < 1) {
        m_size = {};
        return;
    }
    m_sources = BottomUpSources(size, Normalised(size, nType, nRadius, fFactor));
    if (bTopDown)
        m_sources = RowsTurnedOver(m_sources, size.width);
}

bool CCircleMap::IsFor(cv::Size size, int nType, int nRadius, float fFactor, bool bTopDown) const {
    return size == m_size && nType == m_nType && nRadius == m_nRadius && fFactor == m_fFactor &&
           bTopDown == m_bTopDown;
}

bool CCircleMap::Apply(cv::Mat& plane, cv::Mat& original) const {
    if (plane.size() != m_size || m_sources.empty() || !plane.isContinuous())
        return false;
    if (plane.type() == CV_8UC3)
        Gather<cv::Vec3b>(plane, original, m_sources);
    else if (plane.type() == CV_8UC1)
        Gather<std::uint8_t>(plane, original, m_sources);
    else
        return false;
    return true;
}

} // namespace mirava
