#include "pipeline/YuyvStreamOutput.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mirava {

namespace {

const SFrameNeed STREAM_FRAME{{CAMERA_OUTPUT_WIDTH, CAMERA_OUTPUT_HEIGHT}, EFrameFormat::YUY2};

// write() with SIGPIPE blocked in this thread, and a SIGPIPE it raised taken away, so that a
// reader that closes its pipe ends the stream and not the program.
ssize_t WriteWithoutSigpipe(int fd, const void* pData, std::size_t nBytes) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t nWritten;
    do {
        nWritten = ::write(fd, pData, nBytes);
    } while (nWritten < 0 && errno == EINTR);
    const int nError = errno;
    if (nWritten < 0 && nError == EPIPE) {
        const timespec noWait{};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = nError;
    return nWritten;
}

} // namespace

CYuyvStreamOutput::CYuyvStreamOutput(std::filesystem::path file)
    : m_file(std::move(file)), m_name(m_file.string()) {
}

CYuyvStreamOutput::CYuyvStreamOutput(int fd, std::string name) : m_name(std::move(name)), m_fd(fd) {
}

CYuyvStreamOutput::~CYuyvStreamOutput() {
    FinishFrame();
    if (m_fd >= 0)
        ::close(m_fd);
}

// A frame cut at the end would leave the reader a broken last picture: the reader gets a short
// while to take the rest.
void CYuyvStreamOutput::FinishFrame() {
    constexpr int FINISH_MS = 1000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(FINISH_MS);
    while (m_fd >= 0 && m_nSent < m_pending.size()) {
        const auto nLeftMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 deadline - std::chrono::steady_clock::now())
                                 .count();
        pollfd writable{m_fd, POLLOUT, 0};
        if (nLeftMs <= 0 || ::poll(&writable, 1, static_cast<int>(nLeftMs)) <= 0)
            return;
        Send();
    }
}

bool CYuyvStreamOutput::Open() {
    if (!m_file.empty() && m_fd < 0) {
        // Without waiting: a named pipe nobody reads is refused at once rather than waited on.
        m_fd = ::open(m_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0644);
        if (m_fd < 0) {
            Stop(errno == ENXIO ? "no program reads " + m_name
                                : "cannot create " + m_name + ": " + std::strerror(errno));
            return false;
        }
    }
    if (m_fd < 0)
        return false;
    if (isatty(m_fd)) {
        Stop("will not write raw video to a terminal; send it to a file or a pipe");
        return false;
    }
    m_pending.resize(STREAM_FRAME.FrameBytes());
    struct stat info {};
    if (fstat(m_fd, &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        // Room for a whole frame, so a reader that keeps up gets every one within its tick
        // (a pipe holds 64 KiB unless asked; the system may allow less than asked).
        if (S_ISFIFO(info.st_mode))
            fcntl(m_fd, F_SETPIPE_SZ, static_cast<int>(m_pending.size()));
    }
    m_nSent = m_pending.size();
    m_status.Set({EOutputState::NOTE, "Raw video: " + std::to_string(CAMERA_OUTPUT_WIDTH) + "x" +
                                          std::to_string(CAMERA_OUTPUT_HEIGHT) + " YUYV to " +
                                          m_name});
    return true;
}

std::optional<SFrameNeed> CYuyvStreamOutput::NextNeed() {
    if (m_fd < 0)
        return std::nullopt;
    return STREAM_FRAME;
}

void CYuyvStreamOutput::Write(const SOutputFrame& frame) {
    if (m_fd < 0 || frame.nBytes != m_pending.size())
        return;
    if (m_nSent < m_pending.size()) {
        // The reader has not taken the whole previous frame yet: finish it, skip this one.
        ++m_nDropped;
        Send();
        return;
    }
    std::memcpy(m_pending.data(), frame.pBytes, frame.nBytes);
    m_nSent = 0;
    Send();
}

// Sends what the pipe takes of the pending frame.
void CYuyvStreamOutput::Send() {
    const std::size_t nTotal = m_pending.size();
    while (m_nSent < nTotal) {
        const ssize_t nWritten =
            WriteWithoutSigpipe(m_fd, m_pending.data() + m_nSent, nTotal - m_nSent);
        if (nWritten < 0 && errno == EAGAIN)
            return;
        if (nWritten < 0 && errno == EPIPE) {
            Stop("the reader closed " + m_name);
            return;
        }
        if (nWritten < 0) {
            const int nError = errno;
            // A file keeps the frames written whole; the one cut off goes.
            [[maybe_unused]] const int nTruncated =
                ftruncate(m_fd, static_cast<off_t>(m_nWritten) * static_cast<off_t>(nTotal));
            m_bFailed = true;
            Stop("cannot write " + m_name + ": " + std::strerror(nError) + "; it keeps the " +
                 std::to_string(m_nWritten) + " frames written before");
            return;
        }
        m_nSent += static_cast<std::size_t>(nWritten);
    }
    ++m_nWritten;
}

void CYuyvStreamOutput::Stop(const std::string& szReason) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_bEnded = true;
    m_status.Set({EOutputState::NOTE, "Raw video stopped: " + szReason});
}

} // namespace mirava
