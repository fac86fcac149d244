#pragma once

#include "pipeline/OutputStatus.h"

#include <mutex>

namespace mirava {

// An output's status that one thread sets and any other reads.
class CStatusText {
public:
    SOutputStatus Get() const {
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    void Set(SOutputStatus status) {
        std::lock_guard lock(m_mutex);
        m_status = std::move(status);
    }

private:
    mutable std::mutex m_mutex;
    SOutputStatus m_status; // guarded by m_mutex
};

} // namespace mirava
