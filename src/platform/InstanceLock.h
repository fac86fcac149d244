#pragma once

#include <filesystem>
#include <string_view>

namespace mirava {

// Name of the lock file that keeps Mirava to one copy per user.
inline constexpr char INSTANCE_LOCK_NAME[] = "Mirava";

// The single-instance lock: an exclusive flock on a lock file. The kernel frees it when the
// holder ends in any way, so a copy that crashed or was killed never blocks the next start.
class CInstanceLock {
public:
    enum class EResult {
        ACQUIRED,       // this process holds the lock now
        HELD_ELSEWHERE, // another process holds it
        UNAVAILABLE,    // the lock file cannot be opened; nothing tells whether a copy runs
    };

    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // Opens (creating it, owner-only) the lock file at `file` and takes the lock without
    // waiting. A symbolic link in its place is refused. The lock stays held until this object
    // goes; child processes do not inherit it.
    EResult Acquire(const std::filesystem::path& file);
    bool IsHeld() const { return m_nFd >= 0; }

    // $XDG_RUNTIME_DIR/NAME (Mirava's own by default); without that folder, a lock file of this
    // user's in the temp folder (named with the user id, since the temp folder is shared by
    // every user).
    static std::filesystem::path DefaultLockFile(std::string_view name = INSTANCE_LOCK_NAME);

private:
    int m_nFd = -1;
};

} // namespace mirava
