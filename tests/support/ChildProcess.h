#pragma once

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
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
    static constexpr int CANNOT_SWITCH_USER = 99;

    explicit CChildProcess(const std::vector<std::string>& args,
                           EErrors eErrors = EErrors::SEPARATE) {
        const int fd = MakeOutputFile();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
        if (eErrors == EErrors::IN_OUTPUT)
            posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
        std::vector<char*> argv = Pointers(args);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fd);
    }
    // Runs as user `nUser` (and group of the same number, no other groups), with the variables
    // "NAME=VALUE" of `environment` set; needs root. Exits with CANNOT_SWITCH_USER when the switch
    // fails.
    CChildProcess(const std::vector<std::string>& args, uid_t nUser,
                  const std::vector<std::string>& environment,
                  EErrors eErrors = EErrors::SEPARATE) {
        std::vector<std::string> variables = environment;
        for (char** p = environ; *p; ++p) {
            const std::string variable = *p;
            const auto bSet = [&](const std::string& own) {
                return own.substr(0, own.find('=') + 1) ==
                       variable.substr(0, variable.find('=') + 1);
            };
            if (std::none_of(environment.begin(), environment.end(), bSet))
                variables.push_back(variable);
        }
        std::vector<char*> argv = Pointers(args);
        std::vector<char*> envp = Pointers(variables);
        const int fd = MakeOutputFile();
        m_pid = fork();
        if (m_pid == 0) {
            // Only calls that are safe in the child of a threaded process.
            if (dup2(fd, STDOUT_FILENO) < 0 ||
                (eErrors == EErrors::IN_OUTPUT && dup2(fd, STDERR_FILENO) < 0) ||
                setgroups(0, nullptr) != 0 || setgid(nUser) != 0 || setuid(nUser) != 0)
                _exit(CANNOT_SWITCH_USER);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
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
    int MakeOutputFile() {
        char outTemplate[] = "/tmp/mirava-child-XXXXXX";
        const int fd = mkstemp(outTemplate);
        m_outputPath = outTemplate;
        return fd;
    }
    static std::vector<char*> Pointers(const std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        for (const auto& text : texts)
            pointers.push_back(const_cast<char*>(text.c_str()));
        pointers.push_back(nullptr);
        return pointers;
    }

    pid_t m_pid = -1;
    std::string m_outputPath;
    std::optional<int> m_exitCode;
};
