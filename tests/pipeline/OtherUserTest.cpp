// Another local user must neither read the frames nor hold the lock of the virtual camera's
// buffer. The other user is a real process under a user id of its own, which needs root.

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "IpcNames.h"
#include "PipelineFakes.h"
#include "pipeline/FrameBufferOutput.h"
#include "pipeline/SharedFrameBuffer.h"
#include "platform/Log.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

using namespace mirava;

namespace {

// A user id with no account: the other user, making objects at names the test chose.
constexpr uid_t OTHER_USER = 47011;
// Must differ from what the work itself returns (0, 1 or an errno value), because RunAsOtherUser
// passes both through the same exit status and the tests skip on this one.
constexpr int CANNOT_SWITCH = 99;

// Bounds only a wait whose process has hung: each wait ends on what it waits for.
constexpr std::chrono::seconds SAFETY_NET{60};

// Runs `work` in a child process under `nUser`; its exit status, or CANNOT_SWITCH.
int RunAsOtherUser(const std::function<int()>& work, uid_t nUser = OTHER_USER) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(nUser) != 0 || setuid(nUser) != 0)
            _exit(CANNOT_SWITCH);
        _exit(work());
    }
    int nStatus = 0;
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
        return -1;
    return WEXITSTATUS(nStatus);
}

// A user id, with no account, that no other run of these tests uses while this object lives.
// A user's well-known names follow from the id, so two runs at once under one id (another
// checkout's suites, or a sanitizer build's beside these) would remove and write each other's
// buffers. Claimed by a lock in /dev/shm, where those names live; 0 when every id is taken.
class CClaimedUser {
public:
    CClaimedUser() {
        for (uid_t nUser = FIRST_USER; nUser < FIRST_USER + USER_COUNT; ++nUser) {
            const std::string lock = "/dev/shm/mirava-test-user-" + std::to_string(nUser);
            const int fd = open(lock.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                m_nFd = fd;
                m_nUser = nUser;
                return;
            }
            if (fd >= 0)
                close(fd);
        }
    }
    ~CClaimedUser() {
        if (m_nFd >= 0)
            close(m_nFd);
    }
    CClaimedUser(const CClaimedUser&) = delete;
    CClaimedUser& operator=(const CClaimedUser&) = delete;

    uid_t Get() const { return m_nUser; }

private:
    static constexpr uid_t FIRST_USER = 47100;
    static constexpr uid_t USER_COUNT = 64;
    int m_nFd = -1;
    uid_t m_nUser = 0;
};

// Makes a shared memory object of full size under a name that must still be free (O_EXCL).
// ftruncate fills it with zeros, which is what AllZero later compares against. Returns 0 or the
// errno of the step that failed.
int CreateSection(const std::string& name, mode_t mode) {
    // The umask would take bits away from `mode`: under 022, 0666 would become 0644. It belongs to
    // the whole process, so a call made without RunAsOtherUser leaves it at 0 afterwards.
    umask(0);
    const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
    return fd >= 0 && ftruncate(fd, VCAM_SECTION_BYTES) == 0 && close(fd) == 0 ? 0 : errno;
}

// With nValue 0 the semaphore counts as taken, so a plain wait on it would block. sem_close drops
// only this process's handle; the name stays until it is unlinked.
int CreateEvent(const std::string& name, mode_t mode, unsigned nValue) {
    umask(0);
    sem_t* pSem = sem_open(name.c_str(), O_CREAT | O_EXCL, mode, nValue);
    return pSem != SEM_FAILED && sem_close(pSem) == 0 ? 0 : errno;
}

// What Open logged.
std::vector<std::string> OpenLogged(CSharedFrameBuffer& buffer, bool& bOpened) {
    std::vector<std::string> lines;
    // The sink refers to the local `lines`, so the previous sink has to be back before this
    // function returns.
    const LogSink previous = SetLogSink([&](const std::string& line) { lines.push_back(line); });
    bOpened = buffer.Open();
    SetLogSink(previous);
    return lines;
}

