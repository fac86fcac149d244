/*
 * Saves composed frames as numbered PNG pictures, as a pair of thumbnails or as a video. For
 * pictures and videos, Write passes a frame to the writer's own Save and keeps the first failure;
 * after that NextNeed asks for no more frames, and Finish reports the failure. Prepare belongs
 * before the first frame, so that a target that cannot be written shows up early. The thumbnail
 * writer instead keeps the latest frame and makes its files when its Save is called at the end.
 */
#include "RenderSinks.h"

#include "RenderOptions.h"
#include "pipeline/FramePipeline.h"
#include "platform/WriteAll.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace mirava {

namespace {

// 20 frames per second are 50 ms per frame, the step of the effects' clock named in the usage
// text.
constexpr double VIDEO_FRAMES_PER_SECOND = 20.0;

// Writes `bytes` to `path` whole; false with the system's reason. A file that could not be
// written whole is removed.
bool WriteWholeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // errno is taken before close can overwrite it, so a failed write keeps its own reason; the
    // reason from close is used when the write itself went well.
    const int nWriteError = WriteAll(fd, bytes.data(), bytes.size()) ? 0 : errno;
    // Some file systems report a failed write only when the file is closed.
    const bool bClosed = close(fd) == 0;
    if (nWriteError == 0 && bClosed)
        return true;
    error = std::strerror(nWriteError != 0 ? nWriteError : errno);
    unlink(path.c_str());
    return false;
}

} // namespace

namespace {

// Every composed frame as it stands, blue-green-red from the top.
const SFrameNeed COMPOSED_FRAME{{WORK_WIDTH, WORK_HEIGHT}, EFrameFormat::BGR};

} // namespace

std::optional<SFrameNeed> CFrameFileWriter::NextNeed() {
    if (Failed())
        return std::nullopt;
    return COMPOSED_FRAME;
}

void CFrameFileWriter::Write(const SOutputFrame& frame) {
    if (Failed())
        return;
    std::string error;
    if (!Save(frame.Image(), error)) {
        // The text is stored before the flag, so a thread that sees the flag set finds the text
        // complete.
        m_error = error;
        m_bFailed.store(true);
    }
}

bool CFrameFileWriter::Finish(std::string& error) {
    if (!Failed())
        return true;
    error = m_error;
    return false;
}

CPngFrameWriter::CPngFrameWriter(std::filesystem::path dir, long nLimit)
    : m_dir(std::move(dir)), m_nLimit(nLimit) {
}

bool CPngFrameWriter::Prepare(std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    // create_directories returns false for a folder that already exists, so the test looks at ec
    // and at the path itself instead.
    if (ec || !std::filesystem::is_directory(m_dir)) {
        error = "cannot create folder '" + m_dir.string() + "'" + (ec ? ": " + ec.message() : "");
        return false;
    }
    std::string reason;
    const auto probe = m_dir / ".mirava-write-test";
    // The single byte makes the probe a real write, which creating an empty file would not be.
    if (!WriteWholeFile(probe, {0}, reason)) {
        error = "cannot write into folder '" + m_dir.string() + "': " + reason;
        return false;
    }
    std::filesystem::remove(probe, ec);
    return true;
}

bool CPngFrameWriter::Save(const cv::Mat& frame, std::string& error) {
    // At the limit further frames are dropped and count as success; a negative limit means none.
    if (m_nLimit >= 0 && m_nWritten >= m_nLimit)
        return true;
    char name[32];
    std::snprintf(name, sizeof name, "%06ld.png", m_nWritten);
    const std::filesystem::path path = m_dir / name;
    // Frame 12 is written as ".000012.png.partial" and renamed within the folder, so a numbered
    // name stands for a whole picture.
    const std::filesystem::path partial = m_dir / ("." + std::string(name) + ".partial");
    std::string reason = "the picture could not be encoded";
    bool bSaved = false;
    try {
        bSaved =
            cv::imencode(".png", frame, m_encoded) && WriteWholeFile(partial, m_encoded, reason);
    } catch (const cv::Exception&) {
    }
    std::error_code ec;
    if (bSaved) {
        std::filesystem::rename(partial, path, ec);
        bSaved = !ec;
        if (ec) {
            reason = ec.message();
            std::filesystem::remove(partial, ec);
        }
    }
    if (!bSaved) {
        error = "cannot save frame '" + path.string() + "': " + reason + "; the " +
                std::to_string(m_nWritten) + " frames before it are saved";
        return false;
    }
    // Counted after the rename, so the numbers run without gaps and, as they start at 0, the
    // number of a failing frame is also how many were saved.
    ++m_nWritten;
    return true;
}

CThumbnailWriter::CThumbnailWriter(std::filesystem::path file) : m_file(std::move(file)) {
}

std::optional<SFrameNeed> CThumbnailWriter::NextNeed() {
    return COMPOSED_FRAME;
}

void CThumbnailWriter::Write(const SOutputFrame& frame) {
    // Copies the pixels, so m_last does not depend on the frame after this call; a later frame
    // overwrites it.
    frame.Image().copyTo(m_last);
}

