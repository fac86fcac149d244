#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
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
    ~CDisposer() {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
    }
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
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
        }
        objects.clear();
        m_wake.notify_one();
    }

private:
    void Run() {
        std::vector<std::unique_ptr<T>> doomed;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_bStop || !m_waiting.empty(); });
            if (m_bStop)
                return;
            doomed.swap(m_waiting);
            lock.unlock();
            doomed.clear();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::unique_ptr<T>> m_waiting; // guarded by m_mutex
    bool m_bStop = false;                      // guarded by m_mutex
    std::thread m_thread;
};

} // namespace mirava
