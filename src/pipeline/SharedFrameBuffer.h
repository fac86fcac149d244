#pragma once

#include "pipeline/FrameBuffer.h"
#include "pipeline/VcamLookup.h"
#include "platform/InstanceLock.h"
#include "platform/NamedSemaphore.h"
#include "platform/SharedMemory.h"

#include <chrono>
#include <optional>
#include <string>

namespace mirava {

// Size and timing of the virtual camera's buffer.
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
// frames would be readable by others, or the lock held by them. Anyone can take those names
// first, so in their place the writer makes a pair nobody can guess, exclusively and owner-only,
// and publishes them where readers look (CVcamLookup); it says so once, naming the object that
// was taken and its owner, and withdraws them when it goes. With names given outright, or without
// a private runtime folder to publish in, Open says which object is taken and whose and fails,
// and the program runs on without the virtual camera.
//
// A reader that dies while it holds the semaphore leaves it at 0 for good, and the named
// semaphore outlives every process. When the lock has been out of reach for a while and every
// other process of this user that has the semaphore open is waiting for it, its holder is gone:
// the writer takes the lock over in its place (the value stays 0 until the writer posts it, so it
// never exceeds 1) and says so once. A live reader that holds the lock, however slow, is not
// waiting for it and keeps it.
class CSharedFrameBuffer final : public IFrameBuffer {
public:
    // At the well-known names of `lookup`, or at private names it publishes when those are taken.
    explicit CSharedFrameBuffer(CVcamLookup lookup = CVcamLookup::ForThisUser(),
                                std::chrono::milliseconds lockTimeout = VCAM_LOCK_TIMEOUT);
    // At exactly these names, never others: for tests and tools that must not disturb a running
    // virtual camera.
    CSharedFrameBuffer(std::string sectionName, std::string eventName,
                       std::chrono::milliseconds lockTimeout = VCAM_LOCK_TIMEOUT);
    ~CSharedFrameBuffer() override;

    // Opens the section made by a reader, else creates it; maps its first 230400 bytes; then
    // opens or creates the semaphore (value 1 when new, value kept when it exists). When mapping
    // fails, logs "Could not map view of file (<errno>).\n" and returns false. An object that is
    // not this user's alone is left alone: private names take their place where a lookup allows,
    // and the log and GetOpenStatus say so; otherwise they say which object it is and whose, and
    // Open returns false. At the well-known names it removes a record left behind, which would
    // lead readers away. With a lookup the buffer is the user's camera, which one writer feeds:
    // while another copy of Mirava does, Open says so and returns false, and keeps out of it.
    bool Open() override;
    // Waits at most the lock time-out; false means the frame should be dropped. Takes over a
    // lock whose holder has ended.
    bool Lock() override;
    // Posts the semaphore only when this writer holds it, so it stays binary.
    bool Unlock() override;
    std::uint8_t* GetView() override { return m_section.GetView(); }
    std::string GetOpenStatus() const override { return m_openStatus; }
    // The names in use once open.
    const SVcamNames& GetNames() const { return m_names; }

    // Frames that Lock could not take in time.
    long GetDroppedFrames() const { return m_nDropped; }
    // Locks taken over from readers that ended while holding them.
    long GetRecoveries() const { return m_nRecoveries; }

private:
    // Opens m_names. False with `taken` saying which object is not this user's alone, when one is.
    bool OpenNamed(std::string& taken);
    // Makes and publishes private names in place of the well-known ones, which `taken` says why
    // are not used.
    bool OpenPrivate(const std::string& taken);
    // New private names with both objects made; none, and `problem` says why, when they cannot
    // be.
    std::optional<SVcamNames> CreatePrivate(std::string& problem);
    // Makes both objects at `names`, exclusively; false with errno set.
    bool CreatePair(const SVcamNames& names);
    static void RemoveNames(const SVcamNames& names);
    // Logs `status` and keeps it for GetOpenStatus.
    void Tell(std::string status);
    bool TakeOverAbandonedLock();

    SVcamNames m_names;
    std::optional<CVcamLookup> m_lookup;      // none when the names were given outright
    CInstanceLock m_claim;                    // with a lookup: this writer feeds the user's buffer
    std::optional<SFileIdentity> m_published; // the record of private names made here
    std::chrono::milliseconds m_lockTimeout;
    CSharedMemory m_section;
    CNamedSemaphore m_event;
    bool m_bLocked = false;
    long m_nDropped = 0;
    long m_nRecoveries = 0;
    std::string m_openStatus;
    // When the current run of failed locks began; none while locks succeed.
    std::optional<std::chrono::steady_clock::time_point> m_outOfReachSince;
};

} // namespace mirava
