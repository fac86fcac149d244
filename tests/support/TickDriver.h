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
