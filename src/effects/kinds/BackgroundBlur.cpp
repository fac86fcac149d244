#include "effects/kinds/BackgroundBlur.h"

#include <algorithm>
#include <cmath>

namespace mirava {

namespace {

// Where the window holds almost no background the pixel's own colour stands in; the person
// covers it there anyway.
constexpr float OWN_COLOUR_WEIGHT = 1e-3F;

} // namespace

void CBackgroundBlur::Prepare(cv::Size halfSize, cv::Size fullSize, int nStrength) {
    if (nStrength <= 0)
        nStrength = BLUR_DEFAULT_STRENGTH;
    nStrength = std::clamp(nStrength, BLUR_MIN_STRENGTH, BLUR_MAX_STRENGTH);
    const cv::Size quarter(std::max(halfSize.width / 2, 1), std::max(halfSize.height / 2, 1));
    m_down = CBilinearMap(halfSize, quarter);
    m_maskDown = CBilinearMap(halfSize, quarter);
    m_up = CBilinearMap(quarter, fullSize);
    // Three box passes of radius r have a variance of r (r + 1): match the strength, a sigma in
    // frame pixels, a quarter of it at this size.
    const double sigma = nStrength / 4.0;
    m_nRadius = std::max(1, static_cast<int>(std::lround(std::sqrt(sigma * sigma + 0.25) - 0.5)));
    m_quarter.create(quarter, CV_8UC3);
    m_weight.create(quarter, CV_32FC1);
    for (cv::Mat& plane : m_planes)
        plane.create(quarter, CV_32FC1);
    m_pass.create(quarter, CV_32FC1);
    m_blurred.create(quarter, CV_32FC3);
    m_scratch.resize(std::size_t(quarter.width + 1) * std::size_t(quarter.height + 2));
}

void CBackgroundBlur::Apply(const cv::Mat& half, const cv::Mat& person, cv::Mat& back) {
    m_down.Apply(half, m_quarter);
    m_maskDown.Apply(person, m_weight);
    for (int y = 0; y < m_quarter.rows; ++y) {
        const std::uint8_t* pIn = m_quarter.ptr(y);
        const float* pPerson = m_weight.ptr<float>(y);
        for (int x = 0; x < m_quarter.cols; ++x) {
            const float w = std::clamp(1.0F - pPerson[x], 0.0F, 1.0F) + OWN_COLOUR_WEIGHT;
            for (int c = 0; c < 3; ++c)
                m_planes[std::size_t(c)].ptr<float>(y)[x] = w * pIn[3 * x + c];
            m_planes[3].ptr<float>(y)[x] = w;
        }
    }
    for (cv::Mat& plane : m_planes) {
        for (int i = 0; i < PASSES; ++i) {
            BoxMean(plane, m_pass, m_nRadius, m_scratch);
            cv::swap(plane, m_pass);
        }
    }
    for (int y = 0; y < m_blurred.rows; ++y) {
        const float* pWeight = m_planes[3].ptr<float>(y);
        float* pOut = m_blurred.ptr<float>(y);
        for (int x = 0; x < m_blurred.cols; ++x)
            for (int c = 0; c < 3; ++c)
                pOut[3 * x + c] = m_planes[std::size_t(c)].ptr<float>(y)[x] / pWeight[x];
    }
    m_up.Apply(m_blurred, back);
}

} // namespace mirava
