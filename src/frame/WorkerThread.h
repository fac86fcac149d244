#pragma once

#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace mirava {

// A thread of Mirava's own, the one way every room starts and stops one: it runs `body` under a
// name the system shows (top -H, a debugger, /proc/<pid>/task/*/comm), the body watches its stop
// token, and RequestStop or the destructor asks it to stop; the destructor then joins it, so the
// thread never outlives what it uses. A wait of the body ends at once when the stop is asked for
// when it is made with the token (std::condition_variable_any::wait with a stop token, or
// CNewestValue::Wait).
//
// Threads: RequestStop from any thread; construction, Stop and destruction on the owner's.
class CWorkerThread {
public:
    // Not running.
    CWorkerThread() = default;
    // Starts `body` on a thread named `name` (the system keeps its first 15 characters), at the
    // niceness `nNiceness` (0: the owner's), so that work that may wait does not take the
    // frame thread's turn.
    CWorkerThread(std::string name, std::function<void(std::stop_token)> body, int nNiceness = 0);
    ~CWorkerThread();
    CWorkerThread(CWorkerThread&&) noexcept = default;
    CWorkerThread& operator=(CWorkerThread&& other) noexcept;
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    bool IsRunning() const { return m_thread.joinable(); }
    // Returns at once; the body sees the stop on its token. Any thread.
    void RequestStop() { m_thread.request_stop(); }
    // RequestStop and wait for the body to return.
    void Stop();

private:
    std::jthread m_thread;
};

} // namespace mirava
