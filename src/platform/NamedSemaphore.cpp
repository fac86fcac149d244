#include "platform/NamedSemaphore.h"

#include <cerrno>
#include <fcntl.h>
#include <time.h>

namespace mirava {

CNamedSemaphore::~CNamedSemaphore() {
    Close();
}

bool CNamedSemaphore::OpenOrCreate(const std::string& name, unsigned nInitialValue) {
    Close();
    m_pSem = sem_open(name.c_str(), O_CREAT, 0600, nInitialValue);
    return m_pSem != SEM_FAILED;
}

void CNamedSemaphore::Close() {
    if (m_pSem != SEM_FAILED)
        sem_close(m_pSem);
    m_pSem = SEM_FAILED;
}

bool CNamedSemaphore::TimedWait(std::chrono::milliseconds timeout) {
    if (m_pSem == SEM_FAILED)
        return false;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const long long nNs = deadline.tv_nsec + static_cast<long long>(timeout.count()) * 1000000LL;
    deadline.tv_sec += static_cast<time_t>(nNs / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(nNs % 1000000000LL);
    for (;;) {
        if (sem_clockwait(m_pSem, CLOCK_MONOTONIC, &deadline) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool CNamedSemaphore::Post() {
    return m_pSem != SEM_FAILED && sem_post(m_pSem) == 0;
}

} // namespace mirava
