#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace mirava {

// The tracker's per-pixel steps, each one loop over images kept from frame to frame (OpenCV's
// inRange and calcBackProject give the same bytes but allocate on every call).
// The hue plane of a CV_8UC3 hue-saturation-value image, and its mask of usable pixels: 255
// where the saturation is 25..199 and the value at least 75, 0 elsewhere.
void SplitUsableHue(const cv::Mat& hsv, cv::Mat& hue, cv::Mat& mask);
// The count of each hue among the pixels of the mask, into `histogram` (HUE_BINS x 1, CV_32F);
// hues beyond the range have no bin.
void CountHues(const cv::Mat& hue, const cv::Mat& mask, cv::Mat& histogram);
// For each pixel of the mask, the histogram's bin of its hue (HUE_BINS bins over 0..180, CV_32F)
// rounded to a byte; 0 where the mask is 0.
void BackProjectHue(const cv::Mat& hue, const cv::Mat& mask, const cv::Mat& histogram,
                    cv::Mat& backProject);

// Keeps the face rectangle of the stack between frames. Used only by the render pass.
class IFaceTracker {
public:
    virtual ~IFaceTracker() = default;
    // Takes the faces a detection found in `frame`; true when it yields a face, which then is
    // the current rectangle. False clears the rectangle.
    virtual bool AcceptDetection(const std::vector<cv::Rect>& faces, const cv::Mat& frame) = 0;
    // Follows the face into `frame`; false when tracking cannot run.
    virtual bool Track(const cv::Mat& frame) = 0;
    virtual cv::Rect GetFace() const = 0;
    virtual void ClearFace() = 0;
};

// The face as a skin-hue histogram followed by CamShift on its back-projection.
class CFaceTracker final : public IFaceTracker {
public:
    // Pixels whose saturation is 25..199 and value at least 75 carry a usable hue.
    static inline const cv::Scalar USABLE_LOWER{0, 25, 75};
    static inline const cv::Scalar USABLE_UPPER{255, 199, 255}; // inclusive
    // Neither detection nor tracking moves the face by this many pixels or fewer.
    static constexpr int HYSTERESIS = 3;
    static constexpr int HUE_BINS = 180;

    // Working images for frames of this size.
    CFaceTracker(int nFrameWidth, int nFrameHeight);

    // Picks the largest face (the first of equal ones), keeps the previous rectangle when the
    // new one is within the hysteresis in x or in y, refuses a face of less than a third of the
    // largest accepted so far, and learns the skin hue inside the result.
    bool AcceptDetection(const std::vector<cv::Rect>& faces, const cv::Mat& frame) override;
    // One CamShift step. Runs only while the rectangle lies strictly inside the frame; moves the
    // rectangle only when the face moved by more than the hysteresis in both x and y, and never
    // changes its size.
    bool Track(const cv::Mat& frame) override;
    cv::Rect GetFace() const override { return m_rcFace; }
    void ClearFace() override { m_rcFace = {}; }

    cv::Rect GetLargest() const { return m_rcLargest; }
    const cv::Mat& GetHistogram() const { return m_hist; }

private:
    void FindUsableHue(const cv::Mat& frame);
    void LearnHue();

    int m_nFrameWidth;
    int m_nFrameHeight;
    cv::Mat m_hsv;
    cv::Mat m_hue;
    cv::Mat m_mask;
    cv::Mat m_hist; // HUE_BINS x 1, CV_32F
    cv::Mat m_backProject;
    cv::Rect m_rcFace;
    cv::Rect m_rcLargest; // never shrinks
};

} // namespace mirava
