// Another local user must neither read the frames nor hold the lock of the virtual camera's
// buffer. The other user is a real process under a user id of its own, which needs root.

#include "ChildProcess.h"
#include "IpcNames.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/SharedFrameBuffer.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mirava;

namespace {

// A user id with no account: no process on the machine but the test's own runs under it.
constexpr uid_t OTHER_USER = 47011;
constexpr int CANNOT_SWITCH = 99;

// Runs `work` in a child process under OTHER_USER; its exit status, or CANNOT_SWITCH.
int RunAsOtherUser(const std::function<int()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0)
            _exit(CANNOT_SWITCH);
        _exit(work());
    }
    int nStatus = 0;
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
        return -1;
    return WEXITSTATUS(nStatus);
}

int CreateSection(const std::string& name, mode_t mode) {
    umask(0);
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    return fd >= 0 && ftruncate(fd, VCAM_SECTION_BYTES) == 0 && close(fd) == 0 ? 0 : errno;
}

int CreateEvent(const std::string& name, mode_t mode, unsigned nValue) {
    umask(0);
    sem_t* pSem = sem_open(name.c_str(), O_CREAT | O_EXCL, mode, nValue);
    return pSem != SEM_FAILED && sem_close(pSem) == 0 ? 0 : errno;
}

// What Open logged.
std::vector<std::string> OpenLogged(CSharedFrameBuffer& buffer, bool& bOpened) {
    std::vector<std::string> lines;
    const LogSink previous = SetLogSink([&](const std::string& line) { lines.push_back(line); });
    bOpened = buffer.Open();
    SetLogSink(previous);
    return lines;
}

bool AllZero(const std::string& section) {
    const int fd = shm_open(section.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    void* pView = mmap(nullptr, VCAM_SECTION_BYTES, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (pView == MAP_FAILED)
        return false;
    const auto* pBytes = static_cast<const std::uint8_t*>(pView);
    const bool bZero = std::all_of(pBytes, pBytes + VCAM_SECTION_BYTES, [](auto b) { return !b; });
    munmap(pView, VCAM_SECTION_BYTES);
    return bZero;
}

class OtherUser : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0)
            GTEST_SKIP() << "acting as a second user needs root (CI runs as root)";
    }
};

} // namespace

struct SForeignCase {
    const char* szWhat;
    bool bSection; // else the semaphore
    bool bOtherUser;
    mode_t mode;
};

TEST_F(OtherUser, AnObjectNotThisUsersAloneIsNeverWrittenNorWaitedOnAndSaidOnce) {
    const SForeignCase CASES[] = {
        {"another user's buffer open to all", true, true, 0666},
        {"another user's owner-only buffer", true, true, 0600},
        {"another user's lock open to all, taken", false, true, 0666},
        {"this user's buffer open to its group", true, false, 0660},
        {"this user's lock open to others", false, false, 0606},
    };
    for (const SForeignCase& c : CASES) {
        SCOPED_TRACE(c.szWhat);
        CIpcNames names;
        const std::string& name = c.bSection ? names.Section() : names.Event();
        const auto create = [&] {
            return c.bSection ? CreateSection(name, c.mode) : CreateEvent(name, c.mode, 0);
        };
        const int nResult = c.bOtherUser ? RunAsOtherUser(create) : create();
        if (nResult == CANNOT_SWITCH)
            GTEST_SKIP() << "cannot switch to user id " << OTHER_USER;
        ASSERT_EQ(nResult, 0);

        CSharedFrameBuffer buffer(names.Section(), names.Event());
        bool bOpened = true;
        const std::vector<std::string> lines = OpenLogged(buffer, bOpened);
        EXPECT_FALSE(bOpened);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(name), std::string::npos) << lines[0];
        const uid_t nOwner = c.bOtherUser ? OTHER_USER : 0;
        EXPECT_NE(lines[0].find("uid " + std::to_string(nOwner)), std::string::npos) << lines[0];
        EXPECT_EQ(buffer.GetView(), nullptr);
        EXPECT_FALSE(buffer.Lock());
        // The window shows the same line as the output's status.
        CFrameBufferOutput output(
            std::make_unique<CSharedFrameBuffer>(names.Section(), names.Event()));
        const LogSink previous = SetLogSink([](const std::string&) {});
        EXPECT_FALSE(output.Open());
        SetLogSink(previous);
        EXPECT_EQ(output.GetStatus() + "\n", lines[0]);
        output.Write(cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(200)));
        if (c.bSection) {
            EXPECT_TRUE(AllZero(name)) << "nothing written into it";
            EXPECT_EQ(sem_open(names.Event().c_str(), 0), SEM_FAILED) << "no lock made for it";
        }
    }
}

TEST_F(OtherUser, EachUserHasABufferAndALockOfTheirOwn) {
    // The other user starts Mirava's writer first, under its own names.
    const int nResult = RunAsOtherUser([] {
        CSharedFrameBuffer buffer;
        return buffer.Open() && buffer.Lock() && buffer.Unlock() ? 0 : 1;
    });
    if (nResult == CANNOT_SWITCH)
        GTEST_SKIP() << "cannot switch to user id " << OTHER_USER;
    ASSERT_EQ(nResult, 0);
    const std::string other = std::string(VCAM_BUFFER_NAME) + "-" + std::to_string(OTHER_USER);
    const std::string otherEvent = std::string(VCAM_EVENT_NAME) + "-" + std::to_string(OTHER_USER);
    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm" + other).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, OTHER_USER);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_NE(VcamBufferName(), other);
    EXPECT_NE(VcamEventName(), otherEvent);
    EXPECT_EQ(VcamBufferName(), "/VCAMBUFFER-" + std::to_string(geteuid()));
    EXPECT_EQ(VcamEventName(), "/VCAMBUFFEREVENT-" + std::to_string(geteuid()));
    shm_unlink(other.c_str());
    sem_unlink(otherEvent.c_str());
}

TEST_F(OtherUser, MiravaRunsOnWithoutTheVirtualCameraWhenAnotherUserHoldsItsLock) {
    // The fault as it was found: a semaphore made first by somebody else, open to all, at 0.
    CIpcNames names;
    const int nResult = RunAsOtherUser([&] { return CreateEvent(names.Event(), 0666, 0); });
    if (nResult == CANNOT_SWITCH)
        GTEST_SKIP() << "cannot switch to user id " << OTHER_USER;
    ASSERT_EQ(nResult, 0);

    CChildProcess render({MIRAVA_RENDER_EXE, "--source", "pattern", "--vcam", "--vcam-device",
                          "none", "--buffer", names.Section(), "--event", names.Event(), "--frames",
                          "20", "--stats"});
    ASSERT_TRUE(render.Started());
    EXPECT_EQ(render.Wait(std::chrono::seconds(30)), 0);
    const std::string output = render.Output();
    const std::string off = "Virtual camera off: " + names.Event();
    const auto nAt = output.find(off);
    ASSERT_NE(nAt, std::string::npos) << output;
    EXPECT_EQ(output.find(off, nAt + 1), std::string::npos) << "said once\n" << output;
    const auto nStats = output.find("\nframes ");
    ASSERT_NE(nStats, std::string::npos) << output;
    EXPECT_GE(std::stol(output.substr(nStats + 8)), 20) << output;
}
