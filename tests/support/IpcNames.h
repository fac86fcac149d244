#pragma once

#include <atomic>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Names of a shared-memory section and a semaphore that no other test (nor a running Mirava)
// uses; both are removed when the object goes.
class CIpcNames {
public:
    CIpcNames() {
        static std::atomic<int> s_nNext{0};
        const std::string suffix = std::to_string(getpid()) + "-" + std::to_string(s_nNext++);
        m_section = "/mirava-test-buffer-" + suffix;
        m_event = "/mirava-test-event-" + suffix;
    }
    ~CIpcNames() {
        shm_unlink(m_section.c_str());
        sem_unlink(m_event.c_str());
    }
    CIpcNames(const CIpcNames&) = delete;
    CIpcNames& operator=(const CIpcNames&) = delete;

    const std::string& Section() const { return m_section; }
    const std::string& Event() const { return m_event; }

private:
    std::string m_section;
    std::string m_event;
};
