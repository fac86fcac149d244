#pragma once

#include "capture/UserMessages.h"
#include "frame/WorkerThread.h"

#include <functional>
#include <string>
#include <vector>

#include <QObject>

namespace mirava {

// Opens cameras off the UI thread: opening one may take about two seconds, during which the
// window stays live under a busy cursor. One job at a time. The messages the job gives are kept
// and shown on the UI thread once it is done, in order. UI thread only, but for the job itself.
class CCameraOpener : public QObject {
    Q_OBJECT

public:
    // `show` shows one message on the UI thread.
    explicit CCameraOpener(IUserMessages& show, QObject* pParent = nullptr);
    ~CCameraOpener() override;

    // Messages for whatever the jobs run: shown at once when given on the UI thread, kept until
    // the job is done when given by a job.
    IUserMessages& GetMessages() { return m_jobMessages; }

    // Runs `job` on a thread of its own; false, running nothing, while another job runs.
    bool Run(std::function<void()> job);
    bool IsBusy() const { return m_thread.IsRunning(); }
    // Waits for a running job to end; its messages are dropped.
    void Wait();
    // From now on messages of finished jobs are dropped (the window is going).
    void DropMessages() { m_bDropMessages = true; }

signals:
    // A job has started (true) or ended (false); when it ends, before its messages show.
    void BusyChanged(bool bBusy);

private:
    class CJobMessages final : public IUserMessages {
    public:
        explicit CJobMessages(IUserMessages& show) : m_show(show) {}
        void ShowMessage(const std::string& szText) override;
        IUserMessages& m_show;
        std::vector<std::string> m_texts; // kept from the job
    };

    void OnJobDone();
    // Joins the job's thread; false when no job ran.
    bool EndJob();

    CJobMessages m_jobMessages; // kept texts: the job's thread while it runs, then the UI thread
    CWorkerThread m_thread;
    bool m_bDropMessages = false;
};

} // namespace mirava
