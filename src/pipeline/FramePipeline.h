#pragma once

#include "effects/FrameRenderer.h"
#include "frame/FrameScaler.h"
#include "frame/FrameSource.h"
#include "frame/WorkFrame.h"
#include "pipeline/FrameOutput.h"
#include "pipeline/OutputStage.h"
#include "pipeline/PreviewSink.h"
#include "pipeline/TickTimes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace mirava {

// The work of one tick: grab the newest source frame, scale its 4:3 centre into the 480x360
// working frame (a wider or taller source is cropped, never squeezed), let the effects draw on
// it, hand it to the preview and the composed picture to the output stage. The working images
// are allocated once, here.
//
// Threads: Tick(), OpenOutputs() and CloseOutputs() run on the thread that makes the frames (the
// worker); SetSource() on the UI thread; AddOutput() before the outputs are opened. The source
// lock keeps a replacement from destroying the source while the worker grabs from it.
class CFramePipeline {
public:
    // The preview and the tick times are optional. With `bOutputThreads` (real time) an output
    // whose writes may wait writes on a thread of its own (COutputStage).
    explicit CFramePipeline(IFrameRenderer& effects, IPreviewSink* pPreview = nullptr,
                            ITickTimes* pTimes = nullptr, bool bOutputThreads = false);

    // Outputs get the frames in the order they were added.
    void AddOutput(std::unique_ptr<IFrameOutput> pOutput) { m_outputs.Add(std::move(pOutput)); }
    // Opens every output; false when one cannot be used. The ticks run in any case.
    bool OpenOutputs() { return m_outputs.Open(); }
    // After the last tick: what waits on the outputs' own threads is written, the threads end.
    void CloseOutputs() { m_outputs.Close(); }

    // Replaces the frame source (nullptr: none, the black placeholder is shown) and returns the
    // previous one. Waits for a grab in progress, which is bounded by the source.
    std::unique_ptr<IFrameSource> SetSource(std::unique_ptr<IFrameSource> pSource);

    void Tick();

    // True once the current source has given a frame; false again when it is replaced. Any
    // thread.
    bool HasSourceFrame() const { return m_bSourceFrame.load(); }

    // The outputs' statuses, in the order the outputs were added. Any thread, once the outputs
    // are added.
    std::vector<SOutputStatus> GetOutputStatuses() const { return m_outputs.GetStatuses(); }
    const COutputStage& GetOutputs() const { return m_outputs; }

    const cv::Mat& GetWorkFrame() const { return m_workFrame; }

private:
    void GrabAndScale();

    IFrameRenderer& m_effects;
    IPreviewSink* m_pPreview;
    ITickTimes* m_pTimes;
    COutputStage m_outputs;

    std::mutex m_sourceMutex;
    std::unique_ptr<IFrameSource> m_pSource; // guarded by m_sourceMutex
    std::atomic<bool> m_bSourceFrame{false};

    cv::Mat m_placeholder;
    CFrameScaler m_scaler; // guarded by m_sourceMutex
    cv::Mat m_sourceFrame; // the last source frame at the working size, before any effect
    cv::Mat m_workFrame;
};

} // namespace mirava
