#pragma once

#include "pipeline/PreviewSink.h"

#include <atomic>
#include <functional>
#include <mutex>

#include <opencv2/core.hpp>

class QPainter;

namespace mirava {

// The preview's double buffer between the worker and the UI thread. The worker converts each
// composed frame into the back picture, swaps it to the front under a short lock and asks for
// one repaint; further frames before the UI has taken that request ask for none. The UI paints
// the front picture under the same lock, so the worker never waits longer than one paint.
class CPreviewBuffer final : public IPreviewSink {
public:
    // `requestRepaint` runs on the worker thread and must only queue the repaint.
    explicit CPreviewBuffer(std::function<void()> requestRepaint);

    // Worker thread.
    void DrawPreview(const cv::Mat& frame) override;

    // UI thread: the repaint request has been taken; the next frame asks again.
    void RepaintTaken() { m_bRepaintAsked.store(false); }
    // UI thread: paints the newest frame 1:1 with its top-left corner at the origin; false,
    // painting nothing, before the first frame.
    bool Paint(QPainter& painter) const;

private:
    std::function<void()> m_requestRepaint;
    std::atomic<bool> m_bRepaintAsked{false};
    cv::Mat m_back; // worker only
    mutable std::mutex m_mutex;
    cv::Mat m_front; // guarded by m_mutex
};

} // namespace mirava
