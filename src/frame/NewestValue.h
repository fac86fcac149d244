#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <utility>

namespace mirava {

// The newest value from the thread that makes values to one that takes them, the one hand-off
// every room uses for frames, masks and faces. Neither side ever waits for the other's work: each
// holds the lock only to swap its value with the box's. So nothing is copied, and once the three
// values (the maker's, the box's, the taker's) have their buffers, nothing is allocated. A value
// not taken before the next one is made is dropped: a slow taker gets the newest, never a queue.
//
// T is swappable and default-constructible. Any number of threads may call; usually one makes
// and one takes.
template <typename T>
class CNewestValue {
public:
    CNewestValue() = default;
    // The box starts with `initial` as its own value (not one to take): buffers made now are
    // what the first Publish hands back, so that not even the first value allocates.
    explicit CNewestValue(T initial) : m_value(std::move(initial)) {}
    CNewestValue(const CNewestValue&) = delete;
    CNewestValue& operator=(const CNewestValue&) = delete;

    // The maker: `value` becomes the newest value and gets back the box's old one to reuse.
    void Publish(T& value) {
        {
            std::lock_guard lock(m_mutex);
            using std::swap;
            swap(m_value, value);
            m_bFresh = true;
        }
        m_changed.notify_all();
    }

    // The taker: when a value came since the last Take, swaps it into `value` (whose old value goes
    // back to the maker) and returns true.
    bool Take(T& value) {
        std::lock_guard lock(m_mutex);
        if (!m_bFresh)
            return false;
        using std::swap;
        swap(m_value, value);
        m_bFresh = false;
        return true;
    }

    // Waits until a value is there to take, the maker has ended, `stop` is asked for or `timeout`
    // has passed; true when a value is there (not taken yet).
    bool Wait(std::stop_token stop, std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, stop, timeout, [this] { return m_bFresh || m_bEnded; });
        return m_bFresh;
    }
    bool Wait(std::chrono::milliseconds timeout) { return Wait({}, timeout); }
    // The same without a time bound.
    bool Wait(const std::stop_token& stop) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, stop, [this] { return m_bFresh || m_bEnded; });
        return m_bFresh;
    }

    // The maker has ended: waits end at once, until Reset.
    void End() {
        {
            std::lock_guard lock(m_mutex);
            m_bEnded = true;
        }
        m_changed.notify_all();
    }
    // Back to the start: no value to take, not ended.
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_value = T();
        m_bFresh = false;
        m_bEnded = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    T m_value{};           // guarded by m_mutex
    bool m_bFresh = false; // guarded by m_mutex
    bool m_bEnded = false; // guarded by m_mutex
};

} // namespace mirava
