// Another local user must neither read the frames nor hold the lock of the virtual camera's
// buffer. The other user is a real process under a user id of its own, which needs root.

#include "ChildProcess.h"
#include "ImageFiles.h"
#include "IpcNames.h"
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
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mirava;

namespace {

// A user id with no account: no process on the machine but the test's own runs under it.
constexpr uid_t OTHER_USER = 47011;
// Must differ from what the work itself returns (0, 1 or an errno value), because RunAsOtherUser
// passes both through the same exit status and the tests skip on this one.
constexpr int CANNOT_SWITCH = 99;

// Runs `work` in a child process under OTHER_USER; its exit status, or CANNOT_SWITCH.
int RunAsOtherUser(const std::function<int()>& work) {
    // The child works on a copy of this process's memory: `work` can read what it captured, but
    // nothing it changes comes back, only the exit status.
    const pid_t pid = fork();
    if (pid == 0) {
        // The order matters: setuid gives up root, and after it neither the groups nor the group
        // id could be changed.
        if (setgroups(0, nullptr) != 0 || setgid(OTHER_USER) != 0 || setuid(OTHER_USER) != 0)
            _exit(CANNOT_SWITCH);
        // _exit rather than exit, so that the child neither flushes output buffered by the parent
        // nor runs the test program's exit handlers.
        _exit(work());
    }
    int nStatus = 0;
    // A failed fork or a child ended by a signal gives -1, which fails the callers' check for 0
    // instead of skipping the test.
    if (pid < 0 || waitpid(pid, &nStatus, 0) != pid || !WIFEXITED(nStatus))
        return -1;
    return WEXITSTATUS(nStatus);
}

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

// Gives the writer explicit names, one of them already in use, and expects it to refuse instead of
// moving to other names. The buffer is tried first on its own, then through CFrameBufferOutput,
// whose status must carry the same message.
TEST_F(OtherUser, AnObjectNotThisUsersAloneIsNeverWrittenNorWaitedOnAndSaidOnce) {
    for (const SForeignCase& c : FOREIGN_CASES) {
        SCOPED_TRACE(c.szWhat);
        CIpcNames names;
        // The name that is in the way, and so the one the log line has to mention.
        const std::string& name = c.bSection ? names.Section() : names.Event();
        const int nResult = MakeForeignObject(c, names);
        // GTEST_SKIP returns from the whole test, so the remaining rows are not tried either.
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
        // The fixture lets the test run only as root, so an object made by this process belongs to
        // uid 0.
        const uid_t nOwner = c.bOtherUser ? OTHER_USER : 0;
        EXPECT_NE(lines[0].find("uid " + std::to_string(nOwner)), std::string::npos) << lines[0];
        EXPECT_EQ(buffer.GetView(), nullptr);
        // Has to come back with false: in the lock rows the semaphore stands at 0, and waiting on
        // it would hang the test.
        EXPECT_FALSE(buffer.Lock());
        // The window shows the same line as the output's status.
        CFrameBufferOutput output(
            std::make_unique<CSharedFrameBuffer>(names.Section(), names.Event()));
        const LogSink previous = SetLogSink([](const std::string&) {});
        EXPECT_FALSE(output.Open());
        SetLogSink(previous);
        // The logged line ends in a newline that the status text lacks.
        EXPECT_EQ(output.GetStatus().text + "\n", lines[0]);
        // Written although Open failed. Every channel is 200, so pixels that reached the section
        // would make AllZero false.
        output.Write(cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(200)));
        if (c.bSection) {
            EXPECT_TRUE(AllZero(name)) << "nothing written into it";
            // Without O_CREAT, sem_open only finds an existing semaphore, so SEM_FAILED shows that
            // the refused open left none behind.
            EXPECT_EQ(sem_open(names.Event().c_str(), 0), SEM_FAILED) << "no lock made for it";
        }
    }
}