// False also when the section cannot be opened or mapped, so true means that the bytes were really
// read. As root the test can read another user's 0600 object too.
bool AllZero(const std::string& section) {
    const int fd = shm_open(section.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    // The object must be at least this long, as CreateSection makes it; touching pages past its
    // end would raise SIGBUS.
    void* pView = mmap(nullptr, VCAM_SECTION_BYTES, PROT_READ, MAP_SHARED, fd, 0);
    // The mapping stays valid after its descriptor is closed.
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
        // A skip in SetUp keeps the test body from running. Root is needed for the switch to
        // OTHER_USER in the child and for the chown calls in the later tests.
        if (geteuid() != 0)
            GTEST_SKIP() << "acting as a second user needs root (CI runs as root)";
    }
};

} // namespace

namespace {

// One object that is in the way before the writer opens: its kind, its owner and its permission
// bits.
struct SForeignCase {
    const char* szWhat;
    bool bSection; // else the semaphore
    bool bOtherUser;
    mode_t mode;
};

// Each row breaks "this user's alone" in its own way. 0600 has the right mode but the wrong owner;
// 0660 and 0606 have the right owner but grant access to the group or to others.
const SForeignCase FOREIGN_CASES[] = {
    {"another user's buffer open to all", true, true, 0666},
    {"another user's owner-only buffer", true, true, 0600},
    {"another user's lock open to all, taken", false, true, 0666},
    {"this user's buffer open to its group", true, false, 0660},
    {"this user's lock open to others", false, false, 0606},
};

// Makes the object of case `c` at `names`; 0, CANNOT_SWITCH, or the error.
int MakeForeignObject(const SForeignCase& c, const CIpcNames& names) {
    // The same lambda runs either in a child under OTHER_USER or directly in this process, so only
    // the owner differs between the two.
    const auto create = [&] {
        return c.bSection ? CreateSection(names.Section(), c.mode)
                          : CreateEvent(names.Event(), c.mode, 0);
    };
    return c.bOtherUser ? RunAsOtherUser(create) : create();
}

} // namespace

TEST_F(OtherUser, AnObjectNotThisUsersAloneIsNeverWrittenNorWaitedOnAndSaidOnce) {
    for (const SForeignCase& c : FOREIGN_CASES) {
        SCOPED_TRACE(c.szWhat);
        CIpcNames names;
        const std::string& name = c.bSection ? names.Section() : names.Event();
        const int nResult = MakeForeignObject(c, names);
        if (nResult == CANNOT_SWITCH)
            GTEST_SKIP() << "cannot switch to user id " << OTHER_USER;
        ASSERT_EQ(nResult, 0);

        // Names given outright are used or nothing.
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
        EXPECT_EQ(output.GetStatus().text + "\n", lines[0]);
        WriteComposed(output, cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(200)));
        if (c.bSection) {
            EXPECT_TRUE(AllZero(name)) << "nothing written into it";
            EXPECT_EQ(sem_open(names.Event().c_str(), 0), SEM_FAILED) << "no lock made for it";
        }
    }
}

TEST_F(OtherUser, EachUserHasABufferAndALockOfTheirOwn) {
    // The other user starts Mirava's writer first, under its own names.
    const CClaimedUser user;
    ASSERT_NE(user.Get(), 0u) << "every test user id is in use";
    const int nResult = RunAsOtherUser(
        [] {
            CSharedFrameBuffer buffer;
            return buffer.Open() && buffer.Lock() && buffer.Unlock() ? 0 : 1;
        },
        user.Get());
    if (nResult == CANNOT_SWITCH)
        GTEST_SKIP() << "cannot switch to user id " << user.Get();
    ASSERT_EQ(nResult, 0);
    const std::string other = std::string(VCAM_BUFFER_NAME) + "-" + std::to_string(user.Get());
    const std::string otherEvent = std::string(VCAM_EVENT_NAME) + "-" + std::to_string(user.Get());
    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm" + other).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user.Get());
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
    EXPECT_EQ(render.Wait(SAFETY_NET), 0);
    const std::string output = render.Output();
    const std::string off = "Virtual camera off: " + names.Event();
    const auto nAt = output.find(off);
    ASSERT_NE(nAt, std::string::npos) << output;
    EXPECT_EQ(output.find(off, nAt + 1), std::string::npos) << "said once\n" << output;
    const auto nStats = output.find("\nframes ");
    ASSERT_NE(nStats, std::string::npos) << output;
    EXPECT_GE(std::stol(output.substr(nStats + 8)), 20) << output;
}

