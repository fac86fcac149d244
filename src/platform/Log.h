#pragma once

#include <functional>
#include <string>

namespace mirava {

// Where the engine's own diagnostic lines go (a package that cannot be read, a shared buffer
// that cannot be mapped). By default each line goes to the standard output as it stands; a front
// end may keep them elsewhere and the fuzzer drops them. Any thread may log or change the sink.
using LogSink = std::function<void(const std::string& line)>;

// Hands one line, with its '\n', to the current sink.
void LogLine(const std::string& line);
// Makes `sink` the current sink (an empty one: the standard output again) and returns the
// previous one.
LogSink SetLogSink(LogSink sink);

} // namespace mirava
