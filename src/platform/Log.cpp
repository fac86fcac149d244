#include "platform/Log.h"

#include <cstdio>
#include <mutex>

namespace mirava {

namespace {

void PrintToStandardOutput(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The sink runs under the lock, so a sink being replaced is never still in use.
std::mutex g_sinkMutex;
LogSink g_sink = PrintToStandardOutput;

} // namespace

void LogLine(const std::string& line) {
    std::lock_guard lock(g_sinkMutex);
    g_sink(line);
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard lock(g_sinkMutex);
    LogSink previous = std::move(g_sink);
    g_sink = sink ? std::move(sink) : LogSink(PrintToStandardOutput);
    return previous;
}

} // namespace mirava
