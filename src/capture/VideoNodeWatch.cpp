/*
 * Reduces inotify events on a folder to one answer: whether a numbered video node changed since
 * the last call. The constructor sets up the descriptor, TakeChanges empties its queue, and -1
 * stands for having no watch.
 */
#include "capture/VideoNodeWatch.h"

#include "capture/V4l2DeviceProbe.h"

#include <array>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace mirava {

CVideoNodeWatch::CVideoNodeWatch(const std::filesystem::path& devFolder)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    constexpr std::uint32_t EVENTS =
        IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM;
    // Without a watch the descriptor would stay silent for good, so it is given up and IsWatching
    // reports false.
    if (m_fd >= 0 && inotify_add_watch(m_fd, devFolder.c_str(), EVENTS) < 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

CVideoNodeWatch::~CVideoNodeWatch() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool CVideoNodeWatch::TakeChanges() {
    if (m_fd < 0)
        return false;
    bool bChanged = false;
    alignas(inotify_event) std::array<char, 4096> buffer;
    // Reads on after a match until the queue is empty, or the leftovers would report the same
    // change again on the next call.
    for (;;) {
        const ssize_t nRead = ::read(m_fd, buffer.data(), buffer.size());
        if (nRead <= 0)
            return bChanged; // drained (EAGAIN), or the watch failed
        for (ssize_t nAt = 0; nAt + static_cast<ssize_t>(sizeof(inotify_event)) <= nRead;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + nAt, sizeof event);
            const char* szName = buffer.data() + nAt + sizeof event;
            // The event queue overflowed: anything may have changed.
            if ((event.mask & IN_Q_OVERFLOW) ||
                (event.len > 0 &&
                 VideoNodeNumber(std::string(szName, strnlen(szName, event.len))) >= 0))
                bChanged = true;
            // len includes the zero padding after the name: "video0" padded to 16 bytes gives a
            // step of 16 + 16 = 32.
            nAt += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}

} // namespace mirava
