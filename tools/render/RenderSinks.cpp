#include "RenderSinks.h"

#include "RenderOptions.h"
#include "pipeline/FramePipeline.h"

#include <cstdio>
#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

constexpr double VIDEO_FRAMES_PER_SECOND = 20.0;

} // namespace

CPngFrameWriter::CPngFrameWriter(std::filesystem::path dir, long nLimit)
    : m_dir(std::move(dir)), m_nLimit(nLimit) {
}

bool CPngFrameWriter::Prepare(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    if (ec || !std::filesystem::is_directory(m_dir)) {
        error = "cannot create folder '" + m_dir.string() + "'" + (ec ? ": " + ec.message() : "");
        return false;
    }
    const auto probe = m_dir / ".mirava-write-test";
    const bool bWritable = static_cast<bool>(std::ofstream(probe));
    std::filesystem::remove(probe, ec);
    if (!bWritable) {
        error = "cannot write into folder '" + m_dir.string() + "'";
        return false;
    }
    return true;
}

void CPngFrameWriter::Write(const cv::Mat& frame) {
    if (m_nLimit >= 0 && m_nWritten >= m_nLimit)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "%06ld.png", m_nWritten);
    bool bOk = false;
    try {
        bOk = cv::imwrite((m_dir / name).string(), frame);
    } catch (const cv::Exception&) {
    }
    bOk ? ++m_nWritten : ++m_nFailed;
}

CThumbnailWriter::CThumbnailWriter(std::filesystem::path file) : m_file(std::move(file)) {
}

void CThumbnailWriter::Write(const cv::Mat& frame) {
    frame.copyTo(m_last);
}

bool CThumbnailWriter::Save(std::string& error) {
    if (m_last.empty()) {
        error = "no frame was made for the thumbnail '" + m_file.string() + "'";
        return false;
    }
    cv::resize(m_last, m_thumbnail, cv::Size(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT), 0, 0,
               cv::INTER_AREA);
    bool bOk = false;
    try {
        bOk = cv::imwrite(m_file.string(), m_thumbnail);
    } catch (const cv::Exception&) {
    }
    if (!bOk)
        error = "cannot write the thumbnail '" + m_file.string() + "'";
    return bOk;
}

CVideoFrameWriter::CVideoFrameWriter(std::filesystem::path file) : m_file(std::move(file)) {
}

bool CVideoFrameWriter::Prepare(std::string& error) {
    const int nFourcc = LowerExtension(m_file) == ".mp4"
                            ? cv::VideoWriter::fourcc('m', 'p', '4', 'v')
                            : cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    try {
        m_writer.open(m_file.string(), cv::CAP_FFMPEG, nFourcc, VIDEO_FRAMES_PER_SECOND,
                      cv::Size(WORK_WIDTH, WORK_HEIGHT));
    } catch (const cv::Exception&) {
    }
    if (!m_writer.isOpened()) {
        error = "cannot write the video '" + m_file.string() + "'";
        return false;
    }
    return true;
}

void CVideoFrameWriter::Write(const cv::Mat& frame) {
    m_writer.write(frame);
}

} // namespace mirava
