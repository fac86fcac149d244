#pragma once

#include "effects/FrameRenderer.h"
#include "frame/FrameSource.h"
#include "frame/WorkFrame.h"
#include "pipeline/FrameBuffer.h"
#include "pipeline/FrameConversions.h"
#include "pipeline/FrameOutput.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

// An output buffer in ordinary memory whose opening and locking can be made to fail.
class CMemoryFrameBuffer final : public mirava::IFrameBuffer {
public:
    bool Open() override { return m_bOpenable; }
    bool Lock() override {
        ++m_nLocks;
        return m_bLockable;
    }
    bool Unlock() override {
        ++m_nUnlocks;
        return true;
    }
    std::uint8_t* GetView() override { return m_bOpenable ? m_bytes.data() : nullptr; }

    bool m_bOpenable = true;
    bool m_bLockable = true;
    int m_nLocks = 0;
    int m_nUnlocks = 0;
    std::vector<std::uint8_t> m_bytes = std::vector<std::uint8_t>(mirava::OUTPUT_FRAME_BYTES, 0);
};

// An output that keeps the last frame it was given (the composed frame as it stands, unless the
// test asks for another form) and counts its calls; its opening can be made to fail.
class CRecordingOutput final : public mirava::IFrameOutput {
public:
    bool Open() override {
        ++m_nOpens;
        return m_bOpenable;
    }
    std::optional<mirava::SFrameNeed> NextNeed() override { return m_need; }
    void Write(const mirava::SOutputFrame& frame) override {
        m_lastBytes.assign(frame.pBytes, frame.pBytes + frame.nBytes);
        if (frame.need.eFormat == mirava::EFrameFormat::BGR)
            frame.Image().copyTo(m_lastFrame);
        ++m_nWrites;
    }

    bool m_bOpenable = true;
    std::optional<mirava::SFrameNeed> m_need =
        mirava::SFrameNeed{{mirava::WORK_WIDTH, mirava::WORK_HEIGHT}, mirava::EFrameFormat::BGR};
    std::atomic<int> m_nOpens{0};
    std::atomic<int> m_nWrites{0};
    // Read only while no frame is being made.
    cv::Mat m_lastFrame;                   // blue-green-red needs
    std::vector<std::uint8_t> m_lastBytes; // any need
};

// Hands `composed` to `output` as the output stage does: in the form the output asks for, when it
// asks for one. True when the output was given the frame.
inline bool WriteComposed(mirava::IFrameOutput& output, const cv::Mat& composed) {
    thread_local mirava::CFrameConversions conversions;
    thread_local std::uint64_t nFrame = 0;
    const std::optional<mirava::SFrameNeed> need = output.NextNeed();
    if (!need)
        return false;
    conversions.SetFrame(composed, 0, ++nFrame);
    const mirava::SOutputFrame* pFrame = conversions.Get(*need);
    if (!pFrame)
        return false;
    output.Write(*pFrame);
    return true;
}

// Hands `pOutput` to `owner` (a pipeline or an engine) and returns it for the test to inspect.
template <typename TOutput, typename TOwner>
TOutput& AddOutput(TOwner& owner, std::unique_ptr<TOutput> pOutput) {
    TOutput& output = *pOutput;
    owner.AddOutput(std::move(pOutput));
    return output;
}

// A source that runs a function per grab: it may fill the frame and return it, or return null.
class CScriptedSource final : public mirava::IFrameSource {
public:
    using Script = std::function<const cv::Mat*(cv::Mat& frame, int nGrab)>;
    explicit CScriptedSource(Script script) : m_script(std::move(script)) {}
    const cv::Mat* GrabFrame() override { return m_script(m_frame, m_nGrabs++); }

private:
    Script m_script;
    cv::Mat m_frame;
    int m_nGrabs = 0;
};

// An effect stack that calls a function on each frame it renders; without one it draws nothing.
class CScriptedRenderer final : public mirava::IFrameRenderer {
public:
    using Script = std::function<void(cv::Mat& frame)>;
    explicit CScriptedRenderer(Script script = {}) : m_script(std::move(script)) {}
    const cv::Mat& RenderFrame(cv::Mat& frame) override {
        ++m_nRenders;
        if (m_script)
            m_script(frame);
        frame.copyTo(m_output);
        return m_output;
    }
    std::atomic<int> m_nRenders{0};

private:
    Script m_script;
    cv::Mat m_output;
};

// A source of frames of one colour per grab: grab n is uniformly (n, 255 - n, 100) mod 256 in
// blue-green-red, at the given size. Scaling a uniform picture keeps it uniform, so every output
// frame tells which grab it came from and whether it arrived whole.
inline CScriptedSource::Script UniformFrames(int nWidth = 320, int nHeight = 240) {
    return [=](cv::Mat& frame, int nGrab) -> const cv::Mat* {
        frame.create(nHeight, nWidth, CV_8UC3);
        frame.setTo(cv::Scalar(nGrab % 256, 255 - nGrab % 256, 100));
        return &frame;
    };
}
