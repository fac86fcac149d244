#include "frame/PeriodicTimer.h"

namespace mirava {

CPeriodicTimer::CPeriodicTimer(std::chrono::milliseconds period, std::function<void()> onTick)
    : m_period(period), m_onTick(std::move(onTick)),
      m_thread("mirava-timer", [this](const std::stop_token& stop) { Run(stop); }) {
}

CPeriodicTimer::~CPeriodicTimer() {
    Stop();
}

void CPeriodicTimer::Stop() {
    m_thread.Stop();
}

void CPeriodicTimer::Run(const std::stop_token& stop) {
    auto next = std::chrono::steady_clock::now() + m_period;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Only the stop ends the wait early.
        m_wait.wait_until(lock, stop, next, [] { return false; });
        if (stop.stop_requested())
            return;
        lock.unlock();
        m_onTick();
        lock.lock();
        next += m_period;
        // After a long stall (a suspended machine), resume the schedule from now.
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now + m_period;
    }
}

} // namespace mirava
