#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <opencv2/core.hpp>

namespace mirava {

// Hands the newest frame from the thread that makes frames to the thread that grabs them. The two
// swap images under a short lock, so nothing is copied and, once both images have their size,
// nothing is allocated. A frame not taken before the next one is made is dropped.
class CNewestFrame {
public:
    // The maker: `frame` becomes the newest frame, and gets back an image to reuse.
    void Publish(cv::Mat& frame);
    // The grabber: when a frame came since the last Take, swaps it into `frame` (whose image
    // goes back to the maker) and returns true.
    bool Take(cv::Mat& frame);
    // Waits up to `timeout` for a frame to come, without taking it; false when none came, or
    // once the maker has ended.
    bool WaitForFrame(std::chrono::milliseconds timeout);
    // The maker has ended: waits end at once.
    void End();
    // Back to the start: no frame, not ended.
    void Reset();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    cv::Mat m_newest;      // guarded by m_mutex
    bool m_bFresh = false; // guarded by m_mutex
    bool m_bEnded = false; // guarded by m_mutex
};

} // namespace mirava
