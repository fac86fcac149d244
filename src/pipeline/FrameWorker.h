#pragma once

#include "frame/WorkerThread.h"
#include "pipeline/FramePipeline.h"
#include "platform/AutoResetEvent.h"

#include <atomic>

namespace mirava {

// The worker thread: waits for a tick, runs one pipeline tick, and again, until asked to stop.
// Ticks that arrive while a tick runs merge into one (auto-reset event), so at most one frame is
// made per tick and no backlog builds up.
//
// Shutdown handshake: RequestStop() sets the stop flag and one last tick; the worker finishes the
// tick it is in (or that last one), leaves its loop and sets the done flag. The destructor does
// the same and joins, so the thread never outlives what it uses.
class CFrameWorker {
public:
    // After `nFrameLimit` ticks (below 0: no limit) the worker leaves its loop by itself, however
    // many ticks and stop requests come.
    explicit CFrameWorker(CFramePipeline& pipeline, long nFrameLimit = -1)
        : m_pipeline(pipeline), m_nFrameLimit(nFrameLimit) {}
    ~CFrameWorker();
    CFrameWorker(const CFrameWorker&) = delete;
    CFrameWorker& operator=(const CFrameWorker&) = delete;

    // Starts the thread (once); it opens the outputs, then waits for ticks.
    void Start();
    // Sets the tick event. Any thread; the 50 ms timer calls it.
    void Tick() { m_tickEvent.Set(); }
    // Any thread. Returns at once; IsDone() tells when the worker has left its loop.
    void RequestStop();
    bool IsDone() const { return m_bWorkerDone.load(); }
    // Waits for the thread to end. Call after RequestStop().
    void Join();

    // Ticks run so far.
    long GetTickCount() const { return m_nTicks.load(); }

private:
    void Run(const std::stop_token& stop);

    CFramePipeline& m_pipeline;
    const long m_nFrameLimit;
    CAutoResetEvent m_tickEvent;
    std::atomic<bool> m_bWorkerDone{true};
    std::atomic<long> m_nTicks{0};
    CWorkerThread m_thread; // last, as it uses the rest
};

} // namespace mirava
