#include "platform/NamedSemaphore.h"

#include "platform/ProcessMaps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace mirava {

CNamedSemaphore::~CNamedSemaphore() {
    Close();
}

bool CNamedSemaphore::OpenOrCreate(const std::string& name, unsigned nInitialValue) {
    Close();
    m_pSem = sem_open(name.c_str(), O_CREAT, 0600, nInitialValue);
    if (m_pSem == SEM_FAILED)
        return false;
    // glibc keeps a named semaphore "/NAME" in the file /dev/shm/sem.NAME.
    struct stat info {};
    if (name.size() > 1 && stat(("/dev/shm/sem." + name.substr(1)).c_str(), &info) == 0) {
        m_nDevice = info.st_dev;
        m_nInode = info.st_ino;
    }
    return true;
}

void CNamedSemaphore::Close() {
    if (m_pSem != SEM_FAILED)
        sem_close(m_pSem);
    m_pSem = SEM_FAILED;
    m_nDevice = 0;
    m_nInode = 0;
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

bool CNamedSemaphore::MayBeHeldElsewhere() const {
    return m_nDevice == 0 || IsMappedByOtherProcessNotWaitingOnIt(m_nDevice, m_nInode);
}

} // namespace mirava
