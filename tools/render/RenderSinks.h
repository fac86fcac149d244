#pragma once

#include "pipeline/FrameBuffer.h"
#include "pipeline/LoopbackOutput.h"
#include "pipeline/PreviewSink.h"
#include "pipeline/YuyvStreamOutput.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

namespace mirava {

// Saves composed frames as DIR/000000.png, DIR/000001.png, ... up to a limit.
class CPngFrameWriter final : public IPreviewSink {
public:
    CPngFrameWriter(std::filesystem::path dir, long nLimit);

    // Creates the folder and checks that a file can be written in it; false with a message.
    bool Prepare(std::string& error);
    void DrawPreview(const cv::Mat& frame) override;

    long GetWritten() const { return m_nWritten; }
    long GetFailed() const { return m_nFailed; }

private:
    std::filesystem::path m_dir;
    long m_nLimit;
    long m_nWritten = 0;
    long m_nFailed = 0;
};

// Saves composed frames as one video file, 20 frames per second: Motion JPEG in .avi, MPEG-4
// part 2 in .mp4.
class CVideoFrameWriter final : public IPreviewSink {
public:
    explicit CVideoFrameWriter(std::filesystem::path file);

    // Opens the file for 480x360 frames; false with a message.
    bool Prepare(std::string& error);
    void DrawPreview(const cv::Mat& frame) override;

private:
    std::filesystem::path m_file;
    cv::VideoWriter m_writer;
};

// The outputs of each composed frame besides the shared buffer: the frame writer of --out, the
// loopback device of --vcam and the raw stream of --yuyv-out, each optional. Their status lines
// go to a stream when they change.
class CFrameOutputs final : public IPreviewSink {
public:
    IPreviewSink* m_pWriter = nullptr;
    std::unique_ptr<CLoopbackOutput> m_pLoopback;
    std::unique_ptr<CYuyvStreamOutput> m_pStream;

    // Opens the device and the stream; false when the stream cannot be opened.
    bool Open();
    void DrawPreview(const cv::Mat& frame) override;
    // Prints the statuses that changed since the last call. Any thread.
    void ReportChanges(std::FILE* pOut);
    // Whether the raw stream has ended (its reader went away). Any thread.
    bool StreamEnded() const { return m_pStream && m_pStream->HasEnded(); }

private:
    std::vector<std::string> m_reported;
};

// Output that is never opened: the frames are made and discarded.
class CNoFrameBuffer final : public IFrameBuffer {
public:
    bool Open() override { return false; }
    bool Lock() override { return false; }
    bool Unlock() override { return false; }
    std::uint8_t* GetView() override { return nullptr; }
};

} // namespace mirava
