#pragma once

#include "pipeline/FrameOutput.h"
#include "pipeline/StatusText.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

namespace mirava {

// Raw YUYV frames of CAMERA_OUTPUT_WIDTH x CAMERA_OUTPUT_HEIGHT, one after the other with nothing
// between them, to a file or a pipe: for ffmpeg, ffplay or a recorder. A pipe is written without
// waiting: a reader that falls behind loses whole frames, a frame is never cut, and the tick never
// waits for it. A reader that closes the pipe, or a file that cannot take more, ends the stream;
// the status says so. A closed pipe never raises SIGPIPE. Closing waits a moment for the reader
// to take the rest of a frame begun.
//
// Threads: Open(), NextNeed() and Write() on the frame thread (or, in real time, Write on the
// output's own); GetStatus() and HasEnded() from any thread.
class CYuyvStreamOutput final : public IFrameOutput {
public:
    explicit CYuyvStreamOutput(std::filesystem::path file);
    // Takes over an open descriptor (the standard output moved aside, a pipe); `name` names it
    // in the status.
    CYuyvStreamOutput(int fd, std::string name);
    ~CYuyvStreamOutput() override;
    CYuyvStreamOutput(const CYuyvStreamOutput&) = delete;
    CYuyvStreamOutput& operator=(const CYuyvStreamOutput&) = delete;

    // Creates or truncates the file; false, with the reason in the status, when that fails or
    // the stream would go to a terminal.
    bool Open() override;
    std::optional<SFrameNeed> NextNeed() override;
    void Write(const SOutputFrame& frame) override;
    // A file's writes may wait for the disk.
    bool MayWait() const override { return true; }

    SOutputStatus GetStatus() const override { return m_status.Get(); }
    bool IsOpen() const { return m_fd >= 0; }
    // Any thread: whether the stream has ended (reader gone, file full), and whether it ended
    // for an error (a file that could not take more), the reader's leaving being none.
    bool HasEnded() const override { return m_bEnded; }
    bool Failed() const { return m_bFailed; }
    // Worker thread: frames sent whole, and frames left out because the reader was behind.
    long GetWrittenFrames() const { return m_nWritten; }
    long GetDroppedFrames() const { return m_nDropped; }

private:
    void Send();
    void FinishFrame();
    void Stop(const std::string& szReason);

    std::filesystem::path m_file; // empty when given a descriptor
    std::string m_name;
    int m_fd = -1;
    std::vector<std::uint8_t> m_pending; // the frame being sent
    std::size_t m_nSent = 0;             // of m_pending; all of it when none is pending
    long m_nWritten = 0;
    long m_nDropped = 0;
    std::atomic<bool> m_bEnded{false};
    std::atomic<bool> m_bFailed{false};

    CStatusText m_status;
};

} // namespace mirava