TEST_F(OtherUser, EachUserHasABufferAndALockOfTheirOwn) {
    // The other user starts Mirava's writer first, under its own names.
    const int nResult = RunAsOtherUser([] {
        // Without arguments the buffer takes its names from the user id it runs under, here
        // OTHER_USER.
        CSharedFrameBuffer buffer;
        return buffer.Open() && buffer.Lock() && buffer.Unlock() ? 0 : 1;
    });
    if (nResult == CANNOT_SWITCH)
        GTEST_SKIP() << "cannot switch to user id " << OTHER_USER;
    ASSERT_EQ(nResult, 0);
    // The name as the child must have formed it: for uid 47011 this is /VCAMBUFFER-47011. The
    // object is still there after the child has ended, so its owner and mode can be checked from
    // here.
    const std::string other = std::string(VCAM_BUFFER_NAME) + "-" + std::to_string(OTHER_USER);
    const std::string otherEvent = std::string(VCAM_EVENT_NAME) + "-" + std::to_string(OTHER_USER);
    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm" + other).c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, OTHER_USER);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_NE(VcamBufferName(), other);
    EXPECT_NE(VcamEventName(), otherEvent);
    // Spelled out as literals, so that a change to the name constants shows up here.
    EXPECT_EQ(VcamBufferName(), "/VCAMBUFFER-" + std::to_string(geteuid()));
    EXPECT_EQ(VcamEventName(), "/VCAMBUFFEREVENT-" + std::to_string(geteuid()));
    // These names are fixed by the user id and outlive the writer, so the test removes them
    // itself.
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

    // The real program gets the taken lock by name. It has to finish its 20 frames within the
    // bound below, which a wait on the semaphore at 0 would prevent.
    CChildProcess render({MIRAVA_RENDER_EXE, "--source", "pattern", "--vcam", "--vcam-device",
                          "none", "--buffer", names.Section(), "--event", names.Event(), "--frames",
                          "20", "--stats"});
    ASSERT_TRUE(render.Started());
    EXPECT_EQ(render.Wait(std::chrono::seconds(30)), 0);
    const std::string output = render.Output();
    const std::string off = "Virtual camera off: " + names.Event();
    const auto nAt = output.find(off);
    ASSERT_NE(nAt, std::string::npos) << output;
    // Searching from one past the first hit finds a repeat, if there is one.
    EXPECT_EQ(output.find(off, nAt + 1), std::string::npos) << "said once\n" << output;
    const auto nStats = output.find("\nframes ");
    ASSERT_NE(nStats, std::string::npos) << output;
    // "\nframes " is 8 characters long, so the number starts at nStats + 8: "\nframes 20" gives
    // 20.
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

// The same objects in the way as before, but with a lookup and a runtime folder. The writer must
// open on new names, publish them in a record for readers, and take record and objects away when
// it is destroyed.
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
        // rfind with start 0 can match only at the beginning, so this checks a prefix.
        EXPECT_EQ(line.rfind("Virtual camera on private names: " + name + " (", 0), 0u) << line;
        const uid_t nOwner = c.bOtherUser ? OTHER_USER : 0;
        EXPECT_NE(line.find("uid " + std::to_string(nOwner)), std::string::npos) << line;
        EXPECT_NE(line.find(lookup.GetRecordPath().string()), std::string::npos) << line;
        EXPECT_EQ(opened.pOutput->GetStatus().text + "\n", line) << "the window shows it too";

        // New names of this user's alone, which readers find.
        const SVcamNames used = opened.pBuffer->GetNames();
        // Both names are replaced, even though only one of them was taken.
        EXPECT_NE(used.section, names.Section());
        EXPECT_NE(used.event, names.Event());
        // The route a reader takes: it starts from the well-known names and must end at the ones
        // the writer really uses.
        const SVcamFound found = lookup.Find();
        EXPECT_TRUE(found.bPublished);
        EXPECT_EQ(found.names, used);
        const auto access = CSharedMemory::FindAccess(used.section);
        ASSERT_TRUE(access);
        EXPECT_EQ(access->nOwner, geteuid());
        EXPECT_EQ(access->nMode, 0600u);
        struct stat info {};
        ASSERT_EQ(stat(("/dev/shm/sem." + used.event.substr(1)).c_str(), &info), 0);
        // 07777 also covers the set-id and sticky bits, so none of those may be set either.
        EXPECT_EQ(info.st_mode & 07777, 0600u);

        opened.pOutput->Write(cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(200)));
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

// Falling back needs a folder that belongs to this user alone, to hold the record. Each row denies
// that in another way, and the writer must then stay off and leave the taken buffer untouched.
TEST_F(OtherUser, WithoutAPrivateRuntimeFolderToPublishInATakenNameStillTurnsTheCameraOff) {
    struct SCase {
        const char* szWhat;
        bool bFolder;
        mode_t mode;
    };
    // The last row has the right mode and fails by its owner alone; the first passes an empty
    // path, so its mode plays no part.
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
        // Only the row of another user's folder has mode 0700, so the mode picks the one folder to
        // hand over.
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
        opened.pOutput->Write(cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(200)));
        EXPECT_TRUE(AllZero(names.Section()));
        EXPECT_FALSE(std::filesystem::exists(lookup.GetRecordPath()));
    }
}

namespace {

// The user whose camera it is in the runs of the real programs: no root, no account.
constexpr uid_t CAMERA_USER = 47012;

// The names /VCAMBUFFER-<CAMERA_USER>... that the runs make, removed before and after.
class CCameraUserObjects {
public:
    // Clears what an interrupted run left, since CreateSection and CreateEvent fail on a name that
    // exists.
    CCameraUserObjects() { RemoveAll(); }
    ~CCameraUserObjects() { RemoveAll(); }
    CCameraUserObjects(const CCameraUserObjects&) = delete;
    CCameraUserObjects& operator=(const CCameraUserObjects&) = delete;

