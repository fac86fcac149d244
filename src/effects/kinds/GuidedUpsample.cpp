/*
 * Turns a small person mask into a full-size background matte that follows the frame's own edges.
 * At the small size, each window gets a line, person = a * grey + b, fitted from box means of the
 * guide's grey and the mask. Only a and b are enlarged; the line is then evaluated on the
 * full-size frame's grey, which brings back the fine edges. Prepare fixes both sizes and makes the
 * working images that Apply writes through row pointers, so it has to run first.
 */
#include "effects/kinds/GuidedUpsample.h"

#include "frame/Rounding.h"
#include "platform/Vectorised.h"

#include <algorithm>

namespace mirava {

namespace {

// Grey between 0 and 1 with the luma weights.
inline float Grey(const std::uint8_t* pBgr) {
    return (0.114F * pBgr[0] + 0.587F * pBgr[1] + 0.299F * pBgr[2]) * (1.0F / 255.0F);
}

// One full-size row of the matte: the person's share a * grey + b of each pixel, with the soft
// range stretched, given as the background's share in bytes.
MIRAVA_VECTORISED
void MatteRow(const std::uint8_t* __restrict pFrame, const float* __restrict pA,
              const float* __restrict pB, std::uint8_t* __restrict pOut, int nCount) {
    // A person share of MATTE_HIGH or more gives 0, MATTE_LOW or less gives 255, and values
    // between fall linearly.
    constexpr float STRETCH = 255.0F / (CGuidedUpsample::MATTE_HIGH - CGuidedUpsample::MATTE_LOW);
    for (int x = 0; x < nCount; ++x) {
        const float person = pA[x] * Grey(pFrame + 3 * x) + pB[x];
        pOut[x] = static_cast<std::uint8_t>(RoundHalfEven(
            std::clamp((CGuidedUpsample::MATTE_HIGH - person) * STRETCH, 0.0F, 255.0F)));
    }
}

} // namespace

void CGuidedUpsample::Prepare(cv::Size lowSize, cv::Size fullSize, int nRadius, float fEpsilon) {
    m_up = CBilinearMap(lowSize, fullSize);
    m_nRadius = nRadius;
    m_fEpsilon = fEpsilon;
    for (cv::Mat* pLow : {&m_grey, &m_product, &m_square, &m_meanGrey, &m_meanMask, &m_meanProduct,
                          &m_meanSquare, &m_a, &m_b, &m_meanA, &m_meanB})
        pLow->create(lowSize, CV_32FC1);
    m_fullA.create(fullSize, CV_32FC1);
    m_fullB.create(fullSize, CV_32FC1);
    m_scratch.resize(std::size_t(lowSize.width + 1) * std::size_t(lowSize.height + 2));
}

void CGuidedUpsample::Apply(const cv::Mat& mask, const cv::Mat& guide, const cv::Mat& frame,
                            cv::Mat& background) {
    // The loops read the mask as one float and the guide as three bytes per pixel, so they must
    // have those types.
    CV_Assert(mask.size() == m_up.GetSourceSize() && guide.size() == mask.size());
    CV_Assert(frame.size() == m_up.GetTargetSize() && frame.type() == CV_8UC3);
    for (int y = 0; y < mask.rows; ++y) {
        const std::uint8_t* pGuide = guide.ptr(y);
        const float* pMask = mask.ptr<float>(y);
        float* pGrey = m_grey.ptr<float>(y);
        float* pProduct = m_product.ptr<float>(y);
        float* pSquare = m_square.ptr<float>(y);
        for (int x = 0; x < mask.cols; ++x) {
            pGrey[x] = Grey(pGuide + 3 * x);
            pProduct[x] = pGrey[x] * pMask[x];
            pSquare[x] = pGrey[x] * pGrey[x];
        }
    }
    BoxMean(m_grey, m_meanGrey, m_nRadius, m_scratch);
    BoxMean(mask, m_meanMask, m_nRadius, m_scratch);
    BoxMean(m_product, m_meanProduct, m_nRadius, m_scratch);
    BoxMean(m_square, m_meanSquare, m_nRadius, m_scratch);
    for (int y = 0; y < mask.rows; ++y) {
        const float* pI = m_meanGrey.ptr<float>(y);
        const float* pP = m_meanMask.ptr<float>(y);
        const float* pIP = m_meanProduct.ptr<float>(y);
        const float* pII = m_meanSquare.ptr<float>(y);
        float* pA = m_a.ptr<float>(y);
        float* pB = m_b.ptr<float>(y);
        for (int x = 0; x < mask.cols; ++x) {
            // Covariance over variance. With half a window at grey 0.2, mask 0, half at 0.8, mask
            // 1, and epsilon 0.002: a = 0.15 / 0.092 = 1.63, b = -0.315, giving about 0.01 and
            // 0.99. In a flat window a is near 0 and b near the mean mask; a positive epsilon
            // prevents 0 / 0.
            pA[x] = (pIP[x] - pI[x] * pP[x]) / (pII[x] - pI[x] * pI[x] + m_fEpsilon);
            pB[x] = pP[x] - pA[x] * pI[x];
        }
    }
    BoxMean(m_a, m_meanA, m_nRadius, m_scratch);
    BoxMean(m_b, m_meanB, m_nRadius, m_scratch);
    m_up.Apply(m_meanA, m_fullA);
    m_up.Apply(m_meanB, m_fullB);
    background.create(frame.size(), CV_8UC1);
    for (int y = 0; y < frame.rows; ++y)
        MatteRow(frame.ptr(y), m_fullA.ptr<float>(y), m_fullB.ptr<float>(y), background.ptr(y),
                 frame.cols);
}

} // namespace mirava
