/*
 * A periodic timer drives Round(), which turns what the node watch reports into one flag for
 * CSourceChoice::KeepCamera: whether this round may look for a missing camera.
 */
#include "capture/CameraKeeper.h"

namespace mirava {

CCameraKeeper::CCameraKeeper(CSourceChoice& choice, std::unique_ptr<IVideoNodeWatch> pWatch,
                             SCameraKeeperPeriods periods)
    : m_choice(choice), m_periods(periods), m_pWatch(std::move(pWatch)) {
}

void CCameraKeeper::Start() {
    if (m_rounds)
        return;
    m_nextLook = Clock::now();
    m_lookUntil = m_nextLook + m_periods.settleTime;
    m_rounds.emplace(m_periods.round, [this] { Round(); });
}

void CCameraKeeper::Stop() {
    if (m_rounds)
        m_rounds->Stop();
}

void CCameraKeeper::Round() {
    const Clock::time_point now = Clock::now();
    const bool bChanged = m_pWatch->TakeChanges();
    if (bChanged)
        m_lookUntil = now + m_periods.settleTime;
    // A change looks at once, even before m_nextLook. With the default periods, later looks follow
    // about 1 s apart until 5 s after it.
    const bool bLook =
        bChanged || ((now < m_lookUntil || !m_pWatch->IsWatching()) && now >= m_nextLook);
    if (bLook)
        m_nextLook = now + m_periods.lookPeriod;
    m_choice.KeepCamera(bLook);
}

} // namespace mirava
