/*
 * Decides on each timer round whether CSourceChoice may look for a camera, using two deadlines
 * that Start sets before the timer exists and Round moves afterwards.
 */
#include "capture/CameraKeeper.h"

namespace mirava {

CCameraKeeper::CCameraKeeper(CSourceChoice& choice, std::unique_ptr<IVideoNodeWatch> pWatch)
    : m_choice(choice), m_pWatch(std::move(pWatch)) {
}

void CCameraKeeper::Start() {
    // Stop leaves m_rounds filled, so a Start after it does nothing.
    if (m_rounds)
        return;
    m_nextLook = Clock::now();
    m_lookUntil = m_nextLook + SETTLE_TIME;
    m_rounds.emplace(ROUND, [this] { Round(); });
}

void CCameraKeeper::Stop() {
    if (m_rounds)
        m_rounds->Stop();
}

void CCameraKeeper::Round() {
    const Clock::time_point now = Clock::now();
    const bool bChanged = m_pWatch->TakeChanges();
    if (bChanged)
        m_lookUntil = now + SETTLE_TIME;
    // A change overrides m_nextLook; other looks wait for it.
    const bool bLook =
        bChanged || ((now < m_lookUntil || !m_pWatch->IsWatching()) && now >= m_nextLook);
    if (bLook)
        m_nextLook = now + LOOK_PERIOD;
    m_choice.KeepCamera(bLook);
}

} // namespace mirava
