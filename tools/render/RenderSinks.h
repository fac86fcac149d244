#pragma once

#include "pipeline/FrameOutput.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/videoio.hpp>

namespace mirava {

// Where --out saves the composed frames. The first frame that cannot be saved ends the saving:
// the frames saved before it stay whole, and the renderer stops and reports the error.
//
// Threads: frames come on the frame thread (in real time, on the output's own: saving may wait
// for the disk); Prepare and Finish on the main thread, Finish only after the last frame; Failed
// on any thread.
class CFrameFileWriter : public IFrameOutput {
public:
    // Makes the output ready for frames; false with a message. Called before the output is
    // handed to the engine, so the user learns of it at once.
    virtual bool Prepare(std::string& error) = 0;
    bool Open() override { return true; }
    // The composed frame as it stands, while no frame has failed.
    std::optional<SFrameNeed> NextNeed() final;
    void Write(const SOutputFrame& frame) final;
    bool MayWait() const final { return true; }
    bool HasEnded() const final { return Failed(); }
    // True once a frame could not be saved.
    bool Failed() const { return m_bFailed.load(); }
    // Completes the output; false with the error of the frame that could not be saved, or of
    // the completion itself.
    virtual bool Finish(std::string& error);

protected:
    // Saves one frame; false with a message.
    virtual bool Save(const cv::Mat& frame, std::string& error) = 0;

private:
    std::atomic<bool> m_bFailed{false};
    std::string m_error; // set on the frame thread before m_bFailed
};

// Saves composed frames as DIR/000000.png, DIR/000001.png, ... up to a limit. Each is written
// under a temporary name and renamed when whole, so no frame file is ever cut short.
class CPngFrameWriter final : public CFrameFileWriter {
public:
    CPngFrameWriter(std::filesystem::path dir, long nLimit);

    // Creates the folder and checks that a file can be written in it.
    bool Prepare(std::string& error) override;

    long GetWritten() const { return m_nWritten; }

private:
    bool Save(const cv::Mat& frame, std::string& error) override;

    std::filesystem::path m_dir;
    long m_nLimit;
    long m_nWritten = 0;
    std::vector<std::uint8_t> m_encoded; // reused from frame to frame
};

// Saves composed frames as one video file, 20 frames per second: Motion JPEG in .avi, MPEG-4
// part 2 in .mp4.
class CVideoFrameWriter final : public CFrameFileWriter {
public:
    explicit CVideoFrameWriter(const std::filesystem::path& file);

    // Opens the file for 480x360 frames.
    bool Prepare(std::string& error) override;
    // Closes the file and checks that it plays.
    bool Finish(std::string& error) override;

private:
    // The video writer reports no failed write, and a file cut off by a full disk loses its
    // index (an MPEG-4 file then plays not at all): saving stops while the file system still has
    // room to close the file properly.
    static constexpr std::uintmax_t CLOSING_RESERVE_BYTES = 1 << 20;
    static constexpr std::uintmax_t INDEX_BYTES_PER_FRAME = 64;

    bool Save(const cv::Mat& frame, std::string& error) override;

    std::filesystem::path m_file;
    cv::VideoWriter m_writer;
    long m_nWritten = 0;
};

// Keeps the newest composed frame and saves it, scaled by area averaging, as a 24-bit BMP of
// the thumbnail size the effect browser shows, and at twice that size as <name>@2x.png beside
// it, for screens of twice the density.
class CThumbnailWriter final : public IFrameOutput {
public:
    static constexpr int THUMBNAIL_WIDTH = 80;
    static constexpr int THUMBNAIL_HEIGHT = 60;

    explicit CThumbnailWriter(std::filesystem::path file);
    bool Open() override { return true; }
    std::optional<SFrameNeed> NextNeed() override;
    void Write(const SOutputFrame& frame) override;
    // After the last frame; false with a message when there was none or it cannot be written.
    bool Save(std::string& error);

private:
    std::filesystem::path m_file;
    cv::Mat m_last;
    cv::Mat m_thumbnail;
};

} // namespace mirava
