/*
 * Drives a V4L2 device node with plain system calls on the one descriptor that Open stores and
 * Close gives back. Failures come back as false or nullptr with errno left for the caller. A
 * signal makes Control and Write repeat their call, while the wait just ends early.
 * QueryVideoCapture goes through the interface, so it works on a scripted device as well.
 */
#include "platform/V4l2Device.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace mirava {

bool QueryVideoCapture(IV4l2Device& device, v4l2_capability& cap) {
    std::memset(&cap, 0, sizeof cap);
    if (!device.Control(VIDIOC_QUERYCAP, &cap))
        return false;
    // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node alone, while capabilities
    // covers the whole physical device.
    const __u32 nCaps =
        (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    const __u32 nMemoryToMemory = V4L2_CAP_VIDEO_M2M | V4L2_CAP_VIDEO_M2M_MPLANE;
    return (nCaps & V4L2_CAP_VIDEO_CAPTURE) && (nCaps & V4L2_CAP_STREAMING) &&
           !(nCaps & nMemoryToMemory);
}

std::string CapabilityText(const __u8* pField, std::size_t nSize) {
    const char* pText = reinterpret_cast<const char*>(pField);
    return std::string(pText, strnlen(pText, nSize));
}

bool CV4l2Device::Open(const std::string& szPath) {
    Close();
    m_fd = ::open(szPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return m_fd >= 0;
}

void CV4l2Device::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second Close harmless: the old number could by then belong to another file.
    m_fd = -1;
}

bool CV4l2Device::Control(unsigned long nRequest, void* pArg) {
    int nResult;
    do {
        nResult = ::ioctl(m_fd, nRequest, pArg);
    } while (nResult < 0 && errno == EINTR);
    return nResult >= 0;
}

void* CV4l2Device::Map(std::size_t nLength, off_t nOffset) {
    void* pStart = ::mmap(nullptr, nLength, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, nOffset);
    return pStart == MAP_FAILED ? nullptr : pStart;
}

void CV4l2Device::Unmap(void* pStart, std::size_t nLength) {
    ::munmap(pStart, nLength);
}

CV4l2Device::EWait CV4l2Device::WaitReadable(int nTimeoutMs) {
    pollfd waiter{m_fd, POLLIN, 0};
    const int nReady = ::poll(&waiter, 1, nTimeoutMs);
    if (nReady <= 0)
        return EWait::TIMEOUT; // or a signal: the next grab tries again
    // Tested before POLLIN, so a device that reports both counts as failed.
    if (waiter.revents & (POLLERR | POLLHUP | POLLNVAL))
        return EWait::FAILED;
    return (waiter.revents & POLLIN) ? EWait::READY : EWait::TIMEOUT;
}

bool CV4l2Device::Write(const void* pData, std::size_t nBytes) {
    ssize_t nWritten;
    do {
        nWritten = ::write(m_fd, pData, nBytes);
    } while (nWritten < 0 && errno == EINTR);
    if (nWritten < 0)
        return false;
    // A short write sets no errno of its own, so the caller gets EIO.
    if (static_cast<std::size_t>(nWritten) != nBytes) {
        errno = EIO;
        return false;
    }
    return true;
}

} // namespace mirava
