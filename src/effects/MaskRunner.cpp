#include "effects/MaskRunner.h"

namespace mirava {

namespace {

// Buffers are written when a runner is made, so that no frame maps their pages for the first time.
const cv::Scalar ZERO = cv::Scalar::all(0);

} // namespace

CBackgroundMaskRunner::CBackgroundMaskRunner(std::unique_ptr<IPersonSegmenter> pSegmenter)
    : m_pSegmenter(std::move(pSegmenter)), m_inputSize(m_pSegmenter->GetInputSize()),
      m_frames({cv::Mat(m_inputSize, CV_8UC3, ZERO)}),
      m_masks({cv::Mat(m_inputSize, CV_32FC1, ZERO)}),
      m_submitted{cv::Mat(m_inputSize, CV_8UC3, ZERO)}, m_collected{cv::Mat(m_inputSize, CV_32FC1,
                                                                            ZERO)},
      m_running{cv::Mat(m_inputSize, CV_8UC3, ZERO)}, m_result{cv::Mat(m_inputSize, CV_32FC1,
                                                                       ZERO)},
      // Segmentation is background work: where it competes with the frame thread for a core,
      // the frame comes first.
      m_thread(
          "mirava-segment", [this](const std::stop_token& stop) { Run(stop); }, SEGMENTATION_NICE) {
}

CBackgroundMaskRunner::~CBackgroundMaskRunner() {
    m_thread.Stop();
}

void CBackgroundMaskRunner::Submit(const cv::Mat& input, std::int64_t nFrame) {
    if (input.size() != m_inputSize || input.type() != CV_8UC3)
        return;
    input.copyTo(m_submitted.picture);
    m_submitted.nFrame = nFrame;
    m_frames.Publish(m_submitted);
}

bool CBackgroundMaskRunner::Collect(cv::Mat& mask, std::int64_t& nFrame) {
    if (!m_masks.Take(m_collected))
        return false;
    // The caller's buffer, of the same size once it has collected, goes back to be filled.
    cv::swap(mask, m_collected.picture);
    if (m_collected.picture.size() != m_inputSize || m_collected.picture.type() != CV_32FC1)
        m_collected.picture.create(m_inputSize, CV_32FC1);
    nFrame = m_collected.nFrame;
    return true;
}

void CBackgroundMaskRunner::Run(const std::stop_token& stop) {
    while (m_frames.Wait(stop)) {
        m_frames.Take(m_running);
        if (m_pSegmenter->Segment(m_running.picture, m_result.picture)) {
            m_result.nFrame = m_running.nFrame;
            m_masks.Publish(m_result);
        }
    }
}

CImmediateMaskRunner::CImmediateMaskRunner(std::unique_ptr<IPersonSegmenter> pSegmenter)
    : m_pSegmenter(std::move(pSegmenter)), m_mask(m_pSegmenter->GetInputSize(), CV_32FC1, ZERO) {
}

void CImmediateMaskRunner::Submit(const cv::Mat& input, std::int64_t nFrame) {
    if (m_pSegmenter->Segment(input, m_mask)) {
        m_nFrame = nFrame;
        m_bReady = true;
    }
}

bool CImmediateMaskRunner::Collect(cv::Mat& mask, std::int64_t& nFrame) {
    if (!m_bReady)
        return false;
    cv::swap(mask, m_mask);
    nFrame = m_nFrame;
    m_bReady = false;
    return true;
}

} // namespace mirava
