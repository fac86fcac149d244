#pragma once

#include "frame/FrameScaler.h"
#include "pipeline/FrameBuffer.h"
#include "pipeline/FrameOutput.h"
#include "pipeline/StatusText.h"

#include <memory>

namespace mirava {

// Delivers each frame into an output buffer as the virtual camera reads it: scaled to 320x240
// (bilinear), rows bottom-up, copied under the buffer's lock. A frame whose lock cannot be taken
// in time is dropped.
class CFrameBufferOutput final : public IFrameOutput {
public:
    explicit CFrameBufferOutput(std::unique_ptr<IFrameBuffer> pBuffer);

    bool Open() override;
    void Write(const cv::Mat& frame) override;
    // What the buffer said when it was opened: why it is not used, or what stands in for it.
    SOutputStatus GetStatus() const override { return m_status.Get(); }

    // Frames copied into the buffer so far.
    long GetDeliveredFrames() const { return m_nDelivered; }

private:
    std::unique_ptr<IFrameBuffer> m_pBuffer;
    CFrameScaler m_scaler;
    cv::Mat m_outputFrame; // 320x240, allocated once
    bool m_bOpen = false;
    long m_nDelivered = 0;
    CStatusText m_status;
};

} // namespace mirava
