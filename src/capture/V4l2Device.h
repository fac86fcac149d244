#pragma once

#include <linux/videodev2.h>
#include <string>

namespace mirava {

// An open V4L2 device node, non-blocking and closed on exec; closed when the object goes.
class CV4l2Device {
public:
    CV4l2Device() = default;
    ~CV4l2Device() { Close(); }
    CV4l2Device(const CV4l2Device&) = delete;
    CV4l2Device& operator=(const CV4l2Device&) = delete;

    bool Open(const std::string& szPath);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int GetFd() const { return m_fd; }

    // One ioctl, repeated when a signal interrupts it. False with errno set when it fails.
    bool Control(unsigned long nRequest, void* pArg) const;

    // The node's capabilities; false when they cannot be read or the node cannot stream video
    // capture (metadata nodes, output-only and memory-to-memory devices).
    bool QueryVideoCapture(v4l2_capability& cap) const;

private:
    int m_fd = -1;
};

} // namespace mirava
