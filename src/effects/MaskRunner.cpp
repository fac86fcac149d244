#include "effects/MaskRunner.h"

#include <sys/resource.h>
#include <unistd.h>

namespace mirava {

namespace {

// Buffers are written when a runner is made, so that no frame maps their pages for the first time.
const cv::Scalar ZERO = cv::Scalar::all(0);

} // namespace

CBackgroundMaskRunner::CBackgroundMaskRunner(std::unique_ptr<IPersonSegmenter> pSegmenter)
    : m_pSegmenter(std::move(pSegmenter)), m_inputSize(m_pSegmenter->GetInputSize()),
      m_waiting(m_inputSize, CV_8UC3, ZERO), m_ready(m_inputSize, CV_32FC1, ZERO),
      m_running(m_inputSize, CV_8UC3, ZERO), m_result(m_inputSize, CV_32FC1, ZERO),
      m_thread([this] { Run(); }) {
}

CBackgroundMaskRunner::~CBackgroundMaskRunner() {
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void CBackgroundMaskRunner::Submit(const cv::Mat& input, std::int64_t nFrame) {
    if (input.size() != m_inputSize || input.type() != CV_8UC3)
        return;
    {
        std::lock_guard lock(m_mutex);
        input.copyTo(m_waiting);
        m_nWaitingFrame = nFrame;
        m_bWaiting = true;
    }
    m_wake.notify_one();
}

bool CBackgroundMaskRunner::Collect(cv::Mat& mask, std::int64_t& nFrame) {
    std::lock_guard lock(m_mutex);
    if (!m_bReady)
        return false;
    // The caller's buffer, of the same size once it has collected, becomes the next ready one.
    cv::swap(mask, m_ready);
    if (m_ready.size() != m_inputSize || m_ready.type() != CV_32FC1)
        m_ready.create(m_inputSize, CV_32FC1);
    nFrame = m_nReadyFrame;
    m_bReady = false;
    return true;
}

void CBackgroundMaskRunner::Run() {
    // Segmentation is background work: where it competes with the frame thread for a core, the
    // frame comes first. Lowering one's own priority needs no privilege; failure changes nothing.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), SEGMENTATION_NICE);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStop || m_bWaiting; });
        if (m_bStop)
            return;
        cv::swap(m_running, m_waiting);
        const std::int64_t nFrame = m_nWaitingFrame;
        m_bWaiting = false;
        lock.unlock();
        const bool bDone = m_pSegmenter->Segment(m_running, m_result);
        lock.lock();
        if (bDone) {
            cv::swap(m_result, m_ready);
            m_nReadyFrame = nFrame;
            m_bReady = true;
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