namespace {

// What a writer at the names of `lookup` logged when opened through its output, and the output.
struct SOpenedOutput {
    std::unique_ptr<CFrameBufferOutput> pOutput;
    // Not owned: it points into pOutput and is valid only as long as that lives.
    const CSharedFrameBuffer* pBuffer = nullptr;
    bool bOpened = false;
    std::vector<std::string> lines;
};

// Opens a writer that may fall back to private names, since it gets a lookup instead of two fixed
// names, and collects what it logs meanwhile.
SOpenedOutput OpenOutput(const CVcamLookup& lookup) {
    SOpenedOutput opened;
    auto pBuffer = std::make_unique<CSharedFrameBuffer>(lookup);
    // Taken before the move below, which leaves pBuffer null.
    opened.pBuffer = pBuffer.get();
    opened.pOutput = std::make_unique<CFrameBufferOutput>(std::move(pBuffer));
    const LogSink previous =
        SetLogSink([&](const std::string& line) { opened.lines.push_back(line); });
    opened.bOpened = opened.pOutput->Open();
    SetLogSink(previous);
    return opened;
}

// On Linux a semaphore named "/x" is the file /dev/shm/sem.x, hence the dropped slash. Looking at
// the file avoids opening the semaphore.
bool SemaphoreFileExists(const std::string& name) {
    struct stat info {};
    return lstat(("/dev/shm/sem." + name.substr(1)).c_str(), &info) == 0;
}

} // namespace

TEST_F(OtherUser, ATakenNameGivesWayToPrivateNamesThatReadersFindAndThatGoWithTheWriter) {
    for (const SForeignCase& c : FOREIGN_CASES) {
        SCOPED_TRACE(c.szWhat);
        CIpcNames names;
        CTempDir runtime;
        const std::string& name = c.bSection ? names.Section() : names.Event();
        const int nResult = MakeForeignObject(c, names);
        if (nResult == CANNOT_SWITCH)
            GTEST_SKIP() << "cannot switch to user id " << OTHER_USER;
        ASSERT_EQ(nResult, 0);

        const CVcamLookup lookup({names.Section(), names.Event()}, runtime.Path());
        SOpenedOutput opened = OpenOutput(lookup);
        ASSERT_TRUE(opened.bOpened);
        ASSERT_EQ(opened.lines.size(), 1u);
        const std::string& line = opened.lines[0];
        EXPECT_EQ(line.rfind("Virtual camera on private names: " + name + " (", 0), 0u) << line;
        const uid_t nOwner = c.bOtherUser ? OTHER_USER : 0;
        EXPECT_NE(line.find("uid " + std::to_string(nOwner)), std::string::npos) << line;
        EXPECT_NE(line.find(lookup.GetRecordPath().string()), std::string::npos) << line;
        EXPECT_EQ(opened.pOutput->GetStatus().text + "\n", line) << "the window shows it too";

        // New names of this user's alone, which readers find.
        const SVcamNames used = opened.pBuffer->GetNames();
        EXPECT_NE(used.section, names.Section());
        EXPECT_NE(used.event, names.Event());
        const SVcamFound found = lookup.Find();
        EXPECT_TRUE(found.bPublished);
        EXPECT_EQ(found.names, used);
        const auto access = CSharedMemory::FindAccess(used.section);
        ASSERT_TRUE(access);
        EXPECT_EQ(access->nOwner, geteuid());
        EXPECT_EQ(access->nMode, 0600u);
        struct stat info {};
        ASSERT_EQ(stat(("/dev/shm/sem." + used.event.substr(1)).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);

        WriteComposed(*opened.pOutput, cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(200)));
        EXPECT_EQ(opened.pOutput->GetDeliveredFrames(), 1);
        if (c.bSection) {
            EXPECT_TRUE(AllZero(name)) << "nothing written into the taken one";
        }

        // The writer goes: so do its record and its names.
        opened.pOutput.reset();
        EXPECT_FALSE(std::filesystem::exists(lookup.GetRecordPath()));
        EXPECT_FALSE(CSharedMemory::FindAccess(used.section));
        EXPECT_FALSE(SemaphoreFileExists(used.event));
    }
}

