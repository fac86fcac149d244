#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

// A real second process for cross-process tests. Its standard output (and, when asked, its
// standard error) goes to a file that Output() reads once it has ended. Killed if still running
// when the object goes.
class CChildProcess {
public:
    enum class EErrors { SEPARATE, IN_OUTPUT };

    explicit CChildProcess(const std::vector<std::string>& args,
                           EErrors eErrors = EErrors::SEPARATE) {
        char outTemplate[] = "/tmp/mirava-child-XXXXXX";
        const int fd = mkstemp(outTemplate);
        m_outputPath = outTemplate;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
        if (eErrors == EErrors::IN_OUTPUT)
            posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fd);
    }
    ~CChildProcess() {
        if (m_pid > 0 && !m_exitCode) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        unlink(m_outputPath.c_str());
    }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t GetPid() const { return m_pid; }
    // Threads the process runs now (0 once it has ended).
    int ThreadCount() const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("Threads:", 0) == 0)
                return std::stoi(line.substr(8));
        return 0;
    }
    void Signal(int nSignal) const {
        if (m_pid > 0)
            kill(m_pid, nSignal);
    }

    // The exit code, or nothing when the process has not ended within `timeout` (or died of a
    // signal, reported as 128 + signal).
    std::optional<int> Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!m_exitCode && m_pid > 0) {
            int nStatus = 0;
            const pid_t r = waitpid(m_pid, &nStatus, WNOHANG);
            if (r == m_pid) {
                m_exitCode = WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_exitCode;
    }

    std::string Output() const {
        std::string text;
        if (FILE* f = std::fopen(m_outputPath.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

private:
    pid_t m_pid = -1;
    std::string m_outputPath;
    std::optional<int> m_exitCode;
};
