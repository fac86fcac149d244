#include "pipeline/SharedFrameBuffer.h"

#include "platform/Log.h"

#include <cerrno>
#include <unistd.h>

namespace mirava {

std::string VcamBufferName() {
    return std::string(VCAM_BUFFER_NAME) + "-" + std::to_string(geteuid());
}

std::string VcamEventName() {
    return std::string(VCAM_EVENT_NAME) + "-" + std::to_string(geteuid());
}

CSharedFrameBuffer::CSharedFrameBuffer(std::string sectionName, std::string eventName,
                                       std::chrono::milliseconds lockTimeout)
    : m_sectionName(std::move(sectionName)), m_eventName(std::move(eventName)),
      m_lockTimeout(lockTimeout) {
}

CSharedFrameBuffer::~CSharedFrameBuffer() {
    Unlock();
}

bool CSharedFrameBuffer::Open() {
    if (!m_section.OpenOrCreate(m_sectionName, VCAM_SECTION_BYTES, OUTPUT_FRAME_BYTES)) {
        const int nError = errno;
        if (const auto& refused = m_section.GetRefusedAccess())
            Refuse(m_sectionName, "shared memory", *refused);
        else
            LogLine("Could not map view of file (" + std::to_string(nError) + ").\n");
        return false;
    }
    // Another failure here is silent: Lock then fails and every frame is dropped.
    if (!m_event.OpenOrCreate(m_eventName, 1) && m_event.GetRefusedAccess()) {
        Refuse(m_eventName, "semaphore", *m_event.GetRefusedAccess());
        m_section.Close();
        return false;
    }
    return true;
}

void CSharedFrameBuffer::Refuse(const std::string& name, const char* szKind,
                                const SObjectAccess& access) {
    m_openProblem = "Virtual camera off: " + name + " (" + szKind + ") belongs to " +
                    DescribeAccess(access) +
                    ", so another user could read the frames or hold the lock; remove it to use "
                    "the virtual camera.";
    LogLine(m_openProblem + "\n");
}

bool CSharedFrameBuffer::Lock() {
    if (!m_section.IsOpen() || m_bLocked)
        return false;
    const auto start = std::chrono::steady_clock::now();
    m_bLocked = m_event.TimedWait(m_lockTimeout) || TakeOverAbandonedLock();
    if (m_bLocked) {
        m_outOfReachSince.reset();
        return true;
    }
    if (!m_outOfReachSince)
        m_outOfReachSince = start;
    ++m_nDropped;
    return false;
}

bool CSharedFrameBuffer::TakeOverAbandonedLock() {
    if (!m_outOfReachSince ||
        std::chrono::steady_clock::now() - *m_outOfReachSince < VCAM_ABANDONED_AFTER ||
        m_event.MayBeHeldElsewhere())
        return false;
    // A holder that posted and went away after the wait ended left the lock free: taken the
    // ordinary way, so that the count never exceeds 1.
    if (m_event.TimedWait(std::chrono::milliseconds(0)))
        return true;
    ++m_nRecoveries;
    std::printf("Recovered the virtual camera buffer from a reader that ended while holding it.\n");
    std::fflush(stdout);
    return true;
}

bool CSharedFrameBuffer::Unlock() {
    if (!m_bLocked)
        return false;
    m_bLocked = false;
    return m_event.Post();
}

} // namespace mirava
