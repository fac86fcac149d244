#pragma once

#include "capture/SourceChoice.h"
#include "capture/VideoNodeWatch.h"
#include "frame/PeriodicTimer.h"

#include <chrono>
#include <memory>
#include <optional>

namespace mirava {

// How often the camera keeper runs and looks for a missing camera.
struct SCameraKeeperPeriods {
    std::chrono::milliseconds round{250};
    std::chrono::milliseconds lookPeriod{1000};
    std::chrono::milliseconds settleTime{5000};
};

// Keeps the camera in use running, on a thread of its own, so that neither the frame thread nor
// the window ever waits for a camera to be found or opened. Every round it runs
// CSourceChoice::KeepCamera, which takes a lost camera out at once; it looks for a missing camera
// as soon as video nodes change, then once every look period for the settle time after the change
// (a new node may not be usable at once), and once every look period all the time where changes
// cannot be watched.
//
// Threads: construction, Start, Stop and destruction on one thread; the destructor stops.
class CCameraKeeper {
public:
    CCameraKeeper(CSourceChoice& choice, std::unique_ptr<IVideoNodeWatch> pWatch,
                  SCameraKeeperPeriods periods = {});

    // Starts the rounds; once.
    void Start();
    // Ends the rounds, waiting for one in progress (which may be opening a camera).
    void Stop();

private:
    using Clock = std::chrono::steady_clock;

    void Round();

    CSourceChoice& m_choice;
    const SCameraKeeperPeriods m_periods;
    // The rounds' own once started.
    std::unique_ptr<IVideoNodeWatch> m_pWatch;
    Clock::time_point m_lookUntil;
    Clock::time_point m_nextLook;
    std::optional<CPeriodicTimer> m_rounds; // last: stopped before the rest goes
};

} // namespace mirava
