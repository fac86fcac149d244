/*
 * Takes an exclusive flock on a file and keeps the descriptor in m_nFd, stored only once the lock
 * is won; closing it in the destructor frees the lock.
 */
#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace mirava {

CInstanceLock::~CInstanceLock() {
    if (m_nFd >= 0)
        close(m_nFd);
}

CInstanceLock::EResult CInstanceLock::Acquire(const std::filesystem::path& file) {
    if (m_nFd >= 0)
        return EResult::ACQUIRED;
    const int nFd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (nFd < 0)
        return EResult::UNAVAILABLE;
    if (flock(nFd, LOCK_EX | LOCK_NB) != 0) {
        // close may overwrite errno, so the reason flock failed is saved first; only EWOULDBLOCK
        // means another holder.
        const int nError = errno;
        close(nFd);
        return nError == EWOULDBLOCK ? EResult::HELD_ELSEWHERE : EResult::UNAVAILABLE;
    }
    m_nFd = nFd;
    return EResult::ACQUIRED;
}

std::filesystem::path CInstanceLock::DefaultLockFile(std::string_view name) {
    const char* szRuntime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value falls through to the temp folder, where uid 1000 gives
    // Mirava-1000 by default.
    if (szRuntime && *szRuntime == '/')
        return std::filesystem::path(szRuntime) / name;
    std::error_code error;
    std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    if (error)
        temp = "/tmp";
    return temp / (std::string(name) + "-" + std::to_string(getuid()));
}

} // namespace mirava
