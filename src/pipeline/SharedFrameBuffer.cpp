#include "pipeline/SharedFrameBuffer.h"

#include "platform/Log.h"

#include <cerrno>

namespace mirava {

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
        LogLine("Could not map view of file (" + std::to_string(nError) + ").\n");
        return false;
    }
    // A failure here is silent: Lock then fails and every frame is dropped.
    m_event.OpenOrCreate(m_eventName, 1);
    return true;
}

bool CSharedFrameBuffer::Lock() {
    if (!m_section.IsOpen() || m_bLocked)
        return false;
    m_bLocked = m_event.TimedWait(m_lockTimeout);
    if (!m_bLocked)
        ++m_nDropped;
    return m_bLocked;
}

bool CSharedFrameBuffer::Unlock() {
    if (!m_bLocked)
        return false;
    m_bLocked = false;
    return m_event.Post();
}

} // namespace mirava
