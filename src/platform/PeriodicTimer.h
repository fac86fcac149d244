#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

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
    void Run();

    std::chrono::milliseconds m_period;
    std::function<void()> m_onTick;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bStop = false; // guarded by m_mutex
    std::thread m_thread;
};

} // namespace mirava
