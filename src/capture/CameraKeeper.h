#pragma once

#include "capture/SourceChoice.h"
#include "capture/VideoNodeWatch.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace mirava {

// Keeps the camera in use running, on a thread of its own, so that neither the frame thread nor
// the window ever waits for a camera to be found or opened. Every ROUND it runs
// CSourceChoice::KeepCamera, which takes a lost camera out at once; it looks for a missing camera
// as soon as video nodes change, then once every LOOK_PERIOD for SETTLE_TIME after the change (a
// new node may not be usable at once), and once every LOOK_PERIOD all the time where changes
// cannot be watched.
//
// Threads: construction, Start, Stop and destruction on one thread; the destructor stops.
class CCameraKeeper {
public:
    static constexpr std::chrono::milliseconds ROUND{250};
    static constexpr std::chrono::milliseconds LOOK_PERIOD{1000};
    static constexpr std::chrono::milliseconds SETTLE_TIME{5000};

    CCameraKeeper(CSourceChoice& choice, std::unique_ptr<IVideoNodeWatch> pWatch);
    ~CCameraKeeper();
    CCameraKeeper(const CCameraKeeper&) = delete;
    CCameraKeeper& operator=(const CCameraKeeper&) = delete;

    // Starts the rounds; once.
    void Start();
    // Ends the rounds, waiting for one in progress (which may be opening a camera).
    void Stop();

private:
    void Run();

    CSourceChoice& m_choice;
    std::unique_ptr<IVideoNodeWatch> m_pWatch; // the keeper thread's once started

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_bStop = false; // guarded by m_mutex
    std::thread m_thread;
};

} // namespace mirava
