#pragma once

#include "capture/FrameSource.h"
#include "effects/FrameRenderer.h"
#include "pipeline/FrameBuffer.h"
#include "pipeline/PreviewSink.h"

#include <memory>
#include <mutex>

namespace mirava {

inline constexpr int WORK_WIDTH = 480;
inline constexpr int WORK_HEIGHT = 360;

// The work of one tick: grab the newest source frame, scale it into the 480x360 working frame,
// let the effects draw on it, hand it to the preview, scale it to 320x240, turn it bottom-up and
// copy it into the output buffer under its lock. Every image is allocated once, here.
//
// Threads: Tick() and OpenOutput() run on the worker thread; SetSource() on the UI thread. The
// source lock keeps a replacement from destroying the source while the worker grabs from it.
class CFramePipeline {
public:
    CFramePipeline(IFrameRenderer& effects, IFrameBuffer& output, IPreviewSink* pPreview = nullptr);

    // Opens the output buffer. Without it the ticks still run but deliver nothing.
    bool OpenOutput();

    // Replaces the frame source (nullptr: none, the black placeholder is shown) and returns the
    // previous one. Waits for a grab in progress, which is bounded by the source.
    std::unique_ptr<IFrameSource> SetSource(std::unique_ptr<IFrameSource> pSource);

    void Tick();

    const cv::Mat& GetWorkFrame() const { return m_workFrame; }
    // The last output frame, already bottom-up.
    const cv::Mat& GetOutputFrame() const { return m_outputFrame; }
    // Frames copied into the output buffer so far.
    long GetDeliveredFrames() const { return m_nDelivered; }

private:
    void GrabAndScale();
    void Deliver();

    IFrameRenderer& m_effects;
    IFrameBuffer& m_output;
    IPreviewSink* m_pPreview;

    std::mutex m_sourceMutex;
    std::unique_ptr<IFrameSource> m_pSource; // guarded by m_sourceMutex

    cv::Mat m_placeholder;
    cv::Mat m_sourceFrame; // the last source frame at the working size, before any effect
    cv::Mat m_workFrame;
    cv::Mat m_outputFrame;
    bool m_bOutputOpen = false;
    long m_nDelivered = 0;
};

} // namespace mirava
