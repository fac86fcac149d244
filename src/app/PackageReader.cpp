/*
 * Reads a package and builds its effect on a job thread, then queues the result to this object's
 * own thread. The job and Stop share an SJob, whose mutex decides whether Stop joins the thread or
 * detaches it.
 */
#include "app/PackageReader.h"

namespace mirava {

CPackageReader::CPackageReader(Reader read, Builder build, Done done, QObject* pParent)
    : QObject(pParent), m_read(std::move(read)), m_build(std::move(build)),
      m_done(std::move(done)) {
}

CPackageReader::~CPackageReader() {
    Stop();
}

bool CPackageReader::Read(const std::string& path) {
    if (IsBusy())
        return false;
    m_pJob = std::make_shared<SJob>();
    // The reading step has its own copy of the reader: a job left to itself may outlive this.
    m_thread = std::thread([this, pJob = m_pJob, read = m_read, path] {
        auto pResult = std::make_shared<SResult>();
        pResult->path = path;
        std::vector<std::uint8_t> contents;
        const bool bRead = read(path, contents, pResult->problem);
        {
            // With bLeft set this object may be gone, so the job returns untouched by it; once
            // bReading is false, Stop joins, which keeps m_build valid below.
            std::lock_guard lock(pJob->mutex);
            if (pJob->bLeft)
                return;
            pJob->bReading = false;
        }
        if (bRead)
            pResult->pItem = m_build(std::move(contents), path, pResult->problem);
        QMetaObject::invokeMethod(
            this, [this, pJob, pResult] { OnJobDone(pJob, pResult); }, Qt::QueuedConnection);
    });
    return true;
}

void CPackageReader::Stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_pJob->mutex);
        if (m_pJob->bReading) {
            m_pJob->bLeft = true;
            m_thread.detach();
        }
    }
    if (m_thread.joinable())
        m_thread.join();
    m_pJob.reset();
}

void CPackageReader::OnJobDone(const std::shared_ptr<SJob>& pJob,
                               const std::shared_ptr<SResult>& pResult) {
    // A result queued before Stop joined the thread still arrives, but m_pJob is then null or a
    // newer job's.
    if (pJob != m_pJob)
        return; // stopped meanwhile
    m_thread.join();
    // Cleared before m_done, so the callback can already call Read for the next package.
    m_pJob.reset();
    m_done(pResult->path, std::move(pResult->pItem), pResult->problem);
}

} // namespace mirava