bool CThumbnailWriter::Save(std::string& error) {
    if (m_last.empty()) {
        error = "no frame was made for the thumbnail '" + m_file.string() + "'";
        return false;
    }
    std::filesystem::path sharp = m_file;
    sharp.replace_filename(m_file.stem().string() + "@2x.png");
    // Both pictures are written under names of their own and take theirs once both are whole:
    // a full disk leaves neither behind, nor a thumbnail without its sharp picture.
    struct SPicture {
        std::filesystem::path file;
        int nScale;
        std::filesystem::path written;
    };
    SPicture pictures[] = {{m_file, 1, {}}, {sharp, 2, {}}};
    // An empty `written` marks a picture with no temporary file to remove: not yet written, or
    // already renamed.
    const auto removeWritten = [&pictures] {
        for (const SPicture& picture : pictures)
            if (!picture.written.empty())
                unlink(picture.written.c_str());
    };
    for (SPicture& picture : pictures) {
        // INTER_AREA averages the source pixels: from 480x360, the 80x60 picture averages blocks
        // of 6x6 and the 160x120 one blocks of 3x3.
        cv::resize(m_last, m_thumbnail,
                   cv::Size(THUMBNAIL_WIDTH * picture.nScale, THUMBNAIL_HEIGHT * picture.nScale), 0,
                   0, cv::INTER_AREA);
        std::vector<std::uint8_t> encoded;
        // Read from the final name, since imencode picks the format by the extension and ".part"
        // names none.
        const std::string extension = picture.file.extension().string();
        bool bEncoded = false;
        try {
            bEncoded = cv::imencode(extension.empty() ? ".bmp" : extension, m_thumbnail, encoded);
        } catch (const cv::Exception&) {
        }
        std::string reason = "cannot encode it";
        std::filesystem::path temporary = picture.file;
        temporary += ".part";
        if (!bEncoded || !WriteWholeFile(temporary, encoded, reason)) {
            removeWritten();
            error = "cannot write the thumbnail '" + picture.file.string() + "': " + reason;
            return false;
        }
        picture.written = temporary;
    }
    for (SPicture& picture : pictures) {
        if (rename(picture.written.c_str(), picture.file.c_str()) != 0) {
            error = "cannot write the thumbnail '" + picture.file.string() +
                    "': " + std::strerror(errno);
            removeWritten();
            return false;
        }
        picture.written.clear();
    }
    return true;
}

// The absolute path gives parent_path() a folder for the space check in Save, even for a bare
// "clip.avi", and does not move with the working directory.
CVideoFrameWriter::CVideoFrameWriter(const std::filesystem::path& file)
    : m_file(std::filesystem::absolute(file).lexically_normal()) {
}

bool CVideoFrameWriter::Prepare(std::string& error) {
    // Made first by hand for the system's reason when the file cannot be written at all.
    std::string reason;
    if (!WriteWholeFile(m_file, {}, reason)) {
        error = "cannot write the video '" + m_file.string() + "': " + reason;
        return false;
    }
    const int nFourcc = LowerExtension(m_file) == ".mp4"
                            ? cv::VideoWriter::fourcc('m', 'p', '4', 'v')
                            : cv::VideoWriter::fourcc('M', 'J', 'P', 'G');
    try {
        m_writer.open(m_file.string(), cv::CAP_FFMPEG, nFourcc, VIDEO_FRAMES_PER_SECOND,
                      cv::Size(WORK_WIDTH, WORK_HEIGHT));
    } catch (const cv::Exception&) {
    }
    std::error_code ec;
    if (!m_writer.isOpened()) {
        std::filesystem::remove(m_file, ec);
        error = "cannot write the video '" + m_file.string() + "'";
        return false;
    }
    return true;
}

bool CVideoFrameWriter::Save(const cv::Mat& frame, std::string& error) {
    std::error_code ec;
    const std::filesystem::space_info space = std::filesystem::space(m_file.parent_path(), ec);
    // Stops before the disk is full: the room demanded grows with the number of frames already
    // saved. When the free space cannot be read, the frame is written without this check.
    if (!ec && space.available < CLOSING_RESERVE_BYTES + INDEX_BYTES_PER_FRAME * m_nWritten) {
        error = "cannot save the video '" + m_file.string() + "' further: its file system is " +
                "full; it keeps the " + std::to_string(m_nWritten) + " frames saved before";
        return false;
    }
    m_writer.write(frame);
    ++m_nWritten;
    return true;
}

bool CVideoFrameWriter::Finish(std::string& error) {
    // Released first, since closing completes the file and the check below reads it back.
    m_writer.release();
    const bool bSaved = CFrameFileWriter::Finish(error);
    // The writer reports nothing of a write that failed anyway (a file system filled by
    // another program, a disk error): the video must play.
    cv::Mat first;
    cv::VideoCapture check;
    try {
        // Opens the video and decodes its first frame as proof. With no frames there is nothing to
        // read, so the check is skipped and the result of the saving stands; an exception leads to
        // the failure below.
        if (m_nWritten == 0 || (check.open(m_file.string(), cv::CAP_FFMPEG) && check.read(first)))
            return bSaved;
    } catch (const cv::Exception&) {
    }
    error =
        (bSaved ? "" : error + "; ") + "the video '" + m_file.string() + "' could not be completed";
    return false;
}

} // namespace mirava
