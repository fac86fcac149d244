#pragma once

#include "pipeline/FrameOutput.h"

#include <filesystem>
#include <string>

#include <opencv2/videoio.hpp>

namespace mirava {

// Saves composed frames as DIR/000000.png, DIR/000001.png, ... up to a limit.
class CPngFrameWriter final : public IFrameOutput {
public:
    CPngFrameWriter(std::filesystem::path dir, long nLimit);

    // Creates the folder and checks that a file can be written in it; false with a message.
    // Called before the output is handed to the engine, so the user learns of it at once.
    bool Prepare(std::string& error);
    bool Open() override { return true; }
    void Write(const cv::Mat& frame) override;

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
class CVideoFrameWriter final : public IFrameOutput {
public:
    explicit CVideoFrameWriter(std::filesystem::path file);

    // Opens the file for 480x360 frames; false with a message. Called before the output is
    // handed to the engine.
    bool Prepare(std::string& error);
    bool Open() override { return m_writer.isOpened(); }
    void Write(const cv::Mat& frame) override;

private:
    std::filesystem::path m_file;
    cv::VideoWriter m_writer;
};

// Keeps the newest composed frame and saves it, scaled by area averaging, as a 24-bit BMP of
// the thumbnail size the effect browser shows.
class CThumbnailWriter final : public IFrameOutput {
public:
    static constexpr int THUMBNAIL_WIDTH = 80;
    static constexpr int THUMBNAIL_HEIGHT = 60;

    explicit CThumbnailWriter(std::filesystem::path file);
    bool Open() override { return true; }
    void Write(const cv::Mat& frame) override;
    // After the last frame; false with a message when there was none or it cannot be written.
    bool Save(std::string& error);

private:
    std::filesystem::path m_file;
    cv::Mat m_last;
    cv::Mat m_thumbnail;
};

} // namespace mirava
