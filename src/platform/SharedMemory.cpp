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
// falls back to opening what the other one made. With CREATE_NEW only the exclusive creation,
// with OPEN_EXISTING only the opening.
int OpenOrCreateFd(const std::string& name, std::size_t nCreateSize, EOpenMode eMode,
                   bool& bCreated) {
    for (int nTry = 0; nTry < 3; ++nTry) {
        int fd = -1;
        if (eMode != EOpenMode::CREATE_NEW) {
            fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
            if (fd >= 0) {
                bCreated = false;
                return fd;
            }
            if (errno != ENOENT || eMode == EOpenMode::OPEN_EXISTING)
                return -1;
        }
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
        if (errno != EEXIST || eMode == EOpenMode::CREATE_NEW)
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
    return Open(name, nCreateSize, nMapSize, EOpenMode::OPEN_OR_CREATE);
}

bool CSharedMemory::CreateNew(const std::string& name, std::size_t nCreateSize,
                              std::size_t nMapSize) {
    return Open(name, nCreateSize, nMapSize, EOpenMode::CREATE_NEW);
}

bool CSharedMemory::OpenExisting(const std::string& name, std::size_t nMapSize) {
    return Open(name, 0, nMapSize, EOpenMode::OPEN_EXISTING);
}

bool CSharedMemory::Open(const std::string& name, std::size_t nCreateSize, std::size_t nMapSize,
                         EOpenMode eMode) {
    Close();
    m_refusedAccess.reset();
    bool bCreated = false;
    const int fd = OpenOrCreateFd(name, nCreateSize, eMode, bCreated);
    if (fd < 0) {
        // Another user's section that this user may not even open is refused all the same.
        const int nError = errno;
        const std::optional<SObjectAccess> access =
            nError == EACCES ? FindAccess(name) : std::nullopt;
        if (access && !IsPrivateToUser(*access)) {
            m_refusedAccess = access;
            errno = EPERM;
        } else {
            errno = nError;
        }
        return false;
    }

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

void CSharedMemory::Remove(const std::string& name) {
    shm_unlink(name.c_str());
}

std::optional<SObjectAccess> CSharedMemory::FindAccess(const std::string& name) {
    // glibc keeps the section "/NAME" as the file /dev/shm/NAME.
    struct stat info {};
    if (name.size() < 2 || name[0] != '/' || lstat(("/dev/shm" + name).c_str(), &info) != 0)
        return std::nullopt;
    return AccessOf(info);
}

void CSharedMemory::Close() {
    if (m_pView)
        munmap(m_pView, m_nMapSize);
    m_pView = nullptr;
    m_nMapSize = 0;
    m_bCreated = false;
}

} // namespace mirava
