#pragma once

#include "pipeline/FrameWorker.h"

#include <atomic>
#include <chrono>
#include <thread>

// Ticks a started worker every millisecond from a thread of its own, much faster than the real
// timer, until Stop() or destruction; for tests that race UI-side changes against ticks.
class CTickDriver {
public:
    explicit CTickDriver(mirava::CFrameWorker& worker)
        : m_thread([this, &worker] {
              while (m_bRunning) {
                  worker.Tick();
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    ~CTickDriver() { Stop(); }
    CTickDriver(const CTickDriver&) = delete;
    CTickDriver& operator=(const CTickDriver&) = delete;

    void Stop() {
        m_bRunning = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_bRunning{true};
    std::thread m_thread;
};

// Waits until the worker has run `nTicks` ticks in all; false when that takes over 10 s (a
// worker that hangs).
inline bool WaitForTicks(const mirava::CFrameWorker& worker, long nTicks) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (worker.GetTickCount() < nTicks) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