TEST_F(OtherUser, WithoutAPrivateRuntimeFolderToPublishInATakenNameStillTurnsTheCameraOff) {
    struct SCase {
        const char* szWhat;
        bool bFolder;
        mode_t mode;
    };
    const SCase CASES[] = {
        {"no runtime folder", false, 0},
        {"a runtime folder open to others", true, 0755},
        {"another user's runtime folder", true, 0700},
    };
    for (const SCase& c : CASES) {
        SCOPED_TRACE(c.szWhat);
        CIpcNames names;
        const int nResult = MakeForeignObject(FOREIGN_CASES[0], names);
        if (nResult == CANNOT_SWITCH)
            GTEST_SKIP() << "cannot switch to user id " << OTHER_USER;
        ASSERT_EQ(nResult, 0);
        CTempDir runtime;
        chmod(runtime.Path().c_str(), c.mode);
        if (c.mode == 0700) {
            ASSERT_EQ(chown(runtime.Path().c_str(), OTHER_USER, OTHER_USER), 0);
        }

        const CVcamLookup lookup({names.Section(), names.Event()},
                                 c.bFolder ? runtime.Path() : std::filesystem::path());
        SOpenedOutput opened = OpenOutput(lookup);
        EXPECT_FALSE(opened.bOpened);
        ASSERT_EQ(opened.lines.size(), 1u);
        const std::string& line = opened.lines[0];
        EXPECT_EQ(line.rfind("Virtual camera off: " + names.Section() + " (", 0), 0u) << line;
        EXPECT_NE(line.find("no private runtime folder"), std::string::npos) << line;
        EXPECT_EQ(opened.pOutput->GetStatus().text + "\n", line);
        WriteComposed(*opened.pOutput, cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(200)));
        EXPECT_TRUE(AllZero(names.Section()));
        EXPECT_FALSE(std::filesystem::exists(lookup.GetRecordPath()));
    }
}

namespace {

// The objects /VCAMBUFFER-<user>... that the runs of the real programs make as the camera's
// user, removed before and after.
class CCameraUserObjects {
public:
    explicit CCameraUserObjects(uid_t nUser) : m_user(std::to_string(nUser)) { RemoveAll(); }
    ~CCameraUserObjects() { RemoveAll(); }
    CCameraUserObjects(const CCameraUserObjects&) = delete;
    CCameraUserObjects& operator=(const CCameraUserObjects&) = delete;

