#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace mirava {

// An unnamed auto-reset event: Set() makes it signalled, a successful wait resets it. Several
// Set() calls before a wait merge into one, which is how ticks that fall due during a busy tick
// collapse into a single pending tick. Any thread may call any method.
class CAutoResetEvent {
public:
    explicit CAutoResetEvent(bool bInitiallySet = false) : m_bSet(bInitiallySet) {}

    void Set();
    void Wait();
    // Returns false when the time ran out without the event being set.
    bool WaitFor(std::chrono::milliseconds timeout);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_bSet;
};

} // namespace mirava
