#pragma once

#include "platform/ObjectAccess.h"

#include <chrono>
#include <optional>
#include <semaphore.h>
#include <string>
#include <sys/types.h>

namespace mirava {

// A POSIX named semaphore (sem_open), owner-only. Used between processes as a binary lock:
// value 1 = free. Not thread-safe; one owner thread.
class CNamedSemaphore {
public:
    CNamedSemaphore() = default;
    ~CNamedSemaphore();
    CNamedSemaphore(const CNamedSemaphore&) = delete;
    CNamedSemaphore& operator=(const CNamedSemaphore&) = delete;

    // Opens `name`, creating it with `nInitialValue` when it does not exist; an existing
    // semaphore keeps its value. An existing semaphore that is not this user's alone
    // (IsPrivateToUser) is refused with errno set to EPERM. Returns false with errno set on
    // failure.
    bool OpenOrCreate(const std::string& name, unsigned nInitialValue);
    // As OpenOrCreate, but only a semaphore made now is used: one that exists already fails with
    // errno set to EEXIST.
    bool CreateNew(const std::string& name, unsigned nInitialValue);
    // As OpenOrCreate, but only a semaphore that exists is used: none fails with errno set to
    // ENOENT, and nothing is made.
    bool OpenExisting(const std::string& name);
    void Close();
    // Removes the name `name`; processes that have the semaphore open keep it.
    static void Remove(const std::string& name);
    bool IsOpen() const { return m_pSem != SEM_FAILED; }
    // Who owns the semaphore the last OpenOrCreate refused as not this user's alone; none
    // otherwise.
    const std::optional<SObjectAccess>& GetRefusedAccess() const { return m_refusedAccess; }

    // Waits at most `timeout` (on the monotonic clock) to take one unit. False on time-out,
    // on error, or when not open.
    bool TimedWait(std::chrono::milliseconds timeout);
    bool Post();

    // Whether another process of this user may be holding the semaphore: it has the semaphore
    // open and is not waiting for it. A process that ended no longer has it open. When the
    // semaphore's file cannot be identified the answer is yes.
    bool MayBeHeldElsewhere() const;

private:
    bool Open(const std::string& name, unsigned nInitialValue, EOpenMode eMode);

    sem_t* m_pSem = SEM_FAILED;
    dev_t m_nDevice = 0; // of the file behind the semaphore; 0 when unknown
    ino_t m_nInode = 0;
    std::optional<SObjectAccess> m_refusedAccess;
};

} // namespace mirava