    std::string Section() const { return std::string(VCAM_BUFFER_NAME) + "-" + m_user; }
    std::string Event() const { return std::string(VCAM_EVENT_NAME) + "-" + m_user; }

private:
    // The well-known name itself, or a private one made from it.
    static bool IsOrExtends(const std::string& file, const std::string& name) {
        return file == name || file.rfind(name + "-", 0) == 0;
    }
    void RemoveAll() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
            const std::string file = entry.path().filename().string();
            if (IsOrExtends(file, Section().substr(1)) ||
                IsOrExtends(file, "sem." + Event().substr(1)))
                std::filesystem::remove(entry.path(), error);
        }
    }

    std::string m_user;
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Waits until `path` holds a record other than `old`; the record, or empty when the writer
// `render` ended without writing one.
std::string WaitForNewRecord(const std::filesystem::path& path, const std::string& old,
                             CChildProcess& render) {
    const auto safetyNet = std::chrono::steady_clock::now() + SAFETY_NET;
    for (;;) {
        // The end first, then the record: one written just before the end is still seen.
        const bool bEnded = render.Wait(std::chrono::milliseconds(0)).has_value();
        if (std::string text = ReadText(path); !text.empty() && text != old)
            return text;
        if (bEnded || std::chrono::steady_clock::now() >= safetyNet)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Waits until `reader` ends by itself; its exit code. A reader of a writer that has ended would
// wait for ever: it is stopped then, which has it say what it got, and nothing is returned.
std::optional<int> WaitForReader(CChildProcess& reader, CChildProcess& writer) {
    const auto safetyNet = std::chrono::steady_clock::now() + SAFETY_NET;
    for (;;) {
        const bool bWriterEnded = writer.Wait(std::chrono::milliseconds(0)).has_value();
        if (const std::optional<int> nCode = reader.Wait(std::chrono::milliseconds(20)))
            return nCode;
        if (bWriterEnded || std::chrono::steady_clock::now() >= safetyNet)
            break;
    }
    reader.Signal(SIGTERM);
    reader.Wait(SAFETY_NET);
    return std::nullopt;
}

} // namespace

TEST_F(OtherUser, AnotherUserTakingTheNamesFirstLeavesTheCameraUsersReaderGettingFrames) {
    // The fault as it was found, with two real users: B makes the camera user's well-known
    // object before A starts Mirava, A's own reader then got nothing.
    struct SCase {
        const char* szWhat;
        bool bSection; // else the semaphore, left taken
        mode_t mode;
        bool bStaleRecord; // a record of A's naming objects that are gone
    };
    const SCase CASES[] = {
        {"the buffer, open to all", true, 0666, false},
        {"the buffer, owner-only", true, 0600, false},
        {"the lock, open to all and taken, over a stale record", false, 0666, true},
    };
    const CClaimedUser user;
    ASSERT_NE(user.Get(), 0u) << "every test user id is in use";
    for (const SCase& c : CASES) {
        SCOPED_TRACE(c.szWhat);
        const CCameraUserObjects objects(user.Get());
        const std::string taken = c.bSection ? objects.Section() : objects.Event();
        const int nResult = RunAsOtherUser([&] {
            return c.bSection ? CreateSection(taken, c.mode) : CreateEvent(taken, c.mode, 0);
        });
        if (nResult == CANNOT_SWITCH)
            GTEST_SKIP() << "cannot switch to user id " << OTHER_USER;
        ASSERT_EQ(nResult, 0);

        // A's runtime folder, A's alone.
        CTempDir runtime;
        ASSERT_EQ(chown(runtime.Path().c_str(), user.Get(), user.Get()), 0);
        const std::filesystem::path record = runtime.Path() / VCAM_RECORD_FILE;
        std::string stale;
        if (c.bStaleRecord) {
            stale = "buffer=" + objects.Section() + "-gone\nevent=" + objects.Event() + "-gone\n";
            std::ofstream(record) << stale;
            ASSERT_EQ(chmod(record.c_str(), 0600), 0);
            ASSERT_EQ(chown(record.c_str(), user.Get(), user.Get()), 0);
        }
        const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime.Path().string()};

        CChildProcess render(
            {MIRAVA_RENDER_EXE, "--source", "pattern", "--vcam", "--vcam-device", "none"},
            user.Get(), environment);
        ASSERT_TRUE(render.Started());
        const std::string published = WaitForNewRecord(record, stale, render);
        if (render.Wait(std::chrono::milliseconds(0)) == CChildProcess::CANNOT_SWITCH_USER)
            GTEST_SKIP() << "cannot switch to user id " << user.Get();
        ASSERT_EQ(published.rfind("buffer=" + objects.Section() + "-", 0), 0u)
            << published << render.Output();

        // However slow the machine, the reader ends once it has the frames.
        CChildProcess reader({MIRAVA_READER_EXE, "--frames", "5"}, user.Get(), environment,
                             CChildProcess::EErrors::IN_OUTPUT);
        ASSERT_EQ(WaitForReader(reader, render), 0) << reader.Output() << "\nthe writer:\n"
                                                    << render.Output();
        EXPECT_NE(reader.Output().find("received 5 frames"), std::string::npos) << reader.Output();

        render.Signal(SIGTERM);
        EXPECT_EQ(render.Wait(SAFETY_NET), 0);
        // Said once, naming what was taken and by whom.
        const std::string output = render.Output();
        const std::string said = "Virtual camera on private names: " + taken + " (";
        const auto nAt = output.find(said);
        ASSERT_NE(nAt, std::string::npos) << output;
        EXPECT_EQ(output.find(said, nAt + 1), std::string::npos) << "said once\n" << output;
        EXPECT_NE(output.find("uid " + std::to_string(OTHER_USER), nAt), std::string::npos);

        // Nothing reached B's object, and A's private names went with the writer.
        if (c.bSection) {
            EXPECT_TRUE(AllZero(taken));
        }
        EXPECT_FALSE(std::filesystem::exists(record));
        const std::string privateSection = published.substr(7, published.find('\n') - 7);
        EXPECT_FALSE(CSharedMemory::FindAccess(privateSection)) << privateSection;
    }
}

