#pragma once

#include "frame/WorkerThread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace mirava {

// Destroys on a thread of its own what it is handed, so that letting go of large objects (whose
// memory goes back to the system page by page) never costs the thread that lets go: the frame
// thread hands over what it removes and goes on. The thread starts with the first hand-over. The
// destructor joins it and destroys whatever is still waiting on the calling thread.
//
// Threads: Dispose from any one thread at a time; construction and destruction on the owner's.
template <typename T>
class CDisposer {
public:
    CDisposer() = default;
    ~CDisposer() { m_thread.Stop(); }
    CDisposer(const CDisposer&) = delete;
    CDisposer& operator=(const CDisposer&) = delete;

    // Takes every object of `objects` (which is left empty) for destruction.
    void Dispose(std::vector<std::unique_ptr<T>>& objects) {
        if (objects.empty())
            return;
        {
            std::lock_guard lock(m_mutex);
            for (auto& pObject : objects)
                m_waiting.push_back(std::move(pObject));
        }
        objects.clear();
        m_wake.notify_one();
        if (!m_thread.IsRunning())
            m_thread =
                CWorkerThread("mirava-dispose", [this](const std::stop_token& stop) { Run(stop); });
    }

private:
    void Run(const std::stop_token& stop) {
        std::vector<std::unique_ptr<T>> doomed;
        std::unique_lock lock(m_mutex);
        while (m_wake.wait(lock, stop, [this] { return !m_waiting.empty(); })) {
            doomed.swap(m_waiting);
            lock.unlock();
            doomed.clear();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::vector<std::unique_ptr<T>> m_waiting; // guarded by m_mutex
    CWorkerThread m_thread;                    // last, as it uses the rest
};

} // namespace mirava
