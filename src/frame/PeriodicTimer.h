#pragma once

#include "frame/WorkerThread.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace mirava {

// Calls a function every period on a thread of its own, on a fixed schedule (a late call does
// not shift the ones after it). Stops and joins in Stop() or the destructor.
class CPeriodicTimer {
public:
    CPeriodicTimer(std::chrono::milliseconds period, std::function<void()> onTick);
    ~CPeriodicTimer();
    CPeriodicTimer(const CPeriodicTimer&) = delete;
    CPeriodicTimer& operator=(const CPeriodicTimer&) = delete;

    void Stop();

private:
    void Run(const std::stop_token& stop);

    std::chrono::milliseconds m_period;
    std::function<void()> m_onTick;
    std::mutex m_mutex; // only for the wait, which nothing else ends
    std::condition_variable_any m_wait;
    CWorkerThread m_thread; // last, as it uses the rest
};

} // namespace mirava