// Two copies of Mirava of one user (the window and a renderer, two renderers): the first feeds the
// user's buffer, the second says so and keeps out of it, so a reader never sees their frames
// take turns.
TEST_F(OtherUser, ASecondWriterKeepsOutOfTheCameraUsersBuffer) {
    const CClaimedUser user;
    ASSERT_NE(user.Get(), 0u) << "every test user id is in use";
    const CCameraUserObjects objects(user.Get());
    CTempDir runtime;
    ASSERT_EQ(chown(runtime.Path().c_str(), user.Get(), user.Get()), 0);
    // The first shows the moving pattern, the second a still blue picture.
    CTempDir pictures;
    ASSERT_EQ(chown(pictures.Path().c_str(), user.Get(), user.Get()), 0);
    const std::string blue = (pictures.Path() / "blue.png").string();
    const cv::Mat bluePicture(240, 320, CV_8UC3, cv::Scalar(255, 0, 0));
    ASSERT_TRUE(cv::imwrite(blue, bluePicture));
    const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime.Path().string()};

    CChildProcess first({MIRAVA_RENDER_EXE, "--source", "pattern", "--vcam", "--vcam-device",
                         "none", "--no-pipewire"},
                        user.Get(), environment, CChildProcess::EErrors::IN_OUTPUT);
    // The first has made the buffer before the second starts.
    const auto safetyNet = std::chrono::steady_clock::now() + SAFETY_NET;
    while (!std::filesystem::exists("/dev/shm" + objects.Section()) &&
           !first.Wait(std::chrono::milliseconds(10)) &&
           std::chrono::steady_clock::now() < safetyNet) {
    }
    if (first.Wait(std::chrono::milliseconds(0)) == CChildProcess::CANNOT_SWITCH_USER)
        GTEST_SKIP() << "cannot switch to user id " << user.Get();
    CChildProcess second(
        {MIRAVA_RENDER_EXE, "--source", blue, "--vcam", "--vcam-device", "none", "--no-pipewire"},
        user.Get(), environment, CChildProcess::EErrors::IN_OUTPUT);
    CTempDir saved;
    ASSERT_EQ(chown(saved.Path().c_str(), user.Get(), user.Get()), 0);
    CChildProcess reader({MIRAVA_READER_EXE, "--frames", "10", "--save", saved.Path().string()},
                         user.Get(), environment, CChildProcess::EErrors::IN_OUTPUT);
    EXPECT_EQ(WaitForReader(reader, first), 0) << reader.Output();

    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(SAFETY_NET), 0);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(SAFETY_NET), 0);
    EXPECT_NE(second.Output().find("another copy of Mirava feeds it"), std::string::npos)
        << second.Output();
    // Every frame the reader saw is the first writer's.
    const auto frames = PngFiles(saved.Path());
    EXPECT_EQ(frames.size(), 10u);
    for (const auto& file : frames)
        EXPECT_GT(cv::norm(cv::imread(file.string()), bluePicture, cv::NORM_INF), 100)
            << file << " is the second writer's";
}
