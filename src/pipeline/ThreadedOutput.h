#pragma once

#include "frame/NewestValue.h"
#include "frame/WorkerThread.h"
#include "pipeline/FrameOutput.h"

#include <atomic>
#include <memory>
#include <vector>

namespace mirava {

// An output whose writes may wait (MayWait), written on a thread of its own: each frame is copied
// into a newest-frame hand-off, and the thread writes the newest one it finds. However long a
// write waits (a reader holding a lock, a slow disk), the tick and the other outputs go on; this
// output misses the frames that came meanwhile. Stop (or the destructor) writes the frame still
// waiting, then ends the thread, so a recording ends with the last frame.
class CThreadedOutput final : public IFrameOutput {
public:
    explicit CThreadedOutput(std::unique_ptr<IFrameOutput> pOutput);
    ~CThreadedOutput() override;
    CThreadedOutput(const CThreadedOutput&) = delete;
    CThreadedOutput& operator=(const CThreadedOutput&) = delete;

    // Opens the output and starts the thread.
    bool Open() override;
    // The output's need once open, while it has not ended.
    std::optional<SFrameNeed> NextNeed() override;
    void Write(const SOutputFrame& frame) override;
    bool HasEnded() const override { return m_pOutput->HasEnded(); }
    SOutputStatus GetStatus() const override { return m_pOutput->GetStatus(); }

    // Writes what is waiting and ends the thread. Owner's thread.
    void Stop();
    // Frames handed over but replaced by a newer one before the thread came to them.
    long GetMissedFrames() const { return m_nMissed.load(); }

private:
    // A frame copied out of the tick, with what it was made for.
    struct SCopy {
        std::vector<std::uint8_t> bytes;
        SOutputFrame frame;
    };
    void Run(const std::stop_token& stop);
    void WriteCopy(SCopy& copy);

    std::unique_ptr<IFrameOutput> m_pOutput;
    std::optional<SFrameNeed> m_need; // fixed once open
    SCopy m_handed;                   // the frame thread's
    SCopy m_writing;                  // the output thread's
    // Made when the output opens, with a buffer of the need's size.
    std::optional<CNewestValue<SCopy>> m_frames;
    std::uint64_t m_nLastWritten = 0; // the output thread's: the last frame's number
    std::atomic<long> m_nMissed{0};
    CWorkerThread m_thread; // last, as it uses the rest
};

} // namespace mirava
