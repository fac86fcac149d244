/*
 * Grey frames are sent through a raw video output into real pipes, and the tests inspect what
 * arrives, the frame counters and the status text. Each grey level has its own luma, so the
 * received bytes show which frame they came from and whether two were mixed. The other tests cover
 * streams that cannot go on or cannot start: a closed reader, a terminal and a path that cannot be
 * created.
 */
#include "pipeline/YuyvStreamOutput.h"

#include "PipelineFakes.h"

#include <fcntl.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

using namespace mirava;

namespace {

// This is 614400 bytes, far more than the 65536 a Linux pipe holds by default, so a whole frame
// cannot fit without a reader.
constexpr std::size_t FRAME_BYTES = 640 * 480 * 2;

// A frame of one grey level, n for the n-th frame.
cv::Mat Grey(int n) {
    // The highest n used is 11, giving 220, so no level saturates at 255 and luma rises strictly
    // with n.
    return cv::Mat(360, 480, CV_8UC3, cv::Scalar::all(n * 20));
}

std::vector<std::uint8_t> ReadToEnd(int fd) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    ssize_t n;
    // The read gives 0 only when the pipe is empty and its last write end is closed; until then
    // this loop blocks.
    while ((n = read(fd, chunk, sizeof chunk)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

} // namespace

TEST(YuyvStreamOutput, ASlowPipeReaderLosesWholeFramesAndTheWriterNeverWaits) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // Held by pointer so that the test can destroy the output while the reader thread is still
    // running. The write end goes with it, and the test closes only the read end.
    auto pOutput = std::make_unique<CYuyvStreamOutput>(fds[1], "the pipe");
    ASSERT_TRUE(pOutput->Open());
    EXPECT_EQ(pOutput->GetStatus().text, "Raw video: 640x480 YUYV to the pipe");

    // Nobody reads yet: the pipe fills, and frames that find no room are left out.
    for (int n = 0; n < 4; ++n)
        WriteComposed(*pOutput, Grey(n));
    EXPECT_GE(pOutput->GetDroppedFrames(), 2);
    EXPECT_LE(pOutput->GetWrittenFrames(), 1);

    std::vector<std::uint8_t> received;
    std::thread reader([&] { received = ReadToEnd(fds[0]); });
    for (int n = 4; n < 12; ++n) {
        WriteComposed(*pOutput, Grey(n));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pOutput.reset(); // finishes the frame begun and closes the pipe: the reader sees its end
    reader.join();
    close(fds[0]);

    ASSERT_EQ(received.size() % FRAME_BYTES, 0u) << "only whole frames";
    EXPECT_GE(received.size() / FRAME_BYTES, 3u);
    int nPreviousLuma = -1;
    for (std::size_t at = 0; at < received.size(); at += FRAME_BYTES) {
        const std::uint8_t nLuma = received[at];
        // Luma sits at the even bytes of YUYV, so a step of 2 skips U and V. A single differing
        // value means that two frames were spliced.
        for (std::size_t i = at; i < at + FRAME_BYTES; i += 2)
            ASSERT_EQ(received[i], nLuma) << "frame at byte " << at << " is not one frame";
        // The comparison is strict, so a repeated frame fails as well as one out of order. The
        // start value of -1 lets the first frame have any luma.
        EXPECT_GT(nLuma, nPreviousLuma) << "frames in order";
        nPreviousLuma = nLuma;
    }
}

TEST(YuyvStreamOutput, AReaderThatClosesThePipeEndsTheStreamNotTheProgram) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    // With the only read end gone before the first write, that write fails with EPIPE.
    close(fds[0]);
    CYuyvStreamOutput output(fds[1], "the pipe");
    ASSERT_TRUE(output.Open());
    WriteComposed(output, Grey(1)); // would raise SIGPIPE and end this test program
    EXPECT_TRUE(output.HasEnded());
    EXPECT_FALSE(output.IsOpen());
    EXPECT_EQ(output.GetStatus().text, "Raw video stopped: the reader closed the pipe");
    WriteComposed(output, Grey(2));
}

TEST(YuyvStreamOutput, RefusesATerminalAndAFileItCannotCreate) {
    // A pseudo-terminal provides a real terminal even where the tests run without one. It must be
    // granted and unlocked before its other side can be opened, and O_NOCTTY keeps it from
    // becoming the controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    CYuyvStreamOutput toTerminal(terminal, "the standard output");
    EXPECT_FALSE(toTerminal.Open());
    EXPECT_EQ(toTerminal.GetStatus().text,
              "Raw video stopped: will not write raw video to a terminal; "
              "send it to a file or a pipe");
    close(master);

    CYuyvStreamOutput toMissingFolder("/nonexistent-folder/frames.yuv");
    EXPECT_FALSE(toMissingFolder.Open());
    EXPECT_EQ(toMissingFolder.GetStatus().text, "Raw video stopped: cannot create "
                                                "/nonexistent-folder/frames.yuv: No such file or "
                                                "directory");
}
