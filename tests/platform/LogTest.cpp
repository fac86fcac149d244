/*
 * Checks that a log line goes to exactly one place, the standard output or the sink in force, and
 * that sinks can be exchanged.
 */
#include "platform/Log.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace mirava;

TEST(Log, GoesToStandardOutputUntilASinkTakesOver) {
    testing::internal::CaptureStdout();
    LogLine("first line\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "first line\n");

    std::vector<std::string> lines;
    // The sink refers to the local `lines`, so it must be replaced before this test ends.
    const LogSink previous = SetLogSink([&](const std::string& line) { lines.push_back(line); });
    testing::internal::CaptureStdout();
    LogLine("second line\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(lines, std::vector<std::string>{"second line\n"});

    // An empty sink brings the standard output back.
    EXPECT_TRUE(SetLogSink(LogSink()));
    testing::internal::CaptureStdout();
    LogLine("third line\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "third line\n");
    // Still one line: the sink that was taken out hears nothing more.
    EXPECT_EQ(lines.size(), 1u);
    SetLogSink(previous);
}
