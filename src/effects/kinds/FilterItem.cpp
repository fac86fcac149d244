/*
 * Runs one operation on a copy of the frame and delivers the result at the size of m_current. The
 * setters fill m_params, which Prepare and ApplyOperation pass on together with the reused
 * m_scratch. SetOperation has to precede SetKernel, which picks its kernel by the current
 * operation, and parameters set before Prepare let it build what they call for.
 */
#include "effects/kinds/FilterItem.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace mirava {

CFilterItem::CFilterItem() {
    SetKind(KIND_FILTER);
}

void CFilterItem::SetLight(int nBrightness, int nContrast, int nSaturation) {
    m_params.nBrightness = nBrightness;
    m_params.nContrast = nContrast;
    m_params.nSaturation = nSaturation;
}

void CFilterItem::SetShift(int nRed, int nGreen, int nBlue) {
    m_params.nShiftRed = nRed;
    m_params.nShiftGreen = nGreen;
    m_params.nShiftBlue = nBlue;
}

void CFilterItem::SetKernel(const int* pValues, int nDivisor, int nOffset) {
    if (pValues == nullptr)
        return;
    if (m_nOperation == OP_KERNEL5)
        std::copy_n(pValues, m_params.kernel5.size(), m_params.kernel5.begin());
    else
        std::copy_n(pValues, m_params.kernel3.size(), m_params.kernel3.begin());
    m_params.nKernelDivisor = nDivisor;
    m_params.nKernelOffset = nOffset;
}

void CFilterItem::SetQuads(const Quad* pQuads, int nCount) {
    if (pQuads == nullptr || nCount < 1)
        return;
    m_params.quads.assign(pQuads, pQuads + nCount);
}

void CFilterItem::Prepare(cv::Size frameSize) {
    CImageItem::Prepare(frameSize);
    // Made even at the frame's size, where it is not used until the item is resized.
    m_work.create(frameSize, CV_8UC3);
    // Without quads, for instance, a quad warp returns at once here and leaves its mapping to a
    // later frame.
    PrepareFilterOperation(m_nOperation, frameSize, m_params, m_scratch);
}

cv::Mat CFilterItem::GetCurrentImage(const cv::Mat& frame) {
    if (m_current.empty() || frame.empty())
        return {};
    // Matching size and type also mean that copyTo reuses m_current's memory.
    if (m_current.size() == frame.size() && m_current.type() == frame.type()) {
        // At the frame's size the scaling is a copy: transform the picture in place.
        frame.copyTo(m_current);
        ApplyOperation(m_current);
        return m_current;
    }
    frame.copyTo(m_work);
    // Transforming before scaling shrinks the effect too: from 640 to 160 pixels across, a 4-pixel
    // block ends up one pixel wide.
    ApplyOperation(m_work);
    cv::resize(m_work, m_current, m_current.size(), 0, 0, cv::INTER_LINEAR);
    // The returned Mat shares m_current's pixels, so the next call or Refresh overwrites them.
    return m_current;
}

void CFilterItem::Refresh(const cv::Mat& frame) {
    if (!m_current.empty() && !frame.empty())
        cv::resize(frame, m_current, m_current.size(), 0, 0, cv::INTER_LINEAR);
}

// An unassigned code still returns true.
bool CFilterItem::ApplyOperation(cv::Mat& image) {
    if (image.empty() || image.type() != CV_8UC3)
        return false;
    if (const FilterOperation operation = FindFilterOperation(m_nOperation))
        operation(image, m_params, m_scratch);
    return true;
}

} // namespace mirava
