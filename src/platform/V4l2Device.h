#pragma once

#include <cstddef>
#include <linux/videodev2.h>
#include <string>
#include <sys/types.h>

namespace mirava {

// What Mirava needs from a V4L2 device node, a camera it captures from or a virtual camera it
// writes to: a seam, so that the streaming logic can be driven by a scripted device in tests.
class IV4l2Device {
public:
    enum class EWait { READY, TIMEOUT, FAILED };

    virtual ~IV4l2Device() = default;
    virtual bool Open(const std::string& szPath) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // One ioctl. False with errno set when it fails.
    virtual bool Control(unsigned long nRequest, void* pArg) = 0;
    // Maps a driver buffer into memory; nullptr when that fails.
    virtual void* Map(std::size_t nLength, off_t nOffset) = 0;
    virtual void Unmap(void* pStart, std::size_t nLength) = 0;
    // Waits up to nTimeoutMs for a filled buffer. FAILED when the device reports an error
    // (unplugged, stream stopped).
    virtual EWait WaitReadable(int nTimeoutMs) = 0;
    // Writes one frame to an output device. False with errno set when it fails or is cut short.
    virtual bool Write(const void* pData, std::size_t nBytes) = 0;
};

// The node's capabilities; false when they cannot be read or the node cannot stream video capture
// (metadata nodes, output-only and memory-to-memory devices).
bool QueryVideoCapture(IV4l2Device& device, v4l2_capability& cap);

// A fixed-size text field of a V4L2 record, which need not end with a zero byte.
std::string CapabilityText(const __u8* pField, std::size_t nSize);

// A real device node, non-blocking and closed on exec; closed when the object goes.
class CV4l2Device final : public IV4l2Device {
public:
    CV4l2Device() = default;
    ~CV4l2Device() override { Close(); }
    CV4l2Device(const CV4l2Device&) = delete;
    CV4l2Device& operator=(const CV4l2Device&) = delete;

    bool Open(const std::string& szPath) override;
    void Close() override;
    bool IsOpen() const override { return m_fd >= 0; }
    // Repeated when a signal interrupts it.
    bool Control(unsigned long nRequest, void* pArg) override;
    void* Map(std::size_t nLength, off_t nOffset) override;
    void Unmap(void* pStart, std::size_t nLength) override;
    EWait WaitReadable(int nTimeoutMs) override;
    // Never waits: a full device answers EAGAIN.
    bool Write(const void* pData, std::size_t nBytes) override;

private:
    int m_fd = -1;
};

} // namespace mirava
