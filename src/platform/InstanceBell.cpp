#include "platform/InstanceBell.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace mirava {

bool RingInstanceBell(const CPrivateFolder& folder) {
    if (!folder.IsOpen() || !folder.IsPrivateSocket(INSTANCE_BELL_NAME))
        return false;
    const std::string path = (folder.GetPath() / INSTANCE_BELL_NAME).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // A line this short goes whole into an empty socket buffer; a listener that went away is no
    // signal to this process.
    const std::size_t nLength = std::strlen(INSTANCE_BELL_RING);
    const bool bRung =
        connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, INSTANCE_BELL_RING, nLength, MSG_NOSIGNAL) == static_cast<ssize_t>(nLength);
    close(fd);
    return bRung;
}

} // namespace mirava
