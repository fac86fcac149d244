#pragma once

#include "frame/FrameSource.h"
#include "frame/WorkerThread.h"

#include <condition_variable>
#include <mutex>
#include <string>

#include <opencv2/videoio.hpp>

namespace mirava {

// A video file played in a loop, one file frame per grab (so files render the same however fast
// frames are asked for). A thread of its own decodes the next frame while the current one is
// shown, and opens the file again at its end, so a grab only takes a frame that is ready.
//
// Threads: Open before the source is handed to the thread that grabs; GrabFrame on one thread at
// a time; the decoding thread is the source's own and ends with it.
class CVideoFileSource final : public IFrameSource {
public:
    CVideoFileSource() = default;
    ~CVideoFileSource() override;
    CVideoFileSource(const CVideoFileSource&) = delete;
    CVideoFileSource& operator=(const CVideoFileSource&) = delete;

    // False when the file cannot be opened or holds no frame. Once.
    bool Open(const std::string& path);
    // The next frame of the file, waiting at most GRAB_TIMEOUT for it to be decoded; nullptr when
    // it is not ready by then, or when the file has ended and cannot be opened again (each grab
    // then tries once more, so a file put back plays again).
    const cv::Mat* GrabFrame() override;

    static constexpr std::chrono::milliseconds GRAB_TIMEOUT{200};

private:
    enum class ENext { WANTED, READY, NONE };

    void Decode(const std::stop_token& stop);
    bool Restart();
    bool ReadFrame(cv::Mat& frame);

    std::string m_path;
    cv::VideoCapture m_video; // the decoding thread's once it runs
    cv::Mat m_decoded;        // the decoding thread's

    std::mutex m_mutex;
    std::condition_variable_any m_changed;
    cv::Mat m_next;              // guarded by m_mutex
    ENext m_eNext = ENext::NONE; // guarded by m_mutex

    cv::Mat m_frame;        // the frame handed out
    CWorkerThread m_thread; // last, as it uses the rest
};

} // namespace mirava
