#include "platform/SharedMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {

namespace {

constexpr mode_t OWNER_ONLY = 0600;

// Opens the existing section, else creates it exclusively; a creation race with another process
// falls back to opening what the other one made.
int OpenOrCreateFd(const std::string& name, std::size_t nCreateSize, bool& bCreated) {
    for (int nTry = 0; nTry < 3; ++nTry) {
        int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd >= 0) {
            bCreated = false;
            return fd;
        }
        if (errno != ENOENT)
            return -1;
        fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, OWNER_ONLY);
        if (fd >= 0) {
            // The umask may have cleared bits; the mode must be exactly owner read-write.
            if (fchmod(fd, OWNER_ONLY) != 0 ||
                ftruncate(fd, static_cast<off_t>(nCreateSize)) != 0) {
                const int nError = errno;
                close(fd);
                shm_unlink(name.c_str());
                errno = nError;
                return -1;
            }
            bCreated = true;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

} // namespace

CSharedMemory::~CSharedMemory() {
    Close();
}

bool CSharedMemory::OpenOrCreate(const std::string& name, std::size_t nCreateSize,
                                 std::size_t nMapSize) {
    Close();
    m_refusedAccess.reset();
    bool bCreated = false;
    const int fd = OpenOrCreateFd(name, nCreateSize, bCreated);
    if (fd < 0)
        return false;

    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int nError = errno;
        close(fd);
        errno = nError;
        return false;
    }
    if (!IsPrivateToUser(AccessOf(info))) {
        m_refusedAccess = AccessOf(info);
        close(fd);
        errno = EPERM;
        return false;
    }
    if (static_cast<std::size_t>(info.st_size) < nMapSize) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    void* pView = mmap(nullptr, nMapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    const int nError = errno;
    close(fd); // the mapping keeps the section alive
    if (pView == MAP_FAILED) {
        errno = nError;
        return false;
    }
    m_pView = static_cast<std::uint8_t*>(pView);
    m_nMapSize = nMapSize;
    m_bCreated = bCreated;
    return true;
}

void CSharedMemory::Close() {
    if (m_pView)
        munmap(m_pView, m_nMapSize);
    m_pView = nullptr;
    m_nMapSize = 0;
    m_bCreated = false;
}

} // namespace mirava
