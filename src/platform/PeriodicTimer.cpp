#include "platform/PeriodicTimer.h"

namespace mirava {

// The thread starts in the initializer list and uses the other members at once, so m_thread must
// stay the last one declared.
CPeriodicTimer::CPeriodicTimer(std::chrono::milliseconds period, std::function<void()> onTick)
    : m_period(period), m_onTick(std::move(onTick)), m_thread([this] { Run(); }) {
}

CPeriodicTimer::~CPeriodicTimer() {
    Stop();
}

void CPeriodicTimer::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_cond.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CPeriodicTimer::Run() {
    auto next = std::chrono::steady_clock::now() + m_period;
    std::unique_lock lock(m_mutex);
    while (!m_cond.wait_until(lock, next, [this] { return m_bStop; })) {
        // Unlocked during the callback, so Stop can set its flag meanwhile; its join then waits
        // for the callback to end.
        lock.unlock();
        m_onTick();
        lock.lock();
        next += m_period;
        // After a long stall (a suspended machine), resume the schedule from now.
        const auto now = std::chrono::steady_clock::now();
        // With a 100 ms period, a call due at 100 that ends at 130 leaves the next at 200; one
        // that ends at 250 moves it to 350.
        if (next < now)
            next = now + m_period;
    }
}

} // namespace mirava
