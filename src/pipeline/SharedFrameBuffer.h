#pragma once

#include "pipeline/FrameBuffer.h"
#include "platform/NamedSemaphore.h"
#include "platform/SharedMemory.h"

#include <chrono>
#include <optional>
#include <string>

namespace mirava {

// Names and sizes the virtual camera expects. Each user has a buffer and a lock of their own:
// the names are these followed by "-" and the effective user id ("/VCAMBUFFER-1000").
inline constexpr char VCAM_BUFFER_NAME[] = "/VCAMBUFFER";
inline constexpr char VCAM_EVENT_NAME[] = "/VCAMBUFFEREVENT";
std::string VcamBufferName();
std::string VcamEventName();
inline constexpr std::size_t VCAM_SECTION_BYTES = 640 * 480 * 3; // 921600
inline constexpr std::chrono::milliseconds VCAM_LOCK_TIMEOUT{500};
// A lock out of reach this long, while every other process that has it open waits for it, was
// left by a reader that ended while holding it.
inline constexpr std::chrono::milliseconds VCAM_ABANDONED_AFTER{1500};

// Writer side of the virtual camera's shared frame buffer: the section "/VCAMBUFFER-<uid>"
// (owner-only POSIX shared memory, 921600 bytes when we create it, of which the first 230400 are
// mapped) and the semaphore "/VCAMBUFFEREVENT-<uid>" used as a binary lock (1 = free). A reader
// takes the semaphore, copies one frame and posts it again. Used by one thread.
//
// Either object found made by another user, or open to group or others, is not used at all: the
// frames would be readable by others, or the lock held by them. Open then says so and fails, and
// the program runs on without the virtual camera.
//
// A reader that dies while it holds the semaphore leaves it at 0 for good, and the named
// semaphore outlives every process. When the lock has been out of reach for a while and every
// other process of this user that has the semaphore open is waiting for it, its holder is gone:
// the writer takes the lock over in its place (the value stays 0 until the writer posts it, so it
// never exceeds 1) and says so once. A live reader that holds the lock, however slow, is not
// waiting for it and keeps it.
class CSharedFrameBuffer final : public IFrameBuffer {
public:
    // Other names serve tests and tools that must not disturb a running virtual camera.
    explicit CSharedFrameBuffer(std::string sectionName = VcamBufferName(),
                                std::string eventName = VcamEventName(),
                                std::chrono::milliseconds lockTimeout = VCAM_LOCK_TIMEOUT);
    ~CSharedFrameBuffer() override;

    // Opens the section made by a reader, else creates it; maps its first 230400 bytes; then
    // opens or creates the semaphore (value 1 when new, value kept when it exists). When mapping
    // fails, logs "Could not map view of file (<errno>).\n" and returns false. An object that is
    // not this user's alone is left alone: logs which one and whose it is, and returns false.
    bool Open() override;
    // Waits at most the lock time-out; false means the frame should be dropped. Takes over a
    // lock whose holder has ended.
    bool Lock() override;
    // Posts the semaphore only when this writer holds it, so it stays binary.
    bool Unlock() override;
    std::uint8_t* GetView() override { return m_section.GetView(); }
    std::string GetOpenProblem() const override { return m_openProblem; }

    // Frames that Lock could not take in time.
    long GetDroppedFrames() const { return m_nDropped; }
    // Locks taken over from readers that ended while holding them.
    long GetRecoveries() const { return m_nRecoveries; }

private:
    bool TakeOverAbandonedLock();
    // Logs and keeps why an object that is not this user's alone is not used.
    void Refuse(const std::string& name, const char* szKind, const SObjectAccess& access);

    std::string m_sectionName;
    std::string m_eventName;
    std::chrono::milliseconds m_lockTimeout;
    CSharedMemory m_section;
    CNamedSemaphore m_event;
    bool m_bLocked = false;
    long m_nDropped = 0;
    long m_nRecoveries = 0;
    std::string m_openProblem;
    // When the current run of failed locks began; none while locks succeed.
    std::optional<std::chrono::steady_clock::time_point> m_outOfReachSince;
};

} // namespace mirava
