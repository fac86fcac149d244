#include "pipeline/SharedFrameBuffer.h"

#include "platform/Log.h"

#include <cerrno>
#include <cstring>

namespace mirava {

namespace {

// "NAME (KIND) belongs to user 'WHO' (uid N), mode M".
std::string Taken(const std::string& name, const char* szKind, const SObjectAccess& access) {
    return name + " (" + szKind + ") belongs to " + DescribeAccess(access);
}

} // namespace

CSharedFrameBuffer::CSharedFrameBuffer(CVcamLookup lookup, std::chrono::milliseconds lockTimeout)
    : m_names(lookup.GetWellKnown()), m_lookup(std::move(lookup)), m_lockTimeout(lockTimeout) {
}

CSharedFrameBuffer::CSharedFrameBuffer(std::string sectionName, std::string eventName,
                                       std::chrono::milliseconds lockTimeout)
    : m_names{std::move(sectionName), std::move(eventName)}, m_lockTimeout(lockTimeout) {
}

CSharedFrameBuffer::~CSharedFrameBuffer() {
    Unlock();
    if (!m_published)
        return;
    // The record first: a reader never finds it naming objects that are gone. Readers that have
    // the objects open keep them.
    m_lookup->Withdraw(*m_published);
    RemoveNames(m_names);
}

bool CSharedFrameBuffer::Open() {
    // Two writers would take turns, and a reader would see their frames alternate. A claim that
    // cannot be made (no runtime folder of this user's alone) tells nothing: the buffer is used
    // as before.
    const std::optional<std::filesystem::path> claim =
        m_lookup ? m_lookup->GetWriterClaim() : std::nullopt;
    if (claim && m_claim.Acquire(*claim) == CInstanceLock::EResult::HELD_ELSEWHERE) {
        Tell("Virtual camera buffer left alone: another copy of Mirava feeds it.");
        return false;
    }
    std::string taken;
    if (OpenNamed(taken)) {
        if (m_lookup)
            m_lookup->RemoveRecord();
        return true;
    }
    if (taken.empty())
        return false;
    if (m_lookup)
        return OpenPrivate(taken);
    Tell("Virtual camera off: " + taken +
         ", so another user could read the frames or hold the lock; remove it to use the "
         "virtual camera.");
    return false;
}

bool CSharedFrameBuffer::OpenNamed(std::string& taken) {
    if (!m_section.OpenOrCreate(m_names.section, VCAM_SECTION_BYTES, OUTPUT_FRAME_BYTES)) {
        const int nError = errno;
        if (const auto& refused = m_section.GetRefusedAccess())
            taken = Taken(m_names.section, "shared memory", *refused);
        else
            LogLine("Could not map view of file (" + std::to_string(nError) + ").\n");
        return false;
    }
    // Another failure here is silent: Lock then fails and every frame is dropped.
    if (!m_event.OpenOrCreate(m_names.event, 1) && m_event.GetRefusedAccess()) {
        taken = Taken(m_names.event, "semaphore", *m_event.GetRefusedAccess());
        m_section.Close();
        return false;
    }
    return true;
}

bool CSharedFrameBuffer::OpenPrivate(const std::string& taken) {
    std::string problem;
    const std::optional<SVcamNames> names = CreatePrivate(problem);
    if (names) {
        m_published = m_lookup->Publish(*names, problem);
        if (!m_published) {
            m_section.Close();
            m_event.Close();
            RemoveNames(*names);
        }
    }
    if (!m_published) {
        Tell("Virtual camera off: " + taken + ", and " + problem +
             "; remove it to use the virtual camera.");
        return false;
    }
    m_names = *names;
    Tell("Virtual camera on private names: " + taken + ", so readers find the names in " +
         m_lookup->GetRecordPath().string() + ".");
    return true;
}

std::optional<SVcamNames> CSharedFrameBuffer::CreatePrivate(std::string& problem) {
    // Names nobody can guess are taken by nobody; another try only guards against the
    // impossible.
    for (int nTry = 0; nTry < 3; ++nTry) {
        const SVcamNames names = m_lookup->MakePrivateNames();
        if (names.section.empty()) {
            errno = EIO;
            break;
        }
        if (CreatePair(names))
            return names;
        if (errno != EEXIST)
            break;
    }
    problem = std::string("private names could not be made (") + std::strerror(errno) + ")";
    return std::nullopt;
}

bool CSharedFrameBuffer::CreatePair(const SVcamNames& names) {
    if (!m_section.CreateNew(names.section, VCAM_SECTION_BYTES, OUTPUT_FRAME_BYTES))
        return false;
    if (m_event.CreateNew(names.event, 1))
        return true;
    // The semaphore's name may be somebody else's: only the section is removed.
    const int nError = errno;
    m_section.Close();
    CSharedMemory::Remove(names.section);
    errno = nError;
    return false;
}

void CSharedFrameBuffer::RemoveNames(const SVcamNames& names) {
    CSharedMemory::Remove(names.section);
    CNamedSemaphore::Remove(names.event);
}

void CSharedFrameBuffer::Tell(std::string status) {
    m_openStatus = std::move(status);
    LogLine(m_openStatus + "\n");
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
    LogLine("Recovered the virtual camera buffer from a reader that ended while holding it.\n");
    return true;
}

bool CSharedFrameBuffer::Unlock() {
    if (!m_bLocked)
        return false;
    m_bLocked = false;
    return m_event.Post();
}

} // namespace mirava
