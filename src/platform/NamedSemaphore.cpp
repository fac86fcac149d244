/*
 * Opens POSIX named semaphores only after checking the file behind them, and waits on them with a
 * monotonic deadline. The three opening methods differ in the mode they pass to Open, which closes
 * any earlier semaphore, then fills m_pSem together with the device and inode of its file.
 * MayBeHeldElsewhere later looks for that pair in other processes' mappings.
 */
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
    return Open(name, nInitialValue, EOpenMode::OPEN_OR_CREATE);
}

bool CNamedSemaphore::CreateNew(const std::string& name, unsigned nInitialValue) {
    return Open(name, nInitialValue, EOpenMode::CREATE_NEW);
}

bool CNamedSemaphore::OpenExisting(const std::string& name) {
    return Open(name, 0, EOpenMode::OPEN_EXISTING);
}

void CNamedSemaphore::Remove(const std::string& name) {
    sem_unlink(name.c_str());
}

bool CNamedSemaphore::Open(const std::string& name, unsigned nInitialValue, EOpenMode eMode) {
    Close();
    m_refusedAccess.reset();
    // glibc keeps a named semaphore "/NAME" in the file /dev/shm/sem.NAME. Its owner and mode
    // are checked before it is opened; in the sticky /dev/shm only its owner can replace the file
    // meanwhile, and a file that changed between the check and the opening is checked again.
    if (name.size() < 2) {
        errno = EINVAL;
        return false;
    }
    const std::string file = "/dev/shm/sem." + name.substr(1);
    // A file that changes between the check and the opening starts another round; three lost
    // rounds end in EAGAIN.
    for (int nTry = 0; nTry < 3; ++nTry) {
        struct stat before {};
        const bool bExists = lstat(file.c_str(), &before) == 0;
        if (bExists && eMode == EOpenMode::CREATE_NEW) {
            errno = EEXIST;
            return false;
        }
        if (bExists) {
            if (!S_ISREG(before.st_mode) || !IsPrivateToUser(AccessOf(before))) {
                m_refusedAccess = AccessOf(before);
                errno = EPERM;
                return false;
            }
            m_pSem = sem_open(name.c_str(), 0);
        } else if (errno == ENOENT && eMode != EOpenMode::OPEN_EXISTING) {
            // O_EXCL makes this fail with EEXIST if another process created the name since the
            // lstat, so an unchecked semaphore is never adopted here.
            m_pSem = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, nInitialValue);
        } else {
            return false;
        }
        if (m_pSem == SEM_FAILED) {
            if ((errno == ENOENT || errno == EEXIST) && eMode == EOpenMode::OPEN_OR_CREATE)
                continue; // removed or made by another process meanwhile
            return false;
        }
        struct stat after {};
        // A semaphore that existed before must still have the same device and inode; one just made
        // has no earlier identity to compare, so only its access counts.
        if (lstat(file.c_str(), &after) == 0 && IsPrivateToUser(AccessOf(after)) &&
            (!bExists || (after.st_dev == before.st_dev && after.st_ino == before.st_ino))) {
            m_nDevice = after.st_dev;
            m_nInode = after.st_ino;
            return true;
        }
        Close();
    }
    errno = EAGAIN;
    return false;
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
    // The sum may pass one second, so it is carried: 900,000,000 ns plus 250 ms is 1,150,000,000
    // ns, giving one extra second and 150,000,000 ns.
    const long long nNs = deadline.tv_nsec + static_cast<long long>(timeout.count()) * 1000000LL;
    deadline.tv_sec += static_cast<time_t>(nNs / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(nNs % 1000000000LL);
    // The deadline is absolute, so a retry after an interrupting signal does not lengthen the
    // wait.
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
