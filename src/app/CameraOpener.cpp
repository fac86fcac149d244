/*
 * Runs one job at a time on a worker thread. Run starts it, the job's messages collect in a list
 * without a lock, and a queued OnJobDone joins the thread and shows them. Wait joins early and
 * discards them instead.
 */
#include "app/CameraOpener.h"

#include <QCursor>
#include <QGuiApplication>

namespace mirava {

namespace {

// Set on the thread that runs a job: what it says waits for the UI thread.
thread_local bool t_bInJob = false;

} // namespace

void CCameraOpener::CJobMessages::ShowMessage(const std::string& szText) {
    if (t_bInJob)
        m_texts.push_back(szText);
    else
        m_show.ShowMessage(szText);
}

CCameraOpener::CCameraOpener(IUserMessages& show, QObject* pParent)
    : QObject(pParent), m_jobMessages(show) {
}

CCameraOpener::~CCameraOpener() {
    Wait();
}

void CCameraOpener::Wait() {
    if (EndJob())
        m_jobMessages.m_texts.clear();
}

bool CCameraOpener::EndJob() {
    if (!m_thread.IsRunning())
        return false;
    // Once the thread is joined, the UI thread alone touches m_texts.
    m_thread.Stop();
    QGuiApplication::restoreOverrideCursor();
    emit BusyChanged(false);
    return true;
}

bool CCameraOpener::Run(std::function<void()> job) {
    if (IsBusy())
        return false;
    // Qt stacks override cursors, so EndJob restores exactly one for each job.
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    m_thread = CWorkerThread("mirava-camera", [this, job = std::move(job)](const std::stop_token&) {
        t_bInJob = true;
        job();
        // Queued to the UI thread, because the worker cannot join itself.
        QMetaObject::invokeMethod(this, &CCameraOpener::OnJobDone, Qt::QueuedConnection);
    });
    emit BusyChanged(true);
    return true;
}

void CCameraOpener::OnJobDone() {
    if (!EndJob())
        return; // waited for already
    std::vector<std::string> texts;
    texts.swap(m_jobMessages.m_texts);
    if (!m_bDropMessages)
        for (const std::string& szText : texts)
            m_jobMessages.m_show.ShowMessage(szText);
}

} // namespace mirava
