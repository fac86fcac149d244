#pragma once

#include "ChildProcess.h"
#include "ImageFiles.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A PipeWire session of the test's own: a D-Bus session bus, pipewire and wireplumber in a
// private runtime folder (mode 700), with their configuration and state folders in it too, so a
// test never touches the user's session and runs where there is none (CI: root, no desktop).
// The variables that lead clients to it are set in this process, so its clients and child
// processes find it. Each daemon is killed by the kernel when the thread that made this session
// ends, however it ends (PR_SET_PDEATHSIG): a crashed or killed test leaves nothing behind. What
// the bus starts on demand (the permission store, ...) ends with the bus; this process adopts
// and reaps it (PR_SET_CHILD_SUBREAPER), so not even a zombie stays.
// Make it on the test program's main thread. The programs are named by MIRAVA_DBUS_DAEMON_EXE,
// MIRAVA_PIPEWIRE_EXE, MIRAVA_WIREPLUMBER_EXE and MIRAVA_PW_DUMP_EXE.
class CPipeWireSession {
public:
    CPipeWireSession() {
        const std::string run = m_folder.Path().string();
        m_environment = {"XDG_RUNTIME_DIR=" + run, "PIPEWIRE_RUNTIME_DIR=" + run,
                         "DBUS_SESSION_BUS_ADDRESS=unix:path=" + run + "/bus",
                         "XDG_CONFIG_HOME=" + run + "/config", "XDG_STATE_HOME=" + run + "/state"};
        for (const std::string& variable : m_environment) {
            const auto nAt = variable.find('=');
            setenv(variable.substr(0, nAt).c_str(), variable.substr(nAt + 1).c_str(), 1);
        }
        unsetenv("PIPEWIRE_REMOTE");
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        m_bus = Spawn({MIRAVA_DBUS_DAEMON_EXE, "--session", "--nofork", "--nopidfile",
                       "--address=unix:path=" + run + "/bus"},
                      "dbus.log");
        m_bReady = WaitFor([&] { return std::filesystem::exists(m_folder.Path() / "bus"); }) &&
                   StartPipeWire();
    }
    ~CPipeWireSession() {
        StopPipeWire();
        Stop(m_bus);
        ReapOrphans();
    }
    CPipeWireSession(const CPipeWireSession&) = delete;
    CPipeWireSession& operator=(const CPipeWireSession&) = delete;

    bool IsReady() const { return m_bReady; }
    const std::filesystem::path& GetFolder() const { return m_folder.Path(); }
    // What the daemons said, for a failure message.
    std::string GetLogs() const {
        std::string logs;
        for (const char* szName : {"dbus.log", "pipewire.log", "wireplumber.log"})
            logs += std::string("--- ") + szName + "\n" + ReadFile(m_folder.Path() / szName);
        return logs;
    }

    // Starts pipewire, then wireplumber, and waits until the session manager runs (its second
    // connection comes once its scripts are loaded). False when it does not within ten seconds.
    bool StartPipeWire() {
        m_pipewire = Spawn({MIRAVA_PIPEWIRE_EXE}, "pipewire.log");
        if (!WaitFor([&] { return std::filesystem::exists(m_folder.Path() / "pipewire-0"); }))
            return false;
        m_wireplumber = Spawn({MIRAVA_WIREPLUMBER_EXE}, "wireplumber.log");
        return WaitFor([&] {
            return Dump().find(R"("application.name": "WirePlumber [export]")") !=
                   std::string::npos;
        });
    }
    // Ends both daemons: with SIGKILL as a crash, else as a session that ends.
    void StopPipeWire(int nSignal = SIGTERM) {
        Stop(m_wireplumber, nSignal);
        Stop(m_pipewire, nSignal);
        std::filesystem::remove(m_folder.Path() / "pipewire-0");
        std::filesystem::remove(m_folder.Path() / "pipewire-0.lock");
    }

    // The session's objects as pw-dump writes them (JSON).
    static std::string Dump() {
        CChildProcess dump({MIRAVA_PW_DUMP_EXE, "--no-colors"});
        dump.Wait(std::chrono::seconds(10));
        return dump.Output();
    }

    // Waits up to `bound` for `ready`, looking every 50 ms.
    template <typename Ready>
    static bool WaitFor(Ready ready, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!ready()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

private:
    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A daemon with its output in `log`, killed when the forking thread ends.
    pid_t Spawn(const std::vector<std::string>& args, const char* szLog) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        const std::string log = (m_folder.Path() / szLog).string();
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // Only calls that are safe in the child of a threaded process.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(1);
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    // The bus's own children end with it; waits a moment for them.
    static void ReapOrphans() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline) {
            const pid_t pid = waitpid(-1, nullptr, WNOHANG);
            if (pid < 0)
                return; // no child left
            if (pid == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    static void Stop(pid_t& pid, int nSignal = SIGTERM) {
        if (pid <= 0)
            return;
        kill(pid, nSignal);
        bool bEnded = false;
        for (int i = 0; i < 100 && !bEnded; ++i) {
            bEnded = waitpid(pid, nullptr, WNOHANG) == pid;
            if (!bEnded)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!bEnded) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

    CTempDir m_folder;
    std::vector<std::string> m_environment;
    pid_t m_bus = -1;
    pid_t m_pipewire = -1;
    pid_t m_wireplumber = -1;
    bool m_bReady = false;
};
