/*
 * Lets a thread sleep until another raises a flag, kept under a mutex.
 */
#include "platform/AutoResetEvent.h"

namespace mirava {

void CAutoResetEvent::Set() {
    {
        std::lock_guard lock(m_mutex);
        m_bSet = true;
    }
    m_cond.notify_one();
}

void CAutoResetEvent::Wait() {
    std::unique_lock lock(m_mutex);
    // The predicate returns at once for a flag set earlier and ignores spurious wakeups.
    m_cond.wait(lock, [this] { return m_bSet; });
    m_bSet = false;
}

bool CAutoResetEvent::WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    if (!m_cond.wait_for(lock, timeout, [this] { return m_bSet; }))
        return false;
    m_bSet = false;
    return true;
}

} // namespace mirava
