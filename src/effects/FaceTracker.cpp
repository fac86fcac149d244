/*
 * Follows one face between detections by the colour inside its rectangle. An accepted detection
 * splits the frame into a hue plane and a mask of usable pixels, then learns a hue histogram whose
 * fullest bin is scaled to 255. Tracking splits the next frame the same way, looks each pixel's
 * hue up in that histogram and lets CamShift climb the resulting image. Both paths share the
 * working images, and tracking needs an accepted detection first: until then the rectangle is
 * empty at the origin, which Track refuses.
 */
#include "effects/FaceTracker.h"

#include "platform/Vectorised.h"

#include <array>
#include <cstdint>
#include <cstdlib>

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace mirava {

namespace {

// Widened before the multiplication, so that the product cannot overflow an int.
long long Area(const cv::Rect& rect) {
    return static_cast<long long>(rect.width) * rect.height;
}

// The limit itself counts as within: 100 and 103 are, 100 and 104 are not.
bool WithinHysteresis(int a, int b) {
    return std::abs(a - b) <= CFaceTracker::HYSTERESIS;
}

// The three rows must not overlap, as __restrict promises the compiler.
MIRAVA_VECTORISED
void SplitUsableHueRow(const std::uint8_t* __restrict pHsv, std::uint8_t* __restrict pHue,
                       std::uint8_t* __restrict pMask, std::size_t nCount) {
    const int nSatLow = static_cast<int>(CFaceTracker::USABLE_LOWER[1]);
    const int nSatHigh = static_cast<int>(CFaceTracker::USABLE_UPPER[1]);
    const int nValueLow = static_cast<int>(CFaceTracker::USABLE_LOWER[2]);
    for (std::size_t i = 0; i < nCount; ++i) {
        const int s = pHsv[3 * i + 1];
        const int v = pHsv[3 * i + 2];
        pHue[i] = pHsv[3 * i];
        // Hue and value need no upper test, as a byte cannot exceed 255. Saturation 199 with value
        // 75 gives 255; saturation 200 gives 0.
        pMask[i] = s >= nSatLow && s <= nSatHigh && v >= nValueLow ? 255 : 0;
    }
}

} // namespace

void SplitUsableHue(const cv::Mat& hsv, cv::Mat& hue, cv::Mat& mask) {
    CV_Assert(hsv.type() == CV_8UC3);
    hue.create(hsv.size(), CV_8UC1);
    mask.create(hsv.size(), CV_8UC1);
    for (int y = 0; y < hsv.rows; ++y)
        SplitUsableHueRow(hsv.ptr(y), hue.ptr(y), mask.ptr(y), static_cast<std::size_t>(hsv.cols));
}

void CountHues(const cv::Mat& hue, const cv::Mat& mask, cv::Mat& histogram) {
    CV_Assert(hue.type() == CV_8UC1 && mask.type() == CV_8UC1 && hue.size() == mask.size());
    // One bin per hue, the bins of bytes 180..255 counted and dropped.
    std::array<int, 256> counts{};
    // The images may be views into larger ones, as in LearnHue, so each row is reached through its
    // own pointer.
    for (int y = 0; y < hue.rows; ++y) {
        const std::uint8_t* pHue = hue.ptr(y);
        const std::uint8_t* pMask = mask.ptr(y);
        for (int x = 0; x < hue.cols; ++x)
            counts[pHue[x]] += pMask[x] != 0 ? 1 : 0;
    }
    histogram.create(CFaceTracker::HUE_BINS, 1, CV_32F);
    for (int h = 0; h < CFaceTracker::HUE_BINS; ++h)
        histogram.at<float>(h) = static_cast<float>(counts[static_cast<std::size_t>(h)]);
}

void BackProjectHue(const cv::Mat& hue, const cv::Mat& mask, const cv::Mat& histogram,
                    cv::Mat& backProject) {
    CV_Assert(hue.type() == CV_8UC1 && mask.type() == CV_8UC1 && hue.size() == mask.size());
    CV_Assert(histogram.type() == CV_32F && histogram.total() == CFaceTracker::HUE_BINS);
    // A byte per hue; hues beyond the histogram's range have no bin.
    std::array<std::uint8_t, 256> bins{};
    // The cast rounds and clamps to 0..255, so a bin of 127.6 becomes 128.
    for (int h = 0; h < CFaceTracker::HUE_BINS; ++h)
        bins[static_cast<std::size_t>(h)] = cv::saturate_cast<std::uint8_t>(histogram.at<float>(h));
    backProject.create(hue.size(), CV_8UC1);
    for (int y = 0; y < hue.rows; ++y) {
        const std::uint8_t* pHue = hue.ptr(y);
        const std::uint8_t* pMask = mask.ptr(y);
        std::uint8_t* pOut = backProject.ptr(y);
        // The AND works as a selection only because the mask holds 0 or 255; a mask value of 1
        // would keep just the lowest bit of the bin.
        for (int x = 0; x < hue.cols; ++x)
            pOut[x] = bins[pHue[x]] & pMask[x];
    }
}

CFaceTracker::CFaceTracker(int nFrameWidth, int nFrameHeight)
    : m_nFrameWidth(nFrameWidth), m_nFrameHeight(nFrameHeight),
      m_hist(cv::Mat::zeros(HUE_BINS, 1, CV_32F)) {
}

bool CFaceTracker::AcceptDetection(const std::vector<cv::Rect>& faces, const cv::Mat& frame) {
    if (!faces.empty()) {
        const cv::Rect previous = m_rcFace;
        cv::Rect face = faces.front();
        for (const auto& candidate : faces)
            if (Area(candidate) > Area(face))
                face = candidate;
        // One close axis is enough to keep the whole previous rectangle, its size included: after
        // a face at (100, 80), one at (102, 160) changes nothing.
        if (WithinHysteresis(face.y, previous.y) || WithinHysteresis(face.x, previous.x))
            face = previous;
        if (Area(face) > Area(m_rcLargest))
            m_rcLargest = face;
        // The largest is updated first, so a face that sets a new record is compared with itself
        // and passes. With a largest of 120x120 = 14400, a face of 69x69 is refused (3 * 4761 =
        // 14283) and one of 70x70 is kept (14700).
        if (3 * Area(face) < Area(m_rcLargest))
            face = {};
        m_rcFace = face;
    }
    // A face refused above arrives here as an empty rectangle. The histogram keeps its old content
    // on this path.
    if (faces.empty() || m_rcFace.width < 1 || m_rcFace.height < 1 || frame.empty()) {
        m_rcFace = {};
        return false;
    }
    FindUsableHue(frame);
    LearnHue();
    return true;
}

void CFaceTracker::FindUsableHue(const cv::Mat& frame) {
    cv::cvtColor(frame, m_hsv, cv::COLOR_BGR2HSV);
    SplitUsableHue(m_hsv, m_hue, m_mask);
}

void CFaceTracker::LearnHue() {
    // A rectangle kept from tracking may reach past the frame: learn from the part inside it.
    const cv::Rect area = m_rcFace & cv::Rect(0, 0, m_hue.cols, m_hue.rows);
    // With no pixel to learn from, the histogram is cleared, so that the hue of an earlier face is
    // not followed.
    if (area.empty()) {
        m_hist.setTo(0);
        return;
    }
    CountHues(m_hue(area), m_mask(area), m_hist);
    double dLargest = 0;
    cv::minMaxLoc(m_hist, nullptr, &dLargest);
    // Scaled per bin in double, as float math would move some back-projection values by 1.
    const double dScale = dLargest > 0 ? 255.0 / dLargest : 0.0;
    for (int i = 0; i < HUE_BINS; ++i) {
        float& bin = m_hist.at<float>(i);
        bin = static_cast<float>(static_cast<double>(bin) * dScale);
    }
}

bool CFaceTracker::Track(const cv::Mat& frame) {
    if (frame.empty() || frame.cols != m_nFrameWidth || frame.rows != m_nFrameHeight)
        return false;
    const cv::Rect face = m_rcFace;
    // Touching an edge already counts as outside: in a frame 480 wide, x = 380 with width 100 is
    // refused.
    if (face.x <= 0 || face.y <= 0 || face.x + face.width >= m_nFrameWidth ||
        face.y + face.height >= m_nFrameHeight)
        return false;
    FindUsableHue(frame);
    BackProjectHue(m_hue, m_mask, m_hist, m_backProject);
    // CamShift writes its result into the window it is given, so it gets a copy.
    cv::Rect component = face;
    const cv::RotatedRect box =
        cv::CamShift(m_backProject, component,
                     cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.01));
    // With no skin in reach CamShift returns an empty box and a grown window; the face stays.
    if (box.size.area() == 0 && box.center == cv::Point2f())
        component = face;
    // A move from (100, 100) to (110, 102) is ignored, one to (110, 106) is taken. Either way the
    // result is true, since tracking ran.
    if (!WithinHysteresis(component.y, face.y) && !WithinHysteresis(component.x, face.x)) {
        m_rcFace.x = component.x;
        m_rcFace.y = component.y;
    }
    return true;
}

} // namespace mirava
