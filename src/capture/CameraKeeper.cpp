#include "capture/CameraKeeper.h"

namespace mirava {

CCameraKeeper::CCameraKeeper(CSourceChoice& choice, std::unique_ptr<IVideoNodeWatch> pWatch)
    : m_choice(choice), m_pWatch(std::move(pWatch)) {
}

CCameraKeeper::~CCameraKeeper() {
    Stop();
}

void CCameraKeeper::Start() {
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
}

void CCameraKeeper::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CCameraKeeper::Run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point lookUntil = Clock::now() + SETTLE_TIME;
    Clock::time_point nextLook = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_bStop) {
        lock.unlock();
        const Clock::time_point now = Clock::now();
        const bool bChanged = m_pWatch->TakeChanges();
        if (bChanged)
            lookUntil = now + SETTLE_TIME;
        const bool bLook =
            bChanged || ((now < lookUntil || !m_pWatch->IsWatching()) && now >= nextLook);
        if (bLook)
            nextLook = now + LOOK_PERIOD;
        m_choice.KeepCamera(bLook);
        lock.lock();
        m_wake.wait_for(lock, ROUND, [this] { return m_bStop; });
    }
}

} // namespace mirava
