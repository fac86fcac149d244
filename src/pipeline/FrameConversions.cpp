#include "pipeline/FrameConversions.h"

#include "pipeline/YuyvConverter.h"

#include <algorithm>
#include <cstring>

#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

std::size_t Pixels(cv::Size size) {
    return static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height);
}

// Rows of a 4:2:0 frame as one 8-bit plane: the luma rows, then the chroma rows below them.
cv::Mat PlanarView(cv::Size size, std::uint8_t* pTarget) {
    return cv::Mat(size.height * 3 / 2, size.width, CV_8UC1, pTarget);
}

// OpenCV 4.6 codes no NV12: the I420 planes, with the two chroma planes interleaved.
void WriteNv12(const cv::Mat& picture, cv::Mat& planar, std::uint8_t* pTarget) {
    const cv::Size size = picture.size();
    cv::cvtColor(picture, planar, cv::COLOR_BGR2YUV_I420);
    const cv::Size chromaSize(size.width / 2, size.height / 2);
    const std::size_t nLumaBytes = Pixels(size);
    const std::size_t nChromaBytes = Pixels(chromaSize);
    std::memcpy(pTarget, planar.data, nLumaBytes);
    const cv::Mat planes[] = {
        cv::Mat(chromaSize, CV_8UC1, planar.data + nLumaBytes),
        cv::Mat(chromaSize, CV_8UC1, planar.data + nLumaBytes + nChromaBytes)};
    cv::Mat interleaved(chromaSize, CV_8UC2, pTarget + nLumaBytes);
    cv::merge(planes, 2, interleaved);
}

template <typename T>
void EraseUnasked(std::vector<std::unique_ptr<T>>& entries, std::uint64_t nOldest) {
    std::erase_if(entries,
                  [nOldest](const std::unique_ptr<T>& pEntry) { return pEntry->nAsked < nOldest; });
}

} // namespace

void CFrameConversions::SetFrame(const cv::Mat& composed, std::int64_t nTimeNs,
                                 std::uint64_t nSequence) {
    CV_Assert(composed.type() == CV_8UC3);
    m_composed = composed;
    m_nTimeNs = nTimeNs;
    m_nFrame = nSequence;
    m_nFormsMade = 0;
    m_nSizesScaled = 0;
    LetGoOfTheUnasked();
}

void CFrameConversions::LetGoOfTheUnasked() {
    if (m_nFrame <= KEPT_FOR_FRAMES)
        return;
    const std::uint64_t nOldest = m_nFrame - KEPT_FOR_FRAMES;
    EraseUnasked(m_scaled, nOldest);
    EraseUnasked(m_forms, nOldest);
}

const SOutputFrame* CFrameConversions::Get(const SFrameNeed& need) {
    if (m_composed.empty() || !need.IsValid())
        return nullptr;
    auto it =
        std::find_if(m_forms.begin(), m_forms.end(),
                     [&need](const std::unique_ptr<SForm>& pForm) { return pForm->need == need; });
    if (it == m_forms.end()) {
        auto pForm = std::make_unique<SForm>();
        pForm->need = need;
        it = m_forms.insert(m_forms.end(), std::move(pForm));
    }
    SForm& form = **it;
    form.nAsked = m_nFrame;
    if (form.nFrame != m_nFrame) {
        Convert(Scaled(need.size), form);
        form.nFrame = m_nFrame;
        ++m_nFormsMade;
    }
    return &form.frame;
}

const cv::Mat& CFrameConversions::Scaled(cv::Size size) {
    if (size == m_composed.size())
        return m_composed;
    auto it = std::find_if(
        m_scaled.begin(), m_scaled.end(),
        [size](const std::unique_ptr<SScaled>& pScaled) { return pScaled->size == size; });
    if (it == m_scaled.end()) {
        auto pScaled = std::make_unique<SScaled>();
        pScaled->size = size;
        it = m_scaled.insert(m_scaled.end(), std::move(pScaled));
    }
    SScaled& scaled = **it;
    scaled.nAsked = m_nFrame;
    if (scaled.nFrame != m_nFrame) {
        scaled.scaler.Scale(m_composed, scaled.image, size);
        scaled.nFrame = m_nFrame;
        ++m_nSizesScaled;
    }
    return scaled.image;
}

void CFrameConversions::Convert(const cv::Mat& picture, SForm& form) {
    const SFrameNeed& need = form.need;
    SOutputFrame& frame = form.frame;
    frame.need = need;
    frame.nTimeNs = m_nTimeNs;
    frame.nSequence = m_nFrame;
    frame.nBytes = need.FrameBytes();
    // The composed (or scaled) picture as it stands: nothing to copy.
    if (need.eFormat == EFrameFormat::BGR && !need.bBottomUp && need.nRowBytes == 0 &&
        need.nFrameBytes == 0 && picture.isContinuous()) {
        frame.pBytes = picture.data;
        return;
    }
    form.bytes.resize(frame.nBytes);
    std::uint8_t* pTarget = form.bytes.data();
    frame.pBytes = pTarget;
    const cv::Size size = need.size;
    switch (need.eFormat) {
    case EFrameFormat::BGR: {
        cv::Mat target(size, CV_8UC3, pTarget, need.RowBytes());
        if (need.bBottomUp)
            cv::flip(picture, target, 0);
        else
            picture.copyTo(target);
        break;
    }
    case EFrameFormat::YUY2: {
        cv::Mat target(size, CV_8UC2, pTarget, need.RowBytes());
        ConvertToYuyv(picture, target);
        break;
    }
    case EFrameFormat::I420: {
        cv::Mat target = PlanarView(size, pTarget);
        cv::cvtColor(picture, target, cv::COLOR_BGR2YUV_I420);
        break;
    }
    case EFrameFormat::NV12:
        WriteNv12(picture, m_planar, pTarget);
        break;
    case EFrameFormat::RGBA:
    case EFrameFormat::BGRA: {
        cv::Mat target(size, CV_8UC4, pTarget);
        cv::cvtColor(picture, target,
                     need.eFormat == EFrameFormat::RGBA ? cv::COLOR_BGR2RGBA : cv::COLOR_BGR2BGRA);
        break;
    }
    }
}

} // namespace mirava
