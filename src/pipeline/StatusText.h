#pragma once

#include <mutex>
#include <string>

namespace mirava {

// A status line that one thread sets and any other reads.
class CStatusText {
public:
    std::string Get() const {
        std::lock_guard lock(m_mutex);
        return m_szText;
    }
    void Set(std::string szText) {
        std::lock_guard lock(m_mutex);
        m_szText = std::move(szText);
    }

private:
    mutable std::mutex m_mutex;
    std::string m_szText; // guarded by m_mutex
};

} // namespace mirava
