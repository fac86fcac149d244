/*
 * Owns one V4L2 file descriptor at a time; m_fd is -1 while none is open, so Close may be called
 * repeatedly and Open drops an earlier node first.
 */
#include "capture/V4l2Device.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace mirava {

bool CV4l2Device::Open(const std::string& szPath) {
    Close();
    m_fd = ::open(szPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return m_fd >= 0;
}

void CV4l2Device::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool CV4l2Device::Control(unsigned long nRequest, void* pArg) const {
    int nResult;
    do {
        nResult = ::ioctl(m_fd, nRequest, pArg);
    } while (nResult < 0 && errno == EINTR);
    return nResult >= 0;
}

bool CV4l2Device::QueryVideoCapture(v4l2_capability& cap) const {
    std::memset(&cap, 0, sizeof cap);
    if (!Control(VIDIOC_QUERYCAP, &cap))
        return false;
    // `capabilities` covers the whole physical device, `device_caps` just the opened node, so a
    // camera's metadata node would pass if the first were used when both exist.
    const __u32 nCaps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    const __u32 nMemoryToMemory = V4L2_CAP_VIDEO_M2M | V4L2_CAP_VIDEO_M2M_MPLANE;
    return (nCaps & V4L2_CAP_VIDEO_CAPTURE) && (nCaps & V4L2_CAP_STREAMING) &&
           !(nCaps & nMemoryToMemory);
}

} // namespace mirava