    static std::string Section() { return std::string(VCAM_BUFFER_NAME) + "-" + User(); }
    static std::string Event() { return std::string(VCAM_EVENT_NAME) + "-" + User(); }

private:
    static std::string User() { return std::to_string(CAMERA_USER); }
    static void RemoveAll() {
        // The error_code overloads keep a missing folder or a failed removal from throwing, which
        // would end the program when it happens in the destructor.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
            const std::string file = entry.path().filename().string();
            // Compares prefixes, so private names, which add "-" and more to the well-known one,
            // are removed as well. Files carry no leading slash, and semaphores have "sem." in
            // front.
            if (file.rfind(Section().substr(1), 0) == 0 ||
                file.rfind("sem." + Event().substr(1), 0) == 0)
                std::filesystem::remove(entry.path(), error);
        }
    }
};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Waits until `path` holds a record other than `old`, or the bound passes; the record.
std::string WaitForNewRecord(const std::filesystem::path& path, const std::string& old,
                             std::chrono::seconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < deadline) {
        // A missing or still empty file reads as "" and is waited out, as is the stale record that
        // the test planted.
        if (std::string text = ReadText(path); !text.empty() && text != old)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The empty result fails the caller's check for the "buffer=" prefix, so running out of time
    // needs no report of its own.
    return {};
}

} // namespace

// Runs the real renderer and reader as CAMERA_USER after OTHER_USER has taken one of their names.
// The two meet only through the record in the shared runtime folder: the renderer writes its
// private names there, and the reader must find them and receive frames.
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
    for (const SCase& c : CASES) {
        SCOPED_TRACE(c.szWhat);
        CCameraUserObjects objects;
        const std::string taken = c.bSection ? objects.Section() : objects.Event();
        const int nResult = RunAsOtherUser([&] {
            return c.bSection ? CreateSection(taken, c.mode) : CreateEvent(taken, c.mode, 0);
        });
        if (nResult == CANNOT_SWITCH)
            GTEST_SKIP() << "cannot switch to user id " << OTHER_USER;
        ASSERT_EQ(nResult, 0);

        // A's runtime folder, A's alone.
        CTempDir runtime;
        ASSERT_EQ(chown(runtime.Path().c_str(), CAMERA_USER, CAMERA_USER), 0);
        const std::filesystem::path record = runtime.Path() / VCAM_RECORD_FILE;
        std::string stale;
        if (c.bStaleRecord) {
            // Well-formed, but naming objects that do not exist, for example
            // /VCAMBUFFER-47012-gone; the writer has to replace it.
            stale = "buffer=" + objects.Section() + "-gone\nevent=" + objects.Event() + "-gone\n";
            // The temporary stream closes at the end of this statement, so the text is on file
            // before mode and owner change.
            std::ofstream(record) << stale;
            ASSERT_EQ(chmod(record.c_str(), 0600), 0);
            ASSERT_EQ(chown(record.c_str(), CAMERA_USER, CAMERA_USER), 0);
        }
        // Given to both programs, so that the reader looks for the record where the renderer puts
        // it.
        const std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + runtime.Path().string()};

        CChildProcess render(
            {MIRAVA_RENDER_EXE, "--source", "pattern", "--vcam", "--vcam-device", "none"},
            CAMERA_USER, environment);
        ASSERT_TRUE(render.Started());
        const std::string published = WaitForNewRecord(record, stale, std::chrono::seconds(30));
        // A zero wait only polls: a running renderer has no exit status yet. If the switch of user
        // failed, no record came and the wait above ran its full 30 seconds first.
        if (render.Wait(std::chrono::milliseconds(0)) == CChildProcess::CANNOT_SWITCH_USER)
            GTEST_SKIP() << "cannot switch to user id " << CAMERA_USER;
        ASSERT_EQ(published.rfind("buffer=" + objects.Section() + "-", 0), 0u)
            << published << render.Output();

        // Gets no names on its command line, so five frames can arrive only if it finds the
        // private ones itself.
        CChildProcess reader({MIRAVA_READER_EXE, "--frames", "5", "--seconds", "20"}, CAMERA_USER,
                             environment, CChildProcess::EErrors::IN_OUTPUT);
        EXPECT_EQ(reader.Wait(std::chrono::seconds(40)), 0) << reader.Output();
        EXPECT_NE(reader.Output().find("received 5 frames"), std::string::npos) << reader.Output();

        // The renderer was started without a frame count and runs until told to stop; exit status
        // 0 shows an orderly end, which the clean-up checks below depend on.
        render.Signal(SIGTERM);
        EXPECT_EQ(render.Wait(std::chrono::seconds(30)), 0);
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
        // Cuts the name out of the first line: "buffer=" takes 7 characters, so for
        // "buffer=/VCAMBUFFER-47012-x" the newline is at 26 and 26 - 7 = 19 characters remain.
        const std::string privateSection = published.substr(7, published.find('\n') - 7);
        EXPECT_FALSE(CSharedMemory::FindAccess(privateSection)) << privateSection;
    }
}
