// `mirava` as people start it: the command line, one copy at a time, a killed copy that blocks
// nothing, and Ctrl+C. The window runs on Qt's offscreen platform here.

#include "ChildProcess.h"
#include "ImageFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Whether process `pid` holds an flock, as the kernel lists it.
bool HoldsFlock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access;
        pid_t holder = 0;
        fields >> number >> kind >> mode >> access >> holder;
        if (kind == "FLOCK" && holder == pid)
            return true;
    }
    return false;
}

bool WaitForFlock(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (HoldsFlock(pid))
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Every copy started by a test shares one runtime folder of the test's own.
class MiravaProgram : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    std::unique_ptr<CChildProcess> Start(std::vector<std::string> args = {"--source", "pattern"}) {
        args.insert(args.begin(), MIRAVA_EXE);
        return std::make_unique<CChildProcess>(args, CChildProcess::EErrors::IN_OUTPUT);
    }

    CTempDir m_runtime;
};

} // namespace

TEST_F(MiravaProgram, HelpAndBadCommandLinesEndWithoutAWindow) {
    auto help = Start({"--help"});
    EXPECT_EQ(help->Wait(20s), 0);
    EXPECT_NE(help->Output().find("--source"), std::string::npos);
    EXPECT_EQ(Start({"--bogus"})->Wait(20s), 2);
    EXPECT_EQ(Start({"--source", "cam:"})->Wait(20s), 2);
    EXPECT_EQ(Start({"--source", (m_runtime.Path() / "none.avi").string()})->Wait(20s), 1);
    EXPECT_EQ(Start({"--source", "cam:99"})->Wait(20s), 1);
}

TEST_F(MiravaProgram, ASecondCopyEndsAtOnceAndAKilledCopyBlocksNothing) {
    auto first = Start();
    ASSERT_TRUE(WaitForFlock(first->GetPid(), 20s));

    auto second = Start();
    EXPECT_EQ(second->Wait(20s), 0);
    EXPECT_EQ(second->Output(), "Mirava is already running.\n");
    EXPECT_FALSE(first->Wait(0ms)) << "the first copy runs on";

    first->Signal(SIGKILL);
    first->Wait(10s);
    auto third = Start();
    EXPECT_TRUE(WaitForFlock(third->GetPid(), 20s)) << third->Output();

    // Ctrl+C ends it through the window's own shutdown, and so does the terminal's closing.
    third->Signal(SIGINT);
    EXPECT_EQ(third->Wait(10s), 0) << third->Output();
    auto fourth = Start();
    ASSERT_TRUE(WaitForFlock(fourth->GetPid(), 20s)) << fourth->Output();
    fourth->Signal(SIGHUP);
    EXPECT_EQ(fourth->Wait(10s), 0) << fourth->Output();
}
