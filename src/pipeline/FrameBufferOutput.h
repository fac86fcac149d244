#pragma once

#include "pipeline/FrameBuffer.h"
#include "pipeline/FrameOutput.h"
#include "pipeline/StatusText.h"

#include <atomic>
#include <memory>
#include <string>

namespace mirava {

// Delivers each frame into an output buffer as the virtual camera reads it: 320x240, rows
// bottom-up, copied under the buffer's lock. A frame whose lock cannot be taken in time is
// dropped; waiting for the lock is why, in real time, this output writes on a thread of its own
// (MayWait), and while a reader holds the lock the status says so.
class CFrameBufferOutput final : public IFrameOutput {
public:
    explicit CFrameBufferOutput(std::unique_ptr<IFrameBuffer> pBuffer);

    bool Open() override;
    std::optional<SFrameNeed> NextNeed() override;
    void Write(const SOutputFrame& frame) override;
    bool MayWait() const override { return true; }
    // What the buffer said when it was opened (why it is not used, or what stands in for it),
    // and that a reader holds its lock while one does.
    SOutputStatus GetStatus() const override { return m_status.Get(); }

    // Frames copied into the buffer so far, and frames dropped for want of the lock.
    long GetDeliveredFrames() const { return m_nDelivered.load(); }
    long GetDroppedFrames() const { return m_nDropped.load(); }

private:
    // Frames in a row that show a reader no longer holds the lock back: a second's worth.
    static constexpr int FLOWING_AGAIN = 20;

    void SetHeld(bool bHeld);

    std::unique_ptr<IFrameBuffer> m_pBuffer;
    bool m_bOpen = false;
    bool m_bHeld = false;       // a reader has held the lock back of late
    int m_nDeliveredInARow = 0; // since the last frame dropped
    std::string m_openStatus;
    std::atomic<long> m_nDelivered{0};
    std::atomic<long> m_nDropped{0};
    CStatusText m_status;
};

} // namespace mirava
